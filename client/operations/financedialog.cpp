/*
 * Edits a customer receipt or a supplier payment whose amount is divided over lines with open
 * amounts. A FinanceSide supplies what differs between the two, so the dialog itself never asks
 * which one it is. Lines come in through loadDocumentLines or loadOpenLines, after which
 * updateTotals sets the open total that limits spread. Amount and lines drive each other: typing
 * an amount spreads it over the lines, and changing a line rewrites the amount. confirm brings
 * both into agreement, checks and saves; the caller then receives the final state as a document.
 */
#include "financedialog.h"

#include "clientutil.h"
#include "datasetmodel.h"
#include "datetext.h"
#include "deliveryfields.h"
#include "dialogrunner.h"
#include "documentfields.h"
#include "documentreplies.h"
#include "financeallocation.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "paymentsupplierpicker.h"
#include "protocol.h"
#include "screens/documentdialog.h"
#include "screens/pickers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

using namespace DeliveryFields;

namespace {

const Field &Share = Docs::Share::Amount;
const Field &ShareRemark = Docs::Share::Remark;

// Gives two decimals throughout, so 1250 fen read 12.50 and 5 fen read 0.05.
QString fenText(qint64 fen)
{
    return QString::asprintf("%.2f", FinanceAllocation::fromFen(fen));
}

// The request elements of a side, as its document kind declares them.
struct SideElements
{
    Field number;
    Field lines;
    Field payee;
    Field amount;
    Field date;
    Field party; // the party's number, or several joined by commas
    Field remark;
};

// The entries follow the member order of SideElements. All members have the same type, so two
// swapped entries would still compile and send values under the wrong element.
const SideElements ReceiptElements{Docs::CustomerReceipt::Number,
                                   Docs::CustomerReceipt::LinesElement,
                                   Docs::CustomerReceipt::Person,
                                   Docs::CustomerReceipt::Amount,
                                   Docs::CustomerReceipt::Date,
                                   Docs::CustomerReceipt::Customer,
                                   Docs::CustomerReceipt::Remark};

const SideElements PaymentElements{Docs::SupplierPayment::Number,
                                   Docs::SupplierPayment::LinesElement,
                                   Docs::SupplierPayment::Person,
                                   Docs::SupplierPayment::Amount,
                                   Docs::SupplierPayment::Date,
                                   Docs::SupplierPayment::Supplier,
                                   Docs::SupplierPayment::Remark};

// A side from its elements, its words and its party's lookups: the act (收款, 付款) and the
// open amount (未收, 未付) make every message and caption of the side.
FinanceSide makeSide(int functionCode,
                     const QString &act,
                     const QString &open,
                     const SideElements &elements,
                     bool (StorageLookups::*payeeValues)(QStringList &, const QString &),
                     bool (StorageLookups::*findParty)(const QString &, QString &),
                     bool (*pickParty)(QString &row, const QString &key))
{
    FinanceSide s;
    s.functionCode = functionCode;
    s.linesElement = elements.lines;
    s.numberElement = elements.number;
    s.payeeElement = elements.payee;
    s.payeeLength = elements.payee.length;
    s.amountElement = elements.amount;
    s.dateElement = elements.date;
    s.remarkElement = elements.remark;
    s.partyElement = elements.party;
    s.partyNameElement = s.partyElement + QStringLiteral("名称");
    // More than wording: the open amounts are read from the lines under this column name. The word
    // 未收 gives 未收金额, which has to be a field of the loaded lines.
    s.openColumn = open + QStringLiteral("金额");
    // With the act 付款 this becomes 付款单号不能为空！ and the captions below become 新增付款单 and 修改付款单.
    s.numberMessage = act + QStringLiteral("单号不能为空！");
    s.totalFormat = open + QStringLiteral("金额合计：%1");
    s.newCaption = QStringLiteral("新增") + act + QStringLiteral("单");
    s.editCaption = QStringLiteral("修改") + act + QStringLiteral("单");
    s.numberLabel = act + QStringLiteral("单号：");
    s.partyLabel = s.partyElement + QStringLiteral("：");
    s.payeeLabel = s.payeeElement + QStringLiteral("：");
    s.amountLabel = s.amountElement + QStringLiteral("：");
    // The column is captured by value because the lambda is called long after this function's
    // local side has gone.
    s.payees = [payeeValues, column = s.payeeElement](StorageLookups &lookups, QStringList &list) {
        return (lookups.*payeeValues)(list, column);
    };
    s.findParty = findParty;
    s.pickParty = pickParty;
    return s;
}

} // namespace

const FinanceSide &receiptSide()
{
    // Built on the first call and kept until the program ends, so a reference to it may be held by
    // a dialog or a caller.
    static const FinanceSide side = makeSide(Protocol::Function::CustomerReceipts,
                                             QStringLiteral("收款"),
                                             QStringLiteral("未收"),
                                             ReceiptElements,
                                             &StorageLookups::getFinanceFieldValues,
                                             &StorageLookups::findCustomer,
                                             &selectCustomer);
    return side;
}

const FinanceSide &paymentSide()
{
    static const FinanceSide side = makeSide(Protocol::Function::SupplierPayments,
                                             QStringLiteral("付款"),
                                             QStringLiteral("未付"),
                                             PaymentElements,
                                             &StorageLookups::getPaymentFieldValues,
                                             &StorageLookups::findSupplier,
                                             &selectSupplier);
    return side;
}

FinanceDialog::FinanceDialog(const FinanceSide &side, const QString &caption, QWidget *parent)
    : BasicDBForm(parent)
    , m_side(side)
    , m_model(std::make_unique<CommandModel>(side.functionCode))
    , m_lines(new DataSetModel(this))
    , m_grid(new QTableView(this))
    , m_number(new QLineEdit(this))
    , m_date(new QDateEdit(this))
    , m_party(new QLineEdit(this))
    , m_payee(new QComboBox(this))
    , m_amount(new QLineEdit(this))
    , m_remark(new QLineEdit(this))
    , m_money(new QLineEdit(this))
    , m_text(new QLineEdit(this))
    , m_total(new QLabel(this))
{
    setWindowTitle(caption);
    m_number->setObjectName(QStringLiteral("Edit_No"));
    // The number is not typed: it comes from fetchNumber or from the document being edited.
    m_number->setReadOnly(true);
    m_date->setObjectName(QStringLiteral("frmDateTime"));
    m_date->setProperty("tag", 0);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_party->setObjectName(QStringLiteral("Edit_Custmer"));
    m_payee->setObjectName(QStringLiteral("Edit_Billing"));
    m_payee->setEditable(true);
    // The line edit exists only once the box is editable, so this has to follow setEditable.
    m_payee->lineEdit()->setMaxLength(m_side.payeeLength);
    m_amount->setObjectName(QStringLiteral("Edit_TMoney"));
    // There is nothing to spread an amount over until lines are loaded. startFor, loadDocument,
    // pickParty and newReceiptForSelected enable the box on their way.
    m_amount->setEnabled(false);
    m_remark->setObjectName(QStringLiteral("Edit_ReMark"));
    m_remark->setMaxLength(64);
    m_money->setObjectName(QStringLiteral("Edit_Money"));
    m_text->setObjectName(QStringLiteral("Edit_Text"));
    m_text->setMaxLength(Docs::Share::Remark.length);
    m_total->setObjectName(QStringLiteral("Label_Total"));
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    GridModel *gridModel = attachGrid(m_grid, m_lines);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            gridModel,
            &GridModel::sortByColumn);
    connect(m_grid, &QTableView::clicked, this, &FinanceDialog::lineSelected);
    // The amount is spread as it is typed, so the lines always show what would be saved.
    connect(m_amount, &QLineEdit::textEdited, this, &FinanceDialog::spreadTyped);

    QPushButton *numberButton = LineEditor::finder(this, "BtnSelFirst");
    connect(numberButton, &QPushButton::clicked, this, &FinanceDialog::fetchNumber);
    QPushButton *change = button(this, "BtnEdit", QStringLiteral("修改"));
    connect(change, &QPushButton::clicked, this, &FinanceDialog::changeLine);
    QPushButton *ok = button(this, "BtnOk", QStringLiteral("确定"));
    QPushButton *cancel = button(this, "BtnCancel", QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &FinanceDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *header = new QGridLayout;
    auto *numberCell = new QHBoxLayout;
    numberCell->addWidget(m_number, 1);
    numberCell->addWidget(numberButton);
    header->addWidget(new QLabel(side.numberLabel, this), 0, 0, Qt::AlignRight);
    header->addLayout(numberCell, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("日期："), this), 0, 2, Qt::AlignRight);
    header->addWidget(m_date, 0, 3);
    header->addWidget(new QLabel(side.partyLabel, this), 0, 4, Qt::AlignRight);
    header->addWidget(m_party, 0, 5);
    header->addWidget(new QLabel(side.payeeLabel, this), 1, 0, Qt::AlignRight);
    header->addWidget(m_payee, 1, 1);
    header->addWidget(new QLabel(side.amountLabel, this), 1, 2, Qt::AlignRight);
    header->addWidget(m_amount, 1, 3);
    header->addWidget(new QLabel(QStringLiteral("备注："), this), 1, 4, Qt::AlignRight);
    header->addWidget(m_remark, 1, 5);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("金额："), this));
    line->addWidget(m_money);
    line->addWidget(new QLabel(QStringLiteral("备注："), this));
    line->addWidget(m_text, 1);
    line->addWidget(change);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_total, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    layout->addLayout(line);
    layout->addLayout(buttons);
    resize(660, 440);
    // Tab walks the dialog top to bottom, the lines between the header and the line editor.
    const QList<QWidget *> chain{m_number,
                                 numberButton,
                                 m_date,
                                 m_party,
                                 m_payee,
                                 m_amount,
                                 m_remark,
                                 m_grid,
                                 m_money,
                                 m_text,
                                 change,
                                 ok,
                                 cancel};
    // Each step links a widget to the one before it, so the position in the list alone decides the
    // tab order.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
    setupForm();

    QStringList payees;
    // The payee lookup is optional; without one the list stays empty.
    if (side.payees)
        side.payees(m_lookups, payees);
    m_payee->addItems(payees);
    // The first known payee is proposed, and -1 leaves the box without a choice if there is none.
    // For an existing document loadDocument replaces the proposal afterwards.
    m_payee->setCurrentIndex(payees.isEmpty() ? -1 : 0);
}

FinanceDialog::~FinanceDialog() = default;

bool FinanceDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_party && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickParty();
            // The key is consumed, so Enter only opens the picker and does not travel on to the
            // dialog, where it could press a default button.
            return true;
        }
    }
    // Leaving the box completes what spreadTyped began: the amount is cut to what is open and
    // formatted. The event is still passed on, as the line edit needs it to finish losing the
    // focus.
    if (watched == m_amount && event->type() == QEvent::FocusOut)
        allocate();
    return BasicDBForm::eventFilter(watched, event);
}

// Loads the shares recorded under a document number. The totals are recomputed even if the request
// fails, so they match whatever the dataset then holds.
void FinanceDialog::loadDocumentLines(const QString &number)
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_side.functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SettlementOp::Shares);
    ParamDoc::setParam(request, m_side.numberElement, number);
    if (m_model->requestInto(request, *m_lines)) {
        m_lines->setEditable(true);
        hideField(Common::Docs::StockLine::Item, m_lines);
    }
    updateTotals();
}

// Loads the lines still open for one party or for several, given as numbers joined by commas. The
// ending call of updateTotals replaces the amount shown with the sum of the shares in the new
// lines.
void FinanceDialog::loadOpenLines(const QString &parties)
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_side.functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SettlementOp::OpenLines);
    ParamDoc::setParam(request, m_side.partyElement, parties);
    if (m_model->requestInto(request, *m_lines))
        afterOpenLoad();
    updateTotals();
}

void FinanceDialog::afterOpenLoad()
{
    m_lines->setEditable(true);
    // Pending events are handled first, so that the grid has taken in the new lines before its
    // columns are fitted.
    QApplication::processEvents();
    fitGridColumns(m_grid);
    hideField(Common::Docs::StockLine::Item, m_lines);
}

void FinanceDialog::startFor(const QString &name)
{
    ClientUtil::showFromStart(m_party, name);
    QString row;
    // A party that is found gets its open lines at once and the amount can be typed. Otherwise the
    // shares of number -1 are requested and the amount stays disabled until pickParty succeeds.
    if (m_side.findParty && m_side.findParty(m_lookups, name, row)) {
        m_amount->setEnabled(true);
        loadOpenLines(param(row, Common::Registers::Partner::Number));
        return;
    }
    loadDocumentLines(QStringLiteral("-1"));
}

void FinanceDialog::loadDocument(const QString &document)
{
    m_number->setText(ParamDoc::getParam(document, m_side.numberElement));
    m_payee->setEditText(ParamDoc::getParam(document, m_side.payeeElement));
    m_amount->setText(ParamDoc::getParam(document, m_side.amountElement));
    ClientUtil::showFromStart(m_party, ParamDoc::getParam(document, m_side.partyNameElement));
    m_remark->setText(ParamDoc::getParam(document, m_side.remarkElement));
    m_date->setDate(DateText::toDateOrToday(ParamDoc::getParam(document, m_side.dateElement)));
    // This ends in updateTotals, so the amount taken from the header gives way to the sum of the
    // loaded shares.
    loadDocumentLines(m_number->text());
    m_amount->setEnabled(true);
    // fetchNumber does nothing while the box is disabled, so an existing document keeps its
    // number.
    m_number->setEnabled(false);
}

void FinanceDialog::fetchNumber()
{
    if (!m_number->isEnabled())
        return;
    // The box is written only when the lookup succeeds; a failure leaves the number that was
    // there.
    QString number = m_number->text();
    if (m_lookups.getAutoNumber(m_side.functionCode, number))
        m_number->setText(number);
}

void FinanceDialog::pickParty()
{
    QString row;
    // The typed text serves as the search key. If nothing is picked, the party, the lines and the
    // amount stay as they were.
    if (!m_side.pickParty || !m_side.pickParty(row, m_party->text()))
        return;
    ClientUtil::showFromStart(m_party, param(row, Common::Registers::Partner::Name));
    // Loading comes before the selection at the end, because updateTotals sets the amount text and
    // that would undo a selection made earlier.
    loadOpenLines(param(row, Common::Registers::Partner::Number));
    // A disabled widget cannot take the focus, so the box is enabled before setFocus.
    m_amount->setEnabled(true);
    // The amount shown is what the lines already hold: the first key typed replaces it.
    m_amount->setFocus();
    m_amount->selectAll();
}

// Settles a typed amount by spreading it and rewriting the box. With 100.00 open in all, a typed
// 150 is cut to 10000 fen, the shares add up to that, and updateTotals leaves 100.00 in the box.
void FinanceDialog::allocate()
{
    normalizeFloatEdit(m_amount);
    const qint64 amount = spread(FinanceAllocation::toFen(m_amount->text()));
    m_amount->setText(NumberText::general(FinanceAllocation::fromFen(amount)));
    updateTotals();
}

// Leaves the amount box alone, since rewriting it at each key would disturb the typing; cutting
// and formatting wait for allocate. It hangs on textEdited, which setText does not emit, so
// amounts set by the program start no spread.
void FinanceDialog::spreadTyped()
{
    spread(FinanceAllocation::toFen(m_amount->text()));
    showOpenTotal(appliedTotal());
}

// Writes new shares into the lines and returns the amount after cutting it to 0..m_openTotal. That
// total has to be current, so updateTotals must have run since the last load. With no active
// dataset only the cut amount is returned.
qint64 FinanceDialog::spread(qint64 wanted)
{
    const qint64 amount = std::clamp<qint64>(wanted, 0, m_openTotal);
    if (!m_lines->isActive())
        return amount;
    // The lines in the order the grid shows them (the server's, unless sorted by a title).
    QList<int> order;
    // Runs parallel to order: entry i of both lists belongs to the same line, and the shares keep
    // that numbering. Both lists are complete before the first share is written, so the mapping
    // stays fixed even if writing should move rows in a sorted grid.
    QList<qint64> open;
    for (int view = 0; view < m_lines->recordCount(); ++view) {
        const int row = GridModel::datasetRow(m_grid, view);
        order.append(row);
        open.append(FinanceAllocation::toFen(m_lines->value(row, m_side.openColumn)));
    }
    // The order on screen decides who is served first: 50.00 over lines open with 30.00 and 40.00
    // gives 30.00 and 20.00, while the reverse order gives 40.00 and 10.00.
    const QList<qint64> shares = FinanceAllocation::spread(amount, open);
    // Painting is held back so the grid shows the finished spread and not each step.
    m_grid->setUpdatesEnabled(false);
    for (int i = 0; i < order.size(); ++i)
        m_lines->setValue(order.at(i), Share, FinanceAllocation::fromFen(shares.at(i)));
    m_grid->setUpdatesEnabled(true);
    return amount;
}

void FinanceDialog::changeLine()
{
    const int row = GridModel::currentRow(m_grid);
    if (row >= 0 && m_lines->isActive()) {
        const qint64 share = FinanceAllocation::toFen(m_money->text());
        const qint64 open = FinanceAllocation::toFen(m_lines->value(row, m_side.openColumn));
        // A share has to lie between 0 and the line's open amount; otherwise neither share nor
        // remark changes. Text that is no number counts as 0 in toFen and so clears the share.
        if (share >= 0 && share <= open) {
            m_lines->setValue(row, Share, FinanceAllocation::fromFen(share));
            m_lines->setValue(row, ShareRemark, m_text->text());
        }
    }
    // The amount follows the lines here: with shares of 30.00 and 20.00, changing the second to
    // 5.00 sets the amount to 35.00. confirm then finds both equal and keeps the shares set by
    // hand.
    updateTotals();
}

void FinanceDialog::lineSelected()
{
    const QList<int> rows = GridModel::selectedRows(m_grid);
    // The line editor can show one line only, so with none or several selected its boxes keep
    // their content.
    if (rows.size() != 1)
        return;
    m_money->setText(m_lines->text(rows.first(), Share));
    m_text->setText(m_lines->text(rows.first(), ShareRemark));
}

// Adds up in whole fen, so comparing the result with the typed amount is exact. As doubles 0.1 and
// 0.2 do not add up to 0.3, but 10 and 20 fen make 30.
qint64 FinanceDialog::appliedTotal() const
{
    qint64 applied = 0;
    for (int row = 0; row < m_lines->recordCount(); ++row)
        applied += FinanceAllocation::toFen(m_lines->value(row, Share));
    return applied;
}

void FinanceDialog::showOpenTotal(qint64 applied)
{
    // Shows what remains open once the shares are taken off: 100.00 open with 30.00 applied reads
    // 70.00.
    m_total->setText(m_side.totalFormat.arg(fenText(m_openTotal - applied)));
}

// Has to run after each load and after a line is changed. It renews m_openTotal, the limit used by
// spread, from the open column, and sets the amount to the sum of the shares, so any amount text
// set before it is lost.
void FinanceDialog::updateTotals()
{
    qint64 open = 0;
    for (int row = 0; row < m_lines->recordCount(); ++row)
        open += FinanceAllocation::toFen(m_lines->value(row, m_side.openColumn));
    m_openTotal = open;
    const qint64 applied = appliedTotal();
    showOpenTotal(applied);
    m_amount->setText(fenText(applied));
}

// The focus moves before the message appears, so the field to correct is ready when the message
// closes. The result is always false, which lets a check return this call directly.
bool FinanceDialog::refuse(QWidget *focus, const QString &message)
{
    if (focus)
        focus->setFocus();
    Messages::info(this, message);
    return false;
}

// The checks stop at the first failure, so the user sees one message at a time.
bool FinanceDialog::checkInput()
{
    if (m_number->text().trimmed().isEmpty())
        return refuse(m_number, m_side.numberMessage);
    // Text that is no number is refused here too, because toFen turns it into 0.
    if (FinanceAllocation::toFen(m_amount->text()) <= 0)
        return refuse(m_amount, QStringLiteral("金额必需有意义！"));
    if (!m_lines->isActive() || m_lines->recordCount() == 0)
        return refuse(m_party, QStringLiteral("明细不能为空！"));
    // Compared in fen, so 12.5 in the box equals shares of 12.50.
    if (FinanceAllocation::toFen(m_amount->text()) != appliedTotal())
        return refuse(m_amount, m_side.amountElement + QStringLiteral("与明细金额合计不符！"));
    return true;
}

void FinanceDialog::confirm()
{
    // An amount that differs from what the lines hold is spread before anything is checked,
    // whether or not its box was left: what is saved is what the dialog shows. Shares changed
    // line by line already make up the amount and stay as they are.
    if (FinanceAllocation::toFen(m_amount->text()) != appliedTotal())
        allocate();
    // The document is read only after the input has passed. A failed check or save returns before
    // m_accepted is set, which keeps the dialog open with its entries.
    if (!checkInput() || !DocumentSave::sendFrom(m_save, this, readDocument()))
        return;
    m_accepted = true;
    accept();
}

// Collects the dialog's present state without checking it. It is also called after the dialog was
// cancelled, so it has to cope with missing lines, in which case the lines element is left out.
QString FinanceDialog::readDocument()
{
    QString document;
    if (m_lines->isActive() && m_lines->recordCount() > 0)
        ParamDoc::setParam(document, m_side.linesElement, m_lines->toXml());
    ParamDoc::setParam(document, m_side.numberElement, m_number->text());
    ParamDoc::setParam(document, m_side.payeeElement, m_payee->currentText());
    ParamDoc::setParam(document, m_side.amountElement, m_amount->text());
    QString row;
    // The box holds a name but the document needs the party's number, so the name is looked up
    // again. If no party is found, the element is not set.
    if (m_side.findParty && m_side.findParty(m_lookups, m_party->text(), row))
        ParamDoc::setParam(
            document, m_side.partyElement, param(row, Common::Registers::Partner::Number));
    ParamDoc::setParam(document, m_side.remarkElement, m_remark->text());
    ParamDoc::setParam(document, m_side.dateElement, DateText::dateText(m_date->date()));
    return document;
}

namespace {

bool run(FinanceDialog &dialog, QString &document)
{
    DialogRunner::exec(&dialog);
    // The document is overwritten after a cancel as well, so callers must go by the returned flag
    // before using it.
    document = dialog.readDocument();
    return dialog.accepted();
}

} // namespace

bool newFinanceDocument(const FinanceSide &side,
                        const QString &party,
                        QString &document,
                        DocumentSave *save)
{
    FinanceDialog dialog(side, side.newCaption, QApplication::activeWindow());
    // Set before the dialog runs, because confirm sends through it while the dialog is still open.
    dialog.setSave(save);
    dialog.startFor(party);
    return run(dialog, document);
}

bool newReceiptForSelected(const QString &party,
                           const DataSetModel &rows,
                           const QList<int> &selected,
                           QString &document,
                           DocumentSave *save)
{
    FinanceDialog dialog(receiptSide(), receiptSide().newCaption, QApplication::activeWindow());
    dialog.setSave(save);
    dialog.partyEdit()->setText(party);
    // This path goes through neither startFor nor pickParty, so the amount has to be enabled here.
    dialog.amountEdit()->setEnabled(true);
    QStringList numbers;
    for (int row : selected) {
        QString customer;
        // The rows carry customer names while the request needs numbers; a row whose customer is
        // not found adds nothing.
        if (dialog.lookups().findCustomer(rows.text(row, Common::Docs::PartyNames::CustomerName),
                                          customer))
            numbers.append(param(customer, Common::Registers::Partner::Number));
    }
    // One dialog holds the open lines of all these customers: numbers 12 and 15 are requested as
    // 12,15.
    dialog.loadOpenLines(numbers.join(QLatin1Char(',')));
    return run(dialog, document);
}

bool editFinanceDocument(const FinanceSide &side, QString &document, DocumentSave *save)
{
    FinanceDialog dialog(side, side.editCaption, QApplication::activeWindow());
    dialog.setSave(save);
    // The argument is input and output at once: the listed header is read here before run replaces
    // it with the dialog's state.
    dialog.loadDocument(document);
    return run(dialog, document);
}

} // namespace Client

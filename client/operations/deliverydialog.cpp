/*
 * Runs the delivery note dialog: header fields, a row of line boxes and the grid of lines. An
 * article that is typed or picked brings a proposed price. addLine then checks the boxes, converts
 * the units and stores a line, and lineSelected copies a stored line back into the boxes for
 * changing. checkInput guards the whole note. rememberDefaults keeps the document in the client
 * state, from where newDelivery prefills the next note; editDelivery skips that step.
 */
#include "deliverydialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "datetext.h"
#include "deliveryfields.h"
#include "dialogrunner.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "screens/entryregistry.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

using namespace Common;

namespace Client {

using namespace DeliveryFields;

namespace {

namespace Doc = Common::Docs::Delivery;

// Stands first in both unit boxes, and addLine compares against it to tell portions from units
// that have a fixed ratio.
const QString Portion = QStringLiteral("份");
// The customer-quote picker, when the quotes screen has registered it.
const QString SelectCustomerQuote = QStringLiteral("SelectCustomerQuote");

DocumentDialogConfig deliveryConfig()
{
    DocumentDialogConfig config
        = DocumentDialogConfig::of(DeliveryDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    config.size = QSize(700, 470);
    DocumentField warehouse = warehouseField(Doc::Warehouse, "Edit_StoreHouse", "仓库：");
    warehouse.fixedOnEdit = Doc::Warehouse.fixed();
    DocumentField paid
        = documentField(Doc::Paid, "Edit_Gather", "收款：", DocumentField::ListCombo);
    // prefill selects the entry by its text, so a remembered template finds its choice only while
    // these words stay the same.
    paid.items = {QStringLiteral("未收款"), QStringLiteral("已收款")};
    config.fields
        += {warehouse,
            customerField(Doc::Customer, "Edit_Custmer", "客户："),
            documentField(Doc::Order, "Edit_PoNo", "PONO：", DocumentField::Edit, 32),
            paid,
            remarkField(Doc::Remark),
            documentField(Doc::Packing, "Edit_Pack", "包装费：", DocumentField::Edit, 16),
            documentField(Doc::Transport, "Edit_Transport", "运输费：", DocumentField::Edit, 16),
            dateField(Doc::Date)};
    return config;
}

void selectText(QComboBox *box, const QString &text)
{
    // findText returns -1 for a text that is not in the list, which leaves the box without a
    // selection rather than on its former entry.
    box->setCurrentIndex(box->findText(text));
}

} // namespace

DeliveryDialog::DeliveryDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(deliveryConfig(), parent)
    , m_article(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
    , m_unit(new QComboBox(this))
    , m_price(new QLineEdit(this))
    , m_priceUnit(new QComboBox(this))
    , m_rebate(new QLineEdit(this))
    , m_remark(new QLineEdit(this))
{
    setWindowTitle(caption);
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_article);
    m_quantity->setObjectName(QStringLiteral("Edit_Quantity"));
    m_unit->setObjectName(QStringLiteral("Edit_Unit"));
    m_price->setObjectName(QStringLiteral("Edit_Price"));
    m_priceUnit->setObjectName(QStringLiteral("Edit_PriceUnit"));
    m_rebate->setObjectName(QStringLiteral("Edit_Rebate"));
    m_remark->setObjectName(QStringLiteral("EDIT_ReMarks"));
    m_remark->setMaxLength(64);

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    QPushButton *quote = LineEditor::finder(this, "BtnSelect");
    // Adding and changing share addLine; the flag tells it which of the two was asked for.
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, &DeliveryDialog::pickArticle);
    connect(quote, &QPushButton::clicked, this, &DeliveryDialog::pickQuote);
    connect(linesGrid(), &QTableView::clicked, this, &DeliveryDialog::lineSelected);

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    area->addWidget(m_article, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 3);
    area->addWidget(m_quantity, 0, 4);
    area->addWidget(m_unit, 0, 5);
    area->addWidget(new QLabel(QStringLiteral("报价："), this), 0, 6);
    area->addWidget(m_price, 0, 7);
    area->addWidget(quote, 0, 8);
    area->addWidget(m_priceUnit, 0, 9);
    area->addWidget(new QLabel(QStringLiteral("返利价："), this), 1, 0);
    area->addWidget(m_rebate, 1, 1);
    area->addWidget(new QLabel(QStringLiteral("备注："), this), 1, 3);
    area->addWidget(m_remark, 1, 4, 1, 2);
    area->addWidget(add, 1, 7);
    area->addWidget(change, 1, 8);
    area->addWidget(remove, 1, 9);
    finishSetup();

    // The number can be typed only when the client state allows custom numbers.
    edit(Doc::Number)->setReadOnly(!clientState().customNumber);
    // These boxes and the rebate start at 0, so an untouched one still holds a number.
    for (const Field &field : {Doc::Packing, Doc::Transport})
        edit(field)->setText(QStringLiteral("0"));
    m_rebate->setText(QStringLiteral("0"));
    QStringList units = unitNames();
    units.prepend(Portion);
    for (QComboBox *box : {m_unit, m_priceUnit}) {
        box->addItems(units);
        box->setCurrentIndex(0);
        // Index 0 is 份, which stays the default when the gram is the base unit; otherwise both
        // boxes start on the base unit.
        if (!clientState().gramIsBase)
            selectText(box, clientState().baseUnit);
    }
}

// Fills a new note from the previous one. The customer comes from lastCustomer, not from the
// template, and the number and the lines are not carried over.
void DeliveryDialog::prefill(const QString &templateDocument)
{
    QComboBox *customer = combo(Doc::Customer);
    customer->setCurrentIndex(customer->findText(clientState().lastCustomer));
    // A last customer who is no longer in the list leaves the box empty.
    if (customer->currentIndex() < 0)
        customer->setEditText(QString());
    // Without a remembered note only the customer is filled in, and the other fields keep their
    // starting values.
    if (templateDocument.isEmpty())
        return;
    selectText(combo(Doc::Warehouse), ParamDoc::getParam(templateDocument, Doc::Warehouse));
    selectText(combo(Doc::Paid), ParamDoc::getParam(templateDocument, Doc::Paid));
    for (const Field &field : {Doc::Order, Doc::Remark, Doc::Packing, Doc::Transport}) {
        edit(field)->setText(ParamDoc::getParam(templateDocument, field));
    }
    const QString date = ParamDoc::getParam(templateDocument, Common::Docs::Delivery::Date);
    // A template without a date leaves the date box as the dialog set it.
    if (!date.isEmpty())
        dateEdit(Common::Docs::Delivery::Date)->setDate(DateText::toDateOrToday(date));
}

void DeliveryDialog::afterLinesLoaded()
{
    // These columns are hidden from the user, yet addLine still fills the item, the stock price
    // and BasePerQuoteUnit in each line.
    lines()->hideFields(QStringList{Common::Docs::StockLine::Item, Common::Docs::StockLine::Price}
                        + fieldNames(Doc::FormulaColumns) + QStringList{Doc::BasePerQuoteUnit});
}

bool DeliveryDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the last box of the row adds a new line, never changes the selected one; returning
    // true keeps the key from being handled further.
    if (watched == m_remark && LineEditor::isEnterPress(event)) {
        addLine(false);
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // Qt marks a box as modified when the user types and clears the mark on setText, so
        // articles set by pickArticle or lineSelected do not come through here.
        if (watched == m_article && m_article->isModified()) {
            // Only a typed article brings its price: passing through the box changes nothing.
            m_article->setModified(false);
            proposePrice();
        } else if (watched == m_quantity || watched == m_price || watched == m_rebate
                   || watched == edit(QStringLiteral("包装费"))
                   || watched == edit(QStringLiteral("运输费")))
            normalizeFloatEdit(static_cast<QLineEdit *>(watched));
    }
    // The focus event still goes on to the base class and the box, which need it for their own
    // handling.
    return DocumentDialog::eventFilter(watched, event);
}

// Takes the price and its unit from a row, which has to carry the LatestPrice fields. The
// quantity's unit follows the price's unit; the user can still set them apart afterwards.
void DeliveryDialog::applyQuote(const QString &row)
{
    m_price->setText(param(row, Common::Lookups::LatestPrice::Price));
    const QString unit = param(row, Common::Lookups::LatestPrice::Unit);
    selectText(m_priceUnit, unit);
    selectText(m_unit, unit);
}

void DeliveryDialog::proposePrice()
{
    const QString article = m_article->text();
    const QString customer = combo(Doc::Customer)->currentText();
    QString row;
    // The price last delivered to this customer from this warehouse wins; the quote is looked up
    // only when there is none.
    if (lookups().findLastDeliveryPrice(
            article, customer, combo(Doc::Warehouse)->currentText(), row)
        || lookups().findQuotePrice(article, customer, row)) {
        applyQuote(row);
        return;
    }
    // With neither price found, the price becomes 0 and both units go back to the first entry, so
    // nothing is left over from the previous article.
    m_price->setText(QStringLiteral("0"));
    m_priceUnit->setCurrentIndex(m_priceUnit->count() > 0 ? 0 : -1);
    m_unit->setCurrentIndex(m_unit->count() > 0 ? 0 : -1);
}

void DeliveryDialog::pickQuote()
{
    const EntryRegistry::Entry picker = EntryRegistry::find(SelectCustomerQuote);
    const QString customer = combo(Doc::Customer)->currentText();
    // Does nothing when no picker is registered, the article is blank or the customer is unknown,
    // since the picker is asked for the quotes of one article and one customer.
    if (!picker.routine || m_article->text().trimmed().isEmpty()
        || !lookups().customerExists(customer))
        return;
    QString quote;
    ParamDoc::setParam(quote, Common::Docs::LineRows::Code, m_article->text());
    ParamDoc::setParam(quote, Doc::Customer, customer);
    // The same string carries the question in and the chosen quote out; when the routine returns
    // false, the boxes stay as they were.
    if (picker.routine(quote, nullptr))
        applyQuote(quote);
}

QString DeliveryDialog::customerNumber()
{
    QString row;
    // An unknown customer gives an empty text, which toInt in pickArticle turns into customer
    // number 0.
    if (!lookups().findCustomer(combo(Doc::Customer)->currentText(), row))
        return QString();
    return param(row, Common::Lookups::Customer::Number);
}

void DeliveryDialog::pickArticle()
{
    MaterialPicker picker(5, false, customerNumber().toInt(), this);
    DialogRunner::exec(&picker);
    if (!picker.chosen())
        return;
    const QString row = picker.readChoice();
    m_article->setText(param(row, Common::Lookups::CustomerProduction::Code));
    m_quantity->setText(param(row, Common::Lookups::CustomerProduction::Quantity));
    // Has to be called here, because setText leaves the article box unmodified and the focus
    // filter would not propose a price for it.
    proposePrice();
    m_article->setFocus();
}

bool DeliveryDialog::checkLine()
{
    // The second check runs only if the first passes, so a missing article is dealt with before
    // the quantity.
    return LineEditor::requireText(m_article) && LineEditor::requirePositive(m_quantity);
}

// Builds one line from the boxes. The steps run from completeness through the article's presence
// in the chosen warehouse and its uniqueness to the unit factors; each failure returns before
// storeLine, so the existing lines stay untouched.
void DeliveryDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString article;
    if (!lookups().findMaterielInStore(m_article->text(),
                                       combo(Doc::Warehouse)->currentText(),
                                       StorageLookups::Kinds::All,
                                       true,
                                       article)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(article, editing))
        return;
    // Base units in one 份: a formula's portion weight; other articles count 份 as base units.
    const bool formulaArticle
        = param(article, Common::Lookups::Material::Kind) == QStringLiteral("配方");
    double portion = 1.0;
    QString formula;
    if (formulaArticle && lookups().findFinished(m_article->text(), true, formula))
        portion = numberOf(param(formula, Common::Lookups::Formula::PortionWeight));
    // Gives the number of base units in one unit. 份 depends on the article and is answered from
    // portion; other units go to lineUnitRatio, and false from there ends the adding.
    const auto baseUnitsPer = [&](const QString &unit, double &factor) {
        if (unit.compare(Portion, Qt::CaseInsensitive) != 0)
            return lineUnitRatio(unit, factor);
        factor = portion;
        return true;
    };
    QString priceUnit = m_priceUnit->currentText();
    // Only the price's unit is rewritten for articles that are not formulas; the quantity's unit
    // is stored as chosen, with a factor of 1 for 份.
    if (!formulaArticle && priceUnit.compare(Portion, Qt::CaseInsensitive) == 0)
        priceUnit = clientState().baseUnit;
    // The price factor (Price) converts the price's unit, the net weight the quantity's unit:
    // each by its own unit, so a price per 公斤 on a quantity in 份 books the right stock.
    double factor = 1.0;
    double quantityFactor = 1.0;
    // For 4 份 of a formula weighing 250 a portion, priced by a unit of 1000 base units, factor is
    // 1000 and quantityFactor 250, so the line gets BasePerQuoteUnit 1000 and weight 4 * 250 =
    // 1000.
    if (!baseUnitsPer(priceUnit, factor) || !baseUnitsPer(m_unit->currentText(), quantityFactor))
        return;
    const double quantity = numberOf(m_quantity->text());
    // Two prices are stored: Price is the material's own stock price from the lookup, QuotePrice
    // the one in the price box.
    const QVariantMap values{
        {Common::Docs::StockLine::Item, param(article, Common::Lookups::Material::Id)},
        {Common::Docs::LineRows::Code, m_article->text()},
        {Common::Docs::LineRows::Colour, param(article, Common::Lookups::Material::Colour)},
        {Common::Docs::LineRows::Protection, param(article, Common::Lookups::Material::Protection)},
        {Common::Docs::StockLine::Quantity, quantity},
        {Common::Docs::StockLine::Unit, m_unit->currentText()},
        {Common::Docs::StockLine::Price, param(article, Common::Lookups::Material::StockPrice)},
        {Doc::QuotePrice, numberOf(m_price->text())},
        {Doc::QuoteUnit, priceUnit},
        {Doc::Rebate, m_rebate->text()},
        {Doc::LineRemark, m_remark->text()},
        {Doc::BasePerQuoteUnit, factor},
        {Common::Docs::StockLine::Weight, quantity * quantityFactor},
    };
    storeLine(values, editing);
}

void DeliveryDialog::lineSelected()
{
    const int row = singleSelectedLine();
    // Without exactly one line to show, the boxes keep what the user has entered.
    if (row < 0)
        return;
    // Setting the text from code leaves the box unmodified, so moving on from it does not replace
    // the line's price with a proposed one.
    m_article->setText(lines()->text(row, Common::Docs::LineRows::Code));
    m_quantity->setText(lines()->text(row, Common::Docs::StockLine::Quantity));
    selectText(m_unit, lines()->text(row, Common::Docs::StockLine::Unit));
    selectText(m_priceUnit, lines()->text(row, Common::Docs::Delivery::QuoteUnit));
    m_price->setText(lines()->text(row, Common::Docs::Delivery::QuotePrice));
    m_remark->setText(lines()->text(row, Common::Docs::Delivery::LineRemark));
}

// Checks run from the general to the particular: the base class's own rules, then the customer,
// then the presence of lines. The first failure ends the check, so one message appears at a time.
bool DeliveryDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (!lookups().customerExists(combo(Doc::Customer)->currentText()))
        return refuse(combo(Doc::Customer), QStringLiteral("客户资料不正确！"));
    if (!hasLines())
        return refuse(m_article, QStringLiteral("没有送货明细！"));
    return true;
}

void DeliveryDialog::rememberDefaults(const QString &document)
{
    ClientState &state = clientState();
    state.defaultStorge = combo(Doc::Warehouse)->currentText();
    // The whole document is kept as text, and prefill later picks out the header fields it wants.
    state.deliveryTemplate = document;
    state.lastCustomer = combo(Doc::Customer)->currentText();
}

bool newDelivery(QString &document, DocumentSave *save)
{
    DeliveryDialog dialog(QStringLiteral("新增送货单"), QApplication::activeWindow());
    // Prefilling comes before the dialog runs, so the user sees the remembered values from the
    // start and can change them.
    dialog.prefill(clientState().deliveryTemplate);
    return runDocumentDialog(dialog, document, false, save);
}

bool editDelivery(QString &document, DocumentSave *save)
{
    // No prefill here: values remembered from another delivery must not mix with those of the note
    // being edited.
    DeliveryDialog dialog(QStringLiteral("修改送货单"), QApplication::activeWindow());
    return runDocumentDialogByPartyName(
        dialog, document, Doc::Customer, Common::Docs::PartyNames::CustomerName, save);
}

} // namespace Client

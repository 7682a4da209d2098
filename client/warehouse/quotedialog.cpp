/*
 * Edits one customer quote, pricing each line against the stock cost of its article in the chosen
 * warehouse. Leaving the article field looks the article up and shows its cost, and adding or
 * changing a line looks it up again and stores that cost with the typed price. The dialog must be
 * constructed first, then filled by prefill or loadQuote, and only then executed. An accepted
 * quote is remembered in the client state, from which the next new quote takes its defaults.
 */
#include "quotedialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "datetext.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "formulalines.h"
#include "lookupreplies.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "screens/lineeditor.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Common::Docs::Quote;

// The Kind value that marks an article as a formula. It decides whether a line may keep the unit 份
// and which unit stands behind the cost of a clicked line.
const QString Formula = QStringLiteral("配方");

using LineEditor::param;

// A free function, because the base class needs the finished configuration before any member of
// the dialog exists.
DocumentDialogConfig quoteConfig()
{
    DocumentDialogConfig config
        = DocumentDialogConfig::of(QuoteDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    DocumentField customer = customerField(Doc::Customer, "Edit_Custmer", "客户：");
    customer.fixedOnEdit = Doc::Customer.fixed();
    config.fields += {customer,
                      documentField(Doc::Attn, "Edit_CPNum", "attn：", DocumentField::Edit, 64),
                      documentField(Doc::From, "Edit_CPName", "fm：", DocumentField::Edit, 64),
                      warehouseField(Doc::Warehouse, "Edit_StoreHouse", "仓库："),
                      remarkField(Doc::Remark),
                      dateField(Doc::Date)};
    config.size = QSize(720, 460);
    return config;
}

} // namespace

QuoteDialog::QuoteDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(quoteConfig(), parent)
    , m_article(new QLineEdit(this))
    , m_price(new QLineEdit(this))
    , m_unit(new QComboBox(this))
    , m_cost(new QLineEdit(this))
    , m_lineRemark(new QLineEdit(this))
{
    setWindowTitle(caption);
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_article);
    m_price->setObjectName(QStringLiteral("Edit_Price"));
    m_unit->setObjectName(QStringLiteral("Edit_Other"));
    m_cost->setObjectName(QStringLiteral("Edit_CB"));
    showAsFigure(m_cost);
    m_lineRemark->setObjectName(QStringLiteral("Edit_ReMarks"));
    m_lineRemark->setMaxLength(64);

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, [this] {
        QString item;
        if (!selectMateriel(item, 3, true))
            return;
        m_article->setText(param(item, Common::Lookups::Material::Code));
        // Focus returns to the article field, so leaving it afterwards fires the event filter and
        // shows the cost of the picked article.
        m_article->setFocus();
    });
    connect(linesGrid(), &QTableView::clicked, this, &QuoteDialog::lineClicked);

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("配方编号："), this), 0, 0);
    area->addWidget(m_article, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("单价："), this), 0, 3);
    area->addWidget(m_price, 0, 4);
    area->addWidget(new QLabel(QStringLiteral("单位："), this), 0, 5);
    area->addWidget(m_unit, 0, 6);
    area->addWidget(new QLabel(QStringLiteral("成本："), this), 1, 0);
    area->addWidget(m_cost, 1, 1, 1, 2);
    area->addWidget(new QLabel(QStringLiteral("备注："), this), 1, 3);
    area->addWidget(m_lineRemark, 1, 4);
    area->addWidget(add, 1, 5);
    area->addWidget(change, 1, 6);
    area->addWidget(remove, 1, 7);
    finishSetup();

    edit(Doc::From)->setText(clientState().lastUser);
    QStringList units = unitNames();
    // 份 is not among the stored unit names and goes in front, which makes index 0 the default.
    // When the base unit is not the gram and is in the list, it is preselected instead.
    units.prepend(QStringLiteral("份"));
    m_unit->addItems(units);
    m_unit->setCurrentIndex(0);
    if (!clientState().gramIsBase && m_unit->findText(clientState().baseUnit) >= 0)
        m_unit->setCurrentIndex(m_unit->findText(clientState().baseUnit));
    for (QWidget *w : {static_cast<QWidget *>(m_article),
                       static_cast<QWidget *>(m_price),
                       static_cast<QWidget *>(m_unit),
                       static_cast<QWidget *>(m_lineRemark)})
        w->installEventFilter(this);
    // textActivated fires only when the user picks an entry, not on setCurrentIndex. So prefill
    // and loadQuote can select a customer without customerChosen overwriting the attn and remark
    // they have set.
    connect(combo(Doc::Customer), &QComboBox::textActivated, this, &QuoteDialog::customerChosen);
}

// Works on the line model passed in rather than on a dialog, so other views of quote lines can
// apply the same rules.
void hideQuoteLineFields(DataSetModel *lines)
{
    BasicDBForm::hideField(Common::Docs::StockLine::Item, lines);
    for (const QString &name : Common::Docs::Quote::FormulaColumns)
        BasicDBForm::hideField(name, lines);
    if (!clientState().priceRight) {
        BasicDBForm::hideField(Common::Docs::Prices::Cost, lines);
        BasicDBForm::hideField(Common::Docs::StockLine::Price, lines);
    }
}

void QuoteDialog::afterLinesLoaded()
{
    hideQuoteLineFields(lines());
}

// The line costs depend on the warehouse, so its name has to travel with the request for the
// lines.
void QuoteDialog::addLinesRequestElements(QString &request) const
{
    ParamDoc::setParam(request, Doc::Warehouse, combo(Doc::Warehouse)->currentText());
}

bool QuoteDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the unit or remark field adds a new line and is consumed here, so it does not also
    // reach the dialog. The focus events below are only observed and still go on to the base
    // class.
    if ((watched == m_unit || watched == m_lineRemark) && LineEditor::isEnterPress(event)) {
        addLine(false);
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_price)
            normalizeFloatEdit(m_price);
        else if (watched == m_article)
            showCost();
    }
    return DocumentDialog::eventFilter(watched, event);
}

void QuoteDialog::prefill()
{
    const ClientState &state = clientState();
    QComboBox *customer = combo(Doc::Customer);
    // findText gives -1 when the last customer is no longer in the list. The edit text is then
    // emptied as well, so no stale name stays visible.
    customer->setCurrentIndex(customer->findText(state.lastCustomer));
    if (customer->currentIndex() < 0)
        customer->setEditText(QString());
    const QString t = state.quoteTemplate;
    // The template is the whole document of the last accepted quote, as kept by rememberDefaults.
    // Without one, fm keeps the last user's name set by the constructor.
    if (!t.isEmpty()) {
        edit(Doc::Attn)->setText(param(t, Doc::Attn));
        edit(Doc::From)->setText(param(t, Doc::From));
        edit(Doc::Remark)->setText(param(t, Doc::Remark));
        dateEdit(Doc::Date)->setDate(DateText::toDateOrToday(param(t, Doc::Date)));
    }
    loadLines(QStringLiteral("-1"));
}

void QuoteDialog::loadQuote(const QString &document)
{
    // The stored quote names no warehouse: the lines are costed in the one preselected.
    QString quote = document;
    ParamDoc::setParam(quote, Doc::Warehouse, combo(Doc::Warehouse)->currentText());
    loadDocument(quote);
    // The stored quote carries the customer's name under a different element from the dialog's own
    // customer field, so the combo is set separately, after loadDocument. A name not in the list
    // leaves nothing selected.
    QComboBox *customer = combo(Doc::Customer);
    customer->setCurrentIndex(
        customer->findText(param(document, Common::Docs::PartyNames::CustomerName)));
}

// Expects the row delivered by findFinished. An empty row has no category and therefore gives 公斤.
QString QuoteDialog::formulaUnit(const QString &formula)
{
    return param(formula, Common::Lookups::Formula::Category) == QStringLiteral("色粉")
               ? QStringLiteral("份")
               : QStringLiteral("公斤");
}

// Shows the cost as amount/unit. A plain material shows its stock price per base unit, while a
// finished formula shows stock price times portion weight. With a price of 12 and a portion weight
// of 0.5, a 色粉 formula costs 6 per 份. An article not found in the warehouse clears the cost and
// leaves unit and focus alone.
void QuoteDialog::showCost()
{
    QString item;
    if (!lookups().findMaterielInStore(m_article->text(),
                                       combo(Doc::Warehouse)->currentText(),
                                       StorageLookups::Kinds::All,
                                       true,
                                       item)) {
        m_cost->clear();
        return;
    }
    if (!clientState().priceRight)
        return;
    const double price = FormulaLines::numberOf(param(item, Common::Lookups::Material::StockPrice));
    QString formula;
    QString unit = clientState().baseUnit;
    double cost = price;
    if (lookups().findFinished(m_article->text(), true, formula)) {
        unit = formulaUnit(formula);
        cost = price
               * FormulaLines::numberOf(param(formula, Common::Lookups::Formula::PortionWeight));
    }
    m_cost->setText(NumberText::general(cost) + QLatin1Char('/') + unit);
    // The quoted unit follows the unit of the cost, so that the price typed next is comparable
    // with it. A unit missing from the list leaves the combo without a selection.
    m_unit->setCurrentIndex(m_unit->findText(unit));
    m_price->setFocus();
}

// Both the add and the change command end here. All checks run before the lines are touched, so a
// refused entry leaves the document as it was.
void QuoteDialog::addLine(bool editing)
{
    if (m_article->text().trimmed().isEmpty()) {
        refuse(m_article, QStringLiteral("资料录入不完整！"));
        return;
    }
    if (m_price->text().trimmed().isEmpty()) {
        refuse(m_price, QStringLiteral("资料录入不完整！"));
        return;
    }
    QString item;
    if (!lookups().findMaterielInStore(m_article->text(),
                                       combo(Doc::Warehouse)->currentText(),
                                       StorageLookups::Kinds::All,
                                       true,
                                       item)) {
        refuse(nullptr,
               QStringLiteral("配方编号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    // Receives the editing flag because a changed line may keep its own article, while an added
    // one must not repeat an existing line.
    if (!lineUnique(item, editing))
        return;
    const double stockPrice
        = FormulaLines::numberOf(param(item, Common::Lookups::Material::StockPrice));
    QString unit = m_unit->currentText();
    // For example, a raw material entered with 份 is stored with the base unit, while a formula
    // keeps 份.
    if (unit == QStringLiteral("份") && param(item, Common::Lookups::Material::Kind) != Formula)
        unit = clientState().baseUnit; // only formulas are quoted per portion
    QVariantMap values{
        {Common::Docs::StockLine::Item, param(item, Common::Lookups::Material::Id)},
        {Common::Docs::LineRows::Colour, param(item, Common::Lookups::Material::Colour)},
        {Common::Docs::LineRows::Kind, param(item, Common::Lookups::Material::Kind)},
        {Common::Docs::LineRows::Category, param(item, Common::Lookups::Material::Category)},
        {Common::Docs::LineRows::Range, param(item, Common::Lookups::Material::Range)},
        {Common::Docs::LineRows::Code, m_article->text()},
        {Common::Docs::StockLine::Price, FormulaLines::numberOf(m_price->text())},
        {Common::Docs::StockLine::Unit, unit},
        {Doc::LineRemark, m_lineRemark->text()},
        {Common::Docs::Prices::Cost, stockPrice},
    };
    QString formula;
    // For a finished formula the insert replaces the Cost entry made above: a stock price of 12
    // with a portion weight of 0.5 stores 6 instead of 12. This matches the figure from showCost.
    if (lookups().findFinished(m_article->text(), true, formula)) {
        const double portion
            = FormulaLines::numberOf(param(formula, Common::Lookups::Formula::PortionWeight));
        values.insert(Common::Formulas::Formula::PortionWeight, portion);
        values.insert(Common::Docs::Prices::Cost, stockPrice * portion);
    }
    const int current = currentLine();
    if (!editing) {
        lines()->appendRecord(values);
        return;
    }
    // With no current line there is nothing to change, and the typed values stay in the fields.
    if (current < 0)
        return;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        lines()->setValue(current, it.key(), it.value());
}

// Copies a line back into the entry fields so that it can be changed. It acts only when exactly
// one line is selected.
void QuoteDialog::lineClicked()
{
    const int row = singleSelectedLine();
    if (row < 0)
        return;
    DataSetModel *l = lines();
    m_article->setText(l->text(row, Common::Docs::LineRows::Code));
    m_unit->setCurrentIndex(m_unit->findText(l->text(row, Common::Docs::StockLine::Unit)));
    m_price->setText(l->text(row, Common::Docs::StockLine::Price));
    QString unit = clientState().baseUnit;
    // The unit after the cost is worked out again from the article, since the line's own unit is
    // the one quoted and may differ.
    if (l->text(row, Common::Docs::LineRows::Kind) == Formula) {
        QString formula;
        lookups().findFinished(m_article->text(), true, formula);
        unit = formulaUnit(formula);
    }
    m_cost->setText(l->text(row, Common::Docs::Prices::Cost) + QLatin1Char('/') + unit);
    m_lineRemark->setText(l->text(row, Doc::Remark));
}

// Replaces the whole remark with the customer's terms, discarding typed text. Payment 月结, invoice
// 有 and currency RMB give "付款:月结 发票:有 币别:RMB". An unknown customer changes nothing.
void QuoteDialog::customerChosen()
{
    QString row;
    if (!lookups().findCustomer(combo(Doc::Customer)->currentText(), row))
        return;
    edit(Doc::Attn)->setText(param(row, Common::Lookups::Customer::Contact));
    edit(Doc::Remark)
        ->setText(QStringLiteral("付款:") + param(row, Common::Lookups::Customer::Payment)
                  + QStringLiteral(" 发票:") + param(row, Common::Lookups::Customer::Invoice)
                  + QStringLiteral(" 币别:") + param(row, Common::Lookups::Customer::Currency));
}

// The general header checks come first, then the lines, then the customer, and the first failure
// ends the check. The customer combo accepts free text, so the name is looked up instead of
// relying on the selection.
bool QuoteDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (!hasLines())
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    if (!lookups().customerExists(combo(Doc::Customer)->currentText()))
        return refuse(combo(Doc::Customer), QStringLiteral("客户名称不正确！"));
    return true;
}

// Keeps the complete document as the template that prefill reads. The warehouse stored here is
// also the one the quote query window preselects.
void QuoteDialog::rememberDefaults(const QString &document)
{
    ClientState &state = clientState();
    state.defaultStorge = combo(Doc::Warehouse)->currentText();
    state.quoteTemplate = document;
    state.lastCustomer = combo(Doc::Customer)->currentText();
}

bool newQuote(QString &document, DocumentSave *save)
{
    QuoteDialog dialog(QStringLiteral("新增报价单"), QApplication::activeWindow());
    // Must follow construction, which fills the combos and puts in the fm default that the
    // template may override.
    dialog.prefill();
    return execDocumentDialog(dialog, document, save);
}

bool editQuote(QString &document, DocumentSave *save)
{
    QuoteDialog dialog(QStringLiteral("修改报价单"), QApplication::activeWindow());
    dialog.loadQuote(document);
    return execDocumentDialog(dialog, document, save);
}

} // namespace Client

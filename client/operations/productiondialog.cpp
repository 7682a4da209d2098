/*
 * Provides the form for entering or changing one production order, works out its weights and price
 * from a formula, and turns the controls into the document to be saved. Most control flow starts
 * from focus: leaving a box runs the loading or calculation that depends on it, and recalculate is
 * the common end of these paths. The two functions at the end first call initControls, which fills
 * the combo boxes, and then lay either a template or an existing order over the defaults. The
 * editing flag, the unit last worked out and the edits' modified flags together keep stored or
 * untouched values from being worked out again.
 */
#include "productiondialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "messages.h"
#include "models/productionmodel.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "screens/entryregistry.h"
#include "screens/lineeditor.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <cmath>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Docs::ProductionOrder;

const QString &Number = Doc::Number;
const QString &Formula = Doc::FormulaCode;
const QString &Customer = Doc::Customer;
const QString &Unit = Doc::Unit;
const QString &Warehouse = Doc::Warehouse;
const QString &Remark = Doc::Remark;
const QString Portion = QStringLiteral("份");

DocumentDialogConfig productionConfig()
{
    DocumentDialogConfig config;
    config.functionCode = ProductionModel::FunctionCode;
    config.linesElement = Doc::LinesElement;
    config.numberElement = Number;
    config.numberMessage = QStringLiteral("生产单号不能为空！");
    config.size = QSize(688, 449);

    DocumentField number = documentField(Number, "Edit_No", "生产单号：", DocumentField::Number);
    DocumentField formula = documentField(
        Formula, "Edit_Number", "配方编号：", DocumentField::Edit, NumberBox::Length);
    formula.fixedOnEdit = true;
    DocumentField customer = customerField(Customer, "Edit_Customer", "客户名称：");
    customer.fixedOnEdit = true;
    DocumentField quantity = documentField(Doc::Quantity, "Edit_Qt", "数量：", DocumentField::Edit);
    DocumentField unit = documentField(Unit, "Edit_Unit", "单位：", DocumentField::ListCombo);
    DocumentField warehouse = warehouseField(Warehouse, "Edit_CK", "仓库：");
    DocumentField batches
        = documentField(Doc::Batches, "Edit_cQt", "配料次数：", DocumentField::Edit);
    DocumentField packing
        = documentField(Doc::Packing, "Edit_bQt", "包装规格：", DocumentField::Edit);
    DocumentField remark = documentField(Remark, "Edit_ReMark", "备注：", DocumentField::Edit, 64);
    DocumentField date = documentField(Doc::Date, "frmDateTime", "日期：", DocumentField::Date);
    config.fields
        = {number, formula, customer, quantity, unit, warehouse, batches, packing, remark, date};
    return config;
}

// Text that is no number, or not a finite one, counts as 0, so callers need no error path but must
// guard their own divisions.
double numberOf(const QString &text)
{
    bool ok = false;
    const double value = NumberText::toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString param(const QString &row, const Field &column)
{
    return ParamDoc::getParam(row, column);
}

// A text that is not among the entries gives index -1, which leaves the box without a selection
// instead of keeping the previous one.
void selectText(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text));
}

// An editable combo shows the text, selected when it is one of the entries.
void setComboText(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text));
    if (box->currentIndex() < 0)
        box->setEditText(text);
}

} // namespace

// The key under which pickFormula looks up the formula picker in EntryRegistry; the picker is
// reached by this name, without a direct dependency on its dialog.
const QString ProductionDialog::FormulaPicker = QStringLiteral("SelectFinished");

ProductionDialog::ProductionDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(productionConfig(), parent)
    , m_formula(edit(Formula))
    , m_colour(new QLineEdit(this))
    , m_use(new QLineEdit(this))
    , m_portion(new QLineEdit(this))
    , m_quantity(edit(Doc::Quantity))
    , m_batches(edit(Doc::Batches))
    , m_packing(edit(Doc::Packing))
    , m_single(new QLineEdit(this))
    , m_total(new QLineEdit(this))
    , m_prompt(new QLabel(this))
    , m_quote(new QLabel(QStringLiteral("配方报价：0/份"), this))
{
    setObjectName(QStringLiteral("frmProductionInput"));
    setWindowTitle(caption);
    // These boxes only display values taken from the formula or worked out here, so they are made
    // by hand and given the look of figures instead of being fields of the configuration.
    const struct
    {
        QLineEdit *edit;
        const char *name;
    } formulaData[] = {{m_colour, "Edit_Color"},
                       {m_use, "Edit_Use"},
                       {m_portion, "Edit_fQt"},
                       {m_single, "Edit_sQt"},
                       {m_total, "Edit_zQt"}};
    for (const auto &d : formulaData) {
        d.edit->setObjectName(QString::fromLatin1(d.name));
        showAsFigure(d.edit);
    }
    m_prompt->setObjectName(QStringLiteral("Lab_Prompt"));
    m_quote->setObjectName(QStringLiteral("Label_cb"));

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    QPushButton *step1 = LineEditor::button(this, "Button1", QStringLiteral("步骤1"));
    QPushButton *step2 = LineEditor::button(this, "Button2", QStringLiteral("步骤2"));
    connect(find, &QPushButton::clicked, this, &ProductionDialog::pickFormula);
    connect(step1, &QPushButton::clicked, this, [this] { markStep(QStringLiteral("1")); });
    connect(step2, &QPushButton::clicked, this, [this] { markStep(QStringLiteral("2")); });

    // The "*" stands beside the formula number.
    for (QHBoxLayout *cell : findChildren<QHBoxLayout *>()) {
        if (cell->indexOf(m_formula) >= 0)
            cell->addWidget(find);
    }
    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("颜色："), this), 0, 1);
    area->addWidget(m_colour, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("用料："), this), 0, 3);
    area->addWidget(m_use, 0, 4);
    area->addWidget(new QLabel(QStringLiteral("份重："), this), 0, 5);
    area->addWidget(m_portion, 0, 6);
    area->addWidget(new QLabel(QStringLiteral("单次重："), this), 1, 1);
    area->addWidget(m_single, 1, 2);
    area->addWidget(new QLabel(QStringLiteral("总重量："), this), 1, 3);
    area->addWidget(m_total, 1, 4);
    area->addWidget(step1, 1, 5);
    area->addWidget(step2, 1, 6);
    area->addWidget(m_prompt, 2, 0, 1, 4);
    area->addWidget(m_quote, 2, 4, 1, 3);
    finishSetup();
    linesGrid()->setSelectionBehavior(QAbstractItemView::SelectRows);

    // The boxes whose leaving matters to eventFilter. A box added to its cases must be added here
    // too, or its events never arrive there.
    for (QWidget *w : {static_cast<QWidget *>(m_formula),
                       static_cast<QWidget *>(warehouseCombo()),
                       static_cast<QWidget *>(customerCombo()),
                       static_cast<QWidget *>(m_quantity),
                       static_cast<QWidget *>(unitCombo()),
                       static_cast<QWidget *>(m_batches)}) {
        w->installEventFilter(this);
    }
}

QComboBox *ProductionDialog::unitCombo() const
{
    return combo(Unit);
}

QComboBox *ProductionDialog::warehouseCombo() const
{
    return combo(Warehouse);
}

QComboBox *ProductionDialog::customerCombo() const
{
    return combo(Customer);
}

// Decides by the box being left what has to be refreshed. The formula box reloads everything, and
// for a new order so does the warehouse; the customer only changes the quoted price; quantity,
// unit and batches lead to a new calculation, and only if they were really changed.
bool ProductionDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only a move to another control of the dialog counts as leaving a box: the hint boxes that
    // leaving a box may show take the focus from the window and must not run it again.
    const auto reason = event->type() == QEvent::FocusOut
                            ? static_cast<QFocusEvent *>(event)->reason()
                            : Qt::OtherFocusReason;
    if (event->type() == QEvent::FocusOut && reason != Qt::ActiveWindowFocusReason
        && reason != Qt::PopupFocusReason) {
        // An order being edited keeps its own lines (and their weighings): its formula is
        // fixed, and another warehouse does not bring the formula's lines back.
        if (watched == m_formula || (watched == warehouseCombo() && !m_editing))
            loadFormula();
        else if (watched == customerCombo())
            showQuotePrice();
        else if (watched == m_quantity && m_quantity->isModified())
            quantityExit();
        else if (watched == unitCombo() && unitCombo()->currentText() != m_unitWorkedOut)
            recalculate();
        else if (watched == m_batches && m_batches->isModified())
            batchesExit();
    }
    // The event is passed on in every case, so the box still handles its own loss of focus.
    return DocumentDialog::eventFilter(watched, event);
}

// Puts the form into the state of an empty new order. It must run before applyTemplate or
// loadOrder, since those select entries in the combo boxes filled here.
void ProductionDialog::initControls()
{
    initHeader(); // empties the edits, fills customers and warehouses
    m_colour->clear();
    m_use->clear();
    // Quantity, batches and packing start at 1. QLineEdit::setText also clears the modified flag,
    // so passing through these boxes without typing starts no calculation.
    m_quantity->setText(QStringLiteral("1"));
    m_batches->setText(QStringLiteral("1"));
    m_single->clear();
    m_portion->clear();
    m_total->clear();
    m_packing->setText(QStringLiteral("1"));
    m_price = 0;
    m_prompt->setText(QStringLiteral("注：默认单位为") + clientState().baseUnit);
    QComboBox *unit = unitCombo();
    unit->clear();
    const QStringList units = unitNames();
    // The portion unit is not one of the names from unitNames; it is put in front by hand and is
    // the default while the gram is the base unit. Otherwise the base unit is selected.
    unit->addItem(Portion);
    unit->addItems(units);
    unit->setCurrentIndex(0);
    if (!clientState().gramIsBase)
        selectText(unit, clientState().baseUnit);
    // Records the starting unit as already worked out, so that leaving the unit box unchanged does
    // nothing.
    m_unitWorkedOut = unit->currentText();
}

// Only the warehouse and the remark are taken over from the last order; the customer comes from
// the client state. Quantity and formula stay at their defaults.
void ProductionDialog::applyTemplate(const QString &last)
{
    selectText(customerCombo(), clientState().lastCustomer);
    if (!last.isEmpty()) {
        selectText(warehouseCombo(), ParamDoc::getParam(last, Warehouse));
        edit(Remark)->setText(ParamDoc::getParam(last, Remark));
    }
    // loadLines takes an order number. Here, and where a formula is not found, "-1" is passed
    // because there is no order whose lines could be shown.
    loadLines(QStringLiteral("-1"));
}

// Shows a stored order with the weight, price and lines it was saved with. For that reason
// recalculate is not called: it would overwrite them with values from the formula's present
// portion weight.
void ProductionDialog::loadOrder(const QString &order)
{
    m_editing = true;
    loadDocument(order);
    m_price = numberOf(ParamDoc::getParam(order, Doc::Price));
    QString formula;
    // The formula only adds colour, use and portion weight to the display. If it can no longer be
    // found, the rest of the order is still shown.
    if (lookups().findFinished(m_formula->text(), true, formula))
        showFormula(formula);
    // The order's customer element carries the number, as readDocument writes it, so the name for
    // the box is taken from the separate name field.
    setComboText(customerCombo(),
                 ParamDoc::getParam(order, Common::Docs::PartyNames::CustomerName));
    showQuotePrice();
    m_total->setText(ParamDoc::getParam(order, Doc::Weight));
    const int batches = NumberText::toIntDef(m_batches->text().trimmed(), 1);
    // The weight of one batch is the total divided by the batches: 1000 in 4 batches gives 250.
    // Unreadable batches count as 1, and with 0 the box is left as it is.
    if (batches != 0)
        m_single->setText(NumberText::general(numberOf(m_total->text()) / batches));
    loadLines(edit(Number)->text());
    m_unitWorkedOut = unitCombo()->currentText();
}

// Brings in everything that depends on the formula number. The unit must be set and the lines
// loaded before recalculate, which reads the unit and writes a weight into each line.
void ProductionDialog::loadFormula()
{
    QString formula;
    if (!lookups().findFinished(m_formula->text(), true, formula)) {
        loadLines(QStringLiteral("-1"));
        return;
    }
    showFormula(formula);
    setComboText(customerCombo(), param(formula, Common::Lookups::Formula::CustomerName));
    // The price quoted to the customer now shown, the formula's.
    showQuotePrice();
    edit(Remark)->setText(param(formula, Common::Lookups::Formula::Remark));
    // Formulas of the category 色粉 are counted in portions, the others in kilograms. A unit the
    // user chose earlier is replaced.
    selectText(unitCombo(),
               param(formula, Common::Lookups::Formula::Category) == QStringLiteral("色粉")
                   ? Portion
                   : QStringLiteral("公斤"));
    loadFormulaLines(param(formula, Common::Lookups::Formula::Id));
    recalculate();
}

// Fills the formula's display boxes and may first show up to two hints. Both loadFormula and
// loadOrder come through here, so the hints also appear when an existing order is opened.
void ProductionDialog::showFormula(const QString &formula)
{
    const QString materialNo = param(formula, Common::Lookups::Formula::Id);
    const double portion = numberOf(param(formula, Common::Lookups::Formula::PortionWeight));
    double stock = 0;
    // A formula without a portion weight has no stock in portions to tell.
    if (clientState().showStock && portion != 0 && lookups().getFinishedStock(materialNo, stock)) {
        // The stock is divided by the portion weight: a stock of 1250 with portions of 500 is
        // shown as 2.5份.
        Messages::info(this,
                       QStringLiteral("当前配方尚有库存：")
                           + QString::asprintf("%.1f", stock / portion) + Portion);
    }
    QString hint;
    // The setting is tested first, so the lookup is not made when the hint is switched off.
    if (clientState().scpfcwts && lookups().getFinishedReturnHint(materialNo, hint))
        Messages::info(this, hint, QStringLiteral("错粉提示"));
    m_colour->setText(param(formula, Common::Lookups::Formula::Colour));
    m_use->setText(param(formula, Common::Lookups::Formula::Use));
    m_portion->setText(param(formula, Common::Lookups::Formula::PortionWeight));
}

// Fetches the formula's lines for the current warehouse, which is why another warehouse means
// loading them again. The product is named by the formula's id, not by the number typed into the
// box.
void ProductionDialog::loadFormulaLines(const QString &materialNo)
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, ProductionModel::FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::ProductionOp::FormulaLines);
    ParamDoc::setParam(request, Doc::Product, materialNo);
    ParamDoc::setParam(request, Warehouse, warehouseCombo()->currentText());
    if (model().requestInto(request, *lines())) {
        lines()->setEditable(true);
        afterLinesLoaded();
    }
}

// The columns are hidden, not removed: recalculate still reads the line price from them.
void ProductionDialog::afterLinesLoaded()
{
    lines()->hideFields({Doc::Item, Doc::LinePrice, Common::Docs::LineRows::LineNumber});
}

// Works out total, batch weight, line weights and price from what the boxes show. For 10 portions
// of 500 in 2 batches the total is 5000 and one batch 2500; a line with 100 in the formula gets
// 5000 * 100 / 500 / 2 = 1000, its weight for one batch.
void ProductionDialog::recalculate()
{
    const double quantity = numberOf(m_quantity->text());
    const int batches = NumberText::toIntDef(m_batches->text().trimmed(), 1);
    const double portion = numberOf(m_portion->text());
    // Noted on every run, whatever caused it, so that leaving the unit box afterwards recalculates
    // only for a different unit.
    m_unitWorkedOut = unitCombo()->currentText();
    double total = 0;
    if (unitCombo()->currentText().compare(Portion, Qt::CaseInsensitive) == 0) {
        total = quantity * portion;
    } else {
        QString unit;
        // For other units the quantity is multiplied by the unit's ratio: 5 of a unit with ratio
        // 1000 make 5000. A unit that is not found leaves the total at 0.
        if (lookups().findUnit(unitCombo()->currentText(), unit))
            total = quantity * numberOf(param(unit, Common::Lookups::Unit::Ratio));
    }
    m_total->setText(NumberText::general(total));
    // No batches or no portion weight: the division has no value, and what was written stays.
    if (batches == 0)
        return;
    m_single->setText(NumberText::general(total / batches));
    // Line weights and price are both divided by the portion weight. With 0, or without loaded
    // lines, the lines and m_price keep their earlier values, although total and batch weight are
    // already new.
    if (portion == 0 || !lines()->isActive())
        return;
    double sum = 0;
    for (int row = 0; row < lines()->recordCount(); ++row) {
        const double weight = lines()->value(row, Doc::FormulaWeight).toDouble();
        sum += weight * lines()->value(row, Doc::LinePrice).toDouble();
        lines()->setValue(row, Doc::LineWeight, total * weight / portion / batches);
    }
    // The lines' cost for one portion spread over its weight: 100 at 0.02 and 400 at 0.01 cost 6,
    // which for a portion of 500 gives 0.012. The quantity has no influence on it.
    m_price = sum / portion;
}

// A price quoted to the customer comes first. Only if there is none is the last delivery price
// looked up, which also depends on the warehouse. With an empty formula box the label keeps its
// text.
void ProductionDialog::showQuotePrice()
{
    if (m_formula->text().isEmpty())
        return;
    const QString customer = customerCombo()->currentText();
    QString row;
    if (lookups().findQuotePrice(m_formula->text(), customer, row)
        || lookups().findLastDeliveryPrice(
            m_formula->text(), customer, warehouseCombo()->currentText(), row)) {
        m_quote->setText(QStringLiteral("配方报价：%1/%2")
                             .arg(param(row, Common::Lookups::LatestPrice::Price),
                                  param(row, Common::Lookups::LatestPrice::Unit)));
        return;
    }
    m_quote->setText(QStringLiteral("配方报价：无"));
}

// Leaving a box without typing, or the unit without changing it, works nothing out anew.
void ProductionDialog::quantityExit()
{
    // Cleared before anything else, so that leaving the box again without typing does not repeat
    // the work.
    m_quantity->setModified(false);
    normalizeFloatEdit(m_quantity);
    // An empty or zero quantity becomes 1 before the calculation reads it.
    if (m_quantity->text().isEmpty() || m_quantity->text() == QStringLiteral("0"))
        m_quantity->setText(QStringLiteral("1"));
    recalculate();
}

void ProductionDialog::batchesExit()
{
    m_batches->setModified(false);
    normalizeIntegerEdit(m_batches);
    // The batches are a divisor in recalculate. Replacing 0 by 1 here keeps it from stopping
    // before the batch and line weights are written.
    if (m_batches->text().isEmpty() || m_batches->text() == QStringLiteral("0"))
        m_batches->setText(QStringLiteral("1"));
    recalculate();
}

// Writes the step into the note of every selected line, replacing what stood there. Without loaded
// lines it does nothing.
void ProductionDialog::markStep(const QString &step)
{
    if (!lines()->isActive())
        return;
    for (int row : GridModel::selectedRows(linesGrid()))
        lines()->setValue(row, Doc::Note, step);
}

// Does nothing if the formula box is disabled or no picker is registered, and changes nothing if
// the picker is cancelled.
void ProductionDialog::pickFormula()
{
    const EntryRegistry::Entry picker = EntryRegistry::find(FormulaPicker);
    if (!m_formula->isEnabled() || !picker.routine)
        return;
    QString row;
    if (!picker.routine(row, nullptr))
        return;
    m_formula->setText(ParamDoc::getParam(row, Formula));
    // Called directly, because setting the text from code makes no focus event that would load the
    // formula.
    loadFormula();
    m_quantity->setFocus();
}

// The base checks run first, then the checks here in order, stopping at the first that fails, so
// the user gets one message at a time. The customer must be a known one, since readDocument needs
// its number.
bool ProductionDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (m_quantity->text().trimmed().isEmpty())
        return refuse(m_quantity, QStringLiteral("数量不能为空！"));
    if (m_batches->text().trimmed().isEmpty())
        return refuse(m_batches, QStringLiteral("配料次数不能为空！"));
    if (m_formula->text().trimmed().isEmpty())
        return refuse(m_formula, QStringLiteral("配方编号不能为空！"));
    if (!lookups().customerExists(customerCombo()->currentText()))
        return refuse(customerCombo(), QStringLiteral("客户名称不正确！"));
    if (!hasLines())
        return refuse(m_formula, QStringLiteral("明细不能为空！"));
    return true;
}

QString ProductionDialog::readDocument()
{
    QString order;
    // The lines element is written only if there are lines; otherwise it is absent from the
    // document.
    if (lines()->isActive() && lines()->recordCount() > 0)
        ParamDoc::setParam(order, Doc::LinesElement, lines()->toXml());
    ParamDoc::setParam(order, Number, edit(Number)->text());
    ParamDoc::setParam(order, Formula, m_formula->text());
    QString row;
    // The order stores the formula's id beside the number typed, and below it the customer's
    // number instead of the name shown. Each is written only if its lookup succeeds.
    if (lookups().findFinished(m_formula->text(), true, row))
        ParamDoc::setParam(order, Doc::Product, param(row, Common::Lookups::Formula::Id));
    if (lookups().findCustomer(customerCombo()->currentText(), row))
        ParamDoc::setParam(order, Customer, param(row, Common::Lookups::Customer::Number));
    ParamDoc::setParam(order, Doc::Quantity, m_quantity->text());
    ParamDoc::setParam(order, Unit, unitCombo()->currentText());
    ParamDoc::setParam(order, Doc::Weight, m_total->text());
    // The price comes from m_price, not from a box: it is the value last worked out or, for an
    // order opened and left alone, the one it was loaded with.
    ParamDoc::setParam(order, Doc::Price, m_price);
    ParamDoc::setParam(order, Doc::Batches, m_batches->text());
    ParamDoc::setParam(order, Doc::Packing, m_packing->text());
    ParamDoc::setParam(order, Warehouse, warehouseCombo()->currentText());
    ParamDoc::setParam(order, Remark, edit(Remark)->text());
    ParamDoc::setParam(order, Doc::Date, dateEdit(Doc::Date)->date());
    return order;
}

// Keeps values for the next new order: newProduction hands the template to applyTemplate, which
// also selects the remembered customer.
void ProductionDialog::rememberDefaults(const QString &order)
{
    clientState().defaultStorge = warehouseCombo()->currentText();
    clientState().productionTemplate = order;
    clientState().lastCustomer = customerCombo()->currentText();
}

bool newProduction(QString &order, DocumentSave *save)
{
    ProductionDialog dialog(QStringLiteral("新增生产单"), QApplication::activeWindow());
    dialog.initControls();
    dialog.applyTemplate(clientState().productionTemplate);
    return execDocumentDialog(dialog, order, save);
}

// The defaults are set first and then overwritten by the order. loadOrder also switches the dialog
// to editing, so a change of warehouse leaves the order's lines alone.
bool editProduction(QString &order, DocumentSave *save)
{
    ProductionDialog dialog(QStringLiteral("修改生产单"), QApplication::activeWindow());
    dialog.initControls();
    dialog.loadOrder(order);
    return execDocumentDialog(dialog, order, save);
}

} // namespace Client

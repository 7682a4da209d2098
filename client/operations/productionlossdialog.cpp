/*
 * Edits a production write-off as a grid of lines, each built from an order number, a quantity and
 * a unit. initControls runs before lines or a document are loaded, since it sets up the header and
 * fills the units. addLine then checks the inputs, looks the order up, works out the net weight
 * and stores the line, while selecting a line copies it back into the inputs for a change. The two
 * functions at the end run the dialog for a new or an existing write-off and pass on the result of
 * execDocumentDialog.
 */
#include "productionlossdialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "models/productionmodel.h"
#include "paramdoc.h"
#include "productionpicker.h"
#include "screens/lineeditor.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Common::Docs::ProductionLoss;

const QString Portion = QStringLiteral("份");

DocumentDialogConfig lossConfig()
{
    DocumentDialogConfig config = DocumentDialogConfig::of(
        ProductionLossModel::FunctionCode, Doc::Number, Doc::LinesElement);
    config.size = QSize(688, 449);
    config.fields += {remarkField(Doc::Remark), dateField(Doc::Date)};
    return config;
}

using LineEditor::numberOf;
using LineEditor::param;

} // namespace

ProductionLossDialog::ProductionLossDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(lossConfig(), parent)
    , m_order(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
    , m_unit(new QComboBox(this))
    , m_prompt(new QLabel(this))
{
    setObjectName(QStringLiteral("frmProductionLossInput"));
    setWindowTitle(caption);
    m_order->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_order);
    m_quantity->setObjectName(QStringLiteral("Edit_Qt"));
    m_unit->setObjectName(QStringLiteral("Edit_Unit"));
    m_prompt->setObjectName(QStringLiteral("Lab_Prompt"));

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, nullptr);
    connect(find, &QPushButton::clicked, this, &ProductionLossDialog::pickProduction);
    // Lines are typed in a run: after adding, the order number has the focus again.
    connect(add, &QPushButton::released, m_order, [this] { m_order->setFocus(); });
    connect(linesGrid(), &QTableView::clicked, this, &ProductionLossDialog::lineSelected);
    // Needed for eventFilter to see the Enter key in the unit box, the last input of a line.
    m_unit->installEventFilter(this);

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("生产单号："), this), 0, 0);
    area->addWidget(m_order, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 3);
    area->addWidget(m_quantity, 0, 4);
    area->addWidget(new QLabel(QStringLiteral("单位："), this), 0, 5);
    area->addWidget(m_unit, 0, 6);
    area->addWidget(m_prompt, 1, 0, 1, 4);
    area->addWidget(add, 1, 4);
    area->addWidget(change, 1, 5);
    area->addWidget(remove, 1, 6);
    finishSetup();
    linesGrid()->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void ProductionLossDialog::initControls()
{
    initHeader();
    m_order->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_prompt->setText(QStringLiteral("注：默认单位为") + clientState().baseUnit);
    m_unit->clear();
    // 份 goes in ahead of the unit names and index 0 selects it below, so a line counts portions
    // unless another unit is picked.
    m_unit->addItem(Portion);
    const QStringList units = unitNames();
    m_unit->addItems(units);
    m_unit->setCurrentIndex(0);
}

void ProductionLossDialog::afterLinesLoaded()
{
    // Both fields are still filled by addLine, so the line holds them although the grid does not
    // show them.
    lines()->hideFields({Common::Docs::StockLine::Item, Common::Docs::StockLine::Price});
}

bool ProductionLossDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_unit && LineEditor::isEnterPress(event)) {
        addLine(false);
        m_order->setFocus();
        // Returning true consumes the key press, so it is not handled a second time by the combo
        // box or the base.
        return true;
    }
    return DocumentDialog::eventFilter(watched, event);
}

bool ProductionLossDialog::checkLine()
{
    return LineEditor::requireText(m_order) && LineEditor::requirePositive(m_quantity);
}

void ProductionLossDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString order;
    // Fills order with the production order's data. The uniqueness check, the portion weight and
    // most of the stored values below depend on it, so an unknown number has to stop here.
    if (!lookups().findProduction(m_order->text(), order)) {
        refuse(nullptr,
               QStringLiteral("生产单号[") + m_order->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(order, editing))
        return;
    const double quantity = numberOf(m_quantity->text());
    double net = 0;
    // Portions are weighed by the order's own portion weight: 3 份 at a portion weight of 25 give a
    // net of 75. Any other unit is multiplied by its ratio: a quantity of 4 at ratio 0.5 gives 2.
    // If no ratio can be had, the method ends and no line is stored.
    if (m_unit->currentText().compare(Portion, Qt::CaseInsensitive) == 0) {
        net = quantity * numberOf(param(order, Common::Lookups::Production::PortionWeight));
    } else {
        double ratio = 0;
        if (!lineUnitRatio(m_unit->currentText(), ratio))
            return;
        net = quantity * ratio;
    }
    // Product, formula, warehouse, colour and price come from the order just looked up, also when
    // editing, so changing the order number replaces them together. The quantity stays in the
    // chosen unit, with the computed net weight beside it.
    const QVariantMap values{
        {Doc::Order, m_order->text()},
        {Common::Docs::StockLine::Item, param(order, Common::Lookups::Production::Product)},
        {Common::Docs::ProductionOrder::FormulaCode,
         param(order, Common::Lookups::Production::FormulaCode)},
        {Common::Docs::ProductionOrder::Warehouse,
         param(order, Common::Lookups::Production::Warehouse)},
        {Common::Docs::LineRows::Colour, param(order, Common::Lookups::Production::Colour)},
        {Common::Docs::StockLine::Quantity, quantity},
        {Common::Docs::StockLine::Unit, m_unit->currentText()},
        {Common::Docs::StockLine::Price, param(order, Common::Lookups::Production::Price)},
        {Common::Docs::StockLine::Weight, net},
    };
    storeLine(values, editing);
}

void ProductionLossDialog::lineSelected()
{
    const int row = singleSelectedLine();
    // A negative row means there is no single line to copy, and the inputs keep what they hold.
    if (row < 0)
        return;
    m_order->setText(lines()->text(row, Doc::Order));
    m_quantity->setText(lines()->text(row, Common::Docs::StockLine::Quantity));
    m_unit->setCurrentIndex(m_unit->findText(lines()->text(row, Common::Docs::StockLine::Unit)));
}

void ProductionLossDialog::pickProduction()
{
    QString row;
    // The enabled test stands first, so a disabled order box never opens the picker. Just the
    // number is taken from the picked row, because addLine looks up the rest itself.
    if (!m_order->isEnabled() || !selectProduction(row))
        return;
    m_order->setText(ParamDoc::getParam(row, Doc::Order));
    m_quantity->setFocus();
}

bool ProductionLossDialog::checkInput()
{
    // The base's checks come first, so an empty grid is reported once they have passed.
    if (!DocumentDialog::checkInput())
        return false;
    if (!hasLines())
        return refuse(m_order, QStringLiteral("明细不能为空！"));
    return true;
}

bool newProductionLoss(QString &document, DocumentSave *save)
{
    ProductionLossDialog dialog(QStringLiteral("新增生产报损单"), QApplication::activeWindow());
    dialog.initControls();
    dialog.loadLines(QStringLiteral("-1"));
    return execDocumentDialog(dialog, document, save);
}

bool editProductionLoss(QString &document, DocumentSave *save)
{
    ProductionLossDialog dialog(QStringLiteral("修改生产报损单"), QApplication::activeWindow());
    dialog.initControls();
    dialog.loadDocument(document);
    return execDocumentDialog(dialog, document, save);
}

} // namespace Client

#include "purchasedialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "queryreplies.h"
#include "screens/entryregistry.h"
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

namespace Doc = Common::Docs::PurchaseReceipt;

DocumentDialogConfig purchaseConfig()
{
    DocumentDialogConfig config
        = DocumentDialogConfig::of(PurchaseDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    DocumentField warehouse = warehouseField(Doc::Warehouse, "Edit_StoreHouse", "仓库：");
    warehouse.fixedOnEdit = Doc::Warehouse.fixed();
    DocumentField paid
        = documentField(Doc::Paid, "Edit_Gather", "收款：", DocumentField::ListCombo);
    paid.items = {QStringLiteral("未付款"), QStringLiteral("已付款")};
    config.fields += {warehouse,
                      supplierField(Doc::Supplier, "Edit_Supplier", "供应商："),
                      remarkField(Doc::Remark),
                      paid,
                      dateField(Doc::Date)};
    return config;
}

using LineEditor::numberOf;
using LineEditor::param;

} // namespace

PurchaseDialog::PurchaseDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(purchaseConfig(), parent)
    , m_article(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
    , m_unit(new QComboBox(this))
    , m_price(new QLineEdit(this))
    , m_prompt(new QLabel(this))
{
    setWindowTitle(caption);
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_article);
    m_quantity->setObjectName(QStringLiteral("Edit_Quantity"));
    m_unit->setObjectName(QStringLiteral("Edit_Unit"));
    m_price->setObjectName(QStringLiteral("Edit_Price"));
    m_prompt->setObjectName(QStringLiteral("Lab_Prompt"));

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    QPushButton *findQuote = LineEditor::finder(this, "BtnFindEx");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, &PurchaseDialog::pickArticle);
    connect(findQuote, &QPushButton::clicked, this, &PurchaseDialog::pickQuote);
    connect(linesGrid(), &QTableView::clicked, this, &PurchaseDialog::lineSelected);

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    area->addWidget(m_article, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 3);
    area->addWidget(m_quantity, 0, 4);
    area->addWidget(m_unit, 0, 5);
    area->addWidget(new QLabel(QStringLiteral("货价："), this), 0, 6);
    area->addWidget(m_price, 0, 7);
    area->addWidget(findQuote, 0, 8);
    area->addWidget(m_prompt, 1, 0, 1, 5);
    area->addWidget(add, 1, 6);
    area->addWidget(change, 1, 7);
    area->addWidget(remove, 1, 8);
    finishSetup();

    m_prompt->setText(QStringLiteral("注意：单价以") + clientState().baseUnit
                      + QStringLiteral("为单位"));
    const QStringList units = unitNames();
    m_unit->addItems(units);
    m_unit->setCurrentIndex(units.isEmpty() ? -1 : 0);
}

void PurchaseDialog::afterLinesLoaded()
{
    hideField(Common::Docs::StockLine::Item, lines());
    if (clientState().hintPrice)
        showField(Common::Docs::Prices::StockPrice, lines());
    else
        hideField(Common::Docs::Prices::StockPrice, lines());
}

bool PurchaseDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_price && LineEditor::isEnterPress(event)) {
        addLine(false);
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_article && m_article->isModified()) {
            // Only a typed article brings its price: passing through the box changes nothing.
            m_article->setModified(false);
            proposePrice();
        } else if (watched == m_price || watched == m_quantity)
            normalizeFloatEdit(static_cast<QLineEdit *>(watched));
    }
    return DocumentDialog::eventFilter(watched, event);
}

bool PurchaseDialog::checkLine()
{
    using namespace LineEditor;
    return requireText(m_article) && requireText(m_quantity) && requireText(m_price)
           && requirePositive(m_quantity);
}

void PurchaseDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString article;
    if (!lookups().findMateriel(
            m_article->text(), StorageLookups::Kinds::RawMaterials, true, article)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(article, editing))
        return;
    double ratio = 0;
    if (!lineUnitRatio(m_unit->currentText(), ratio))
        return;
    const double quantity = numberOf(m_quantity->text());
    const double net = quantity * ratio;
    QVariantMap values{
        {Common::Docs::StockLine::Item, param(article, Common::Lookups::Material::Id)},
        {Common::Docs::LineRows::OriginalCode,
         param(article, Common::Lookups::Material::OriginalCode)},
        {Common::Docs::LineRows::Colour, param(article, Common::Lookups::Material::Colour)},
        {Common::Docs::LineRows::Category, param(article, Common::Lookups::Material::Category)},
        {Common::Docs::LineRows::Range, param(article, Common::Lookups::Material::Range)},
        {Common::Docs::LineRows::Code, m_article->text()},
        {Common::Docs::Prices::StockPrice, param(article, Common::Lookups::Material::Price)},
        {Common::Docs::StockLine::Quantity, quantity},
        {Common::Docs::StockLine::Unit, m_unit->currentText()},
        {Common::Docs::StockLine::Price, numberOf(m_price->text())},
        {Common::Docs::StockLine::Weight, net},
    };
    storeLine(values, editing);
}

void PurchaseDialog::lineSelected()
{
    const int row = singleSelectedLine();
    if (row < 0)
        return;
    m_article->setText(lines()->text(row, Common::Docs::LineRows::Code));
    m_quantity->setText(lines()->text(row, Common::Docs::StockLine::Quantity));
    m_price->setText(lines()->text(row, Common::Docs::StockLine::Price));
    m_unit->setCurrentIndex(m_unit->findText(lines()->text(row, Common::Docs::StockLine::Unit)));
}

void PurchaseDialog::proposePrice()
{
    const QString article = m_article->text();
    const QString supplier = combo(Doc::Supplier)->currentText();
    QString row;
    if (lookups().findSupplierQuotePrice(article, supplier, row)) {
        applyPrice(row);
        return;
    }
    // A receipt line's price is per base unit already, whatever unit its quantity has.
    if (lookups().findLastPurchasePrice(article, supplier, row)) {
        m_price->setText(
            NumberText::general(numberOf(param(row, Common::Lookups::LatestPrice::Price))));
        return;
    }
    // Without a quote or an earlier receipt the article's own price is proposed, not 0.
    m_price->setText(
        lookups().findMateriel(article, StorageLookups::Kinds::RawMaterials, true, row)
            ? NumberText::general(numberOf(param(row, Common::Lookups::Material::Price)))
            : QStringLiteral("0"));
}

void PurchaseDialog::applyPrice(const QString &row)
{
    // A quote's price is per the quote's own unit; the receipt's price is per base unit.
    const double ratio = unitRatio(param(row, Common::Lookups::LatestPrice::Unit), 0);
    // An unknown unit or one without a ratio leaves the price as it is rather than dividing by
    // zero.
    if (ratio == 0)
        return;
    m_price->setText(
        NumberText::general(numberOf(param(row, Common::Lookups::LatestPrice::Price)) / ratio));
}

void PurchaseDialog::pickArticle()
{
    QString materiel;
    if (!selectMateriel(materiel, 0, false))
        return;
    m_article->setText(param(materiel, Common::Lookups::Material::Code));
    proposePrice();
    m_article->setFocus();
}

void PurchaseDialog::pickQuote()
{
    const EntryRegistry::Entry picker = EntryRegistry::find(EntryRegistry::SelectSupplierQuote);
    const QString supplier = combo(Doc::Supplier)->currentText();
    if (!picker.routine || m_article->text().trimmed().isEmpty()
        || !lookups().supplierExists(supplier))
        return;
    QString quote;
    ParamDoc::setParam(quote, Common::Docs::LineRows::Code, m_article->text());
    ParamDoc::setParam(quote, Doc::Supplier, supplier);
    if (picker.routine(quote, nullptr))
        applyPrice(quote);
}

bool PurchaseDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (!hasLines())
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    if (!lookups().supplierExists(combo(Doc::Supplier)->currentText()))
        return refuseParty(
            Doc::Supplier, QStringLiteral("供应商名称不正确！"), EntryRegistry::NewSupplier);
    return true;
}

void PurchaseDialog::rememberDefaults(const QString &document)
{
    clientState().defaultStorge = ParamDoc::getParam(document, Doc::Warehouse);
}

void PurchaseDialog::fillFromAlarm(const DataSetModel &alarm, const QList<int> &rows)
{
    const QString warehouse = combo(Doc::Warehouse)->currentText();
    for (int row : rows) {
        const QString article = alarm.text(row, Common::Docs::LineRows::Code);
        QString found;
        if (!lookups().findMaterielInStore(
                article, warehouse, StorageLookups::Kinds::RawMaterials, true, found))
            continue;
        const QVariant missing = alarm.value(row, Common::Queries::StockAlarm::Shortfall);
        // A warehouse that holds no value of the article yet has no stock price: its own price.
        const double stockPrice = numberOf(param(found, Common::Lookups::Material::StockPrice));
        const double price = stockPrice != 0
                                 ? stockPrice
                                 : numberOf(param(found, Common::Lookups::Material::Price));
        lines()->appendRecord({
            {Common::Docs::StockLine::Item, param(found, Common::Lookups::Material::Id)},
            {Common::Docs::LineRows::OriginalCode,
             param(found, Common::Lookups::Material::OriginalCode)},
            {Common::Docs::LineRows::Colour, param(found, Common::Lookups::Material::Colour)},
            {Common::Docs::LineRows::Category, param(found, Common::Lookups::Material::Category)},
            {Common::Docs::LineRows::Range, param(found, Common::Lookups::Material::Range)},
            {Common::Docs::LineRows::Code, article},
            {Common::Docs::StockLine::Quantity, missing},
            {Common::Docs::StockLine::Unit, clientState().baseUnit},
            {Common::Docs::StockLine::Price, price},
            {Common::Docs::Prices::StockPrice, param(found, Common::Lookups::Material::StockPrice)},
            {Common::Docs::StockLine::Weight, missing},
        });
    }
}

bool newPurchase(QString &document, DocumentSave *save)
{
    PurchaseDialog dialog(QStringLiteral("新增进仓单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, false, save);
}

bool editPurchase(QString &document, DocumentSave *save)
{
    PurchaseDialog dialog(QStringLiteral("修改进仓单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, true, save);
}

bool newPurchaseBatch(const DataSetModel &alarm,
                      const QList<int> &rows,
                      QString &document,
                      DocumentSave *save)
{
    PurchaseDialog dialog(QStringLiteral("批量新增进仓单"), QApplication::activeWindow());
    dialog.loadLines(QStringLiteral("-1"));
    QComboBox *warehouse = dialog.combo(Doc::Warehouse);
    warehouse->setCurrentIndex(warehouse->findText(document));
    warehouse->setEnabled(false);
    dialog.fillFromAlarm(alarm, rows);
    return execDocumentDialog(dialog, document, save);
}

} // namespace Client

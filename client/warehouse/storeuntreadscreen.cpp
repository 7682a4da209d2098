#include "storeuntreadscreen.h"

#include "paramdoc.h"
#include "storeuntreaddialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {

const QString AllSuppliers = QStringLiteral("全部供应商");

DocumentScreenConfig storeUntreadScreenConfig()
{
    const QString number = QStringLiteral("退货单号");
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("物料退货");
    list.functionCode = StoreUntreadDialog::FunctionCode;
    list.keyField = number;
    list.nameField = number;
    list.deleteFields = {number};
    list.size = QSize(754, 496);
    list.newEntry = newStoreUntread;
    list.editEntry = editStoreUntread;
    config.numberField = number;
    config.headerFields = {
        number, QStringLiteral("供应商名称"), QStringLiteral("备注"), QStringLiteral("退货日期")};
    config.linesNumberElement = number;
    config.hiddenLineFields
        = {QStringLiteral("物料编号"), QStringLiteral("进仓单号"), QStringLiteral("分类")};
    config.warehouseFilter = false;
    config.reportName = QStringLiteral("物料退货");
    return config;
}

} // namespace

StoreUntreadScreen::StoreUntreadScreen(QWidget *parent)
    : DocumentScreen(storeUntreadScreenConfig(), parent)
    , m_supplier(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmStoreUntread"));
    m_supplier->setObjectName(QStringLiteral("ComboSupplier"));
    m_supplier->setEditable(true);
    m_supplier->setMinimumWidth(140);
    // After the search box.
    m_toolbar->insertWidget(2, new QLabel(QStringLiteral("供应商："), this));
    m_toolbar->insertWidget(3, m_supplier);
}

void StoreUntreadScreen::onShown()
{
    m_supplier->clear();
    m_supplier->addItem(AllSuppliers);
    QStringList names;
    model().getSupplierNames(names);
    m_supplier->addItems(names);
    m_supplier->setCurrentIndex(0);
    DocumentScreen::onShown();
}

void StoreUntreadScreen::addPageFilters(QString &request) const
{
    // The first item lists every supplier; any other text, also one typed in, filters by name.
    const QString supplier = m_supplier->currentText();
    ParamDoc::setParam(request, QStringLiteral("sKey"), QString());
    ParamDoc::setParam(request,
                       QStringLiteral("供应商"),
                       supplier == AllSuppliers || supplier.isEmpty() ? QStringLiteral("%")
                                                                      : supplier);
    DocumentScreen::addPageFilters(request);
}

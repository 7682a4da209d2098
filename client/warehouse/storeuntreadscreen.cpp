#include "storeuntreadscreen.h"

#include "storeuntreaddialog.h"

namespace {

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
    : SupplierDocumentScreen(storeUntreadScreenConfig(), QStringLiteral("ComboSupplier"), parent)
{
    setObjectName(QStringLiteral("frmStoreUntread"));
}

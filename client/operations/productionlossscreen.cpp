#include "productionlossscreen.h"

#include "models/productionmodel.h"
#include "productionlossdialog.h"

namespace {

DocumentScreenConfig lossScreenConfig()
{
    const QString number = QStringLiteral("报损单号");
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("生产报损管理");
    list.functionCode = ProductionLossModel::FunctionCode;
    list.keyField = number;
    list.nameField = number;
    list.deleteFields = {number};
    list.size = QSize(754, 493);
    list.newEntry = newProductionLoss;
    list.editEntry = editProductionLoss;
    config.numberField = number;
    config.headerFields = {number, QStringLiteral("备注"), QStringLiteral("报损日期")};
    config.linesNumberElement = number;
    config.hiddenLineFields = {QStringLiteral("物料编号"), QStringLiteral("单价")};
    return config;
}

} // namespace

ProductionLossScreen::ProductionLossScreen(QWidget *parent)
    : DocumentScreen(lossScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmProductionLoss"));
}

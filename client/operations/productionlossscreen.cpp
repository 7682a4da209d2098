#include "productionlossscreen.h"

#include "models/productionmodel.h"
#include "productionlossdialog.h"

namespace Client {

namespace {

DocumentScreenConfig lossScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("生产报损管理"),
                                                    ProductionLossModel::FunctionCode,
                                                    QStringLiteral("报损单号"),
                                                    newProductionLoss,
                                                    editProductionLoss);
    config.list.size = QSize(754, 493);
    config.headerFields += {QStringLiteral("备注"), QStringLiteral("报损日期")};
    config.hiddenLineFields += QStringLiteral("单价");
    return config;
}

} // namespace

ProductionLossScreen::ProductionLossScreen(QWidget *parent)
    : DocumentScreen(lossScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmProductionLoss"));
}

} // namespace Client

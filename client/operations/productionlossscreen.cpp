/*
 * Configures the document screen for production write-offs: the list, its lines and the dialog
 * functions for adding and editing are all handed over as data, and the base class does the work.
 */
#include "productionlossscreen.h"

#include "documentfields.h"
#include "documentreplies.h"
#include "models/productionmodel.h"
#include "productionlossdialog.h"

namespace Client {

namespace {

namespace Doc = Common::Docs::ProductionLoss;

DocumentScreenConfig lossScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("生产报损管理"),
                                                    ProductionLossModel::FunctionCode,
                                                    Doc::Number,
                                                    newProductionLoss,
                                                    editProductionLoss);
    config.list.size = QSize(754, 493);
    config.headerFields += {Doc::Remark, Doc::Date};
    // Added to the hidden columns that numberedDocuments may already have set, so use += here; a
    // plain assignment would drop those.
    config.hiddenLineFields += Common::Docs::StockLine::Price;
    return config;
}

} // namespace

ProductionLossScreen::ProductionLossScreen(QWidget *parent)
    : DocumentScreen(lossScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmProductionLoss"));
}

} // namespace Client

/*
 * Sets up the write-off list by passing the dialog's function code, number field and new and edit
 * functions to the generic document screen.
 */
#include "storagelossscreen.h"

#include "documentfields.h"
#include "storagelossdialog.h"

namespace Client {

namespace {

namespace Doc = Common::Docs::StockLoss;

DocumentScreenConfig storageLossScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("物料报损"),
                                                    StorageLossDialog::FunctionCode,
                                                    Doc::Number,
                                                    newStorageLoss,
                                                    editStorageLoss);
    config.list.size = QSize(754, 494);
    // These are appended to whatever header fields numberedDocuments has already set, so they must
    // be added with += rather than assigned.
    config.headerFields += {Doc::Warehouse, Doc::Remark, Doc::Date};
    return config;
}

} // namespace

StorageLossScreen::StorageLossScreen(QWidget *parent)
    : DocumentScreen(storageLossScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmStorageLoss"));
}

} // namespace Client

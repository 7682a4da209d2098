#include "storagelossscreen.h"

#include "storagelossdialog.h"

namespace Client {

namespace {

DocumentScreenConfig storageLossScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("物料报损"),
                                                    StorageLossDialog::FunctionCode,
                                                    QStringLiteral("报损单号"),
                                                    newStorageLoss,
                                                    editStorageLoss);
    config.list.size = QSize(754, 494);
    config.headerFields
        += {QStringLiteral("仓库"), QStringLiteral("备注"), QStringLiteral("报损日期")};
    return config;
}

} // namespace

StorageLossScreen::StorageLossScreen(QWidget *parent)
    : DocumentScreen(storageLossScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmStorageLoss"));
}

} // namespace Client

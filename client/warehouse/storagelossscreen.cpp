#include "storagelossscreen.h"

#include "storagelossdialog.h"

namespace {

DocumentScreenConfig storageLossScreenConfig()
{
    const QString number = QStringLiteral("报损单号");
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("物料报损");
    list.functionCode = StorageLossDialog::FunctionCode;
    list.keyField = number;
    list.nameField = number;
    list.deleteFields = {number};
    list.size = QSize(754, 494);
    list.newEntry = newStorageLoss;
    list.editEntry = editStorageLoss;
    config.numberField = number;
    config.headerFields
        = {number, QStringLiteral("仓库"), QStringLiteral("备注"), QStringLiteral("报损日期")};
    config.linesNumberElement = number;
    config.hiddenLineFields = {QStringLiteral("物料编号")};
    return config;
}

} // namespace

StorageLossScreen::StorageLossScreen(QWidget *parent)
    : DocumentScreen(storageLossScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmStorageLoss"));
}

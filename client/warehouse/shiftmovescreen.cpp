#include "shiftmovescreen.h"

#include "shiftmovedialog.h"

namespace {

DocumentScreenConfig shiftMoveScreenConfig()
{
    const QString number = QStringLiteral("转移单号");
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("物料转移");
    list.functionCode = ShiftMoveDialog::FunctionCode;
    list.keyField = number;
    list.nameField = number;
    list.deleteFields = {number};
    list.size = QSize(754, 494);
    list.newEntry = newShiftMove;
    list.editEntry = editShiftMove;
    config.numberField = number;
    config.headerFields = {number,
                           QStringLiteral("原仓库"),
                           QStringLiteral("目标仓库"),
                           QStringLiteral("备注"),
                           QStringLiteral("转移日期")};
    config.linesNumberElement = number;
    config.hiddenLineFields = {QStringLiteral("物料编号")};
    return config;
}

} // namespace

ShiftMoveScreen::ShiftMoveScreen(QWidget *parent)
    : DocumentScreen(shiftMoveScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmShiftMove"));
}

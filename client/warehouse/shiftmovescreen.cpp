#include "shiftmovescreen.h"

#include "shiftmovedialog.h"

namespace Client {

namespace {

DocumentScreenConfig shiftMoveScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("物料转移"),
                                                    ShiftMoveDialog::FunctionCode,
                                                    QStringLiteral("转移单号"),
                                                    newShiftMove,
                                                    editShiftMove);
    config.list.size = QSize(754, 494);
    config.headerFields += {QStringLiteral("原仓库"),
                            QStringLiteral("目标仓库"),
                            QStringLiteral("备注"),
                            QStringLiteral("转移日期")};
    return config;
}

} // namespace

ShiftMoveScreen::ShiftMoveScreen(QWidget *parent)
    : DocumentScreen(shiftMoveScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmShiftMove"));
}

} // namespace Client

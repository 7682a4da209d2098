/*
 * Configures the shared document screen as the list of stock transfers, with the transfer dialog's
 * functions for a new and a changed document.
 */
#include "shiftmovescreen.h"

#include "documentfields.h"
#include "shiftmovedialog.h"

namespace Client {

namespace {

namespace Doc = Common::Docs::StockTransfer;

DocumentScreenConfig shiftMoveScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("物料转移"),
                                                    ShiftMoveDialog::FunctionCode,
                                                    Doc::Number,
                                                    newShiftMove,
                                                    editShiftMove);
    config.list.size = QSize(754, 494);
    // The fields are appended, so header fields that numberedDocuments may have set stay in front
    // of them.
    config.headerFields += {Doc::Source, Doc::Target, Doc::Remark, Doc::Date};
    return config;
}

} // namespace

ShiftMoveScreen::ShiftMoveScreen(QWidget *parent)
    : DocumentScreen(shiftMoveScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmShiftMove"));
}

} // namespace Client

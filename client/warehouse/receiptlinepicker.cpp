/*
 * Keeps one description of the receipt line picker, a static built on the first call and shared
 * after that, and runs the picker with it for callers that want a single line.
 */
#include "receiptlinepicker.h"

#include "documentreplies.h"
#include "protocol.h"

using namespace Common;

namespace Client {

const DocumentLinePickerKind &receiptLines()
{
    static const DocumentLinePickerKind kind{QStringLiteral("进仓单"),
                                             QStringLiteral("frmPurchaseFind"),
                                             Protocol::SharedOp::PickReceiptLine,
                                             {Common::Docs::StockLine::Item}};
    return kind;
}

bool selectPurchase(QString &row)
{
    return pickDocumentLine(receiptLines(), row);
}

} // namespace Client

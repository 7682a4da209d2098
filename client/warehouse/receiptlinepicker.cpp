#include "receiptlinepicker.h"

#include "protocol.h"

using namespace Common;

namespace Client {

const DocumentLinePickerKind &receiptLines()
{
    static const DocumentLinePickerKind kind{QStringLiteral("进仓单"),
                                             QStringLiteral("frmPurchaseFind"),
                                             Protocol::SharedOp::PickReceiptLine,
                                             {QStringLiteral("物料编号")}};
    return kind;
}

bool selectPurchase(QString &row)
{
    return pickDocumentLine(receiptLines(), row);
}

} // namespace Client

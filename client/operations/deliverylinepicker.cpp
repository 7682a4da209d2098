/*
 * Supplies the generic document line picker with its delivery settings, a single static object
 * built on the first call and handed out by reference, so that reference stays valid while the
 * program runs.
 */
#include "deliverylinepicker.h"

#include "documentreplies.h"
#include "protocol.h"

using namespace Common;

namespace Client {

const DocumentLinePickerKind &deliveryLines()
{
    static const DocumentLinePickerKind kind{QStringLiteral("送货单"),
                                             QStringLiteral("frmDeliveryFind"),
                                             Protocol::SharedOp::PickDeliveryLine,
                                             {Common::Docs::StockLine::Item}};
    return kind;
}

bool selectDelivery(QString &row)
{
    return pickDocumentLine(deliveryLines(), row);
}

} // namespace Client

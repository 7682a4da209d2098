#include "deliverylinepicker.h"

const DocumentLinePickerKind &deliveryLines()
{
    static const DocumentLinePickerKind kind{QStringLiteral("送货单"),
                                             QStringLiteral("frmDeliveryFind"),
                                             400720,
                                             {QStringLiteral("物料编号")}};
    return kind;
}

bool selectDelivery(QString &row)
{
    return pickDocumentLine(deliveryLines(), row);
}

#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Receipts (function 100027) or payments (100028): add, modify and delete, and the paid state of
// the documents a receipt or payment touches.
class FinanceModel : public CommandModel
{
public:
    // numberElement names the receipt or payment: 收款编号 or 付款编号.
    FinanceModel(int functionCode, QString numberElement)
        : CommandModel(functionCode)
        , m_number(std::move(numberElement))
    {}

    // Lets the server set the paid state of the notes or receipts of the document's number; the
    // document's other elements are not sent and the reply is dropped.
    bool updatePaidState(const QString &document);
    // The statement day of a delivery note (送货单号, 结帐日), a delivery command.
    static bool setCheckDay(const QString &document, QString &reply);

private:
    QString m_number;
};

} // namespace Client

#pragma once

#include "moneydocuments.h"

namespace Server {

// Function 100028: payments to suppliers (付款主表) and their shares over purchase-receipt lines
// (付款明细), kept by the allocation engine so that every line's 已付金额 equals the shares naming
// it; the payable lists and reports.
class PaymentModel : public MoneyDocumentModel<PaymentModel>
{
public:
    PaymentModel();

private:
    void list(const Common::Params &params, int &recordCount);
    void shares(const Common::Params &params, int &recordCount);
    void openLines(const Common::Params &params, int &recordCount);
    void openReceipts(const Common::Params &params, int &recordCount);
    void payables(const Common::Params &params, int &recordCount);
};

} // namespace Server

#pragma once

#include "moneydocuments.h"

namespace Server {

// Function 100027: receipts from customers (收款主表) and their shares over delivery lines
// (收款明细), kept by the allocation engine so that every line's 已收金额 equals the shares naming
// it; the receivable lists and reports.
class FinanceModel : public MoneyDocumentModel<FinanceModel>
{
public:
    FinanceModel();

private:
    void list(const Common::Params &params, int &recordCount);
    void shares(const Common::Params &params, int &recordCount);
    void openLines(const Common::Params &params, int &recordCount);
    void openDeliveries(const Common::Params &params, int &recordCount);
    void receivables(const Common::Params &params, int &recordCount);
};

} // namespace Server

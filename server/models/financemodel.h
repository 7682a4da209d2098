#pragma once

#include "moneydocuments.h"

// Function 100027: receipts from customers (收款主表) and their shares over delivery lines
// (收款明细), kept by the allocation engine so that every line's 已收金额 equals the shares naming
// it; the receivable lists and reports.
class FinanceModel : public MoneyDocumentModel<FinanceModel>
{
public:
    FinanceModel();

private:
    void list(const Params &params, int &recordCount);
    void shares(const Params &params, int &recordCount);
    void openLines(const Params &params, int &recordCount);
    void openDeliveries(const Params &params, int &recordCount);
    void receivables(const Params &params, int &recordCount);
};

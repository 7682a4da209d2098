#pragma once

#include "moneydocuments.h"
#include "tablemodel.h"

// Function 100028: payments to suppliers (付款主表) and their shares over purchase-receipt lines
// (付款明细), kept by the allocation engine so that every line's 已付金额 equals the shares naming
// it; the payable lists and reports.
class PaymentModel : public TableModel<PaymentModel>
{
public:
    PaymentModel();

private:
    bool add(const QString &params, QString &msg);
    bool modify(const QString &params, QString &msg);
    bool remove(const QString &params, QString &msg);
    bool updatePaidState(const QString &params, QString &msg);
    void list(const QString &params, int &recordCount);
    void shares(const QString &params, int &recordCount);
    void openLines(const QString &params, int &recordCount);
    void openReceipts(const QString &params, int &recordCount);
    void payables(const QString &params, int &recordCount);

    MoneyDocuments documents();
};

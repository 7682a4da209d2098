#pragma once

#include "tablemodel.h"

class LinesPacket;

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

    // Add (adding true) or modify: checks, one transaction, user log.
    bool save(const QString &params, QString &msg, bool adding);
    // Writes header and shares; returns the refusal text of shares that would leave the figures
    // unsound, after which the caller rolls back.
    QString write(const QString &params, const LinesPacket &lines, bool adding);
};

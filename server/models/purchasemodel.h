#pragma once

#include "allocation.h"
#include "tablemodel.h"

class LinesPacket;

// Function 100011: purchase receipts (物料进仓主表, lines 物料进仓明细). Each line puts its net
// weight into the receipt's warehouse; modify and delete reverse the stored lines in the stored
// warehouse. Payments (付款明细) settle the lines; a receipt they cover keeps its settled amounts.
class PurchaseModel : public TableModel<PurchaseModel>
{
public:
    PurchaseModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    bool setPaidState(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

    // Inserts the lines and posts them into stock; returns the line amounts summed per item.
    QHash<qint64, Money>
    insertLines(const QString &number, const QString &warehouse, const LinesPacket &lines);
};

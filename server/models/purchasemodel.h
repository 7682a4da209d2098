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
    bool add(const QString &params, QString &msg);
    bool modify(const QString &params, QString &msg);
    bool remove(const QString &params, QString &msg);
    bool setPaidState(const QString &params, QString &msg);
    void list(const QString &params, int &recordCount);
    void lines(const QString &params, int &recordCount);

    // Inserts the lines and posts them into stock; returns the line amounts summed per item.
    QHash<qint64, Money>
    insertLines(const QString &number, const QString &warehouse, const LinesPacket &lines);
};

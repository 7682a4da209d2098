#pragma once

#include "linespacket.h"
#include "tablemodel.h"

// Function 100020: production write-offs (报损主表 with lines 报损明细). Each line writes off a
// weight of one production order's product; the stock moves by the order's own product and
// warehouse as stored, so a write-off always matches the order it names.
class ProductionLossModel : public TableModel<ProductionLossModel>
{
public:
    ProductionLossModel();

    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

private:
    // The refusal when a line names no production order, else an empty text.
    QString unknownOrder(const LinesPacket &lines);
    // Stores the lines and takes their weight of each order's product out of its warehouse.
    void insertLines(const QString &number, const LinesPacket &lines);
    // Puts the stored lines' weight back into the stock of their orders.
    void reverseStored(const QString &number);
};

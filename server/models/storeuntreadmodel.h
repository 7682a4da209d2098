#pragma once

#include "tablemodel.h"

class LinesPacket;

// Function 100023: returns to suppliers (物料退货主表, lines 物料退货明细). Every line names the
// purchase receipt its goods came with and takes its net weight out of that receipt's warehouse;
// a line naming no receipt, or an item the receipt does not hold, refuses the whole return.
class StoreUntreadModel : public TableModel<StoreUntreadModel>
{
public:
    StoreUntreadModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

    // Inserts the lines and takes them out of stock; returns the refusal text (having written
    // part of them) when a line names no receipt line of the return's supplier or returns more
    // than it received, after which the caller rolls back.
    QString insertLines(const Params &params, const LinesPacket &lines);
};

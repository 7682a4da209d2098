#pragma once

#include "tablemodel.h"

class LinesPacket;

// Function 100013: stock transfers (物料转移主表, lines 物料转移明细) from a source warehouse to a
// target warehouse. A line moves its net weight into the target, then out of the source; modify
// and delete move the stored lines back between the transfer's stored warehouses.
class ShiftMoveModel : public TableModel<ShiftMoveModel>
{
public:
    ShiftMoveModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

    void insertLines(const QString &number,
                     const QString &source,
                     const QString &target,
                     const LinesPacket &lines);
    // Moves the stored lines back (out of the target, into the source) with the stored warehouses.
    void reverseLines(const QString &number);
};

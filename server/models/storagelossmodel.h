#pragma once

#include "linespacket.h"
#include "tablemodel.h"

// Function 100015: stock write-offs (物料报损主表 with lines 物料报损明细). Every line takes its
// 净重 of a material out of the write-off's one warehouse, which stays fixed once stored.
class StorageLossModel : public TableModel<StorageLossModel>
{
public:
    StorageLossModel();

    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

private:
    void insertLines(const QString &number, const QString &warehouse, const LinesPacket &lines);
};

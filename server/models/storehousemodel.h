#pragma once

#include "tablemodel.h"

// Function 100004: the warehouses (table 仓库资料) and, with them, the stock rows of every item in
// every warehouse (table 物料仓库明细).
class StorehouseModel : public TableModel<StorehouseModel>
{
public:
    StorehouseModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
};

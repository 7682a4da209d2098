#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100004: the warehouses (table 仓库资料) and, with them, the stock rows of every item in
// every warehouse (table 物料仓库明细).
class StorehouseModel : public TableModel<StorehouseModel>
{
public:
    StorehouseModel();

private:
    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
};

} // namespace Server

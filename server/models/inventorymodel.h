#pragma once

#include "tablemodel.h"

#include <optional>

namespace Server {

// Function 100014: opening stock and stocktakes of one raw material or premix in one warehouse.
// Opening stock posts the change of 初始库存 into 仓存量 and the journal 库存变动; a stocktake sets
// 仓存量 to the count and keeps the difference in 库存盘点 only, which its deletion takes back.
class InventoryModel : public TableModel<InventoryModel>
{
public:
    InventoryModel();

private:
    bool addStocktake(const Common::Params &params, QString &msg);
    bool setOpeningStock(const Common::Params &params, QString &msg);
    bool deleteStocktake(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);

    // The stock row of the element 货号 (a raw material or premix) in the element 仓库.
    std::optional<qint64> stockItem(const Common::Params &params);
};

} // namespace Server

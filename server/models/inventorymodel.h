#pragma once

#include "tablemodel.h"

#include <optional>

// Function 100014: opening stock and stocktakes of one raw material or premix in one warehouse.
// Stock always equals the opening stock plus the journal 库存变动: opening stock moves 初始库存 and
// 仓存量 together, and a stocktake (or its deletion) journals the difference it makes.
class InventoryModel : public TableModel<InventoryModel>
{
public:
    InventoryModel();

private:
    bool addStocktake(const QString &params, QString &msg);
    bool setOpeningStock(const QString &params, QString &msg);
    bool deleteStocktake(const QString &params, QString &msg);
    void list(const QString &params, int &recordCount);

    // The stock row of the element 货号 (a raw material or premix) in the element 仓库.
    std::optional<qint64> stockItem(const QString &params);
};

#pragma once

#include "screens/commandmodel.h"

// Warehouses (function 100004): add and modify (仓库名, 备注), delete (仓库名).
class StoreHouseModel : public CommandModel
{
public:
    static constexpr int FunctionCode = 100004;
    StoreHouseModel()
        : CommandModel(FunctionCode)
    {}
};

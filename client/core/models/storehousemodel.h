#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Warehouses (function 100004): add and modify (仓库名, 备注), delete (仓库名).
class StoreHouseModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Warehouses;
    StoreHouseModel()
        : CommandModel(FunctionCode)
    {}
};

} // namespace Client

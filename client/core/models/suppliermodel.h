#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Suppliers (function 100006): add, modify (with 编号) and delete (编号, 名称).
class SupplierModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Suppliers;
    SupplierModel()
        : CommandModel(FunctionCode)
    {}
};

} // namespace Client

#pragma once

#include "screens/commandmodel.h"

// Suppliers (function 100006): add, modify (with 编号) and delete (编号, 名称).
class SupplierModel : public CommandModel
{
public:
    static constexpr int FunctionCode = 100006;
    SupplierModel()
        : CommandModel(FunctionCode)
    {}
};

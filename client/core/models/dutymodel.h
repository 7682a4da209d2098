#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

// Invoice data (function 100026): add, modify (with 编号) and delete (编号, 名称).
class DutyModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Protocol::Function::InvoiceData;
    DutyModel()
        : CommandModel(FunctionCode)
    {}
};

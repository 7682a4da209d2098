#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Invoice data (function 100026): add, modify (with 编号) and delete (编号, 名称).
class DutyModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::InvoiceData;
    DutyModel()
        : CommandModel(FunctionCode)
    {}
};

} // namespace Client

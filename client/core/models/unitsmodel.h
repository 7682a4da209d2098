#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Units of measure (function 100003): add and modify (名称, 比率, 备注), delete (名称).
class UnitsModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Units;
    UnitsModel()
        : CommandModel(FunctionCode)
    {}
};

} // namespace Client

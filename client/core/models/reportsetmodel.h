#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Report headers (function 100024): add (标题, 内容), modify (with 序号) and delete (序号, 标题).
class ReportSetModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::ReportHeaders;
    ReportSetModel()
        : CommandModel(FunctionCode)
    {}
};

} // namespace Client

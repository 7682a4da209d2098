#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Premixes (function 100008): add, modify (with 物料编号) and delete (物料编号, 货号).
class SemifinishedModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Premixes;
    SemifinishedModel()
        : CommandModel(FunctionCode)
    {}
};

} // namespace Client

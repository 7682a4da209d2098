#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

// Premixes (function 100008): add, modify (with 物料编号) and delete (物料编号, 货号).
class SemifinishedModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Protocol::Function::Premixes;
    SemifinishedModel()
        : CommandModel(FunctionCode)
    {}
};

#pragma once

#include "screens/commandmodel.h"

// Raw materials (function 100007): add, modify (with 物料编号) and delete (物料编号, 货号); the
// lookups and the price refresh of the storage model come with it.
class MaterielModel : public CommandModel
{
public:
    static constexpr int FunctionCode = 100007;
    MaterielModel()
        : CommandModel(FunctionCode)
    {}
};

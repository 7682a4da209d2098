#pragma once

#include "protocol.h"
#include "screens/commandmodel.h"

namespace Client {

// Raw materials (function 100007): add, modify (with 物料编号) and delete (物料编号, 货号), and
// the price refresh.
class MaterielModel : public CommandModel
{
public:
    static constexpr int FunctionCode = Common::Protocol::Function::RawMaterials;
    MaterielModel()
        : CommandModel(FunctionCode)
    {}

    // Recomputes every cost; all (同步) also copies the costs into the lines of the documents.
    bool refreshPrices(bool all, QString &reply);
};

} // namespace Client

#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100007: raw materials (物料仓库主表 rows of 类型 "原材料" with a stock row per
// warehouse); a change of a material's cost rolls up into premixes, formulas and stock rows.
class MaterielModel : public TableModel<MaterielModel>
{
public:
    MaterielModel();

    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    bool refreshPrices(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
};

} // namespace Server

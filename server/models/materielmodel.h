#pragma once

#include "tablemodel.h"

// Function 100007: raw materials (物料仓库主表 rows of 类型 "原材料" with a stock row per
// warehouse); a change of a material's cost rolls up into premixes, formulas and stock rows.
class MaterielModel : public TableModel<MaterielModel>
{
public:
    MaterielModel();

    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    bool refreshPrices(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
};

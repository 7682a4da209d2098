#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100008: premixes, items made of a main powder and a second powder in a fixed share
// (配粉主表), with an item master row of 类型 "配粉" and a stock row per warehouse.
class SemifinishedModel : public TableModel<SemifinishedModel>
{
public:
    SemifinishedModel();

    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);

    // The main powder's share named by 比例; any other text means one tenth.
    static double share(const QString &ratio);
};

} // namespace Server

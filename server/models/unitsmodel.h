#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100003: the units of measure (table 计量单位). Name and ratio are fixed once a unit
// exists; the formula unit 份 is reserved.
class UnitsModel : public TableModel<UnitsModel>
{
public:
    UnitsModel();

private:
    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
};

} // namespace Server

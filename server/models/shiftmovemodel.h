#pragma once

#include "documentkind.h"

namespace Server {

// Function 100013: stock transfers (物料转移主表, lines 物料转移明细) from a source warehouse to a
// target warehouse. A line moves its net weight into the target, then out of the source; modify
// and delete move the stored lines back between the transfer's stored warehouses.
class ShiftMoveModel : public DocumentModel<ShiftMoveModel>
{
public:
    ShiftMoveModel();

private:
    friend DocumentModel;

    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
};

} // namespace Server

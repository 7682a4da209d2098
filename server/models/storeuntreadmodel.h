#pragma once

#include "documentkind.h"

namespace Server {

// Function 100023: returns to suppliers (物料退货主表, lines 物料退货明细). Every line names the
// purchase receipt its goods came with and takes its net weight out of that receipt's warehouse;
// a line naming no receipt, or an item the receipt does not hold, refuses the whole return.
class StoreUntreadModel : public DocumentModel<StoreUntreadModel>
{
public:
    StoreUntreadModel();

private:
    friend DocumentModel;

    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);

    // Refuses lines that take back more than their receipts moved or name another supplier's.
    DocumentRules rules(const Common::Params &params, const LinesPacket &lines, bool adding);
};

} // namespace Server

#pragma once

#include "documentkind.h"

namespace Server {

// Function 100022: customer returns (退货主表, lines 退货明细). A line names the delivery note
// its goods came with; a line "退回仓库" puts its net weight back into that note's warehouse, a
// line "直接报废" moves no stock. Modify and delete reverse the stored lines from the database.
class UntreadModel : public DocumentModel<UntreadModel>
{
public:
    UntreadModel();

private:
    friend DocumentModel;

    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);

    // Refuses lines that take back more than their notes delivered or name another customer's.
    DocumentRules rules(const Common::Params &params, const LinesPacket &lines, bool adding);
};

} // namespace Server

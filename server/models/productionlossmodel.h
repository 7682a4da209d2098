#pragma once

#include "documentkind.h"

namespace Server {

// Function 100020: production write-offs (报损主表 with lines 报损明细). Each line writes off a
// weight of one production order's product; the stock moves by the order's own product and
// warehouse as stored, so a write-off always matches the order it names.
class ProductionLossModel : public DocumentModel<ProductionLossModel>
{
public:
    ProductionLossModel();

private:
    friend DocumentModel;

    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);

    // Refuses lines that name no production order.
    DocumentRules rules(const Common::Params &params, const LinesPacket &lines, bool adding);
};

} // namespace Server

#pragma once

#include "documentkind.h"

namespace Server {

// Function 100018: customer quotes (报价主表, lines 报价明细): prices offered to one customer for
// items, the lines of a quote with each item's current cost, and the quote statistics by item.
class QuoteModel : public DocumentModel<QuoteModel>
{
public:
    QuoteModel();

private:
    friend DocumentModel;

    DocumentRules rules(const Common::Params &params, const LinesPacket &lines, bool adding);
    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
    void statistics(const Common::Params &params, int &recordCount);
};

} // namespace Server

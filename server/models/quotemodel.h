#pragma once

#include "tablemodel.h"

// Function 100018: customer quotes (报价主表, lines 报价明细): prices offered to one customer for
// items, the lines of a quote with each item's current cost, and the quote statistics by item.
class QuoteModel : public TableModel<QuoteModel>
{
public:
    QuoteModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);
    void statistics(const Params &params, int &recordCount);
};

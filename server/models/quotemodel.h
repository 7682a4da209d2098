#pragma once

#include "tablemodel.h"

// Function 100018: customer quotes (报价主表, lines 报价明细): prices offered to one customer for
// items, the lines of a quote with each item's current cost, and the quote statistics by item.
class QuoteModel : public TableModel<QuoteModel>
{
public:
    QuoteModel();

private:
    bool add(const QString &params, QString &msg);
    bool modify(const QString &params, QString &msg);
    bool remove(const QString &params, QString &msg);
    void list(const QString &params, int &recordCount);
    void lines(const QString &params, int &recordCount);
    void statistics(const QString &params, int &recordCount);
};

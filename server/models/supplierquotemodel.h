#pragma once

#include "tablemodel.h"

class LinesPacket;

// Function 100025: the prices suppliers quote for items (供应商报价主表, lines 供应商报价明细);
// quotes are added, modified (lines replaced whole, supplier kept), deleted, listed and searched
// by item.
class SupplierQuoteModel : public TableModel<SupplierQuoteModel>
{
public:
    SupplierQuoteModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);
    void statistics(const Params &params, int &recordCount);

    void insertLines(const QString &number, const LinesPacket &lines);
};

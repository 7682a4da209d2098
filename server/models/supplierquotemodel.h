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
    bool add(const QString &params, QString &msg);
    bool modify(const QString &params, QString &msg);
    bool remove(const QString &params, QString &msg);
    void list(const QString &params, int &recordCount);
    void lines(const QString &params, int &recordCount);
    void statistics(const QString &params, int &recordCount);

    void insertLines(const QString &number, const LinesPacket &lines);
};

#pragma once

#include "documentkind.h"

namespace Server {

// Function 100025: the prices suppliers quote for items (供应商报价主表, lines 供应商报价明细);
// quotes are added, modified (lines replaced whole, supplier kept), deleted, listed and searched
// by item.
class SupplierQuoteModel : public DocumentModel<SupplierQuoteModel>
{
public:
    SupplierQuoteModel();

private:
    friend DocumentModel;

    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
    void statistics(const Common::Params &params, int &recordCount);
};

} // namespace Server

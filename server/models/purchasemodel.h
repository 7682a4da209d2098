#pragma once

#include "allocation.h"
#include "documentkind.h"

namespace Server {

// Function 100011: purchase receipts (物料进仓主表, lines 物料进仓明细). Each line puts its net
// weight into the receipt's warehouse; modify and delete reverse the stored lines in the stored
// warehouse. Payments (付款明细) settle the lines; a receipt they cover keeps its settled amounts.
class PurchaseModel : public DocumentModel<PurchaseModel>
{
public:
    PurchaseModel();

private:
    friend DocumentModel;

    DocumentRules rules(const Common::Params &params, const LinesPacket &lines, bool adding);
    DocumentRules removeRules(const Common::Params &params);
    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
};

} // namespace Server

#pragma once

#include "allocation.h"
#include "documentkind.h"

namespace Server {

// Function 100021: deliveries to customers (送货主表, lines 送货明细). Each line takes its net
// weight out of the note's warehouse and carries its amount 报价 × 净重 ÷ Price; modify and delete
// reverse the stored lines in the stored warehouse. Receipts (收款明细) settle the lines; a note
// they cover keeps its received amounts. The delivery statements are served here too.
class DeliveryModel : public DocumentModel<DeliveryModel>
{
public:
    DeliveryModel();

private:
    friend DocumentModel;

    DocumentRules rules(const Common::Params &params, const LinesPacket &lines, bool adding);
    DocumentRules removeRules(const Common::Params &params);
    bool setCheckDay(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);

    // Statements (deliverystatistics.cpp).
    void statement(const Common::Params &params, int &recordCount);
    void profit(const Common::Params &params, int &recordCount);
    void returnedAtCost(const Common::Params &params, int &recordCount);
    void summary(const Common::Params &params, int &recordCount);
};

} // namespace Server

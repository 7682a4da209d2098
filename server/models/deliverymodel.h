#pragma once

#include "allocation.h"
#include "documentkind.h"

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

    DocumentRules rules(const Params &params, const LinesPacket &lines, bool adding);
    DocumentRules removeRules(const Params &params);
    bool setCheckDay(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

    // Statements (deliverystatistics.cpp).
    void statement(const Params &params, int &recordCount);
    void profit(const Params &params, int &recordCount);
    void returnedAtCost(const Params &params, int &recordCount);
    void summary(const Params &params, int &recordCount);
};

#pragma once

#include "allocation.h"
#include "tablemodel.h"

#include <optional>

class LinesPacket;

// Function 100021: deliveries to customers (送货主表, lines 送货明细). Each line takes its net
// weight out of the note's warehouse and carries its amount 报价 × 净重 ÷ Price; modify and delete
// reverse the stored lines in the stored warehouse. Receipts (收款明细) settle the lines; a note
// they cover keeps its received amounts. The delivery statements are served here too.
class DeliveryModel : public TableModel<DeliveryModel>
{
public:
    DeliveryModel();

private:
    bool add(const Params &params, QString &msg);
    bool modify(const Params &params, QString &msg);
    bool remove(const Params &params, QString &msg);
    bool setPaidState(const Params &params, QString &msg);
    bool setCheckDay(const Params &params, QString &msg);
    void list(const Params &params, int &recordCount);
    void lines(const Params &params, int &recordCount);

    // Statements (deliverystatistics.cpp).
    void statement(const Params &params, int &recordCount);
    void profit(const Params &params, int &recordCount);
    void returnedAtCost(const Params &params, int &recordCount);
    void summary(const Params &params, int &recordCount);

    // Inserts the lines and takes them out of stock; returns the line amounts summed per item,
    // or nothing when a line's Price is 0 (the caller rolls back).
    std::optional<QHash<qint64, Money>>
    insertLines(const QString &number, const QString &warehouse, const LinesPacket &lines);
};

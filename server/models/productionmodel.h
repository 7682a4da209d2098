#pragma once

#include "linespacket.h"
#include "tablemodel.h"

namespace Server {

// Function 100019: production orders (生产主表 with their material lines 生产明细). An order makes
// its formula 打粉次数 times in one warehouse: every line that the warehouse supplies takes its
// 净重 per batch out of stock, and the product's 净重 goes into stock. Lines supplied by the
// customer ("客供") never touch stock. The list request also serves the production statistics.
class ProductionModel : public TableModel<ProductionModel>
{
public:
    ProductionModel();

    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool recordWeighing(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);
    void lines(const Common::Params &params, int &recordCount);
    void formulaLines(const Common::Params &params, int &recordCount);
    void statistic(const Common::Params &params, int &recordCount);

private:
    // The shortage text when the lines need more of a material than its stock row in the
    // warehouse holds, else an empty text.
    QString shortage(const LinesPacket &lines, const QString &warehouse, qint64 batches);
    // Stores the lines of an order and takes their consumption out of the warehouse.
    void insertLines(const QString &number,
                     qint64 formula,
                     const QString &warehouse,
                     qint64 batches,
                     const LinesPacket &lines);
    // Reverses what the stored order booked: the product out, the consumption back in.
    void reverseStored(const QString &number);
};

} // namespace Server

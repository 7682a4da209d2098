#pragma once

#include "tablemodel.h"

namespace Server {

// Function 100009: premix making (配粉明细). A making of N takes N × 比值 of the main powder and
// N × (1 − 比值) of the second powder out of its warehouse and puts N of the premix in, and stores
// the unit costs of that moment.
class SemifinishedMakeModel : public TableModel<SemifinishedMakeModel>
{
public:
    SemifinishedMakeModel();

    bool add(const Common::Params &params, QString &msg);
    bool modify(const Common::Params &params, QString &msg);
    bool remove(const Common::Params &params, QString &msg);
    void list(const Common::Params &params, int &recordCount);

private:
    struct Composition
    {
        qint64 premix = 0;
        qint64 main = 0;
        qint64 second = 0;
        double share = 0;
    };
    struct Costs
    {
        double main = 0;
        double second = 0;
        double unit = 0;
    };

    // Posts one making: out (or back in, when reversing) the powders, in (or out) the premix.
    void post(const Composition &c, const QString &warehouse, double quantity, bool reverse);
    // Unit costs of both powders in the warehouse; nothing unless exactly one pair of rows.
    std::optional<Costs> readCosts(const Composition &c, const QString &warehouse);
    std::optional<Composition> composition(qint64 premix);
};

} // namespace Server

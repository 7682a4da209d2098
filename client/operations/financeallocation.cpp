/*
 * Converts money to whole fen and hands an amount out over open lines from front to back, using
 * integers so that sums stay exact.
 */
#include "financeallocation.h"

#include "numbertext.h"

#include <algorithm>

using namespace Common;

namespace Client {

namespace FinanceAllocation {

qint64 toFen(const QVariant &value)
{
    bool ok = false;
    const double number = NumberText::toDouble(value.toString().trimmed(), &ok);
    return ok ? NumberText::toFen(number).value_or(0) : 0;
}

double fromFen(qint64 fen)
{
    return static_cast<double>(fen) / 100.0;
}

qint64 openTotal(const QList<qint64> &open)
{
    qint64 total = 0;
    for (qint64 line : open)
        total += std::max<qint64>(line, 0);
    return total;
}

QList<qint64> spread(qint64 amount, const QList<qint64> &open)
{
    // For example, 1000 fen over open lines of 300, 0 and 900 give shares of 300, 0 and 700; an
    // amount of 1500 is first cut to 1200.
    qint64 left = std::clamp<qint64>(amount, 0, openTotal(open));
    QList<qint64> shares;
    shares.reserve(open.size());
    for (qint64 line : open) {
        const qint64 share = std::clamp<qint64>(left, 0, std::max<qint64>(line, 0));
        shares.append(share);
        left -= share;
    }
    return shares;
}

} // namespace FinanceAllocation

} // namespace Client

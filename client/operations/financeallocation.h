#pragma once

#include <QList>
#include <QVariant>

namespace Client {

// Spreading a received or paid amount over open lines, in whole fen so that the shares add up
// to the amount exactly.
namespace FinanceAllocation {

// An amount of money in fen, rounded as the server rounds a line amount (half away from zero on
// its decimal text); 0 for text that is no number.
qint64 toFen(const QVariant &value);
double fromFen(qint64 fen);
// The total of the open amounts (lines with nothing open count 0).
qint64 openTotal(const QList<qint64> &open);
// The shares of amount over the open amounts, in their order: the amount is first cut to
// 0..open total, then each line is filled completely before the next one gets anything, so at
// most one line is filled partly and the lines after it get 0.
QList<qint64> spread(qint64 amount, const QList<qint64> &open);

} // namespace FinanceAllocation

} // namespace Client

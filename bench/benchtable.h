#pragma once

#include <QString>

#include <cstdio>

// The result lines of every benchmark, as markdown table rows that scripts/bench.sh gathers into
// one table:
//   | benchmark | measured | baseline | ratio | goal |
// The baseline is taken in the same run (the bare SQL, the raw insert, ...); the ratio is
// measured / baseline.
namespace BenchTable {

inline void header()
{
    std::printf("| benchmark | measured | baseline | ratio | goal |\n|---|---|---|---|---|\n");
    std::fflush(stdout);
}

inline QString figure(double value, const QString &unit)
{
    const int decimals = value >= 100 ? 0 : (value >= 10 ? 1 : 2);
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + unit;
}

inline void
row(const QString &name, double measured, double baseline, const QString &unit, const QString &goal)
{
    const QString ratio
        = baseline > 0 ? QString::number(measured / baseline, 'f', 3) : QStringLiteral("-");
    std::printf("| %s | %s | %s | %s | %s |\n",
                qPrintable(name),
                qPrintable(figure(measured, unit)),
                qPrintable(figure(baseline, unit)),
                qPrintable(ratio),
                qPrintable(goal));
    std::fflush(stdout);
}

} // namespace BenchTable

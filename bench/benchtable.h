#pragma once

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The result lines of every benchmark, as markdown table rows that scripts/bench.sh gathers into
// one table:
//   | benchmark | measured | baseline | ratio | goal | result |
// The baseline is taken in the same run (the bare SQL, the raw insert, ...); the ratio is
// measured / baseline. The result is "ok" when the row meets its goal, empty for a row without
// one, and FAIL when it misses it or its measurement failed (no answer, a negative figure, no
// baseline to divide by). A program that printed a FAIL row exits with status 1, whatever its
// main returns, so that scripts/bench.sh sees it without each program counting.
namespace BenchTable {

inline void header()
{
    std::printf("| benchmark | measured | baseline | ratio | goal | result |\n"
                "|---|---|---|---|---|---|\n");
    std::fflush(stdout);
}

inline QString figure(double value, const QString &unit)
{
    const int decimals = value >= 100 ? 0 : (value >= 10 ? 1 : 2);
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + unit;
}

enum class Verdict { NoGoal, Met, Failed };

namespace Detail {

inline void exitFailed()
{
    std::fflush(nullptr);
    std::_Exit(1);
}

// The factor of a unit to its family's base and the family (time, memory); 0 for another unit.
inline double unitScale(const QString &unit, QString *family)
{
    static const struct
    {
        const char *unit;
        const char *family;
        double scale;
    } units[] = {{"ms", "time", 1e-3},
                 {"s", "time", 1},
                 {"KiB", "memory", 1},
                 {"MiB", "memory", 1024},
                 {"GiB", "memory", 1024 * 1024}};
    for (const auto &known : units) {
        if (unit == QLatin1String(known.unit)) {
            *family = QLatin1String(known.family);
            return known.scale;
        }
    }
    return 0;
}

} // namespace Detail

// Makes the program's exit status 1, once a row has failed.
inline void noteFailure()
{
    static bool noted = false;
    if (!noted)
        std::atexit(Detail::exitFailed);
    noted = true;
}

// Whether value (in unit; empty for a ratio) meets goal: "(no goal)", or a comparison ("<= 5",
// ">= 0.5", "< 1000 ms", "lower than 135") of the ratio, or of the measured figure when the goal
// names a unit. A goal of another shape, or in a unit the figure cannot be turned into, fails:
// a goal that cannot be checked is not met.
inline Verdict judge(double measured, double ratio, const QString &unit, const QString &goal)
{
    if (goal.trimmed() == QLatin1String("(no goal)"))
        return Verdict::NoGoal;
    static const QRegularExpression comparison(
        QStringLiteral("^\\s*(<=|>=|<|>|lower than|higher than)\\s*([0-9]*\\.?[0-9]+)\\s*(\\S*)"));
    const QRegularExpressionMatch match = comparison.match(goal);
    if (!match.hasMatch())
        return Verdict::Failed;
    const QString goalUnit = match.captured(3);
    double value = ratio;
    double bound = match.captured(2).toDouble();
    if (!goalUnit.isEmpty() && !goalUnit.startsWith(QLatin1Char('('))) {
        QString family;
        QString goalFamily;
        const double scale = Detail::unitScale(unit, &family);
        const double goalScale = Detail::unitScale(goalUnit, &goalFamily);
        if (unit == goalUnit)
            value = measured;
        else if (scale > 0 && goalScale > 0 && family == goalFamily)
            value = measured * scale / goalScale;
        else
            return Verdict::Failed;
    }
    if (!std::isfinite(value) || value < 0)
        return Verdict::Failed;
    const QString op = match.captured(1);
    const bool met = op == QLatin1String("<=")   ? value <= bound
                     : op == QLatin1String(">=") ? value >= bound
                     : op == QLatin1String(">") || op == QLatin1String("higher than")
                         ? value > bound
                         : value < bound;
    return met ? Verdict::Met : Verdict::Failed;
}

// A row of texts judged by its caller.
inline void judgedRow(const QString &name,
                      const QString &measured,
                      const QString &baseline,
                      const QString &ratio,
                      const QString &goal,
                      Verdict verdict)
{
    if (verdict == Verdict::Failed)
        noteFailure();
    const char *result = verdict == Verdict::Failed ? "FAIL" : verdict == Verdict::Met ? "ok" : "";
    std::printf("| %s | %s | %s | %s | %s | %s |\n",
                qPrintable(name),
                qPrintable(measured),
                qPrintable(baseline),
                qPrintable(ratio),
                qPrintable(goal),
                result);
    std::fflush(stdout);
}

// A row of two figures in unit, judged by its goal (see judge()); a negative or missing figure
// is a failed measurement.
inline void
row(const QString &name, double measured, double baseline, const QString &unit, const QString &goal)
{
    const bool measuredWell
        = std::isfinite(measured) && measured >= 0 && std::isfinite(baseline) && baseline > 0;
    const QString ratio
        = baseline > 0 ? QString::number(measured / baseline, 'f', 3) : QStringLiteral("-");
    const Verdict verdict = judge(measured, baseline > 0 ? measured / baseline : -1, unit, goal);
    judgedRow(name,
              figure(measured, unit),
              figure(baseline, unit),
              ratio,
              goal,
              measuredWell ? verdict : Verdict::Failed);
}

} // namespace BenchTable

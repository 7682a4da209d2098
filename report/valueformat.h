#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace Report {

// The number and date formats that templates use.
namespace ValueFormat {

// The value with the given number of decimals, rounded half away from zero on its shortest
// decimal text ("2.675" gives "2.68"); no sign for a value that rounds to zero.
QString fixed(double value, int decimals);

// Number format strings: 0 (digit), # (optional digit), . (decimal point), , (thousands
// separators), text in quotes kept, sections "positive;negative;zero".
QString formatFloat(const QString &format, double value);
// Date formats: yyyy yy m mm d dd h hh n nn s ss, "mm" after "h" is minutes, / is "-",
// text in quotes kept.
QString formatDateTime(const QString &format, const QDateTime &value);
// printf-like number formats of a memo's display format: %d, %f, %.nf, %w.nf, %n, %g, %s.
QString formatPrintf(const QString &format, const QVariant &value);

} // namespace ValueFormat

} // namespace Report

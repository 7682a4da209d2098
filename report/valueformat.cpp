/*
 * Turns numbers, dates and variants into text by three kinds of format: number masks with
 * sections, date patterns and printf-style conversions. formatFloat() splits its mask with
 * sections(), picks one by the sign of the value and leaves the digits to formatSection(), which
 * sees the magnitude alone; the minus sign is added outside it. formatSection() and the
 * fixed-point conversions of formatPrintf() round through fixed(), which works on decimal text.
 * The functions share no state.
 */
#include "valueformat.h"

#include "numbertext.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Common;

namespace Report {

namespace {

// Whether the text of a number has a digit other than zero.
bool hasNonZeroDigit(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('1') && c <= QLatin1Char('9');
    });
}

// Expects bare digits without a sign. A comma goes in where the digits still to come are a
// multiple of three: in "1234567" before the 2 and the 5, giving "1,234,567".
QString groupThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// Splits a format at ; outside quotes.
QStringList sections(const QString &format)
{
    // Starting with one empty section keeps last() valid and guarantees the caller a section 0,
    // even for an empty format. Quotes stay in the sections, as formatSection() needs them to tell
    // literals from placeholders.
    QStringList out{QString()};
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out.append(QString());
            continue;
        }
        out.last() += c;
    }
    return out;
}

// With "#,##0.00" and 1234.5: one required integer digit, two decimals and grouping, so fixed()
// gives "1234.50" and the result is "1,234.50". Text before and after the number part is kept
// without its quotes.
QString formatSection(const QString &format, double value)
{
    // Find the number part: the run from the first to the last placeholder.
    qsizetype first = -1;
    qsizetype last = -1;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')
            || c == QLatin1Char(',')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    auto literal = [](const QString &t) {
        QString out;
        QChar q;
        for (const QChar c : t) {
            if (!q.isNull()) {
                if (c == q)
                    q = QChar();
                else
                    out += c;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                q = c;
            } else {
                out += c;
            }
        }
        return out;
    };
    // A section without placeholders is plain text, and the value does not appear in it.
    if (first < 0)
        return literal(format);
    const QString number = format.mid(first, last - first + 1);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? number : number.left(point);
    const QString fracPart = point < 0 ? QString() : number.mid(point + 1);
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));
    const bool thousands = intPart.contains(QLatin1Char(','));

    QString digits = ValueFormat::fixed(std::fabs(value), maxFrac);
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    QString frac = maxFrac > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // Decimals from '#' are optional: "0.0#" turns 2.5 into "2.50" and then "2.5", stopping at the
    // one required by '0'.
    while (frac.size() > minFrac && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Without a '0' before the point a lone zero is dropped, so "#.00" shows 0.5 as ".50".
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    // Padding comes before grouping so that the added zeros are grouped too: "0,000" shows 7 as
    // "0,007".
    while (whole.size() < minInt)
        whole.prepend(QLatin1Char('0'));
    if (thousands)
        whole = groupThousands(whole);
    QString text = whole;
    if (!frac.isEmpty())
        text += QLatin1Char('.') + frac;
    // Keeps a zero visible where the mask requires no digit, as "#" with 0.
    if (text.isEmpty())
        text = QStringLiteral("0");
    return literal(format.left(first)) + text + literal(format.mid(last + 1));
}

} // namespace

namespace ValueFormat {

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    decimals = qBound(0, decimals, 15);
    // Round the shortest decimal text of the value, so that 2.675 gives 2.68 as written,
    // not 2.67 from its binary neighbour 2.67499999...
    QString digits = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const bool negative = value < 0;
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point < 0) {
        point = digits.size();
        digits += QLatin1Char('.');
    }
    QString whole = digits.left(point);
    QString frac = digits.mid(point + 1);
    // The first digit cut off decides, with halves going away from zero. For 2.675 and two
    // decimals that is the 5, so "267" is raised to "268" and split into "2.68".
    const bool up = frac.size() > decimals && frac.at(decimals) >= QLatin1Char('5');
    frac = frac.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    QString all = whole + frac;
    if (up) {
        qsizetype i = all.size() - 1;
        for (; i >= 0; --i) {
            if (all.at(i) == QLatin1Char('9')) {
                all[i] = QLatin1Char('0');
            } else {
                all[i] = QChar(all.at(i).unicode() + 1);
                break;
            }
        }
        // The carry ran through a row of nines: 9.995 with two decimals goes from "999" to "000"
        // and then "1000". Splitting from the right below puts the extra digit into the whole
        // part, giving "10.00".
        if (i < 0)
            all.prepend(QLatin1Char('1'));
    }
    whole = all.left(all.size() - decimals);
    frac = all.right(decimals);
    QString text = decimals > 0 ? whole + QLatin1Char('.') + frac : whole;
    // A value rounded to nothing loses its minus: -0.001 with two decimals is "0.00".
    const bool zero = !hasNonZeroDigit(text);
    return negative && !zero ? QLatin1Char('-') + text : text;
}

QString formatFloat(const QString &format, double value)
{
    if (!std::isfinite(value))
        return {};
    if (format.isEmpty())
        return NumberText::general(value);
    const QStringList parts = sections(format);
    // The sections are positive, negative and zero. The third serves a value of exactly 0, not one
    // that merely rounds to it; an empty section falls back to the first.
    if (value == 0 && parts.size() >= 3 && !parts.at(2).isEmpty())
        return formatSection(parts.at(2), 0);
    // The section gets the magnitude and no minus is added, as its own text marks the sign:
    // "0.00;(0.00)" shows -3.5 as "(3.50)".
    if (value < 0 && parts.size() >= 2 && !parts.at(1).isEmpty())
        return formatSection(parts.at(1), -value);
    const QString text = formatSection(parts.at(0), value);
    // A negative value that rounds to zero prints without sign.
    const bool zero = !hasNonZeroDigit(text);
    return value < 0 && !zero ? QLatin1Char('-') + text : text;
}

QString formatDateTime(const QString &format, const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    // Tells the two meanings of m apart: the first run of m after an hour is the minute, others
    // are the month. "yyyy-mm-dd hh:mm" thus gives "2024-03-05 14:07".
    bool afterHour = false;
    qsizetype i = 0;
    // Length of the run of one letter at i, in either case. Callers pass the letter standing
    // there, so the result is at least 1 and the loop moves on.
    auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < format.size() && format.at(i + n).toLower() == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(c, i + 1);
            // An unclosed quote makes the rest of the format literal; i then passes the end and
            // the loop stops.
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (c == QLatin1Char('/')) {
            out += QLatin1Char('-');
            ++i;
            continue;
        }
        qsizetype n = 0;
        if (lc == QLatin1Char('y')) {
            n = run(lc);
            // One or two letters give the year's last two digits, longer runs the full year.
            out += n <= 2 ? QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'))
                          : QString::number(d.year());
        } else if (lc == QLatin1Char('m')) {
            n = run(lc);
            const int v = afterHour ? t.minute() : d.month();
            out += n >= 2 ? QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'))
                          : QString::number(v);
            afterHour = false;
        } else if (lc == QLatin1Char('d')) {
            n = run(lc);
            out += n >= 2 ? QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))
                          : QString::number(d.day());
        } else if (lc == QLatin1Char('h')) {
            n = run(lc);
            out += n >= 2 ? QStringLiteral("%1").arg(t.hour(), 2, 10, QLatin1Char('0'))
                          : QString::number(t.hour());
            afterHour = true;
        } else if (lc == QLatin1Char('n')) {
            n = run(lc);
            out += n >= 2 ? QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'))
                          : QString::number(t.minute());
        } else if (lc == QLatin1Char('s')) {
            n = run(lc);
            out += n >= 2 ? QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'))
                          : QString::number(t.second());
        } else {
            out += c;
            n = 1;
        }
        i += n;
    }
    return out;
}

QString formatPrintf(const QString &format, const QVariant &value)
{
    const qsizetype pct = format.indexOf(QLatin1Char('%'));
    if (pct < 0)
        return format;
    qsizetype i = pct + 1;
    int width = 0;
    int precision = -1;
    while (i < format.size() && format.at(i).isDigit())
        width = width * 10 + format.at(i++).digitValue();
    if (i < format.size() && format.at(i) == QLatin1Char('.')) {
        precision = 0;
        ++i;
        while (i < format.size() && format.at(i).isDigit())
            precision = precision * 10 + format.at(i++).digitValue();
    }
    // The format ended before a conversion letter, so it is returned unchanged.
    if (i >= format.size())
        return format;
    const QChar conv = format.at(i).toLower();
    bool ok = false;
    const double v = value.toString().toDouble(&ok);
    QString text;
    if (conv == QLatin1Char('s')) {
        text = value.toString();
    } else if (!ok || !std::isfinite(v)) {
        text = value.toString();
    } else if (conv == QLatin1Char('d')) {
        text = QString::number(qint64(std::llround(v)));
    } else if (conv == QLatin1Char('f') || conv == QLatin1Char('m')) {
        text = fixed(v, precision < 0 ? 2 : precision);
    } else if (conv == QLatin1Char('n')) {
        // Grouped without the sign, since groupThousands() would count a minus as a digit.
        const QString plain = fixed(std::fabs(v), precision < 0 ? 2 : precision);
        const QString whole = groupThousands(plain.section(QLatin1Char('.'), 0, 0));
        const QString frac = plain.section(QLatin1Char('.'), 1, 1);
        text = (v < 0 ? QStringLiteral("-") : QString()) + whole
               + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
    } else if (conv == QLatin1Char('g') || conv == QLatin1Char('e')) {
        text = QString::number(v, conv.toLatin1(), precision < 0 ? 15 : precision);
    } else {
        return format;
    }
    // Width is a minimum: shorter text is padded on the left, longer text is not cut.
    while (text.size() < width)
        text.prepend(QLatin1Char(' '));
    return format.left(pct) + text + format.mid(i + 1);
}

} // namespace ValueFormat

} // namespace Report

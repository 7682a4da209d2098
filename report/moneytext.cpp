/*
 * Writes an amount as whole fen with a unit after each digit, rewrites the zeros by text
 * replacement and puts a blank before each character; a separate helper cuts the version suffix
 * off a formula number.
 */
#include "moneytext.h"

#include "valueformat.h"

#include <cmath>

namespace Report {

namespace {

// Digits 0..9 at positions 0..9; the unit of field position i (1..15) at 11 + i.
const QString kTable = QStringLiteral("零壹贰叁肆伍陆柒捌玖--万仟佰拾亿仟佰拾万仟佰拾元角分");

QString capitals(qint64 fen)
{
    // Right-aligned in 15 places, so the place alone picks the unit: the first digit of 123456 fen
    // stands at place 10, 仟. The caller keeps longer numbers out.
    const QString field = QStringLiteral("%1").arg(fen, 15, 10, QLatin1Char(' '));
    QString r;
    for (int i = 1; i <= 15; ++i) {
        const QChar c = field.at(i - 1);
        if (c == QLatin1Char(' '))
            continue;
        r += kTable.at(c.digitValue());
        r += kTable.at(11 + i);
    }
    // Order matters, since steps make text for later ones: 壹佰零拾零元零角零分 loses 零 before 元, then 零拾
    // becomes 零, and only the second 零元 step gives 壹佰元零角零分, then 壹佰元整. 零分 comes last, or 零角 would
    // be left behind.
    static const char16_t *const steps[][2] = {
        {u"零元", u"元"},
        {u"零拾", u"零"},
        {u"零佰", u"零"},
        {u"零仟", u"零"},
        {u"零万", u"万"},
        {u"零亿", u"亿"},
        {u"亿万", u"亿"},
        {u"零零零", u"零"},
        {u"零零", u"零"},
        {u"零万", u"万"},
        {u"零亿", u"亿"},
        {u"亿万", u"亿"},
        {u"零元", u"元"},
        {u"零角零分", u"整"},
        {u"零分", u""},
    };
    for (const auto &step : steps)
        r.replace(QString::fromUtf16(step[0]), QString::fromUtf16(step[1]));
    return r;
}

QString spaced(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out += QLatin1Char(' ');
        out += c;
    }
    return out;
}

} // namespace

QString moneyToChinese(double amount)
{
    if (!std::isfinite(amount))
        return {};
    // Rounded to fen as the figures beside it are printed (ValueFormat::fixed), so that the
    // capitals and the figures of one amount never differ.
    bool ok = false;
    const qint64 fen
        = ValueFormat::fixed(std::fabs(amount), 2).remove(QLatin1Char('.')).toLongLong(&ok);
    if (!ok || fen >= 1'000'000'000'000'000)
        return {};
    const QString text = capitals(fen);
    // Zero fen is reduced to nothing by the steps, so -0.001 returns here without a sign.
    if (text.isEmpty())
        return {};
    return spaced(amount < 0 ? QStringLiteral("负") + text : text);
}

QString stripVersionSuffix(const QString &number)
{
    // In "P001@V003" the "@" is at 4 and the digits at 6 to 8.
    const qsizetype n = number.size();
    if (n < 5 || number.at(n - 5) != QLatin1Char('@') || number.at(n - 4) != QLatin1Char('V'))
        return number;
    for (qsizetype i = n - 3; i < n; ++i) {
        const char16_t c = number.at(i).unicode();
        if (c < u'0' || c > u'9')
            return number;
    }
    return number.left(n - 5);
}

} // namespace Report

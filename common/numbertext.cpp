/*
 * Turns numbers into text and back without depending on the user's locale. Both general()
 * overloads share generalText, which lets std::to_chars round to 15 significant digits and then
 * lays those digits out itself. Reading a double tries the quick plainDecimal first and falls back
 * to the C locale's parser, while the integer readers go straight to that locale. toFen rounds
 * money on decimal digits instead of on the binary value. No state is kept between calls.
 */
#include "numbertext.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace Common {

namespace NumberText {

namespace {

// Writes the text of general() into text (room for 32 characters); returns its length.
qsizetype generalText(double value, char *text)
{
    const auto copy = [text](const char *from) {
        const qsizetype n = qsizetype(std::strlen(from));
        std::memcpy(text, from, size_t(n));
        return n;
    };
    if (std::isnan(value))
        return copy("NAN");
    if (std::isinf(value))
        return copy(value > 0 ? "INF" : "-INF");
    // Negative zero compares equal to 0 as well, so it never gets a minus sign.
    if (value == 0)
        return copy("0");

    // "d.dddddddddddddde[+-]xx", as printf's %.14e writes it.
    char scientific[32];
    // One byte is held back because to_chars writes no terminator and the atoi below needs one.
    const std::to_chars_result written = std::to_chars(scientific,
                                                       scientific + sizeof scientific - 1,
                                                       std::fabs(value),
                                                       std::chars_format::scientific,
                                                       14);
    *written.ptr = '\0';
    // The significant digits without their point: 1234.5 is written as 1.23450000000000e+03, which
    // leaves "12345", a count of 5 and an exponent of 3.
    char digits[15];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, 14);
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const int exponent = std::atoi(scientific + 17);

    char *out = text;
    const auto put = [&out](const char *from, int n) {
        std::memcpy(out, from, size_t(n));
        out += n;
    };
    if (value < 0)
        *out++ = '-';
    // The exponent is taken after rounding, so 999999999999999.9 has become 1 with exponent 15 and
    // is written "1E15".
    if (exponent < 15 && std::fabs(value) >= 0.00001) {
        if (exponent < 0) {
            put("0.", 2);
            // 0.00125 has exponent -3, so two zeros go between "0." and "125".
            out = std::fill_n(out, -exponent - 1, '0');
            put(digits, count);
        } else if (count <= exponent + 1) {
            put(digits, count);
            // Zeros dropped above are put back where they hold a place: 1200 keeps the digits "12"
            // and gets two zeros.
            out = std::fill_n(out, exponent + 1 - count, '0');
        } else {
            put(digits, exponent + 1);
            *out++ = '.';
            put(digits + exponent + 1, count - exponent - 1);
        }
    } else {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            put(digits + 1, count - 1);
        }
        *out++ = 'E';
        out = std::to_chars(out, text + GeneralLength, exponent).ptr;
    }
    return out - text;
}

} // namespace

// Up to 15 significant digits, trailing zeros dropped; fixed notation while the value has at most
// 15 digits before the point and is at least 0.00001 in size, otherwise "1.5E20" / "1E-6".
QString general(double value)
{
    char text[GeneralLength];
    return QString::fromLatin1(text, generalText(value, text));
}

// The view points into room, so it is valid only while room lives and is not overwritten.
QStringView general(double value, char16_t (&room)[GeneralLength])
{
    char text[GeneralLength];
    const qsizetype length = generalText(value, text);
    std::copy(text, text + length, room);
    return QStringView(room, length);
}

namespace {

// A plain decimal of up to 15 digits ("12", "0.5", "1234.125"), as nearly every number of a
// request is, read without the locale's parser: both round correctly, so the value is the same.
std::optional<double> plainDecimal(QStringView text)
{
    constexpr qsizetype Longest = 16;
    if (text.isEmpty() || text.size() > Longest)
        return std::nullopt;
    char buffer[Longest];
    qsizetype point = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'.' && point < 0 && i > 0)
            point = i;
        else if (c < u'0' || c > u'9')
            return std::nullopt;
        buffer[i] = char(c);
    }
    // "007" and "00.5" are turned away, while "0" and "0.5" pass.
    const bool leadingZero = text.size() > 1 && text.at(0) == u'0' && point != 1;
    // Sixteen characters are accepted only when one of them is the point, which keeps the limit at
    // 15 digits.
    if (point == text.size() - 1 || leadingZero || (point < 0 && text.size() == Longest))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + text.size(), value);
    if (error != std::errc() || end != buffer + text.size())
        return std::nullopt;
    return value;
}

} // namespace

double toDouble(const QString &text, bool *ok)
{
    if (const std::optional<double> plain = plainDecimal(QStringView(text).trimmed())) {
        if (ok)
            *ok = true;
        return *plain;
    }
    bool good = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &good);
    // A text that parses to an infinity or NaN counts as malformed, so callers only ever get
    // finite values.
    good = good && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

int toInt(const QString &text, bool *ok)
{
    return QLocale::c().toInt(text.trimmed(), ok);
}

qint64 toInt64(const QString &text, bool *ok)
{
    return QLocale::c().toLongLong(text.trimmed(), ok);
}

int toIntDef(const QString &text, int fallback)
{
    bool ok = false;
    const int v = toInt(text, &ok);
    return ok ? v : fallback;
}

bool toBool(const QString &text, bool fallback)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    return fallback;
}

std::optional<qint64> toFen(double value)
{
    // The bound keeps the result below about 10^17 fen, well within qint64.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return std::nullopt;
    // Below a thousandth the shortest text may run to hundreds of digits; it is 0 fen anyway.
    if (std::fabs(value) < 0.001)
        return 0;
    char text[64];
    const std::to_chars_result written
        = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed);
    // Without a point this is the end of the text, and decimal() then gives 0 for each place.
    const char *point = std::find(text, written.ptr, '.');
    qint64 fen = 0;
    for (const char *digit = text; digit != point; ++digit)
        fen = fen * 10 + (*digit - '0');
    const auto decimal = [&](int place) {
        return point + place < written.ptr ? *(point + place) - '0' : 0;
    };
    fen = fen * 100 + decimal(1) * 10 + decimal(2);
    // The third decimal alone decides: "1.005" gives 100 and then 101, "0.1249" stays 12.
    if (decimal(3) >= 5)
        ++fen;
    // The sign returns after rounding the magnitude, so -0.125 gives -13.
    return value < 0 ? -fen : fen;
}

} // namespace NumberText

} // namespace Common

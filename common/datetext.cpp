#include "datetext.h"

#include "numbertext.h"

#include <cmath>
#include <optional>

namespace Common {

namespace {

const QDate oleEpoch(1899, 12, 30);

// Reads a number of least to most ASCII digits at pos and moves past them; -1 when fewer are
// there. (Dates are read by hand: a regular expression loaded and compiled PCRE2 and its JIT in
// every client that read the dates of one query, 0.4 MiB of code and tables.)
int readDigits(QStringView text, qsizetype &pos, int least, int most)
{
    int value = 0;
    int count = 0;
    for (; count < most && pos < text.size(); ++count, ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
    }
    return count >= least ? value : -1;
}

bool readChar(QStringView text, qsizetype &pos, QStringView allowed)
{
    if (pos >= text.size() || !allowed.contains(text[pos]))
        return false;
    ++pos;
    return true;
}

// The parts of a date and time as read; the date and time they give, invalid when one is out of
// range.
struct DateParts
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;

    QDateTime dateTime() const
    {
        const QDate date(year, month, day);
        const QTime time(hour, minute, second, ms);
        return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
    }
};

// yyyy-M-d or yyyy/M/d, optionally followed by a blank or "T" and H:mm[:ss[.zzz]]: the date and
// time it gives, invalid when they are out of range; nullopt when the text is not of that form.
std::optional<QDateTime> readIsoLike(QStringView t)
{
    qsizetype pos = 0;
    DateParts d;
    d.year = readDigits(t, pos, 4, 4);
    const QChar separator = pos < t.size() ? t[pos] : QChar();
    if (d.year < 0 || !readChar(t, pos, u"-/"))
        return std::nullopt;
    d.month = readDigits(t, pos, 1, 2);
    if (d.month < 0 || !readChar(t, pos, QStringView(&separator, 1)))
        return std::nullopt;
    d.day = readDigits(t, pos, 1, 2);
    if (d.day < 0)
        return std::nullopt;
    if (readChar(t, pos, u" T")) {
        d.hour = readDigits(t, pos, 1, 2);
        if (d.hour < 0 || !readChar(t, pos, u":") || (d.minute = readDigits(t, pos, 2, 2)) < 0)
            return std::nullopt;
        if (readChar(t, pos, u":")) {
            if ((d.second = readDigits(t, pos, 2, 2)) < 0)
                return std::nullopt;
            if (readChar(t, pos, u".")) {
                const qsizetype start = pos;
                if ((d.ms = readDigits(t, pos, 1, 3)) < 0)
                    return std::nullopt;
                for (qsizetype i = pos - start; i < 3; ++i)
                    d.ms *= 10; // ".5" is 500 ms
            }
        }
    }
    if (pos != t.size())
        return std::nullopt;
    return d.dateTime();
}

// The OLE day number: whole days since 1899-12-30, the fraction is the time of day (for negative
// numbers too, the fraction counts forward from midnight).
QDateTime fromOleNumber(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return {};
    const double whole = std::trunc(days);
    const QDate date = oleEpoch.addDays(qint64(whole));
    const qint64 ms = qRound64(std::fabs(days - whole) * 86400000.0);
    if (!date.isValid() || date.year() > 9999 || date.year() < 100)
        return {};
    return QDateTime(date, QTime(0, 0)).addMSecs(qMin<qint64>(ms, 86399999));
}

QDateTime parse(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return {};
    if (const std::optional<QDateTime> dt = readIsoLike(t))
        return *dt;
    bool ok = false;
    const double days = NumberText::toDouble(t.toString(), &ok);
    return ok ? fromOleNumber(days) : QDateTime();
}

} // namespace

namespace DateText {

QDate parseDate(const QString &text, bool *ok)
{
    const QDateTime dt = parse(text);
    if (ok)
        *ok = dt.isValid();
    return dt.isValid() ? dt.date() : QDate();
}

QDateTime parseDateTime(const QString &text, bool *ok)
{
    const QDateTime dt = parse(text);
    if (ok)
        *ok = dt.isValid();
    return dt;
}

QDateTime parseCompact(QStringView text)
{
    qsizetype pos = 0;
    DateParts d;
    d.year = readDigits(text, pos, 4, 4);
    d.month = readDigits(text, pos, 2, 2);
    d.day = readDigits(text, pos, 2, 2);
    if (d.year < 0 || d.month < 0 || d.day < 0)
        return {};
    if (readChar(text, pos, u"T")) {
        d.hour = readDigits(text, pos, 2, 2);
        const bool colon = readChar(text, pos, u":");
        d.minute = readDigits(text, pos, 2, 2);
        if (d.hour < 0 || !colon || d.minute < 0 || !readChar(text, pos, u":")
            || (d.second = readDigits(text, pos, 2, 2)) < 0)
            return {};
        if (pos < text.size() && (d.ms = readDigits(text, pos, 3, 3)) < 0)
            return {};
    }
    if (pos != text.size())
        return {};
    return d.dateTime();
}

QDate toDateOrToday(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        if (value.toDate().isValid())
            return value.toDate();
        break;
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid())
            return value.toDateTime().date();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (const QDateTime dt = fromOleNumber(value.toDouble()); dt.isValid())
            return dt.date();
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const QDate d = parseDate(value.toString(), &ok);
        if (ok)
            return d;
        break;
    }
    default:
        break;
    }
    return today();
}

QDate today()
{
    thread_local QDate date;
    thread_local qint64 validFrom = 0;
    thread_local qint64 validUntil = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now < validFrom || now >= validUntil) {
        date = QDateTime::fromMSecsSinceEpoch(now).date();
        validFrom = now;
        validUntil = qMin(now + 1000, date.addDays(1).startOfDay().toMSecsSinceEpoch());
    }
    return date;
}

// The ISO forms are the same text as the patterns and much quicker to make; they hold for the
// years 1 to 9999 only.
QString dateText(const QDate &date)
{
    if (date.year() >= 1 && date.year() <= 9999)
        return date.toString(Qt::ISODate);
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateTimeText(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    if (dateTime.isValid() && date.year() >= 1 && date.year() <= 9999)
        return date.toString(Qt::ISODate) + QLatin1Char(' ')
               + dateTime.time().toString(Qt::ISODate);
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace DateText

} // namespace Common

#include "datetext.h"

#include "numbertext.h"

#include <QRegularExpression>

#include <cmath>

namespace Common {

namespace {

const QDate oleEpoch(1899, 12, 30);

// yyyy-M-d or yyyy/M/d, optionally followed by a blank or "T" and H:mm[:ss[.zzz]].
const QRegularExpression &datePattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})([-/])(\d{1,2})\2(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$)"));
    return re;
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
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QRegularExpressionMatch m = datePattern().match(t);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (!date.isValid())
            return {};
        QTime time(0, 0);
        if (m.capturedLength(5) > 0) {
            QString ms = m.captured(8);
            ms = ms.leftJustified(3, QLatin1Char('0'));
            time = QTime(
                m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(), ms.toInt());
            if (!time.isValid())
                return {};
        }
        return QDateTime(date, time);
    }
    bool ok = false;
    const double days = NumberText::toDouble(t, &ok);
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

#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace Common {

// Dates in documents: yyyy-MM-dd, yyyy-MM-dd HH:mm:ss, yyyy/MM/dd, or the OLE day number
// (days since 1899-12-30, possibly with a fraction) that date pickers send.
namespace DateText {

QDate parseDate(const QString &text, bool *ok = nullptr);
QDateTime parseDateTime(const QString &text, bool *ok = nullptr);
// yyyyMMdd, or yyyyMMddTHH:mm:ss with zzz after it or not, as data packets write them; invalid
// for any other text.
QDateTime parseCompact(QStringView text);
// The date part of the value; today's date when it does not convert.
QDate toDateOrToday(const QVariant &value);
// Today's local date, as QDate::currentDate() gives it, which reads the system's time zone on
// every call; kept per thread for at most a second and never past midnight, so a change of the
// clock or of the zone shows within a second.
QDate today();
QString dateText(const QDate &date);             // yyyy-MM-dd
QString dateTimeText(const QDateTime &dateTime); // yyyy-MM-dd HH:mm:ss

} // namespace DateText

} // namespace Common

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
// The date part of the value; today's date when it does not convert.
QDate toDateOrToday(const QVariant &value);
QString dateText(const QDate &date);             // yyyy-MM-dd
QString dateTimeText(const QDateTime &dateTime); // yyyy-MM-dd HH:mm:ss

} // namespace DateText

} // namespace Common

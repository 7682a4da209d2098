#include "listfilters.h"

#include "datetext.h"
#include "model.h"
#include "numbertext.h"
#include "registerhelpers.h"

using namespace Common;

namespace Server {

namespace ListFilters {

QString like(const Database &db,
             const QString &column,
             const QString &placeholder,
             const QString &pattern,
             QVariantMap &values)
{
    if (RegisterHelpers::findsEverything(pattern))
        return QStringLiteral("(1=1)");
    values.insert(placeholder, pattern);
    return db.likeTerm(column, placeholder, pattern);
}

QString period(const Params &params, const QString &column, QVariantMap &values, const QString &tag)
{
    const QString first = QLatin1Char(':') + tag + QLatin1Char('1');
    const QString next = QLatin1Char(':') + tag + QLatin1Char('2');
    values.insert(first, DateText::toDateOrToday(Param::text(params, QStringLiteral("开始日期"))));
    values.insert(
        next, DateText::toDateOrToday(Param::text(params, QStringLiteral("结束日期"))).addDays(1));
    return QStringLiteral("(%1>=%2 and %1<%3)").arg(column, first, next);
}

QString optionalPeriod(const Params &params, const QString &column, QVariantMap &values)
{
    if (!NumberText::toBool(Param::text(params, QStringLiteral("日期范围")), false))
        return {};
    return period(params, column, values) + QStringLiteral(" and ");
}

} // namespace ListFilters

} // namespace Server

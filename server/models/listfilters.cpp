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

QString anyLike(const Database &db,
                const QStringList &columns,
                const QString &pattern,
                QVariantMap &values,
                const QString &tag)
{
    // Every text matches "%", an empty column too: no column is compared, and a list then walks
    // its sort index and stops after the page.
    if (RegisterHelpers::findsEverything(pattern))
        return QStringLiteral("(1=1)");
    // Only the empty pattern matches an empty text. Any other pattern cannot match an empty
    // column, so the bare column is compared: the same records, and PostgreSQL estimates the
    // share of matches from the column's statistics where it cannot for an expression, and walks
    // the sort index when many rows match instead of sorting them all.
    const bool emptyMatches = pattern.isEmpty();
    QStringList terms;
    for (int i = 0; i < columns.size(); ++i) {
        const QString placeholder = QStringLiteral(":%1%2").arg(tag).arg(i);
        const QString column
            = emptyMatches ? QStringLiteral("COALESCE(%1,'')").arg(columns.at(i)) : columns.at(i);
        terms << db.likeTerm(column, placeholder, pattern);
        values.insert(placeholder, pattern);
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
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

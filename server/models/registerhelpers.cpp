/*
 * Turns request texts into values for SQL, draws new numbers and builds search conditions. The
 * functions keep no state: the caller supplies the database and, for searches, the map that
 * collects the bound values and must accompany the returned condition when it is run.
 */
#include "registerhelpers.h"

#include "fulltext.h"
#include "listfilters.h"
#include "model.h"
#include "numbertext.h"
#include "sqlquery.h"
#include "transaction.h"

using namespace Common;

namespace Server {

namespace RegisterHelpers {

int count(Database &db, const QString &sql, const QVariantMap &values)
{
    return SqlQuery(db, sql).bind(values).scalar().toInt();
}

QString textParam(const Params &params, const QString &name)
{
    const QString value = Param::text(params, name);
    return value.isNull() ? QStringLiteral("") : value;
}

std::optional<qint64> integerParam(const Params &params, const QString &name)
{
    bool ok = false;
    const qint64 value = NumberText::toInt64(Param::text(params, name).trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

qint64 nextNumber(Database &db, const QString &table, const QString &column)
{
    // Writers of other numbers of the column wait from here to their commit, on every server.
    lockForWrite(db, table, column);
    const QVariant largest
        = SqlQuery(db, QStringLiteral("select max(%1) from %2").arg(column, table)).scalar();
    if (largest.isNull())
        return 10000;
    // The maximum must be read after the lock, or two writers could both see 10000 and both take
    // 10001.
    return qRound64(Param::toNumber(largest)) + 1;
}

bool findsEverything(const QString &pattern)
{
    // The explicit test for an empty pattern is needed because 0 signs out of 0 characters would
    // also compare equal. "%%" passes, "%a" does not.
    return !pattern.isEmpty() && pattern.count(QLatin1Char('%')) == pattern.size();
}

QString searchCondition(const Database &db,
                        const QStringList &columns,
                        const QString &pattern,
                        QVariantMap &values)
{
    return ListFilters::anyLike(db, columns, pattern, values);
}

QString searchCondition(Database &db,
                        const QString &table,
                        const QStringList &columns,
                        const QString &pattern,
                        QVariantMap &values)
{
    // The plain condition comes first, since narrowed takes it along with the values already bound
    // for it.
    const QString condition = searchCondition(db, columns, pattern, values);
    return FullText::narrowed(db, table, columns, pattern, condition, values);
}

} // namespace RegisterHelpers

} // namespace Server

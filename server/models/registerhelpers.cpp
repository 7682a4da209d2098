#include "registerhelpers.h"

#include "fulltext.h"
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
    return qRound64(Param::toNumber(largest)) + 1;
}

bool findsEverything(const QString &pattern)
{
    return !pattern.isEmpty() && pattern.count(QLatin1Char('%')) == pattern.size();
}

QString searchCondition(const Database &db,
                        const QStringList &columns,
                        const QString &pattern,
                        QVariantMap &values)
{
    // A pattern of "%" alone matches every text, and an empty column counts as empty text: every
    // record is found, so no column is compared (a list then walks its sort index and stops
    // after the page).
    if (findsEverything(pattern))
        return QStringLiteral("(1=1)");
    // A pattern that an empty text can match (only the empty pattern here) finds a record with an
    // empty searched column. Any other pattern cannot match an empty column, so the bare column
    // is compared: the same records, and PostgreSQL estimates the share of matches from the
    // column's statistics where it cannot for an expression, and walks the sort index when many
    // rows match instead of sorting them all.
    const bool emptyMatches = pattern.isEmpty();
    QStringList terms;
    for (int i = 0; i < columns.size(); ++i) {
        const QString placeholder = QStringLiteral(":k%1").arg(i);
        const QString column
            = emptyMatches ? QStringLiteral("COALESCE(%1,'')").arg(columns.at(i)) : columns.at(i);
        terms << db.likeTerm(column, placeholder, pattern);
        values.insert(placeholder, pattern);
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QString searchCondition(Database &db,
                        const QString &table,
                        const QStringList &columns,
                        const QString &pattern,
                        QVariantMap &values)
{
    const QString condition = searchCondition(db, columns, pattern, values);
    return FullText::narrowed(db, table, columns, pattern, condition, values);
}

} // namespace RegisterHelpers

} // namespace Server

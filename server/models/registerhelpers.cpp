#include "registerhelpers.h"

#include "model.h"
#include "numbertext.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QRegularExpression>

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
    // rows match instead of sorting them all. PostgreSQL would otherwise treat a backslash in the
    // pattern as an escape character.
    const bool emptyMatches = pattern.isEmpty();
    const QString escape = db.isPostgres() ? QStringLiteral(" ESCAPE ''") : QString();
    QStringList terms;
    for (int i = 0; i < columns.size(); ++i) {
        const QString placeholder = QStringLiteral(":k%1").arg(i);
        const QString column
            = emptyMatches ? QStringLiteral("COALESCE(%1,'')").arg(columns.at(i)) : columns.at(i);
        terms << QStringLiteral("%1 %2 %3%4").arg(column, db.likeOperator(), placeholder, escape);
        values.insert(placeholder, pattern);
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

namespace {

// The full-text query that finds every row a LIKE pattern can match: each run of three or more
// characters between the pattern's wildcards as a phrase, which the trigram table finds in any of
// its columns, ignoring case. Empty when the pattern has no such run (the trigram table cannot
// look up a shorter text). Inside a phrase only '"' is special, and it is doubled.
QString fullTextQuery(const QString &pattern)
{
    static const QRegularExpression wildcards(QStringLiteral("[%_]"));
    QStringList phrases;
    for (QString run : pattern.split(wildcards, Qt::SkipEmptyParts)) {
        // The tokenizer counts characters, not UTF-16 units.
        if (run.toUcs4().size() < 3)
            continue;
        run.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        phrases << QLatin1Char('"') + run + QLatin1Char('"');
    }
    return phrases.join(QStringLiteral(" AND "));
}

// The table's full-text table when it holds every one of columns ("column" or "alias.column"),
// and the alias with its dot; null otherwise.
const Schema::TextIndexDef *
coveringTextIndex(const QString &table, const QStringList &columns, QString *alias)
{
    const Schema::TextIndexDef *index = Schema::textIndex(table);
    if (!index || columns.isEmpty())
        return nullptr;
    const qsizetype dot = columns.constFirst().indexOf(QLatin1Char('.'));
    *alias = columns.constFirst().left(dot + 1);
    for (const QString &column : columns) {
        if (!column.startsWith(*alias)
            || !index->columns.contains(column.mid(alias->size()), Qt::CaseInsensitive))
            return nullptr;
    }
    return index;
}

} // namespace

QString fullTextNarrowing(const Database &db,
                          const QString &table,
                          const QStringList &columns,
                          const QString &pattern,
                          QVariantMap &values)
{
    if (!db.isSQLite() || findsEverything(pattern))
        return {};
    const QString query = fullTextQuery(pattern);
    QString alias;
    const Schema::TextIndexDef *index = coveringTextIndex(table, columns, &alias);
    if (query.isEmpty() || !index)
        return {};
    values.insert(QStringLiteral(":ktext"), query);
    return QStringLiteral("%1rowid IN (SELECT rowid FROM %2 WHERE %2 MATCH :ktext) and ")
        .arg(alias, index->name());
}

QString searchCondition(const Database &db,
                        const QString &table,
                        const QStringList &columns,
                        const QString &pattern,
                        QVariantMap &values)
{
    const QString narrowing = fullTextNarrowing(db, table, columns, pattern, values);
    const QString condition = searchCondition(db, columns, pattern, values);
    return narrowing.isEmpty() ? condition
                               : QLatin1Char('(') + narrowing + condition + QLatin1Char(')');
}

} // namespace RegisterHelpers

} // namespace Server

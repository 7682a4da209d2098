#include "fulltext.h"

#include "database.h"
#include "globals.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QRegularExpression>

namespace Server {

namespace FullText {

namespace {

const QString TextPlaceholder = QStringLiteral(":ktext");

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

QString narrowed(const Database &db,
                 const QString &table,
                 const QStringList &columns,
                 const QString &pattern,
                 const QString &condition,
                 QVariantMap &values)
{
    if (!db.isSQLite())
        return condition;
    const QString query = fullTextQuery(pattern);
    QString alias;
    const Schema::TextIndexDef *index = coveringTextIndex(table, columns, &alias);
    if (query.isEmpty() || !index)
        return condition;
    values.insert(TextPlaceholder, query);
    return QStringLiteral("(%1rowid IN (SELECT rowid FROM %2 WHERE %2 MATCH %3) and %4)")
        .arg(alias, index->name(), TextPlaceholder, condition);
}

QString
pageStatement(Database &db, const QString &sql, QVariantMap &values, qint64 count, qint64 start)
{
    // Most lists have no narrowing; they are not searched for one.
    if (!sql.contains(TextPlaceholder))
        return sql;
    static const QRegularExpression narrowing(
        QStringLiteral("(\\w+\\.)?rowid IN \\(SELECT rowid FROM (\\w+)_trgm WHERE \\2_trgm MATCH "
                       "%1\\) and ")
            .arg(TextPlaceholder),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = narrowing.match(sql);
    if (!match.hasMatch())
        return sql;
    // Reading a match through the narrowing costs about a microsecond, a row of the sort index
    // walked about four; the walk passes rows/count rows for each row up to the page's end. The
    // largest rowid stands for the table's size (count(*) would read every row).
    const double rows = SqlQuery(db, QStringLiteral("SELECT max(rowid) FROM ") + match.captured(2))
                            .scalar()
                            .toDouble();
    if (double(count) * double(count) <= 4.0 * double(start + Globals::PageSize) * rows)
        return sql;
    values.remove(TextPlaceholder);
    return QString(sql).remove(match.capturedStart(), match.capturedLength());
}

} // namespace FullText

} // namespace Server

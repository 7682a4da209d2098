#include "fulltext.h"

#include "database.h"
#include "schemadefs.h"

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

QString narrowing(const Database &db,
                  const QString &table,
                  const QStringList &columns,
                  const QString &pattern,
                  QVariantMap &values)
{
    if (!db.isSQLite())
        return {};
    const QString query = fullTextQuery(pattern);
    QString alias;
    const Schema::TextIndexDef *index = coveringTextIndex(table, columns, &alias);
    if (query.isEmpty() || !index)
        return {};
    values.insert(TextPlaceholder, query);
    return QStringLiteral("%1rowid IN (SELECT rowid FROM %2 WHERE %2 MATCH %3) and ")
        .arg(alias, index->name(), TextPlaceholder);
}

QString withoutNarrowing(const QString &sql, QVariantMap &values)
{
    static const QRegularExpression narrowed(
        QStringLiteral("(\\w+\\.)?rowid IN \\(SELECT rowid FROM (\\w+) WHERE \\2 MATCH %1\\) and ")
            .arg(TextPlaceholder),
        QRegularExpression::UseUnicodePropertiesOption);
    values.remove(TextPlaceholder);
    return QString(sql).remove(narrowed);
}

} // namespace FullText

} // namespace Server

#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Server {

class Database;

// Searches through SQLite's full-text tables of searched columns (<table>_trgm, trigram
// tokenizer): a search of '%text%' reads the rows that hold the text instead of every row.
namespace FullText {

// condition, a search of columns of one table (each "column" or "alias.column") with pattern, in
// parentheses after "alias.rowid IN (...) and " on SQLite when the pattern has three or more
// characters between its wildcards: the rows that the table's full-text table finds for those
// characters, never fewer than the pattern matches, so that the search reads the rows that hold
// them instead of every row (its text is bound under :ktext). condition alone on PostgreSQL, for
// shorter texts and for columns the full-text table does not hold.
QString narrowed(const Database &db,
                 const QString &table,
                 const QStringList &columns,
                 const QString &pattern,
                 const QString &condition,
                 QVariantMap &values);

// The statement that reads the page of a search of count rows from start: sql itself, or sql
// without its narrowing (and values without its text) when so many of the table's rows match that
// walking the list's sort index reaches the page sooner than reading and sorting every match.
QString
pageStatement(Database &db, const QString &sql, QVariantMap &values, qint64 count, qint64 start);

} // namespace FullText

} // namespace Server

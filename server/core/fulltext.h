#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Server {

class Database;

// Searches through SQLite's full-text tables of searched columns (<table>_trgm, trigram
// tokenizer): a search of '%text%' reads the rows that hold the text instead of every row.
namespace FullText {

// For a search of columns of one table (each "column" or "alias.column") with a pattern that has
// three or more characters between its wildcards, on SQLite: "alias.rowid IN (...) and ", the
// rows that the table's full-text table finds for those characters, never fewer than the pattern
// matches (the LIKE comparisons after it still decide); its text is bound under :ktext. Empty on
// PostgreSQL, for shorter texts and for columns the full-text table does not hold.
QString narrowing(const Database &db,
                  const QString &table,
                  const QStringList &columns,
                  const QString &pattern,
                  QVariantMap &values);

// The statement that reads the page of a search of count rows from start: sql itself, or sql
// without its narrowing (and values without its text) when so many of the table's rows match that
// walking the list's sort index reaches the page sooner than reading and sorting every match.
QString pageStatement(
    Database &db, const QString &sql, QVariantMap &values, qint64 count, qint64 start);

} // namespace FullText

} // namespace Server

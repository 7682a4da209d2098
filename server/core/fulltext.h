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

// The rows of a search up to which its page reads what the narrowing finds and sorts them; a
// search that matches more finds its page sooner by walking the list's sort index.
inline constexpr qint64 NarrowedPageLimit = 1000;

// sql without its narrowing, values without its text.
QString withoutNarrowing(const QString &sql, QVariantMap &values);

} // namespace FullText

} // namespace Server

#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace Server {

class Database;
class SqlQuery;

namespace FullText {

// SQLite: the order of a table's rows by one column, kept for the process while the table does
// not change, that places a search's matches in a list's order from their rowids alone
// (fulltext.cpp).

// The places of a table's rows in the order of one column (ties in the order of the table's
// integer key, or of rowids), read at one count of the table's changes: the rowids ascending and
// the place of each.
struct RowOrder
{
    qint64 mark = 0;
    std::vector<qint64> rowids;
    std::vector<qint32> places;
};

// The order of the table's rows by column at the table's count of changes mark, read once that
// count has been seen by two searches in turn (a table being written does not have its order
// read again for every search), by one connection at a time; null otherwise, and inside a write
// transaction, whose rows the other connections do not see.
std::shared_ptr<const RowOrder>
rowOrder(Database &db, const QString &table, const QString &column, qint64 mark);
// The order kept at mark; null otherwise. Unlike rowOrder() it does not count as a search that
// asked for the order.
std::shared_ptr<const RowOrder>
keptRowOrder(Database &db, const QString &table, const QString &column, qint64 mark);
// The table's count of changes; nothing when the table has none.
std::optional<qint64> changesMark(Database &db, const QString &table);

// Rows placed by an order: the place of each and the index of its rowid in the order.
using PlacedRows = std::vector<std::pair<qint32, qint32>>;
// The rows of rowids read already, then those of statement (a statement of rowids in ascending
// order) from its current row on (row says whether it has one), placed by order; nothing when
// more than most rows come, or when a row is not in the order. Eight bytes each, with room for
// the expected rows, so that the matches of a pair stay below the size the heap maps on its own
// (a mapping given back at each search cost more than reading the matches).
std::optional<PlacedRows> placedRows(const RowOrder &order,
                                     const std::vector<qint64> &read,
                                     sqlite3_stmt *statement,
                                     bool row,
                                     qint64 most,
                                     qint64 expected);

// The table's key when it is one integer column (the rowid on SQLite, unless an earlier database
// declared it otherwise); empty otherwise.
QString integerKey(const QString &table);
// The SQLite statement of a query that has run on SQLite, the only database the text tables are
// on.
sqlite3_stmt *statementOf(const SqlQuery &query);

} // namespace FullText

} // namespace Server

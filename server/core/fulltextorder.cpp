/*
 * Keeps in memory, per database file, table and column, where each row stands when the table is
 * sorted by that column, so that rows found by rowid can be placed without sorting by it again. A
 * change count read from the changes table marks the state an order belongs to, and an order
 * serves only callers that pass the same mark. rowOrder() may read the table to build one, while
 * keptRowOrder() only looks. placedRows() then turns ascending rowids into places. One mutex
 * guards the shared map.
 */
#include "fulltextorder.h"

#include "database.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QHash>
#include <QMutex>
#include <QScopeGuard>

#include <algorithm>
#include <sqlite3.h>

namespace Server {

namespace FullText {

namespace {

struct KeptOrder
{
    qint64 asked = -1;    // the table's count of changes when a search last asked for its order
    bool reading = false; // a connection reads the order now
    // Shared and const, so a caller can go on using an order after a newer one has replaced it
    // here.
    std::shared_ptr<const RowOrder> order;
};

// Kept for the process, by database file, table and column: the connections of one database
// share them.
QMutex keptOrdersLock;
QHash<QString, KeptOrder> keptOrders;

} // namespace

// Empty when the key spans several columns or is not an integer; rowOrder() then breaks ties by
// rowid.
QString integerKey(const QString &table)
{
    const Schema::TableDef &def = Schema::table(table);
    const Schema::ColumnDef *key = def.key.size() == 1 ? def.column(def.key.constFirst()) : nullptr;
    return key && key->type == Schema::ColumnType::Integer ? key->name : QString();
}

sqlite3_stmt *statementOf(const SqlQuery &query)
{
    if (sqlite3_stmt *statement = query.sqliteStatement())
        return statement;
    throw DbError(QStringLiteral("No SQLite statement"));
}

// Returns null unless the order is kept or this call reads it. The first call with a new mark only
// records it, and a second with the same mark reads the table, so a table that changes between
// searches is not read in full for each.
std::shared_ptr<const RowOrder>
rowOrder(Database &db, const QString &table, const QString &column, qint64 mark)
{
    const QString key = db.info().file + QLatin1Char('\n') + table + QLatin1Char('\n') + column;
    {
        QMutexLocker locker(&keptOrdersLock);
        KeptOrder &kept = keptOrders[key];
        if (kept.order && kept.order->mark == mark)
            return kept.order;
        const bool settled = kept.asked == mark;
        kept.asked = mark;
        // The order is shared between connections, so none is built from a connection with an open
        // write, which would see its own uncommitted rows.
        if (!settled || kept.reading || db.writeState().open)
            return nullptr;
        kept.reading = true;
    }
    // Clears the flag on each way out, exceptions included. It looks the entry up again because
    // the map may have moved it while unlocked. At the end the later-declared locker is released
    // first, so this lock does not deadlock.
    const auto done = qScopeGuard([&key] {
        QMutexLocker locker(&keptOrdersLock);
        keptOrders[key].reading = false;
    });
    const QString integer = integerKey(table);
    const QString tie = integer.isEmpty() ? QStringLiteral("rowid") : integer;
    SqlQuery read(db,
                  QStringLiteral("SELECT (SELECT changes FROM %1 WHERE tablename=:table),rowid "
                                 "FROM %2 ORDER BY %3,%4")
                      .arg(Schema::changesTable(), table, column, tie));
    read.bind(":table", table).exec();
    sqlite3_stmt *statement = statementOf(read);
    std::vector<std::pair<qint64, qint32>> rows;
    for (bool row = read.next(); row; row = SqlQuery::stepSqlite(statement)) {
        // The count is read by the same statement as the rows, so both come from one state of the
        // database; a mismatch means the table changed after the caller took its mark.
        if (rows.empty() && sqlite3_column_int64(statement, 0) != mark)
            return nullptr;
        rows.emplace_back(sqlite3_column_int64(statement, 1), qint32(rows.size()));
    }
    // Rowids read in column order as 7, 3, 5 get places 0, 1, 2; sorted, they become rowids 3, 5,
    // 7 with places 1, 2, 0.
    std::sort(rows.begin(), rows.end());
    auto order = std::make_shared<RowOrder>();
    order->mark = mark;
    order->rowids.reserve(rows.size());
    order->places.reserve(rows.size());
    for (const auto &[rowid, place] : rows) {
        order->rowids.push_back(rowid);
        order->places.push_back(place);
    }
    QMutexLocker locker(&keptOrdersLock);
    keptOrders[key].order = order;
    return order;
}

std::shared_ptr<const RowOrder>
keptRowOrder(Database &db, const QString &table, const QString &column, qint64 mark)
{
    const QString key = db.info().file + QLatin1Char('\n') + table + QLatin1Char('\n') + column;
    QMutexLocker locker(&keptOrdersLock);
    const auto kept = keptOrders.constFind(key);
    return kept != keptOrders.cend() && kept->order && kept->order->mark == mark ? kept->order
                                                                                 : nullptr;
}

std::optional<qint64> changesMark(Database &db, const QString &table)
{
    SqlQuery changes(db,
                     QStringLiteral("SELECT changes FROM %1 WHERE tablename=:table")
                         .arg(Schema::changesTable()));
    changes.bind(":table", table).exec();
    if (!changes.next())
        return std::nullopt;
    return changes.value(0).toLongLong();
}

// Takes the rowids in read first, then the statement's current row if row is true, and the rest.
// Gives pairs of place and index into rowids, in rowid order, or nothing when there are more than
// most matches or a rowid is not in the order.
std::optional<PlacedRows> placedRows(const RowOrder &order,
                                     const std::vector<qint64> &read,
                                     sqlite3_stmt *statement,
                                     bool row,
                                     qint64 most,
                                     qint64 expected)
{
    PlacedRows placed;
    placed.reserve(size_t(qMin(most, expected)));
    const auto rowids = order.rowids.cbegin();
    const qsizetype size = qsizetype(order.rowids.size());
    qsizetype from = 0;
    // The matches come in rowid order: each is looked for from the one before, in steps that
    // double.
    const auto place = [&](qint64 rowid) {
        if (qint64(placed.size()) >= most)
            return false;
        qsizetype step = 1;
        // For a match at index 10 from 0, from moves to 1, 3 and 7; index 15 is not below it, so
        // the binary search covers only 7 to 15.
        while (size - from > step && rowids[from + step] < rowid) {
            from += step;
            step *= 2;
        }
        from
            = std::lower_bound(rowids + from, rowids + qMin(size, from + step + 1), rowid) - rowids;
        if (from == size || rowids[from] != rowid)
            return false;
        placed.emplace_back(order.places[size_t(from)], qint32(from));
        return true;
    };
    if (!std::all_of(read.cbegin(), read.cend(), place))
        return std::nullopt;
    for (; row; row = SqlQuery::stepSqlite(statement)) {
        if (!place(sqlite3_column_int64(statement, 0)))
            return std::nullopt;
    }
    return placed;
}

} // namespace FullText

} // namespace Server

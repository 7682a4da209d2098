#include "plannerstatistics.h"

#include "database.h"
#include "sqlquery.h"

#include <QHash>

#include <algorithm>
#include <atomic>

namespace Server::PlannerStatistics {

namespace {

std::atomic<quint64> passes{0};

// A table's statistics hold while its rows are within this factor of those they counted.
constexpr qint64 Drift = 2;

struct Table
{
    QStringList indexes;
    QStringList analysedIndexes; // with a row of statistics
    qint64 analysedRows = -1;    // the rows they counted; -1 while there are none
};

QString quoted(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\""))
           + QLatin1Char('"');
}

bool wanted(const Table &table, qint64 rows)
{
    if (rows == 0)
        return table.analysedRows >= 0;
    if (table.analysedRows < 0)
        return true;
    // A table without indexes has one row of statistics, of the table itself.
    for (const QString &index : table.indexes) {
        if (!table.analysedIndexes.contains(index))
            return true;
    }
    return rows > Drift * table.analysedRows || rows * Drift < table.analysedRows;
}

} // namespace

QStringList refresh(Database &db)
{
    if (!db.isSQLite())
        return {};
    // The ordinary tables and their indexes, those SQLite makes for keys and unique columns
    // included. The tables that hold the full-text indexes are left to their own module, which
    // reads them by key alone.
    QHash<QString, Table> tables;
    SqlQuery schema(db,
                    QStringLiteral("select t.name, i.name from pragma_table_list as t left join "
                                   "sqlite_schema as i on i.tbl_name=t.name and i.type='index' "
                                   "where t.schema='main' and t.type='table' and "
                                   "substr(t.name,1,7)<>'sqlite_'"));
    schema.exec();
    while (schema.next()) {
        Table &table = tables[schema.value(0).toString()];
        if (!schema.value(1).isNull())
            table.indexes << schema.value(1).toString();
    }
    if (db.tableExists(QStringLiteral("sqlite_stat1"))) {
        SqlQuery analysed(db, QStringLiteral("select tbl, idx, stat from sqlite_stat1"));
        analysed.exec();
        while (analysed.next()) {
            const auto table = tables.find(analysed.value(0).toString());
            if (table == tables.end())
                continue;
            table->analysedIndexes << analysed.value(1).toString();
            // "rows [rows per value of the first column] ..."
            const qint64 rows
                = analysed.value(2).toString().section(QLatin1Char(' '), 0, 0).toLongLong();
            table->analysedRows = std::max(table->analysedRows, rows);
        }
    }
    QStringList names = tables.keys();
    names.sort();
    QStringList done;
    for (const QString &name : std::as_const(names)) {
        const qint64 rows = SqlQuery(db, QStringLiteral("select count(*) from ") + quoted(name))
                                .scalar()
                                .toLongLong();
        if (!wanted(tables.value(name), rows))
            continue;
        db.exec(QStringLiteral("ANALYZE ") + quoted(name));
        done << name;
    }
    if (!done.isEmpty())
        ++passes;
    return done;
}

quint64 generation()
{
    return passes;
}

} // namespace Server::PlannerStatistics

#pragma once

#include <QStringList>

namespace Server {

class Database;

// SQLite's planner statistics (sqlite_stat1), which the server keeps itself. Without them SQLite
// takes every table for a million rows and every value of an index for ten, and so sorted all
// 200,000 stocktakes for each page (it looked up the one warehouse of them and sorted what it
// found) instead of walking them in the order of the page. PRAGMA optimize of SQLite 3.40 only
// analyses tables that the connection's own queries planned with, and only once one has grown
// 25 times: a pass on a connection of its own, or on a database of five years that never had
// statistics, would do nothing. PostgreSQL's autovacuum keeps its statistics itself.
namespace PlannerStatistics {

// Analyses each table of a SQLite database that holds rows but lacks statistics of itself or of
// one of its indexes, whose rows are more than twice or fewer than half those its statistics
// counted, or that is empty and still has statistics. Each table is analysed in a statement
// (and a write transaction) of its own, so that a writer waits for one table at most. Returns
// the tables analysed; none on PostgreSQL. Throws DbError.
QStringList refresh(Database &db);

// Counts the passes of the process that changed statistics. SQLite reads them as a connection
// opens: a connection opened before the last such pass plans with the former ones.
quint64 generation();

} // namespace PlannerStatistics

} // namespace Server

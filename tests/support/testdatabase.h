#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTestData;

// Databases for data-driven tests. Every database test runs once on SQLite and, when the test
// script started a PostgreSQL cluster (TINTORA_TEST_PG), once more on PostgreSQL:
//
//   void MyTest::addCustomer_data() { TestDatabases::addColumn(); TestDatabases::addRows(); }
//   void MyTest::addCustomer() { QFETCH(QString, connection); ... }
namespace TestDatabases {

void addColumn();    // QTest::addColumn<QString>("connection")
void addRows();      // one row per available database, each a new empty database
QStringList kinds(); // "sqlite", and "postgres" when available
bool postgresAvailable();
// A search key bound as :k compared as the lists compare it, written as plain LIKE: ILIKE on
// PostgreSQL, where the lists compare without case ("ILIKE :k ESCAPE ''"), else "LIKE :k".
QString likeKey(bool postgres);
// The count that a paged list of count rows answers with its page from recNo of rows rows: while
// pages are full, one row past the page (the list goes on), up to the depth from which a list read
// from either end is counted (10,000 rows); the count itself otherwise.
int pageCount(int recNo, qsizetype rows, int count);
// A row of a data table whose first column is the connection, named "kind name", with a new
// database of the kind filled in:  TestDatabases::newRow(kind, "add existing") << 200401 << ...
QTestData &newRow(const QString &kind, const char *name);

// A connection string of a new, empty database of the kind ("sqlite" or "postgres"). SQLite files
// live in a temporary folder removed at exit; PostgreSQL databases are dropped at exit.
QString fresh(const QString &kind);
// A connection string of a new, empty PostgreSQL database under the locale that clause of CREATE
// DATABASE gives ("LOCALE_PROVIDER icu ICU_LOCALE 'und'"), made from template0.
QString freshPostgres(const QString &clause);

// Tests whose sessions build the whole schema on a new database register how (the session
// fixture does). Every new PostgreSQL database of the process is then a copy of one database
// built once by it (CREATE DATABASE ... TEMPLATE), instead of an empty one that each row's
// session builds anew. Returns true, so that a header can register at static initialisation.
bool setSchemaBuilder(std::function<void(const QString &connection)> build);

} // namespace TestDatabases

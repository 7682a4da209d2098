#pragma once

#include "documentlists.h"
#include "loggedinfixture.h"
#include "plannerstatistics.h"
#include "sqliteinstructions.h"
#include "testdatabase.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <optional>
#include <sqlite3.h>

// What the tests of the document lists share: their fixture of 10,600 documents a list, a page of
// a list, SQLite's instructions for it, PostgreSQL's plans of its statements, and the statements
// a call runs.
namespace DocumentListTests {

using namespace Server;
using namespace Qt::Literals::StringLiterals;

inline constexpr int Documents = 10600;

// PostgreSQL's plan of sql with its values written in as literals (a prepared statement
// cannot be explained), run where analyzed, with the rows of each step.
inline QString
planOf(LoggedInFixture &f, QString sql, const QVariantMap &values, bool analyzed = false)
{
    QStringList names = values.keys();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() > b.size();
    });
    for (const QString &name : std::as_const(names)) {
        const QVariant value = values.value(name);
        const QString literal = value.typeId() == QMetaType::QString
                                    ? u"'%1'"_s.arg(value.toString().replace(u"'"_s, u"''"_s))
                                    : value.toString();
        sql.replace(name, literal);
    }
    QSqlQuery plan(f.db().handle());
    if (!plan.exec((analyzed ? u"explain analyze "_s : u"explain "_s) + sql))
        return plan.lastError().text();
    QString text;
    while (plan.next())
        text += plan.value(0).toString() + u'\n';
    return text;
}

// A step of a plan run under EXPLAIN ANALYZE that scans a table (or an index with the table's
// rows), with the rows it passed and its loops.
inline const QRegularExpression &tableRead()
{
    static const QRegularExpression read(
        uR"((Seq Scan|(?<!Bitmap )Index Scan|Bitmap Heap Scan)\b.* rows=(\d+) loops=(\d+)\))"_s);
    return read;
}

// The most rows that one scan step of plan (run under EXPLAIN ANALYZE) read over its loops,
// those its filter removed with them.
inline qint64 mostRowsScanned(const QString &plan)
{
    static const QRegularExpression removed(uR"(^\s+Rows Removed by Filter: (\d+))"_s);
    qint64 most = 0;
    // The current scan step's loops and rows read, none after another step begins.
    qint64 loops = 0;
    qint64 rows = 0;
    for (const QString &line : plan.split(u'\n')) {
        const QRegularExpressionMatch read = tableRead().match(line);
        const QRegularExpressionMatch filtered = removed.match(line);
        if (read.hasMatch()) {
            loops = read.captured(3).toLongLong();
            rows = read.captured(2).toLongLong() * loops;
        } else if (line.contains(u"->"_s)) {
            loops = rows = 0;
        } else if (filtered.hasMatch()) {
            rows += filtered.captured(1).toLongLong() * loops;
        }
        most = qMax(most, rows);
    }
    return most;
}

// The document lists joined (inner) to a party, some of whose documents name one not on file.
inline constexpr const char *JoinedToAParty[] = {"deliveries",
                                                 "purchase receipts",
                                                 "customer returns",
                                                 "supplier returns",
                                                 "production orders",
                                                 "customer quotes",
                                                 "supplier quotes"};

inline const DocumentLists::List *listNamed(const QString &name)
{
    const auto list = std::find_if(DocumentLists::lists().cbegin(),
                                   DocumentLists::lists().cend(),
                                   [&](const DocumentLists::List &l) { return l.name == name; });
    return list != DocumentLists::lists().cend() ? &*list : nullptr;
}

// The parties, items and formulas that the documents of the tests name.
inline constexpr DocumentLists::Sizes Parties{
    .customers = 300, .suppliers = 300, .materials = 700, .formulas = 100, .premixes = 100};

// Documents of the list with their parties, and the statistics of their tables, which let
// SQLite walk the stocktakes in the order of their items' codes instead of sorting them all:
// on SQLite those the server gathers as it starts, on PostgreSQL those its autovacuum
// gathers after a bulk insert.
inline void fill(LoggedInFixture &f, const DocumentLists::List &list, int documents = Documents)
{
    DocumentLists::fillParties(f.db(), Parties);
    DocumentLists::fillList(f.db(), list, documents, Parties);
    if (f.db().isPostgres())
        f.db().exec(u"analyze"_s);
    else
        QVERIFY(!PlannerStatistics::refresh(f.db()).isEmpty());
    // SQLite reads statistics as a connection opens: the session's next call takes a new one,
    // as the server's sessions do, instead of closing the old one under a measured call.
    f.session->releaseConnection();
}

// The page at recNo of the list searched for key, its party's filter given party.
inline Common::DataPacket pageOf(LoggedInFixture &f,
                                 const DocumentLists::List &list,
                                 const QString &key,
                                 int recNo,
                                 const QString &party = u"%"_s)
{
    ClientRequest::Values values{{"RecNo", recNo}, {"sKey", key}};
    for (const QString &filter : list.filters)
        values.append({filter, filter == list.party ? party : u"%"_s});
    return f.list(list.function, Common::Protocol::Op::List, values);
}

// The instructions SQLite runs for the page at recNo of the list searched for key (its party's
// filter given party), the page's rows, and the pages SQLite read from the file for it (its cache's
// misses).
inline qint64 instructionsOf(LoggedInFixture &f,
                             const DocumentLists::List &list,
                             const QString &key,
                             int recNo,
                             int *rows = nullptr,
                             qint64 *misses = nullptr,
                             const QString &party = u"%"_s)
{
    // The call runs on the connection the session holds now.
    SqliteInstructions instructions(f.db().handle());
    int missed = 0;
    int highest = 0;
    sqlite3_db_status(instructions.handle(), SQLITE_DBSTATUS_CACHE_MISS, &missed, &highest, 1);
    const Common::DataPacket page = pageOf(f, list, key, recNo, party);
    const qint64 run = instructions.stop();
    sqlite3_db_status(instructions.handle(), SQLITE_DBSTATUS_CACHE_MISS, &missed, &highest, 0);
    if (misses)
        *misses = missed;
    if (rows)
        *rows = int(page.rows().size());
    return run;
}

// The statements run while recordStatement() is the observer.
inline QStringList &ranStatements()
{
    static QStringList statements;
    return statements;
}
inline void recordStatement(Database &, const QString &sql, const QVariantMap &)
{
    ranStatements() << sql;
}
// The statements run while recordWithValues() is the observer, each with its values.
inline QList<std::pair<QString, QVariantMap>> &ranWithValues()
{
    static QList<std::pair<QString, QVariantMap>> statements;
    return statements;
}
inline void recordWithValues(Database &, const QString &sql, const QVariantMap &values)
{
    ranWithValues().append({sql, values});
}

// A new search's first page on SQLite: the instructions it ran, its rows and its statements.
struct NewSearch
{
    qint64 instructions = 0;
    int rows = 0;
    QStringList statements;
};
// The first page of name's list of Documents searched for key, in a fresh session; none where
// no list is so named or its fill fails.
inline std::optional<NewSearch> newSearchOf(const QString &name, const QString &key)
{
    const DocumentLists::List *list = listNamed(name);
    if (!list)
        return std::nullopt;
    LoggedInFixture f(TestDatabases::fresh("sqlite"));
    fill(f, *list);
    if (QTest::currentTestFailed())
        return std::nullopt;
    NewSearch search;
    ranStatements().clear();
    SqlQuery::setObserver(recordStatement);
    search.instructions = instructionsOf(f, *list, key, 0, &search.rows);
    SqlQuery::setObserver(nullptr);
    search.statements = ranStatements();
    return search;
}

} // namespace DocumentListTests

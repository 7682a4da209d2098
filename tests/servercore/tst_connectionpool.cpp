#include "connectionpool.h"
#include "globals.h"
#include "modelregistry.h"
#include "plannerstatistics.h"
#include "protocol.h"
#include "readturns.h"
#include "sessionfixture.h"
#include "sqlquery.h"
#include "tablemodel.h"
#include "testdatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace Common;
using namespace Server;

// 100094 writes two rows of 测试写入 (编号 first, then 另一个) for session 会话 in one write: a
// 另一个 that is there already fails the write after its first row went in.
class TwoRowWriteModel : public TableModel<TwoRowWriteModel>
{
public:
    TwoRowWriteModel()
        : TableModel(QString(), {{200401, nullptr, nullptr, &TwoRowWriteModel::add}})
    {}
    bool add(const Params &params, QString &msg)
    {
        return runWrite(msg, WriteSteps(QStringLiteral("写入失败")), [&] {
            for (const char *number : {"编号", "另一个"}) {
                SqlQuery(db(), "insert into 测试写入 (编号, 会话) values (:n, :s)")
                    .bind(":n", Param::text(params, QString::fromUtf8(number)).toInt())
                    .bind(":s", Param::text(params, QStringLiteral("会话")).toInt())
                    .exec();
            }
        });
    }
};
TINTORA_REGISTER_MODEL(100094, TwoRowWriteModel)

// 100093 pages the rows of 测试写入 of session 会话.
class SessionRowsModel : public TableModel<SessionRowsModel>
{
public:
    SessionRowsModel()
        : TableModel(QString(), {{300001, nullptr, nullptr, nullptr, &SessionRowsModel::list}})
    {}
    void list(const Params &params, int &recordCount)
    {
        openList(params,
                 recordCount,
                 "select 编号 from 测试写入 where 会话=:s order by 编号",
                 {{QStringLiteral(":s"), Param::text(params, QStringLiteral("会话")).toInt()}});
    }
};
TINTORA_REGISTER_MODEL(100093, SessionRowsModel)

namespace {

struct Session
{
    explicit Session(const QString &connection)
        : fixture(connection)
    {}

    bool write(int number, int other)
    {
        return fixture.process(SessionFixture::doc({{"function", 100094},
                                                    {"operation", 200401},
                                                    {"会话", id},
                                                    {"编号", number},
                                                    {"另一个", other}}));
    }
    // The count of the session's rows that its list answers (its first page holds all of them).
    int rows()
    {
        QString reply;
        if (!fixture.request(
                SessionFixture::doc(
                    {{"function", 100093}, {"operation", 300001}, {"会话", id}, {"RecNo", 0}}),
                &reply))
            return -1;
        return ParamDoc::getParam(reply, "RecordCount").toInt();
    }

    SessionFixture fixture;
    int id = 0;
};

sqlite3 *nativeOf(const Database &db)
{
    return *static_cast<sqlite3 *const *>(db.handle().driver()->handle().constData());
}

int rowsOf(const QString &connection, const QString &where)
{
    Database db(connection);
    return SqlQuery(db, QStringLiteral("select count(*) from 测试写入 where ") + where)
        .scalar()
        .toInt();
}

} // namespace

class TestConnectionPool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A connection handed between threads the wrong way only warns.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("moveToThread")));
        ConnectionPool::sessions().clear();
    }
    void sessionsTakeTurns_data();
    void sessionsTakeTurns();
    void failedWriteLeavesNothingToTheNextSession_data();
    void failedWriteLeavesNothingToTheNextSession();
    void sessionsOnThreadsKeepTheirTransactionsApart_data();
    void sessionsOnThreadsKeepTheirTransactionsApart();
    void openTransactionIsNotKept();
    void replacedFileIsNotKept();
    void newSessionLeavesThePoolItsConnection();
    void keptSearchStatementRunsAsPrepared();
    void endedSessionLeavesItsServerProcess();
    void idleConnectionsFollowTheSessions();
    void sessionsKeepTheirDatabase();
    void searchCountsFollowTheirSession();
    void statisticsFollowTheTables();
    void connectionsPlanWithCurrentStatistics();
    void callReadsFromTheFileOnlyItsRows();
    void newSessionFindsThePagesOfTheSessionsBefore();
};

void TestConnectionPool::sessionsTakeTurns_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// On SQLite a session holds a connection only during a call: sessions that call one after the
// other, on one thread or on several, all work on one connection, each with its own login and
// rows. On PostgreSQL each session keeps its own.
void TestConnectionPool::sessionsTakeTurns()
{
    QFETCH(QString, connection);
    std::vector<std::unique_ptr<Session>> sessions;
    for (int id = 1; id <= 3; ++id) {
        sessions.push_back(std::make_unique<Session>(connection));
        sessions.back()->id = id;
        QVERIFY(sessions.back()->fixture.login());
    }
    sessions.front()->fixture.session->database()->exec(
        QStringLiteral("create table 测试写入 (编号 integer primary key, 会话 integer)"));
    const bool pooled = ConnectionPool::pools(connection);
    for (int round = 1; round <= 2; ++round) {
        for (const auto &session : sessions) {
            QVERIFY(session->write(session->id * 100 + round, session->id * 100 + round + 50));
            QCOMPARE(session->fixture.session->isConnected(), !pooled);
        }
    }
    for (const auto &session : sessions) {
        int rows = -1;
        std::unique_ptr<QThread> thread(QThread::create([&] { rows = session->rows(); }));
        thread->start();
        QVERIFY(thread->wait(30000));
        QCOMPARE(rows, 4);
    }
    QCOMPARE(ConnectionPool::sessions().idleCount(), pooled ? 1 : 0);
}

void TestConnectionPool::failedWriteLeavesNothingToTheNextSession_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// A write that fails after its first row went in rolls that row back before its connection
// serves the next session's call: the next session neither sees the row nor writes inside the
// failed transaction.
void TestConnectionPool::failedWriteLeavesNothingToTheNextSession()
{
    QFETCH(QString, connection);
    Session failing(connection);
    failing.id = 1;
    Session next(connection);
    next.id = 2;
    QVERIFY(failing.fixture.login());
    QVERIFY(next.fixture.login());
    failing.fixture.session->database()->exec(
        QStringLiteral("create table 测试写入 (编号 integer primary key, 会话 integer)"));
    QVERIFY(failing.write(1, 2));
    QVERIFY(!failing.write(3, 2));
    QCOMPARE(next.rows(), 0);
    QVERIFY(next.write(4, 5));
    QCOMPARE(next.rows(), 2);
    QCOMPARE(failing.rows(), 2);
    QCOMPARE(rowsOf(connection, QStringLiteral("编号=3")), 0);
    QCOMPARE(rowsOf(connection, QStringLiteral("会话=2")), 2);
}

void TestConnectionPool::sessionsOnThreadsKeepTheirTransactionsApart_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// Sessions calling at once on threads of their own never share a connection within a call: every
// write that succeeds is there whole, every failed one left nothing, and each session's list
// counts its own rows after each of its calls.
void TestConnectionPool::sessionsOnThreadsKeepTheirTransactionsApart()
{
    QFETCH(QString, connection);
    constexpr int Sessions = 6;
    constexpr int Writes = 12;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int id = 1; id <= Sessions; ++id) {
        sessions.push_back(std::make_unique<Session>(connection));
        sessions.back()->id = id;
        QVERIFY(sessions.back()->fixture.login());
    }
    Database(connection)
        .exec(QStringLiteral("create table 测试写入 (编号 integer primary key, 会话 integer)"));
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (const auto &session : sessions) {
        threads.emplace_back(QThread::create([&wrong, s = session.get()] {
            int rows = 0;
            for (int n = 1; n <= Writes; ++n) {
                const int number = s->id * 1000 + n;
                // Every third write fails on its second row, which the session wrote before.
                const bool fails = n % 3 == 0;
                const int other = fails ? number - 1 + 500 : number + 500;
                if (s->write(number, other) == fails)
                    ++wrong;
                rows += fails ? 0 : 2;
                if (s->rows() != rows)
                    ++wrong;
            }
        }));
        threads.back()->start();
    }
    for (const auto &thread : threads)
        QVERIFY(thread->wait(120000));
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(rowsOf(connection, QStringLiteral("1=1")), Sessions * (Writes - Writes / 3) * 2);
    QVERIFY(ConnectionPool::sessions().idleCount() <= ConnectionPool::maxIdle());
}

// A connection that comes back with its write transaction still open is closed, not kept: the
// next call would otherwise write inside it.
void TestConnectionPool::openTransactionIsNotKept()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    ConnectionPool pool;
    auto open = std::make_unique<Database>(connection);
    open->exec(QStringLiteral("BEGIN IMMEDIATE"));
    open->transactionBegun();
    pool.give(connection, std::move(open));
    QCOMPARE(pool.idleCount(), 0);
    pool.give(connection, std::make_unique<Database>(connection));
    QCOMPARE(pool.idleCount(), 1);
    QVERIFY(pool.take(TestDatabases::fresh(QStringLiteral("sqlite"))) == nullptr);
    QCOMPARE(pool.idleCount(), 0);
}

// Every idle connection to a file replaced under it is closed, though the pool looks the file up
// once for them all.
void TestConnectionPool::replacedFileIsNotKept()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    const QString file = ConnectionInfo::parse(connection).file;
    ConnectionPool pool;
    for (int i = 0; i < 3; ++i)
        pool.give(connection, std::make_unique<Database>(connection));
    QVERIFY(pool.take(connection) != nullptr);
    QCOMPARE(pool.idleCount(), 2);

    const QString other
        = ConnectionInfo::parse(TestDatabases::fresh(QStringLiteral("sqlite"))).file;
    Database(QStringLiteral("Provider=SQLite;Data Source=") + other)
        .exec(QStringLiteral("create table 新文件 (编号 integer)"));
    QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()),
             0);
    QVERIFY(pool.take(connection) == nullptr);
    QCOMPARE(pool.idleCount(), 0);
}

// A session works on the database it first connected to, though it takes a connection at every
// call and the settings name another database since (a session of another database started).
// On SQLite a new session purges and upgrades the database on a connection of its own: the
// connection the sessions before left in the pool, with the statements they prepared, is there
// for the new session's calls and after them (the upgrade ran on it, which was then closed, and
// the session's first search prepared every statement anew on a new one).
void TestConnectionPool::newSessionLeavesThePoolItsConnection()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    const QString statement = QStringLiteral("select 'prepared by the first session'");
    Session first(connection);
    QVERIFY(first.fixture.login());
    SqlQuery(*first.fixture.session->database(), statement).scalar();
    first.fixture.session->parkConnection();
    QCOMPARE(ConnectionPool::sessions().idleCount(), 1);
    Session second(connection);
    QVERIFY(second.fixture.login());
    QCOMPARE(ConnectionPool::sessions().idleCount(), 1);
    std::unique_ptr<Database> db = ConnectionPool::sessions().take(connection);
    QVERIFY(db);
    QSqlQuery kept;
    int runs = 0;
    QVERIFY(db->takeStatement(statement, kept, runs));
}

// SQLite plans no statement by the patterns bound to it: a kept statement of a search runs with
// the next search's patterns as it was prepared (each run with a new pattern parsed and planned
// it anew, a tenth of a first search's work), and so does a number's GLOB, whose range is its own.
void TestConnectionPool::keptSearchStatementRunsAsPrepared()
{
    SessionFixture fixture(TestDatabases::fresh(QStringLiteral("sqlite")));
    Database &db = *fixture.session->database();
    for (const QString &sql : {QStringLiteral("select count(*) from system where uid LIKE :k"),
                               QStringLiteral("select count(*) from system where uid GLOB :k")}) {
        for (const char *pattern : {"%sys%", "sys%", "*x*", "s%"}) {
            SqlQuery query(db, sql);
            query.bind(":k", pattern).scalar();
            QCOMPARE(sqlite3_stmt_status(query.sqliteStatement(), SQLITE_STMTSTATUS_REPREPARE, 0),
                     0);
        }
    }
}

// PostgreSQL: the connection of a session that ended serves the next session's login on any
// thread, with the server process that has read and planned for the first one. A new process
// planned its first page of customers in 5 to 20 ms against 1.
void TestConnectionPool::endedSessionLeavesItsServerProcess()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL not available");
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    const auto processOfSession = [&connection] {
        qint64 process = 0;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            Session session(connection);
            if (!session.fixture.login())
                return;
            process = SqlQuery(*session.fixture.session->database(),
                               QStringLiteral("select pg_backend_pid()"))
                          .scalar()
                          .toLongLong();
            session.fixture.session->parkConnection();
        }));
        thread->start();
        return thread->wait(30000) ? process : 0;
    };
    const qint64 first = processOfSession();
    QVERIFY(first != 0);
    QCOMPARE(ConnectionPool::sessions().idleCount(), 1);
    QCOMPARE(processOfSession(), first);
}

// The pool keeps no more idle connections than reads run at once, nor more than the sessions
// left can take: the connections of a burst of logins beside the reads, and those of sessions
// that ended, are closed (each holds its parsed schema, about 1 MiB).
void TestConnectionPool::idleConnectionsFollowTheSessions()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    auto first = std::make_unique<Session>(connection);
    auto second = std::make_unique<Session>(connection);
    QVERIFY(first->fixture.login());
    QVERIFY(second->fixture.login());
    for (int i = 0; i < ReadTurns::sessionPlaces() + 2; ++i)
        ConnectionPool::sessions().give(connection, std::make_unique<Database>(connection));
    QCOMPARE(ConnectionPool::sessions().idleCount(), ReadTurns::sessionPlaces());

    second.reset();
    QCOMPARE(ConnectionPool::sessions().idleCount(), 1);
    QVERIFY(first->fixture.login());
    QCOMPARE(ConnectionPool::sessions().idleCount(), 1);
    first.reset();
    QCOMPARE(ConnectionPool::sessions().idleCount(), 0);
}

void TestConnectionPool::sessionsKeepTheirDatabase()
{
    const QStringList files{TestDatabases::fresh(QStringLiteral("sqlite")),
                            TestDatabases::fresh(QStringLiteral("sqlite"))};
    std::vector<std::unique_ptr<Session>> sessions;
    for (const QString &file : files) {
        sessions.push_back(std::make_unique<Session>(file));
        sessions.back()->id = int(sessions.size());
        QVERIFY(sessions.back()->fixture.login());
        Database(file).exec(
            QStringLiteral("create table 测试写入 (编号 integer primary key, 会话 integer)"));
    }
    for (const auto &session : sessions) {
        QVERIFY(session->write(session->id * 10, session->id * 10 + 1));
        QCOMPARE(session->rows(), 2);
    }
    QCOMPARE(rowsOf(files.at(0), QStringLiteral("会话=1")), 2);
    QCOMPARE(rowsOf(files.at(1), QStringLiteral("会话=2")), 2);
    QCOMPARE(
        rowsOf(files.at(0), QStringLiteral("1=1")) + rowsOf(files.at(1), QStringLiteral("1=1")), 4);
}

// A session takes another connection of the pool at each call: the count of its search is kept
// for it on every connection, while another session's new search counts anew; the count of a list
// as it opens is kept for all. (The count adds a random number, so a count taken anew differs.)
void TestConnectionPool::searchCountsFollowTheirSession()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    SessionFixture f(connection);
    Database first(connection);
    Database second(connection);
    execSql(first, "insert into 客户资料 (编号, 名称) values (1, '客户1'), (2, '客户2')");
    const QString sql = QStringLiteral("select count(*) * 1000000000 + abs(random() % 1000000000) "
                                       "from 客户资料 where 名称 like :p");
    const QString all = QStringLiteral("select count(*) * 1000000000 + abs(random() % 1000000000) "
                                       "from 客户资料");
    const QVariantMap search{{":p", "%客户%"}};
    const quint64 session = Database::newCountOwner();
    first.setCountOwner(session);
    const qint64 counted = first.listCount(sql, search);
    QCOMPARE(counted / 1000000000, 2);
    QCOMPARE(first.listCount(sql, search), counted);
    second.setCountOwner(session);
    QCOMPARE(second.listCount(sql, search), counted);
    second.setCountOwner(Database::newCountOwner());
    QVERIFY(second.listCount(sql, search) != counted);
    const qint64 opened = first.listCount(all, {});
    QCOMPARE(second.listCount(all, {}), opened);
}

// A pass analyses a table whose rows lack statistics or have drifted from those the statistics
// counted, and leaves the others: an hourly pass that analysed every table would hold the write
// lock for half a second at five years of documents.
void TestConnectionPool::statisticsFollowTheTables()
{
    Database db(TestDatabases::fresh(QStringLiteral("sqlite")));
    db.exec(QStringLiteral("create table 单据 (编号 integer primary key, 仓库 text)"));
    db.exec(QStringLiteral("create index 单据_仓库 on 单据(仓库)"));
    db.exec(QStringLiteral("create table 记录 (编号 integer, 内容 text)"));
    db.exec(QStringLiteral("create table 空表 (编号 integer primary key, 名称 text unique)"));
    const auto add = [&db](const QString &table, int rows) {
        db.exec(QStringLiteral("insert into %1 select null, 'x' from (with recursive n(i) as "
                               "(select 1 union all select i+1 from n where i<%2) select i from n)")
                    .arg(table)
                    .arg(rows));
    };
    const auto analysed = [&db] {
        QStringList tables = PlannerStatistics::refresh(db);
        tables.sort();
        return tables;
    };
    add(QStringLiteral("单据"), 100);
    add(QStringLiteral("记录"), 10);
    QCOMPARE(analysed(), QStringList({QStringLiteral("单据"), QStringLiteral("记录")}));
    const quint64 generation = PlannerStatistics::generation();
    QCOMPARE(analysed(), QStringList());
    QCOMPARE(PlannerStatistics::generation(), generation);
    add(QStringLiteral("单据"), 100);
    QCOMPARE(analysed(), QStringList());
    add(QStringLiteral("单据"), 1);
    add(QStringLiteral("记录"), 1);
    QCOMPARE(analysed(), QStringList({QStringLiteral("单据")}));
    QVERIFY(PlannerStatistics::generation() != generation);
    // An index made since has no statistics; a table emptied keeps none.
    db.exec(QStringLiteral("create index 记录_内容 on 记录(内容)"));
    db.exec(QStringLiteral("delete from 单据"));
    QCOMPARE(analysed(), QStringList({QStringLiteral("单据"), QStringLiteral("记录")}));
    QCOMPARE(analysed(), QStringList());
}

// SQLite reads the statistics as a connection opens: after a pass has changed them, the pool
// hands out no connection opened before it, which planned the grown table as the few rows of
// one warehouse each it had (looked the warehouse up and sorted all it found instead of walking
// the order).
void TestConnectionPool::connectionsPlanWithCurrentStatistics()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    const QString fill
        = QStringLiteral("insert into 单据(仓库,日期) select %1,i from (with recursive n(i) as "
                         "(select 1 union all select i+1 from n where i<%2) select i from n)");
    {
        Database db(connection);
        db.exec(QStringLiteral("create table 单据 (编号 integer primary key, 仓库 int, 日期 int)"));
        db.exec(QStringLiteral("create index 单据_仓库 on 单据(仓库)"));
        db.exec(QStringLiteral("create index 单据_日期 on 单据(日期)"));
        db.exec(fill.arg(QStringLiteral("i"), QStringLiteral("4")));
        QCOMPARE(PlannerStatistics::refresh(db).size(), 1);
    }
    const auto plan = [](Database &db) {
        QSqlQuery explain(db.handle());
        if (!explain.exec(QStringLiteral(
                "explain query plan select 编号 from 单据 where 仓库=1 order by 日期 limit 5")))
            return explain.lastError().text();
        QStringList steps;
        while (explain.next())
            steps << explain.value(3).toString();
        return steps.join(QLatin1Char('\n'));
    };
    ConnectionPool pool;
    auto before = std::make_unique<Database>(connection);
    QVERIFY2(plan(*before).contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY")),
             qPrintable(plan(*before)));
    pool.give(connection, std::move(before));
    auto during = std::make_unique<Database>(connection);
    {
        Database db(connection);
        db.exec(QStringLiteral("delete from 单据"));
        db.exec(fill.arg(QStringLiteral("i%2"), QStringLiteral("2000")));
        QCOMPARE(PlannerStatistics::refresh(db), QStringList{QStringLiteral("单据")});
    }
    pool.give(connection, std::move(during));
    while (std::unique_ptr<Database> kept = pool.take(connection))
        QVERIFY2(!plan(*kept).contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan(*kept)));
    Database opened(connection);
    QVERIFY2(!plan(opened).contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan(opened)));
}

// Every call reads the account (and its right) before the list's page: with a page cache that held
// the inner pages of the list's indexes but not those too, each call read the account's pages from
// the file again after the page's rows had pushed them out, three reads more per call than the
// page's statement alone on a connection of its own. Pages called in turn, as a user pages on, now
// read from the file what that statement reads: the table pages of their rows.
void TestConnectionPool::callReadsFromTheFileOnlyItsRows()
{
    constexpr int Customers = 10000;
    constexpr int Pages = 10;
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    SessionFixture f(connection);
    QVERIFY(f.login());
    // Names in an order unlike the rows': a page's rows lie on as many table pages.
    execSql(*f.session->database(),
            QStringLiteral("insert into 客户资料(编号,名称,联系人,地址,备注) select 10000+i,"
                           "'客户'||(100000+(i*7919)%%1),'联系人'||(i%97),'华东路'||i,'' from "
                           "(with recursive n(i) as (select 0 union all select i+1 from n where "
                           "i<%1-1) select i from n)")
                .arg(Customers));
    f.session->parkConnection();
    const auto misses = [](Database &db) {
        int count = 0;
        int highest = 0;
        sqlite3_db_status(nativeOf(db), SQLITE_DBSTATUS_CACHE_MISS, &count, &highest, 1);
        return count;
    };
    // The misses of the last of three rounds of the pages (the first two fill the cache).
    const auto missesOfPages
        = [&](const std::function<void(int)> &page, const std::function<int()> &taken) {
              for (int number = 0; number < 2 * Pages; ++number)
                  page(number % Pages);
              taken();
              for (int number = 0; number < Pages; ++number)
                  page(number);
              return taken();
          };
    Database alone(connection);
    const int statement = missesOfPages(
        [&alone](int number) {
            SqlQuery rows(alone,
                          QStringLiteral("select * from 客户资料 order by 名称 limit %1 offset %2")
                              .arg(Globals::PageSize)
                              .arg(number * Globals::PageSize));
            rows.exec();
            while (rows.next()) {
            }
        },
        [&] { return misses(alone); });
    const int calls = missesOfPages(
        [&f](int number) {
            QString reply;
            QVERIFY(f.request(SessionFixture::doc(
                                  {{Protocol::Element::Function, Protocol::Function::Customers},
                                   {Protocol::Element::Operation, Protocol::Op::List},
                                   {Protocol::Element::SearchKey, "%"},
                                   {Protocol::Element::RecordOffset, number * Globals::PageSize}}),
                              &reply));
        },
        [&] {
            std::unique_ptr<Database> db = ConnectionPool::sessions().take(connection);
            const int count = misses(*db);
            ConnectionPool::sessions().give(connection, std::move(db));
            return count;
        });
    QVERIFY2(statement >= Pages * Globals::PageSize * 9 / 10,
             qPrintable(QString::number(statement)));
    QVERIFY2(calls <= statement + Pages,
             qPrintable(QStringLiteral("%1 against %2").arg(calls).arg(statement)));
}

// On SQLite any commit empties the page cache of every other connection. A new session's purge of
// the scratch tables committed although they were empty, so its first call read every page of
// its list from the file again, which later calls find in the cache: the first page of a new
// session now reads from the file what the same page of the session before did.
void TestConnectionPool::newSessionFindsThePagesOfTheSessionsBefore()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    const QString page
        = SessionFixture::doc({{Protocol::Element::Function, Protocol::Function::Customers},
                               {Protocol::Element::Operation, Protocol::Op::List},
                               {Protocol::Element::SearchKey, "%"},
                               {Protocol::Element::RecordOffset, 0}});
    const auto missesOf = [&connection](const std::function<void()> &call) {
        std::unique_ptr<Database> db = ConnectionPool::sessions().take(connection);
        int count = 0;
        int highest = 0;
        sqlite3_db_status(nativeOf(*db), SQLITE_DBSTATUS_CACHE_MISS, &count, &highest, 1);
        ConnectionPool::sessions().give(connection, std::move(db));
        call();
        db = ConnectionPool::sessions().take(connection);
        sqlite3_db_status(nativeOf(*db), SQLITE_DBSTATUS_CACHE_MISS, &count, &highest, 1);
        ConnectionPool::sessions().give(connection, std::move(db));
        return count;
    };
    QString reply;
    Session first(connection);
    QVERIFY(first.fixture.login());
    execSql(*first.fixture.session->database(),
            QStringLiteral("insert into 客户资料(编号,名称,联系人,地址,备注) select 10000+i,"
                           "'客户'||(100000+(i*7919)%2000),'联系人','华东路'||i,'' from "
                           "(with recursive n(i) as (select 0 union all select i+1 from n where "
                           "i<1999) select i from n)"));
    QVERIFY(first.fixture.request(page, &reply));
    const int again = missesOf([&] { QVERIFY(first.fixture.request(page, &reply)); });
    Session second(connection);
    QVERIFY(second.fixture.login());
    const int fresh = missesOf([&] { QVERIFY(second.fixture.request(page, &reply)); });
    QCOMPARE(fresh, again);
}

QTEST_GUILESS_MAIN(TestConnectionPool)
#include "tst_connectionpool.moc"

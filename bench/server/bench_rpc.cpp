// A page of the customer list over RPC against a real server, against the bare SQL of that page
// run on the same database in the same run, with 1 and 8 clients, at 10,000 and 100,000
// customers, on SQLite and (when TINTORA_TEST_PG is set) PostgreSQL. The search matches one
// customer in ten and every client pages through the first ten pages of the matches; the
// unsearched list ("%", as the list opens) pages through the first ten pages of all customers;
// a new search asks for the first page of another search each time (ten searches in turn), one
// that finds one customer in ninety and one that finds ten customers at either size.
// At 1 client the same pages are also asked of a session in this process, without the RPC transport.
// Then the server's peak memory while 32 clients page the 100,000-row list, and the rate of each
// list at 100,000 rows against 10,000.
//
// The bare SQL of a page is what the reply needs: on SQLite the page's rows and the exact count
// of the matches, counted again when the search is new (the server keeps the count for the next
// pages while the database does not change); on PostgreSQL the page's rows (its count is
// announced from the page). It is the statement the server runs, written plainly: on SQLite a
// search text of three or more characters is first looked up in the table's full-text table.
//
//   bash scripts/with-postgres.sh build/bin/bench_rpc [seconds per run] [memory]
//
// With "memory" only the 100,000-row table is filled and only the memory rows are measured.
// TINTORA_BENCH_DATABASE=sqlite (or postgres) runs that database alone, TINTORA_BENCH_LIST=NAME
// (a list's name, as "unsearched list page") that list alone, without the memory rows.

#include "benchcalls.h"
#include "benchtable.h"
#include "database.h"
#include "datamodule.h"
#include "protocol.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSqlRecord>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

constexpr int PageSize = 24;
constexpr int Pages = 10;
const QString Search = QStringLiteral("%华东%");

// A list as the clients read it: the first pages of one search in name order, or the first page
// of a new search each time: "%华东路3%" finds one customer in ninety, "%客户10530%" ten
// customers at any size of the table.
struct ListRun
{
    QString name;
    QString pattern;
    // A new search: its text is the prefix, the number of the search, the suffix.
    QString prefix;
    QString suffix;
    // Of its pages over RPC against the bare SQL: an unsearched page, whose SQL is the cheapest,
    // carries the reply's own cost (packet, envelope, transport) most plainly.
    QString goal = QStringLiteral(">= 0.5");

    bool newSearch() const { return !prefix.isEmpty(); }
    QString textOf(int call) const { return prefix + QString::number(call % Pages) + suffix; }
    QString patternOf(int call) const
    {
        return newSearch() ? QLatin1Char('%') + textOf(call) + QLatin1Char('%') : pattern;
    }
    // The text of the pattern that SQLite's full-text table can look up ("%华东%" is too short).
    QString fullTextOf(int call) const
    {
        return newSearch() ? QLatin1Char('"') + textOf(call) + QLatin1Char('"') : QString();
    }
    int recNoOf(int call) const { return newSearch() ? 0 : call % Pages * PageSize; }
};
const ListRun Lists[]{
    {QStringLiteral("list page"), Search, {}, {}},
    {QStringLiteral("unsearched list page"),
     QStringLiteral("%"),
     {},
     {},
     QStringLiteral(">= 0.35")},
    {QStringLiteral("first page of a new search"), {}, QStringLiteral("华东路"), {}},
    {QStringLiteral("first page of a new search for ten customers"),
     {},
     QStringLiteral("客户105"),
     QStringLiteral("0")},
};

const QStringList SearchColumns{"名称",
                                "联系人",
                                "财务联系人",
                                "地址",
                                "电话",
                                "传真",
                                "付款",
                                "币别",
                                "标记",
                                "业务员",
                                "备注"};
const QString ListColumns = QStringLiteral(
    "编号,名称,联系人,财务联系人,手机,邮箱,电话,传真,付款,币别,银行卡,发票,对帐日,付款日,地址,"
    "标记,业务员,备注,更新日期");

void fill(const QString &connection, int rows)
{
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    Transaction transaction(db);
    db.exec(QStringLiteral("create table bench_n(i integer)"));
    db.exec(QStringLiteral("insert into bench_n(i) with recursive n(i) as (select 0 union all "
                           "select i+1 from n where i < %1) select i from n")
                .arg(rows - 1));
    // Names in an order unlike the numbers; one customer in ten has an address the search finds.
    QString insert = QStringLiteral(
        "insert into 客户资料(编号,名称,联系人,电话,地址,付款,币别,业务员,备注,更新日期) "
        "select 10000+i,'客户'||CAST(100000+(i*7919)%ROWS AS varchar(8)),"
        "'联系人'||CAST(i%97 AS varchar(4)),'0571-'||CAST(i AS varchar(8)),"
        "case when i%10=3 then '浙江华东路' else '广东华南路' end||CAST(i AS varchar(8)),"
        "'月结','RMB','业务'||CAST(i%13 AS varchar(4)),'',CAST('2026-01-01 00:00:00' AS STAMP) "
        "from bench_n");
    insert.replace(QStringLiteral("ROWS"), QString::number(rows));
    insert.replace(QStringLiteral("STAMP"),
                   db.isPostgres() ? QStringLiteral("timestamp") : QStringLiteral("text"));
    db.exec(insert);
    db.exec(QStringLiteral("drop table bench_n"));
    transaction.commit();
    // A table filled at once leaves its trigram indexes' new entries in their pending lists, which
    // every search then reads through, until autovacuum happens to merge them: the lists are
    // measured as a database in use has them, merged.
    if (db.isPostgres())
        db.exec(QStringLiteral("vacuum analyze"));
}

// The list statement of the customer model for a search pattern, with its search values: the
// pattern compared with each column (which matches no empty column) in the rows that SQLite's
// full-text table finds for fullText (when there is one), or no condition for "%".
QString
listSql(const Database &db, const QString &pattern, const QString &fullText, QVariantMap &values)
{
    if (pattern == QLatin1String("%"))
        return QStringLiteral("select %1 from 客户资料 order by 名称").arg(ListColumns);
    QStringList terms;
    for (int i = 0; i < SearchColumns.size(); ++i) {
        terms << db.likeTerm(SearchColumns.at(i), QStringLiteral(":k%1").arg(i), pattern);
        values.insert(QStringLiteral(":k%1").arg(i), pattern);
    }
    QString where = QStringLiteral("(%1)").arg(terms.join(QStringLiteral(" or ")));
    if (db.isSQLite() && !fullText.isEmpty()) {
        where = QStringLiteral("(rowid IN (SELECT rowid FROM 客户资料_trgm WHERE 客户资料_trgm "
                               "MATCH :ktext) and %1)")
                    .arg(where);
        values.insert(QStringLiteral(":ktext"), fullText);
    }
    return QStringLiteral("select %1 from 客户资料 where %2 order by 名称").arg(ListColumns, where);
}

// The count of the list's rows: the same filter, no order.
QString countSql(const QString &sql)
{
    return QStringLiteral("select count(*) from (%1) as listed")
        .arg(sql.left(sql.lastIndexOf(QStringLiteral(" order by "))));
}

// Calls per second of call(number of the client's call) in each of clients threads for seconds;
// ready is called once every client has made its caller (logged in), before the calls start.
double rate(int clients,
            int seconds,
            const std::function<std::function<void(int)>()> &makeCaller,
            const std::function<void()> &ready = {})
{
    std::atomic<long> calls{0};
    std::atomic<bool> failed{false};
    std::atomic<int> made{0};
    std::vector<QThread *> threads;
    QElapsedTimer clock;
    std::atomic<bool> started{false};
    for (int i = 0; i < clients; ++i) {
        threads.push_back(QThread::create([&] {
            try {
                const std::function<void(int)> call = makeCaller();
                ++made;
                while (!started)
                    QThread::usleep(100);
                for (int n = 0; clock.elapsed() < seconds * 1000; ++n) {
                    call(n);
                    ++calls;
                }
            } catch (const std::exception &error) {
                std::fprintf(stderr, "client: %s\n", error.what());
                failed = true;
                ++made;
            }
        }));
        threads.back()->start();
    }
    while (made < clients)
        QThread::msleep(1);
    if (ready)
        ready();
    clock.start();
    started = true;
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    if (failed) {
        std::fprintf(stderr, "some calls failed\n");
        return -1;
    }
    return calls / (clock.elapsed() / 1000.0);
}

std::function<std::function<void(int)>()> bareCaller(const QString &connection, const ListRun &list)
{
    return [connection, list] {
        auto db = std::make_shared<Database>(connection);
        auto counted = std::make_shared<int>(-1); // the list's count once counted
        return std::function<void(int)>([db, list, counted](int call) {
            QVariantMap values;
            const QString sql = listSql(*db, list.patternOf(call), list.fullTextOf(call), values);
            if (db->isSQLite() && (list.newSearch() || *counted < 0)) {
                *counted = SqlQuery(*db, countSql(sql)).bind(values).scalar().toInt();
            }
            // A list without rows reads only its columns, as the server's does.
            const int pageSize = *counted == 0 ? 0 : PageSize;
            SqlQuery rows(
                *db,
                sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(pageSize).arg(list.recNoOf(call)));
            rows.bind(values).exec();
            const int columns = rows.raw().record().count();
            while (rows.next()) {
                for (int c = 0; c < columns; ++c)
                    rows.value(c);
            }
        });
    };
}

// The request of the client's call'th page of the list.
QString listRequest(const ListRun &list, int call)
{
    return BenchCalls::envelope({{Protocol::Element::Function, Protocol::Function::Customers},
                                 {Protocol::Element::Operation, Protocol::Op::List},
                                 {Protocol::Element::SearchKey, list.patternOf(call)},
                                 {Protocol::Element::RecordOffset, list.recNoOf(call)}});
}

// A caller that logs in through `answerer` (an RpcClient or a session of this process) and asks
// it for the pages of the list. The requests are packed before the calls: packing one cost the
// client about a third of an unsearched page's SQL, which the measured calls should not hold.
template <typename Answerer>
std::function<void(int)> pageCaller(std::shared_ptr<Answerer> answerer, const ListRun &list)
{
    QString result;
    if (!answerer->process(BenchCalls::login(), result))
        throw std::runtime_error("login failed");
    QStringList requests;
    for (int call = 0; call < Pages; ++call)
        requests << listRequest(list, call);
    return [answerer, requests](int call) {
        QString reply;
        if (!answerer->request(requests.at(call % Pages), reply))
            throw std::runtime_error(reply.toStdString());
    };
}

std::function<std::function<void(int)>()> rpcCaller(quint16 port, const ListRun &list)
{
    return [port, list] {
        auto client = std::make_shared<RpcClient>();
        client->connectTo(QStringLiteral("127.0.0.1"), port, 10000);
        return pageCaller(client, list);
    };
}

// The same request answered by a session of this process: the reply without the RPC transport
// (frames, socket, threads), to tell what the reply itself costs from what carrying it costs.
std::function<std::function<void(int)>()> sessionCaller(const ListRun &list)
{
    return [list] {
        return pageCaller(std::make_shared<DataModule>(), list);
    };
}

double peakRssMiB(qint64 pid)
{
    return BenchCalls::processMiB(pid, "VmHWM");
}

double rssMiB(qint64 pid)
{
    return BenchCalls::processMiB(pid, "VmRSS");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    const bool memoryOnly = argc > 2 && QByteArray(argv[2]) == "memory";
    const QList<int> sizes = memoryOnly ? QList<int>{100000} : QList<int>{10000, 100000};
    const QString onlyKind = qEnvironmentVariable("TINTORA_BENCH_DATABASE");
    const QString onlyList = qEnvironmentVariable("TINTORA_BENCH_LIST");
    QList<ListRun> lists;
    for (const ListRun &run : Lists) {
        if (!memoryOnly && (onlyList.isEmpty() || run.name == onlyList))
            lists << run;
    }

    BenchTable::header();
    for (const QString &kind : TestDatabases::kinds()) {
        if (!onlyKind.isEmpty() && kind != onlyKind)
            continue;
        // Pages per second at 1 client per list and table size, for the growth rows.
        QMap<QString, QMap<int, double>> oneClient;
        for (const int rows : sizes) {
            const QString connection = TestDatabases::fresh(kind);
            fill(connection, rows);
            ServerProcess server;
            if (!BenchCalls::serve(server, connection))
                return 1;
            const QString where = QStringLiteral("%1, %2 rows").arg(kind).arg(rows);
            for (const ListRun &run : lists) {
                const QString &list = run.name;
                double rpcOne = 0;
                for (const int clients : {1, 8}) {
                    const double bare = rate(clients, seconds, bareCaller(connection, run));
                    const double rpc = rate(clients, seconds, rpcCaller(server.port(), run));
                    BenchTable::row(QStringLiteral("%1 over RPC vs bare SQL, %2, %3 client(s)")
                                        .arg(list, where)
                                        .arg(clients),
                                    rpc,
                                    bare,
                                    QStringLiteral("pages/s"),
                                    run.goal);
                    if (clients == 1) {
                        const double inProcess = rate(1, seconds, sessionCaller(run));
                        BenchTable::row(
                            QStringLiteral("%1 through a session in-process vs bare SQL, %2")
                                .arg(list, where),
                            inProcess,
                            bare,
                            QStringLiteral("pages/s"),
                            QStringLiteral("(no goal)"));
                        rpcOne = rpc;
                        oneClient[list][rows] = rpc;
                    } else {
                        BenchTable::row(
                            QStringLiteral("%1 over RPC, 8 clients vs 1, %2").arg(list, where),
                            rpc,
                            rpcOne,
                            QStringLiteral("pages/s"),
                            QStringLiteral(">= 4"));
                    }
                }
            }
            if (rows == 100000 && onlyList.isEmpty()) {
                const qint64 pid = server.process().processId();
                const double idle = rssMiB(pid);
                // The logins' password hashes are measured apart from the paging.
                BenchCalls::resetPeak(pid);
                double loggingIn = 0;
                rate(32, seconds, rpcCaller(server.port(), Lists[0]), [&] {
                    loggingIn = peakRssMiB(pid);
                    BenchCalls::resetPeak(pid);
                });
                BenchTable::row(
                    QStringLiteral(
                        "corvesta peak memory, 32 clients logging in at once, %1 vs idle")
                        .arg(where),
                    loggingIn,
                    idle,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 200 MiB"));
                BenchTable::row(
                    QStringLiteral("corvesta peak memory, 32 clients paging, %1 vs idle")
                        .arg(where),
                    peakRssMiB(pid),
                    idle,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 100 MiB"));
            }
        }
        // Flat latency: the same pages of a table ten times as large, at 1 client, within a fifth.
        for (const ListRun &run : lists) {
            BenchTable::row(QStringLiteral("%1 over RPC, 100000 vs 10000 rows, %2, 1 client")
                                .arg(run.name, kind),
                            oneClient[run.name][100000],
                            oneClient[run.name][10000],
                            QStringLiteral("pages/s"),
                            QStringLiteral(">= 0.8 (flat)"));
        }
    }
    if (!TestDatabases::postgresAvailable())
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
    return 0;
}

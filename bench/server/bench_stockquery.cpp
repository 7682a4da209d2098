// The whole stock on hand (66,000 rows: 6,600 materials in 10 warehouses) asked of a real server
// over RPC, on SQLite and (when TINTORA_TEST_PG is set) PostgreSQL: the time of one query against
// its bare SQL (the statement run and every value read) in the same run, and how much the
// server's memory grows from idle while one and while eight clients ask for it at once.
//
//   bash scripts/with-postgres.sh build/bin/bench_stockquery [rounds]

#include "benchcalls.h"
#include "benchtable.h"
#include "database.h"
#include "protocol.h"
#include "rpcclient.h"
#include "serverprocess.h"
#include "sqlquery.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

constexpr int Materials = BenchCalls::StockMaterials;
constexpr int Warehouses = BenchCalls::StockWarehouses;

// The statement of the stock on hand of every warehouse, as the server runs it, each value read.
double bareSqlMs(const QString &connection)
{
    Database db(connection);
    QElapsedTimer clock;
    clock.start();
    SqlQuery query(
        db,
        QStringLiteral(
            "select a.物料编号,a.货号,a.颜色,a.原货号,a.类型,a.适用范围,a.分类,b.初始库存,b.仓存量,"
            "b.单价,b.仓存量*b.单价 as 金额,b.仓库,a.备注 "
            "from 物料仓库主表 as a inner join 物料仓库明细 as b on a.物料编号=b.物料编号 "
            "where %1 and a.类型<>:type order by a.类型,a.货号,b.仓库")
            .arg(db.likeTerm(QStringLiteral("b.仓库"), QStringLiteral(":w"), QStringLiteral("%"))));
    query.bind(QStringLiteral(":w"), QStringLiteral("%"))
        .bind(QStringLiteral(":type"), QStringLiteral("配方"))
        .exec();
    const int columns = query.raw().record().count();
    int rows = 0;
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            query.value(c);
        ++rows;
    }
    if (rows != Materials * Warehouses)
        std::fprintf(stderr, "bare SQL read %d rows\n", rows);
    return clock.nsecsElapsed() / 1e6;
}

QString stockRequest()
{
    return BenchCalls::envelope(
        {{Protocol::Element::Function, Protocol::Function::StockReports},
         {Protocol::Element::Operation, Protocol::StockReportOp::StockOnHand},
         {QStringLiteral("仓库"), QStringLiteral("%")},
         {Protocol::Element::SearchKey, QStringLiteral("%")}});
}

// A logged-in client of the server.
std::unique_ptr<RpcClient> client(quint16 port)
{
    auto result = std::make_unique<RpcClient>();
    result->connectTo(QStringLiteral("127.0.0.1"), port, 10000);
    QString reply;
    if (!result->process(BenchCalls::login(), reply))
        throw std::runtime_error("login failed");
    return result;
}

// The milliseconds of one whole stock query of each of `clients` clients asking at once, each
// connected and logged in on its own thread first; ready runs once all are logged in. -1 when a
// query failed.
double askAtOnce(quint16 port, int clients, const std::function<void()> &ready = {})
{
    std::atomic<bool> failed{false};
    std::atomic<int> loggedIn{0};
    std::atomic<bool> go{false};
    std::vector<QThread *> threads;
    for (int i = 0; i < clients; ++i) {
        threads.push_back(QThread::create([&] {
            const std::unique_ptr<RpcClient> connected = client(port);
            ++loggedIn;
            while (!go)
                QThread::usleep(100);
            QString reply;
            if (!connected->request(stockRequest(), reply)) {
                std::fprintf(stderr, "query failed: %s\n", qPrintable(reply.left(200)));
                failed = true;
            }
        }));
        threads.back()->start();
    }
    while (loggedIn < clients)
        QThread::msleep(1);
    if (ready)
        ready();
    QElapsedTimer clock;
    clock.start();
    go = true;
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    return failed ? -1 : clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TINTORA_BIN_DIR"))
        qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;

    BenchTable::header();
    for (const QString &kind : TestDatabases::kinds()) {
        const QString connection = BenchCalls::stockDatabase(kind);
        ServerProcess server;
        if (!server.start(connection)) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
        const qint64 pid = server.process().processId();
        const QString where = QStringLiteral("%1, %2 rows").arg(kind).arg(Materials * Warehouses);

        // Against the server as it idles after its start: one query, then eight at once. The peak
        // starts once the clients are logged in: a login's password hash takes 32 MiB for a moment.
        const double idle = BenchCalls::processMiB(pid, "VmRSS");
        for (const int clients : {1, 8}) {
            const bool answered
                = askAtOnce(server.port(), clients, [pid] { BenchCalls::resetPeak(pid); }) >= 0;
            const double peak = answered ? BenchCalls::processMiB(pid, "VmHWM") : -1;
            BenchTable::row(QStringLiteral("corvesta memory growth, %1 whole stock quer%2 at once, "
                                           "%3 (peak vs idle)")
                                .arg(clients)
                                .arg(clients == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                                .arg(where),
                            answered ? peak - idle : -1,
                            idle,
                            QStringLiteral("MiB"),
                            clients == 1 ? QStringLiteral("(no goal)")
                                         : QStringLiteral("<= 150 MiB"));
        }
        // The first query of a session prepares its statements and fills the page cache.
        askAtOnce(server.port(), 1);
        std::vector<double> bare;
        std::vector<double> served;
        for (int i = 0; i < rounds; ++i) {
            bare.push_back(bareSqlMs(connection));
            served.push_back(askAtOnce(server.port(), 1));
        }
        const bool allServed
            = std::none_of(served.cbegin(), served.cend(), [](double ms) { return ms < 0; });
        BenchTable::row(QStringLiteral("whole stock query over RPC vs its bare SQL, %1").arg(where),
                        allServed ? BenchCalls::median(served) : -1,
                        BenchCalls::median(bare),
                        QStringLiteral("ms"),
                        QStringLiteral("<= 2"));
    }
    if (!TestDatabases::postgresAvailable())
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
    return 0;
}

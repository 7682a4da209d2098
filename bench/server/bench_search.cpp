// Searches of a customer list as a factory's years bring it: 100,000 customers named and addressed
// like real ones (city, brand, trade, 有限公司), on SQLite and (when TINTORA_TEST_PG is set)
// PostgreSQL, asked over RPC of a real server.
//
// - New searches, each its first page with the count of its matches, against a page of the
//   unsearched list in the same run: of two characters (佛山, 化工, ...; each finds one customer
//   in fifteen to twenty), of three (佛山市, ...: the city of one customer in twenty, in the
//   address), of one (华, 恒, ...: a brand's character, in one name in ten or more) and of a word
//   in every name (公司, 有限公司, ...).
// - 32 clients paging, each with one new search in seven calls (of every kind above, in turn):
//   the server's peak memory against its idle memory, and the slowest call against the mean.
// - SQLite: the next page of a search after another connection has committed a change to a table
//   the list does not read (a receipt), against the same page without that commit.
//
//   bash scripts/with-postgres.sh build/bin/bench_search [calls per figure]

#include "benchcalls.h"
#include "benchtable.h"
#include "database.h"
#include "globals.h"
#include "protocol.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

constexpr int Customers = 100000;
constexpr int PageSize = 24;

const QStringList Cities{"佛山", "深圳", "东莞", "广州", "中山", "江门", "惠州",
                         "珠海", "汕头", "肇庆", "宁波", "温州", "台州", "苏州",
                         "无锡", "常州", "义乌", "泉州", "厦门", "青岛"};
const QStringList Districts{"南海区",
                            "顺德区",
                            "宝安区",
                            "龙岗区",
                            "长安镇",
                            "虎门镇",
                            "白云区",
                            "番禺区",
                            "小榄镇",
                            "开发区"};
const QStringList Trades{"化工",
                         "塑料",
                         "塑胶",
                         "五金",
                         "电子",
                         "包装",
                         "玩具",
                         "家具",
                         "纺织",
                         "色母",
                         "颜料",
                         "材料",
                         "科技",
                         "实业",
                         "贸易",
                         "日用"};
const QString BrandCharacters = QStringLiteral("华恒鑫金宏达源泰盛丰永隆兴昌荣富嘉利新美彩信德");
const QStringList Surnames{"陈", "李", "张", "黄", "林", "王", "吴", "刘", "梁", "何"};
const QStringList Given{"伟", "芳", "强", "敏", "静", "军", "丽", "勇", "杰", "娟", "明", "华"};
const QStringList Roads{"工业大道", "建设路", "人民路", "兴业路", "环城路", "中山路", "创业路"};

// The words the new searches ask for, in turn: each is new to the session's kept counts.
const QStringList Words{
    "佛山", "化工", "深圳", "塑料", "东莞", "五金", "宁波", "色母", "温州", "包装"};
const QStringList ThreeCharacters{"佛山市",
                                  "深圳市",
                                  "东莞市",
                                  "广州市",
                                  "中山市",
                                  "江门市",
                                  "宁波市",
                                  "温州市",
                                  "苏州市",
                                  "青岛市"};
const QStringList OneCharacter{"华", "恒", "鑫", "金", "宏", "达", "源", "泰", "盛", "丰"};
const QStringList EveryRow{"公司", "有限公司", "有限公", "限公司", "有限"};

// Each kind of new search: its name in the table and its words.
const struct
{
    const char *name;
    const QStringList &words;
} SearchKinds[]{
    {"two-character", Words},
    {"three-character", ThreeCharacters},
    {"one-character", OneCharacter},
    {"every-row word", EveryRow},
};

QString pick(QRandomGenerator &random, const QStringList &list)
{
    return list.at(random.bounded(list.size()));
}

QString digits(QRandomGenerator &random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'0' + random.bounded(10));
    return text;
}

void fill(const QString &connection)
{
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    Transaction transaction(db);
    SqlQuery insert(
        db,
        QStringLiteral("insert into 客户资料(编号,名称,联系人,财务联系人,手机,电话,传真,付款,币别,"
                       "地址,业务员,备注,更新日期) values(:id,:name,:contact,:finance,:mobile,"
                       ":phone,:fax,:pay,'RMB',:address,:clerk,:remark,:stamp)"));
    QRandomGenerator random(29);
    const QString stamp = QStringLiteral("2026-01-01 00:00:00");
    for (int i = 0; i < Customers; ++i) {
        const QString city = pick(random, Cities);
        const QString brand = QString(BrandCharacters.at(random.bounded(BrandCharacters.size())))
                              + BrandCharacters.at(random.bounded(BrandCharacters.size()));
        const QString area = QStringLiteral("0%1-").arg(random.bounded(200, 999));
        insert.bind(":id", 10000 + i)
            .bind(":name",
                  city + brand + pick(random, Trades) + QStringLiteral("有限公司")
                      + (i % 7 == 0 ? QString::number(i) : QString()))
            .bind(":contact", pick(random, Surnames) + pick(random, Given) + pick(random, Given))
            .bind(":finance", pick(random, Surnames) + pick(random, Given))
            .bind(":mobile", QStringLiteral("13") + digits(random, 9))
            .bind(":phone", area + digits(random, 8))
            .bind(":fax", area + digits(random, 8))
            .bind(":pay", i % 3 == 0 ? QStringLiteral("现金") : QStringLiteral("月结"))
            .bind(":address",
                  city + QStringLiteral("市") + pick(random, Districts) + pick(random, Roads)
                      + QString::number(random.bounded(1, 400)) + QStringLiteral("号"))
            .bind(":clerk", QStringLiteral("业务") + QString::number(i % 13))
            .bind(":remark", i % 5 == 0 ? QStringLiteral("月结30天，送货上门") : QString())
            .bind(":stamp", stamp)
            .exec();
    }
    transaction.commit();
    if (db.isPostgres())
        db.exec(QStringLiteral("vacuum analyze"));
}

QString listRequest(const QString &pattern, int recNo)
{
    return BenchCalls::envelope({{Protocol::Element::Function, Protocol::Function::Customers},
                                 {Protocol::Element::Operation, Protocol::Op::List},
                                 {Protocol::Element::SearchKey, pattern},
                                 {Protocol::Element::RecordOffset, recNo}});
}

// Milliseconds per call of request(call) over client, after a few calls that are not counted;
// between(call) runs before each call and is not timed.
double msPerCall(RpcClient &client,
                 int calls,
                 const std::function<QString(int)> &request,
                 const std::function<void(int)> &between = {})
{
    QString reply;
    for (int call = 0; call < 3; ++call) {
        if (!client.request(request(call), reply))
            throw std::runtime_error(reply.toStdString());
    }
    qint64 nsecs = 0;
    for (int call = 0; call < calls; ++call) {
        if (between)
            between(call);
        QElapsedTimer clock;
        clock.start();
        if (!client.request(request(call), reply))
            throw std::runtime_error(reply.toStdString());
        nsecs += clock.nsecsElapsed();
    }
    return nsecs / 1e6 / calls;
}

// 32 clients over RPC for ten seconds, each paging through its list and asking one new search
// in seven calls (the words of every kind in turn), whose pages it then reads: corvesta's peak
// memory against its idle memory, and the slowest call against the mean call.
void mixedLoad(ServerProcess &server, const QString &kind)
{
    constexpr int Clients = 32;
    constexpr int Seconds = 10;
    QStringList searches;
    for (const auto &search : SearchKinds)
        searches << search.words;
    const qint64 pid = server.process().processId();
    const double idle = BenchCalls::processMiB(pid, "VmRSS");
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    std::atomic<qint64> slowest{0};
    std::atomic<qint64> total{0};
    std::atomic<long> calls{0};
    QElapsedTimer clock;
    std::atomic<bool> started{false};
    std::vector<QThread *> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.push_back(QThread::create([&, c] {
            try {
                RpcClient client;
                client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 60000);
                QString reply;
                if (!client.process(BenchCalls::login(), reply))
                    throw std::runtime_error("login failed");
                ++ready;
                while (!started)
                    QThread::usleep(100);
                QString pattern = QStringLiteral("%");
                int page = 0;
                for (int n = 0; clock.elapsed() < Seconds * 1000; ++n) {
                    if (n % 7 == c % 7) {
                        pattern = QLatin1Char('%') + searches.at((n / 7 + c) % searches.size())
                                  + QLatin1Char('%');
                        page = 0;
                    }
                    QElapsedTimer call;
                    call.start();
                    if (!client.request(listRequest(pattern, page++ % 10 * PageSize), reply))
                        throw std::runtime_error(reply.left(200).toStdString());
                    const qint64 took = call.elapsed();
                    total += took;
                    ++calls;
                    for (qint64 was = slowest;
                         took > was && !slowest.compare_exchange_weak(was, took);) {
                    }
                }
            } catch (const std::exception &error) {
                std::fprintf(stderr, "client: %s\n", error.what());
                failed = true;
                ++ready;
            }
        }));
        threads.back()->start();
    }
    while (ready < Clients)
        QThread::msleep(1);
    // The logins' password hashes are not part of the paging.
    BenchCalls::resetPeak(pid);
    clock.start();
    started = true;
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    const double peak = failed ? -1 : BenchCalls::processMiB(pid, "VmHWM");
    BenchTable::row(QStringLiteral("corvesta peak memory, 32 clients paging with one new search "
                                   "in seven, %1 customers, %2, vs idle")
                        .arg(Customers)
                        .arg(kind),
                    peak,
                    idle,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 100 MiB"));
    BenchTable::row(QStringLiteral("slowest call of 32 clients paging with one new search in "
                                   "seven, %1 customers, %2, vs the mean call")
                        .arg(Customers)
                        .arg(kind),
                    failed ? -1 : double(slowest),
                    calls > 0 ? double(total) / double(calls) : 0,
                    QStringLiteral("ms"),
                    QStringLiteral("<= 2000 ms"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;

    BenchTable::header();
    for (const QString &kind : TestDatabases::kinds()) {
        const QString connection = TestDatabases::fresh(kind);
        fill(connection);
        ServerSettings settings;
        settings.dataConnectStr = connection;
        Globals::instance().setSettings(settings);
        ServerProcess server;
        if (!server.start(connection)) {
            std::fprintf(stderr, "%s\n", qPrintable(server.error()));
            return 1;
        }
        RpcClient client;
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
        QString reply;
        if (!client.process(BenchCalls::login(), reply))
            throw std::runtime_error("login failed");

        const double page = msPerCall(client, calls, [](int call) {
            return listRequest(QStringLiteral("%"), call % 10 * PageSize);
        });
        for (const auto &search : SearchKinds) {
            const double newSearch = msPerCall(client, calls, [&search](int call) {
                return listRequest(QLatin1Char('%') + search.words.at(call % search.words.size())
                                       + QLatin1Char('%'),
                                   0);
            });
            BenchTable::row(QStringLiteral("new %1 search, first page, %2 customers, %3, over RPC "
                                           "vs a page of the list")
                                .arg(QString::fromLatin1(search.name))
                                .arg(Customers)
                                .arg(kind),
                            newSearch,
                            page,
                            QStringLiteral("ms"),
                            QStringLiteral("<= 5"));
        }
        mixedLoad(server, kind);
        if (kind != QLatin1String("sqlite"))
            continue;
        // The pages of one search in turn; another connection's receipt is committed before
        // each page in the measured run.
        const auto searchPage = [](int call) {
            return listRequest(QStringLiteral("%佛山%"), (call % 10 + 1) * PageSize);
        };
        const double quiet = msPerCall(client, calls, searchPage);
        Database other(connection);
        const double afterCommits = msPerCall(client, calls, searchPage, [&other](int call) {
            SqlQuery(other, QStringLiteral("insert into 物料进仓主表(进仓单号,备注) values(:n,'')"))
                .bind(":n", QStringLiteral("BENCH%1").arg(call))
                .exec();
        });
        BenchTable::row(QStringLiteral("next page of a search after another connection commits a "
                                       "receipt, %1 customers, %2, vs without commits")
                            .arg(Customers)
                            .arg(kind),
                        afterCommits,
                        quiet,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 1.5"));
    }
    if (!TestDatabases::postgresAvailable())
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
    return 0;
}

// Searches of the customer and material lists as a factory's years bring them: 100,000 customers
// named and addressed like real ones (city, brand, trade, 有限公司, a Latin trade name in one in
// six) and 22,000 materials (codes PR-..., colours, grades), on SQLite and (when TINTORA_TEST_PG
// is set) PostgreSQL, asked over RPC of a real server.
//
// - First searches, as a user meets them: each search is the first call of a fresh session
//   (connected and logged in untimed), its first page with the count of its matches, the median
//   of every word of its kind asked that way three times, against a page of the unsearched list
//   paged in a session of its own in the same run. Customers: two characters (佛山, 化工, ...;
//   one customer in fifteen to twenty), three (佛山市, ...: the city of one in twenty, in the
//   address), one (华, 恒, ...), a word in every name (公司, ...), Latin letters (poly, ...),
//   several short runs (佛%塑%司, ...) and a prefix every row holds. Materials: a code prefix
//   every row holds (PR-), a colour's character (红, ...), three characters, Latin letters and
//   several short runs. Besides, the unsearched list's page 400 and its last page (a page past
//   the end answers the last), asked the same way, against the same page.
// - 32 clients logging in at once, then paging at random depths up to page 400, each with one
//   new search in seven calls (of every kind above, in turn): the server's peak memory against
//   its idle memory, the slowest call against the mean, and the logins answered.
// - SQLite: the next page of a search after another connection has committed a change to a table
//   the list does not read (a receipt), against the same page without that commit.
//
//   bash scripts/with-postgres.sh build/bin/bench_search [calls per figure] [mixed]
//
// TINTORA_BENCH_DATABASE=postgres (or sqlite) runs that database alone; "mixed" runs only the 32
// clients' rows.

#include "benchcalls.h"
#include "benchtable.h"
#include "database.h"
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
#include <mutex>
#include <span>
#include <utility>
#include <vector>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

constexpr int Customers = 100000;
constexpr int Materials = 22000;
constexpr int PageSize = 24;
constexpr int DeepestPage = 400;
constexpr int LastPage = 100000000; // past the end: the server answers the last page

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
const QStringList LatinTrades{"Polymer", "Polyplast", "Colorchem", "Masterbatch", "Plastics"};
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

const QStringList Latin{"poly", "plast", "chem", "master", "color"};
const QStringList ShortRuns{"佛%塑%司", "深%胶%司", "东%金%司", "广%料%司", "宁%电%司"};
// Prefixes that every customer holds: the currency of each (the numbers are not searched).
const QStringList CustomerPrefix{"RMB", "RM", "R", "rmb", "Rm"};
// Materials: codes PR-..., colours 大红 桃红 ..., grades of resins (PE, PP, ABS), Latin names.
const QStringList MaterialPrefix{"PR-", "PR", "P", "pr-", "Pr"};
const QStringList ColourCharacter{"红", "黄", "蓝", "绿", "紫"};
const QStringList ColourThree{"柠檬黄", "酞菁蓝", "永固紫", "铁红色", "钛白粉"};
const QStringList MaterialLatin{"pigment", "yellow", "blue", "abs", "fluor"};
const QStringList MaterialRuns{"大%红%5", "柠%黄%3", "永%紫%1", "铁%色%7", "钛%粉%2"};

// Each kind of new search of a list: its name in the table and its words, and the pattern of a
// word (within '%', or a prefix).
struct SearchKind
{
    const char *name;
    const QStringList &words;
    bool prefix = false;

    QString pattern(const QString &word) const
    {
        return prefix ? word + QLatin1Char('%') : QLatin1Char('%') + word + QLatin1Char('%');
    }
};

const SearchKind CustomerSearches[]{
    {"two-character", Words},
    {"three-character", ThreeCharacters},
    {"one-character", OneCharacter},
    {"every-row word", EveryRow},
    {"Latin-letter", Latin},
    {"several-run", ShortRuns},
    {"every-row prefix", CustomerPrefix, true},
};
const SearchKind MaterialSearches[]{
    {"every-row code prefix", MaterialPrefix, true},
    {"colour-character", ColourCharacter},
    {"three-character", ColourThree},
    {"Latin-letter", MaterialLatin},
    {"several-run", MaterialRuns},
};

// A list the searches ask for: its function, its name in the table and its kinds of search.
struct SearchedList
{
    int function;
    const char *name;
    int rows;
    std::span<const SearchKind> kinds;
};
const SearchedList Lists[]{
    {Protocol::Function::Customers, "customers", Customers, CustomerSearches},
    {Protocol::Function::RawMaterials, "materials", Materials, MaterialSearches},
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
                      + (i % 7 == 0 ? QString::number(i) : QString())
                      + (i % 6 == 0 ? QLatin1Char(' ') + pick(random, LatinTrades) : QString()))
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
    const QStringList colours{"大红",
                              "桃红",
                              "铁红色",
                              "柠檬黄",
                              "中铬黄",
                              "酞菁蓝",
                              "群青蓝",
                              "酞菁绿",
                              "永固紫",
                              "钛白粉",
                              "炭黑",
                              "荧光黄"};
    const QStringList grades{"PE", "PP", "ABS", "PVC", "PS"};
    const QStringList latinNames{
        "Pigment Red", "Pigment Yellow", "Pigment Blue", "Fluorescent", "Pigment Green"};
    SqlQuery material(
        db,
        QStringLiteral("insert into 物料仓库主表(物料编号,货号,颜色,类型,适用范围,分类,原货号,货价,"
                       "备注) values(:id,:code,:colour,'原材料',:grade,:class,:original,:price,"
                       ":remark)"));
    for (int i = 0; i < Materials; ++i) {
        material.bind(":id", 100000 + i)
            .bind(":code", QStringLiteral("PR-%1").arg(10000 + (i * 7919) % Materials))
            .bind(":colour", pick(random, colours) + QString::number(random.bounded(1, 100)))
            .bind(":grade", pick(random, grades))
            .bind(":class", i % 5 == 0 ? QStringLiteral("无机") : QStringLiteral("有机"))
            .bind(":original",
                  pick(random, latinNames) + QLatin1Char(' ') + QString::number(i % 300))
            .bind(":price", (i % 500) / 7.0)
            .bind(":remark", i % 7 == 0 ? QStringLiteral("常用料，注意防潮") : QString())
            .exec();
    }
    transaction.commit();
    if (db.isPostgres())
        db.exec(QStringLiteral("vacuum analyze"));
}

QString listRequest(const QString &pattern, int recNo, int function = Protocol::Function::Customers)
{
    return BenchCalls::envelope({{Protocol::Element::Function, function},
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

// A client of its own session, logged in.
std::unique_ptr<RpcClient> loggedIn(ServerProcess &server)
{
    auto client = std::make_unique<RpcClient>();
    client->connectTo(QStringLiteral("127.0.0.1"), server.port(), 20000);
    QString reply;
    if (!client->process(BenchCalls::login(), reply))
        throw std::runtime_error("login failed");
    return client;
}

// Milliseconds of the first call of a fresh session that asks text.
double firstCallMs(ServerProcess &server, const QString &text)
{
    const std::unique_ptr<RpcClient> client = loggedIn(server);
    QString reply;
    QElapsedTimer clock;
    clock.start();
    if (!client->request(text, reply))
        throw std::runtime_error(reply.left(200).toStdString());
    return clock.nsecsElapsed() / 1e6;
}

// Milliseconds of each kind's first searches, and of the unsearched list's last page, against a
// page of the unsearched list: each word asked three times, each time by a fresh session as its
// first call; the median of them.
void firstSearches(ServerProcess &server, const QString &kind, const SearchedList &list, int calls)
{
    const std::unique_ptr<RpcClient> pager = loggedIn(server);
    const double page = msPerCall(*pager, calls, [&list](int call) {
        return listRequest(QStringLiteral("%"), call % 10 * PageSize, list.function);
    });
    for (const auto &[name, recNo] :
         {std::pair{"page 400", (DeepestPage - 1) * PageSize}, std::pair{"last page", LastPage}}) {
        std::vector<double> deep;
        for (int round = 0; round < 3; ++round)
            deep.push_back(
                firstCallMs(server, listRequest(QStringLiteral("%"), recNo, list.function)));
        BenchTable::row(QStringLiteral("%1 of the unsearched list, first call of a fresh session, "
                                       "%2 %3, %4, over RPC vs a page of the list")
                            .arg(QString::fromLatin1(name))
                            .arg(list.rows)
                            .arg(QString::fromLatin1(list.name), kind),
                        BenchCalls::median(deep),
                        page,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 5"));
    }
    for (const SearchKind &search : list.kinds) {
        std::vector<double> times;
        for (int round = 0; round < 3; ++round) {
            for (const QString &word : search.words)
                times.push_back(
                    firstCallMs(server, listRequest(search.pattern(word), 0, list.function)));
        }
        BenchTable::row(QStringLiteral("first %1 search of a fresh session, first page, %2 %3, "
                                       "%4, over RPC vs a page of the list")
                            .arg(QString::fromLatin1(search.name))
                            .arg(list.rows)
                            .arg(QString::fromLatin1(list.name), kind),
                        BenchCalls::median(times),
                        page,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 5"));
    }
}

// 32 clients over RPC that log in at once (each login answered within 20 s) and then, for ten
// seconds, page through their list at random depths up to page 400, each asking one new search in
// seven calls (the words of every kind of both lists in turn): corvesta's peak memory while they
// page against its idle memory, the slowest call against the mean call, and the logins answered.
void mixedLoad(ServerProcess &server, const QString &kind)
{
    constexpr int Clients = 32;
    constexpr int Seconds = 10;
    struct Search
    {
        int function;
        QString pattern;
    };
    QList<Search> searches;
    for (const SearchedList &list : Lists) {
        for (const SearchKind &search : list.kinds) {
            for (const QString &word : search.words)
                searches.append({list.function, search.pattern(word)});
        }
    }
    const qint64 pid = server.process().processId();
    const double idle = BenchCalls::processMiB(pid, "VmRSS");
    std::atomic<int> ready{0};
    std::atomic<int> answered{0}; // logins
    std::atomic<bool> failed{false};
    std::mutex recording;
    qint64 slowest = 0;
    QString slowestCall; // what it asked, for the log
    qint64 total = 0;
    long calls = 0;
    const auto record = [&](qint64 took, const Search &search, int page) {
        std::lock_guard lock(recording);
        total += took;
        ++calls;
        if (took > slowest) {
            slowest = took;
            slowestCall = QStringLiteral("%1 page %2 of %3")
                              .arg(search.function)
                              .arg(page)
                              .arg(search.pattern);
        }
    };
    QElapsedTimer clock;
    std::atomic<bool> started{false};
    std::vector<QThread *> threads;
    for (int c = 0; c < Clients; ++c) {
        threads.push_back(QThread::create([&, c] {
            try {
                QRandomGenerator random(quint32(1000 + c));
                RpcClient client;
                client.setCallTimeout(20000);
                client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 20000);
                QString reply;
                if (!client.process(BenchCalls::login(), reply))
                    throw std::runtime_error("login failed");
                ++answered;
                ++ready;
                while (!started)
                    QThread::usleep(100);
                Search search{c % 2 ? Protocol::Function::RawMaterials
                                    : Protocol::Function::Customers,
                              QStringLiteral("%")};
                for (int n = 0; clock.elapsed() < Seconds * 1000; ++n) {
                    const bool fresh = n % 7 == c % 7;
                    if (fresh)
                        search = searches.at((n / 7 + c) % searches.size());
                    const int page = fresh ? 0 : random.bounded(DeepestPage + 1);
                    QElapsedTimer call;
                    call.start();
                    if (!client.request(
                            listRequest(search.pattern, page * PageSize, search.function), reply))
                        throw std::runtime_error(reply.left(200).toStdString());
                    record(call.elapsed(), search, page);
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
    // The logins' password hashes are not part of the paging (bench_rpc measures them).
    BenchCalls::resetPeak(pid);
    clock.start();
    started = true;
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    std::fprintf(stderr,
                 "slowest call, %s: %lld ms, function %s\n",
                 qPrintable(kind),
                 slowest,
                 qPrintable(slowestCall));
    const QString where = QStringLiteral("32 clients logging in at once and paging to page %1 "
                                         "with one new search in seven, %2 customers and %3 "
                                         "materials, %4")
                              .arg(DeepestPage)
                              .arg(Customers)
                              .arg(Materials)
                              .arg(kind);
    BenchTable::row(QStringLiteral("corvesta peak memory, %1, vs idle").arg(where),
                    failed ? -1 : BenchCalls::processMiB(pid, "VmHWM"),
                    idle,
                    QStringLiteral("MiB"),
                    QStringLiteral("<= 100 MiB"));
    BenchTable::row(QStringLiteral("slowest call, %1, vs the mean call").arg(where),
                    failed ? -1 : double(slowest),
                    calls > 0 ? double(total) / double(calls) : 0,
                    QStringLiteral("ms"),
                    QStringLiteral("<= 2000 ms"));
    BenchTable::row(QStringLiteral("logins answered, %1, vs clients").arg(where),
                    answered,
                    Clients,
                    QStringLiteral("logins"),
                    QStringLiteral(">= 1"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const bool mixedOnly = argc > 2 && QByteArray(argv[2]) == "mixed";

    BenchTable::header();
    const QString only = qEnvironmentVariable("TINTORA_BENCH_DATABASE");
    for (const QString &kind : TestDatabases::kinds()) {
        if (!only.isEmpty() && kind != only)
            continue;
        const QString connection = TestDatabases::fresh(kind);
        fill(connection);
        ServerProcess server;
        if (!BenchCalls::serve(server, connection))
            return 1;
        RpcClient client;
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
        QString reply;
        if (!client.process(BenchCalls::login(), reply))
            throw std::runtime_error("login failed");

        if (!mixedOnly) {
            for (const SearchedList &list : Lists)
                firstSearches(server, kind, list, calls);
        }
        mixedLoad(server, kind);
        if (mixedOnly || kind != QLatin1String("sqlite"))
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

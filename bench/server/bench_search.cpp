// Searches of a customer list as a factory's years bring it: 100,000 customers named and addressed
// like real ones (city, brand, trade, 有限公司), on SQLite and (when TINTORA_TEST_PG is set)
// PostgreSQL, asked over RPC of a real server.
//
// - A new two-character search (佛山, 化工, ...; each finds one customer in fifteen to twenty),
//   its first page with the count of its matches, against a page of the unsearched list in the
//   same run.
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

#include <cstdio>
#include <functional>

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
        const double newSearch = msPerCall(client, calls, [](int call) {
            return listRequest(QLatin1Char('%') + Words.at(call % Words.size()) + QLatin1Char('%'),
                               0);
        });
        BenchTable::row(QStringLiteral("new two-character search, first page, %1 customers, %2, "
                                       "over RPC vs a page of the list")
                            .arg(Customers)
                            .arg(kind),
                        newSearch,
                        page,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 5"));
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

// Concurrent writers over two servers (corvesta) on one PostgreSQL database holding a factory's
// years (10,000 receipts of 50,000 lines, 10,000 customers, 200 materials), each writer a client
// of its own over RPC, half of them on each server; eight writers against one in the same run:
//
// - every writer receives 5-line receipts of the same five materials into one warehouse;
// - every writer adds a customer and receives a 5-line receipt of five materials of its own, in
//   turn.
//
// The two sides of each comparison write in turns of half a second, so that a machine busy with
// other work slows both alike. PostgreSQL only (SQLite has one writer).
//
//   bash scripts/with-postgres.sh build/bin/bench_writers [seconds per side]

#include "benchcalls.h"
#include "benchtable.h"
#include "database.h"
#include "datapacket.h"
#include "globals.h"
#include "paramdoc.h"
#include "protocol.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "transaction.h"
#include "writers.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

constexpr int Items = 200;
constexpr int Lines = 5;

void fill(const QString &connection)
{
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    Transaction transaction(db);
    const QStringList statements{
        "create table bench_n(i integer)",
        "insert into bench_n(i) with recursive n(i) as (select 0 union all select i+1 from n "
        "where i < 49999) select i from n",
        "insert into 仓库资料(仓库名,isDefault) values('一仓',1)",
        "insert into 计量单位(名称,比率,isDefault) values('kg',1000,0)",
        "insert into 供应商(编号,名称) values(10000,'华彩')",
        "insert into 客户资料(编号,名称,地址) select 10000+i,'老客户'||CAST(i AS varchar(8)),"
        "'佛山市南海区'||CAST(i AS varchar(8))||'号' from bench_n where i<10000",
        "insert into 物料仓库主表(物料编号,货号,类型,货价) select 10000+i,'R'||CAST(i AS "
        "varchar(8)),'原材料',1 from bench_n where i<200",
        "insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) select '一仓',物料编号,0,1,0 "
        "from 物料仓库主表",
        "insert into 物料进仓主表(进仓单号,仓库,供应商,进仓日期,备注,收款) select "
        "'OLD'||CAST(i AS varchar(8)),'一仓',10000,'2026-01-01','','未付款' from bench_n where "
        "i<10000",
        "insert into 物料进仓明细(进仓单号,物料编号,单价,数量,单位,净重,金额,已付金额) select "
        "'OLD'||CAST(i/5 AS varchar(8)),10000+i%200,2,1,'kg',1,2,0 from bench_n",
        "drop table bench_n",
    };
    for (const QString &sql : statements)
        db.exec(sql);
    transaction.commit();
    db.exec(QStringLiteral("vacuum analyze"));
}

std::atomic<int> serial{0};

QString receiptRequest(const QString &number, const QList<int> &items)
{
    DataPacket lines;
    for (const char *field : {"物料编号", "单价", "数量", "单位", "净重"})
        lines.addField(QString::fromUtf8(field), DataPacket::FieldType::String, 16);
    for (const int item : items)
        lines.appendRow({QString::number(item), "2", "1", "kg", "1"}, DataPacket::Inserted);
    return BenchCalls::envelope(
        {{Protocol::Element::Function, Protocol::Function::PurchaseReceipts},
         {Protocol::Element::Operation, Protocol::Op::Add},
         {"进仓单号", number},
         {"仓库", "一仓"},
         {"供应商", 10000},
         {"进仓日期", "2026-03-10"},
         {"备注", ""},
         {"收款", "未付款"},
         {"进仓明细", lines.toXml()}});
}

QString customerRequest(const QString &name)
{
    return BenchCalls::envelope({{Protocol::Element::Function, Protocol::Function::Customers},
                                 {Protocol::Element::Operation, Protocol::Op::Add},
                                 {"名称", name},
                                 {"地址", "佛山市顺德区"},
                                 {"付款", "月结"}});
}

// One writer's work, call after call: it gets the number of the writer.
using Work = std::function<void(RpcClient &client, int writer)>;

void call(RpcClient &client, const QString &request)
{
    QString reply;
    if (!client.process(request, reply))
        throw std::runtime_error(reply.toStdString());
}

// A writer doing the work with a client of its own, logged in to one of the two servers.
Writers::MakeWriter rpcWriter(const quint16 ports[2], const Work &work)
{
    const quint16 first = ports[0];
    const quint16 second = ports[1];
    return [first, second, work](int writer) {
        auto client = std::make_shared<RpcClient>();
        client->connectTo(QStringLiteral("127.0.0.1"), writer % 2 == 0 ? first : second, 10000);
        call(*client, BenchCalls::login());
        return Writers::Write([client, work](int w, int) { work(*client, w); });
    };
}

// Receipts of the same five materials, whoever writes.
void sharedReceipt(RpcClient &client, int)
{
    call(client,
         receiptRequest(QStringLiteral("S%1").arg(++serial), {10000, 10001, 10002, 10003, 10004}));
}

// A customer and a receipt of five materials that no other writer receives.
void ownCustomerAndReceipt(RpcClient &client, int writer)
{
    const int n = ++serial;
    call(client, customerRequest(QStringLiteral("新客户%1").arg(n)));
    QList<int> items;
    for (int line = 0; line < Lines; ++line)
        items << 10000 + 20 + (writer * Lines + line) % (Items - 20);
    call(client, receiptRequest(QStringLiteral("C%1").arg(n), items));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4;
    BenchTable::header();
    if (!TestDatabases::postgresAvailable()) {
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
        return 0;
    }
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    fill(connection);
    ServerProcess servers[2];
    quint16 ports[2];
    for (int s = 0; s < 2; ++s) {
        if (!servers[s].start(connection)) {
            std::fprintf(stderr, "%s\n", qPrintable(servers[s].error()));
            return 1;
        }
        ports[s] = servers[s].port();
    }
    const struct
    {
        QString name;
        Work work;
        QString unit;
        QString goal;
    } runs[]{
        {QStringLiteral("5-line receipts of the same five materials into one warehouse"),
         sharedReceipt,
         QStringLiteral("receipts/s"),
         QStringLiteral(">= 2.5")},
        {QStringLiteral("a customer added and a 5-line receipt of the writer's own materials"),
         ownCustomerAndReceipt,
         QStringLiteral("pairs/s"),
         QStringLiteral(">= 3")},
    };
    for (const auto &run : runs) {
        Writers eight(8, rpcWriter(ports, run.work));
        Writers one(1, rpcWriter(ports, run.work));
        Writers::alternate(eight, one, seconds);
        BenchTable::row(
            QStringLiteral("%1, two servers on one postgres, 8 writers vs 1").arg(run.name),
            eight.rate(),
            one.rate(),
            run.unit,
            run.goal);
    }
    return 0;
}

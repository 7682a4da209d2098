/*
 * Builds request envelopes, fills fresh databases with sample rows, and times or measures a server
 * process. envelope() packs the parameters, login() builds on it, and freshMs() sends that login
 * ahead of each timed request. The two database builders create the schema, insert inside one
 * transaction and return the connection string, which serve() puts into the process-wide settings
 * before it starts the server. The memory helpers read and write Linux's /proc by process id.
 */
#include "benchcalls.h"

#include "database.h"
#include "envelope.h"
#include "globals.h"
#include "paramdoc.h"
#include "protocol.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "serversettings.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "textcodec.h"
#include "transaction.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace BenchCalls {

QString envelope(Params params)
{
    QString document;
    for (const auto &[name, value] : params)
        ParamDoc::setParam(document, name, value);
    return Envelope::pack(document);
}

QString login()
{
    return envelope({{Protocol::Element::Function, Protocol::Function::System},
                     {Protocol::Element::Operation, Protocol::SystemOp::Login},
                     {Protocol::Element::Version, "7.5"},
                     {Protocol::Element::UserId, "system"},
                     {Protocol::Element::Password, md5Hex(QStringLiteral("system"))}});
}

double processMiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives the figure in kB: a VmRSS line ending in 20480 kB is trimmed, cut at
        // the space to 20480 and divided by 1024 to give 20 MiB.
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak memory of %lld\n", pid);
}

QString customerDatabase(const QString &kind, int rows)
{
    const QString connection = TestDatabases::fresh(kind);
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    Transaction transaction(db);
    SqlQuery insert(db,
                    QStringLiteral("insert into 开票资料(编号,名称,联系人,地址) "
                                   "values(:id,:name,:contact,:address)"));
    for (int i = 1; i <= rows; ++i) {
        insert.bind(QStringLiteral(":id"), i)
            .bind(QStringLiteral(":name"), QStringLiteral("公司%1").arg(i))
            .bind(QStringLiteral(":contact"), QStringLiteral("张三"))
            .bind(QStringLiteral(":address"), QStringLiteral("上海市%1号").arg(i))
            .exec();
    }
    transaction.commit();
    return connection;
}

QString stockDatabase(const QString &kind)
{
    const QString connection = TestDatabases::fresh(kind);
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    Transaction transaction(db);
    db.exec(QStringLiteral("create table bench_n(i integer)"));
    const auto withSizes = [](QString sql) {
        return sql.replace(QStringLiteral("MATERIALS"), QString::number(StockMaterials))
            .replace(QStringLiteral("WAREHOUSES"), QString::number(StockWarehouses));
    };
    // The recursion adds 1 while i is below 6599, which leaves the numbers 0 to 6599 in bench_n,
    // one for each material.
    db.exec(withSizes(QStringLiteral("insert into bench_n(i) with recursive n(i) as (select 0 "
                                     "union all select i+1 from n where i < MATERIALS-1) "
                                     "select i from n")));
    // 7919 shares no factor with 6600, so each i gets its own 货号 in scattered order: i=1 gives
    // PB-11319 and i=2 gives PB-12638. A changed StockMaterials must keep that property for the
    // numbers to stay distinct.
    db.exec(withSizes(QStringLiteral(
        "insert into 物料仓库主表(物料编号,货号,颜色,类型,适用范围,分类,原货号,货价,备注) "
        "select 100000+i,'PB-'||CAST(10000+(i*7919)%MATERIALS AS varchar(8)),"
        "case when i%3=0 then '深蓝' when i%3=1 then '大红' else '柠檬黄' end||CAST(i AS "
        "varchar(8)),case when i%4=0 then '配粉' else '原材料' end,"
        "case when i%2=0 then 'PE' else 'PP' end,case when i%5=0 then '无机' else '有机' end,"
        "'OR-'||CAST(i AS varchar(8)),(i%500)/7.0,case when i%7=0 then '常用料，注意防潮' else '' "
        "end from bench_n")));
    // The join pairs each material with the warehouse numbers 0 to 9. Material 100 in warehouse 3
    // gets (3700+33)%1000/10.0 = 73.3 as 仓存量, and 单价 repeats the formula of 货价 above.
    db.exec(withSizes(QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                                     "select '仓库'||CAST(w.i AS varchar(4)),100000+m.i,"
                                     "(m.i*37+w.i*11)%1000/10.0,(m.i%500)/7.0,(m.i%100)*1.5 "
                                     "from bench_n as m, bench_n as w where w.i<WAREHOUSES")));
    // Rows already in 仓库资料 go first, so that it lists just the ten warehouses used above.
    db.exec(QStringLiteral("delete from 仓库资料"));
    db.exec(withSizes(QStringLiteral("insert into 仓库资料(仓库名,isDefault) "
                                     "select '仓库'||CAST(i AS varchar(4)),0 from bench_n "
                                     "where i<WAREHOUSES")));
    db.exec(QStringLiteral("drop table bench_n"));
    transaction.commit();
    // PostgreSQL refuses vacuum inside a transaction block, so it has to follow the commit;
    // analyze gives the planner statistics on the new rows.
    if (db.isPostgres())
        db.exec(QStringLiteral("vacuum analyze"));
    return connection;
}

double freshMs(quint16 port, const QString &text, const std::function<void()> &before)
{
    std::vector<double> times;
    for (int turn = 0; turn < 3; ++turn) {
        RpcClient client;
        client.connectTo(QStringLiteral("127.0.0.1"), port, 10000);
        QString reply;
        if (!client.process(login(), reply))
            throw std::runtime_error("login failed");
        if (before)
            before();
        QElapsedTimer clock;
        clock.start();
        if (!client.request(text, reply))
            throw std::runtime_error(reply.toStdString());
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(times);
}

double median(std::vector<double> values)
{
    // The vector came by value, so sorting leaves the caller's order alone. With three values
    // index 1 is taken, with four index 2; an empty vector makes at() throw std::out_of_range.
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

bool serve(ServerProcess &server, const QString &connection)
{
    // The settings are replaced before the start and stay replaced even when the server fails to
    // start.
    ServerSettings settings;
    settings.dataConnectStr = connection;
    Globals::instance().setSettings(settings);
    if (server.start(connection))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(server.error()));
    return false;
}

} // namespace BenchCalls

// Purchase receipts of 5 lines written through a session (envelope, parameters, checks, stock
// posting, journal, user log) against the same rows inserted bare, on a database that already
// holds 10,000 receipts: 1 writer on SQLite and PostgreSQL, and 8 writers against 1 on PostgreSQL.
//
//   bash scripts/with-postgres.sh build/bin/bench_receipts [seconds per run]
//
// The two sides of each comparison write in turns of half a second, so that a machine busy with
// other work slows both alike.

#include "benchtable.h"
#include "database.h"
#include "datamodule.h"
#include "datapacket.h"
#include "envelope.h"
#include "globals.h"
#include "paramdoc.h"
#include "protocol.h"
#include "schema.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "textcodec.h"
#include "transaction.h"
#include "writers.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace Common;
using namespace Server;

namespace {

// Must agree with fill(), which creates materials 10000 to 10199 and a stock row for each;
// itemOf() relies on that range.
constexpr int Items = 200;
constexpr int Lines = 5;

// Creates the schema and loads the starting data in one transaction. The recursive query puts 0 to
// 49999 in bench_n, and the later inserts derive their rows from it: the first 10,000 numbers
// become receipt headers, and all 50,000 become lines. Integer division groups the lines by five,
// so i = 0 to 4 belong to OLD0 and i = 5 to 9 to OLD1. The helper table is dropped before the
// commit.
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
    // A bulk load leaves PostgreSQL's planner without current statistics, so they are gathered
    // here, before anything is timed.
    if (db.isPostgres())
        db.exec(QStringLiteral("analyze"));
}

int itemOf(int writer, int receipt, int line)
{
    return 10000 + (writer * 37 + receipt * 11 + line * 3) % Items;
}

QString receiptRequest(const QString &number, int writer, int receipt)
{
    DataPacket lines;
    // Values in appendRow() below follow this field order. Numbers travel as text too.
    for (const char *field : {"物料编号", "单价", "数量", "单位", "净重"})
        lines.addField(QString::fromUtf8(field), DataPacket::FieldType::String, 16);
    for (int line = 0; line < Lines; ++line) {
        lines.appendRow({QString::number(itemOf(writer, receipt, line)), "2", "1", "kg", "1"},
                        DataPacket::Inserted);
    }
    QString text;
    const QList<std::pair<QString, QVariant>> values{
        {Protocol::Element::Function, Protocol::Function::PurchaseReceipts},
        {Protocol::Element::Operation, Protocol::Op::Add},
        {"进仓单号", number},
        {"仓库", "一仓"},
        {"供应商", 10000},
        {"进仓日期", "2026-03-10"},
        {"备注", ""},
        {"收款", "未付款"},
        {"进仓明细", lines.toXml()}};
    // The detail lines are a whole packet as XML, carried as the value of a single parameter
    // beside the header's fields.
    for (const auto &[name, value] : values)
        ParamDoc::setParam(text, name, value);
    return text;
}

// The rows one receipt writes, inserted bare in one transaction.
void bareReceipt(Database &db, const QString &number, int writer, int receipt)
{
    // One commit covers all 17 statements: the header, a line, a stock update and a journal row
    // for each of five materials, and the log entry.
    Transaction transaction(db);
    SqlQuery(db,
             "insert into 物料进仓主表(进仓单号,仓库,供应商,进仓日期,备注,收款) "
             "values(:n,'一仓',10000,:d,'','未付款')")
        .bind(":n", number)
        .bind(":d", QDate(2026, 3, 10))
        .exec();
    SqlQuery line(db,
                  "insert into 物料进仓明细(进仓单号,物料编号,单价,数量,单位,净重,金额,已付金额) "
                  "values(:n,:i,2,1,'kg',1,2,0)");
    // An update that matches no row is not an SQL error, so this depends on fill() having made the
    // stock row of every material in 一仓.
    SqlQuery stock(db, "update 物料仓库明细 set 仓存量=仓存量+1 where 仓库='一仓' and 物料编号=:i");
    SqlQuery journal(db, "insert into 库存变动(物料编号,数量,仓库,日期) values(:i,1,'一仓',:d)");
    const QDate today = QDate::currentDate();
    for (int l = 0; l < Lines; ++l) {
        const int item = itemOf(writer, receipt, l);
        line.bind(":n", number).bind(":i", item).exec();
        stock.bind(":i", item).exec();
        journal.bind(":i", item).bind(":d", today).exec();
    }
    SqlQuery(db, "insert into UserLogs(用户,描述,日期) values('system',:t,:d)")
        .bind(":t", QStringLiteral("添加物料进仓:") + number)
        .bind(":d", QDateTime::currentDateTime())
        .exec();
    transaction.commit();
}

// Shared by all writers of both kinds and not reset between databases, so no two threads draw the
// same number. The prefixes S and B keep the numbers apart from each other and from the OLD
// receipts.
std::atomic<int> serial{0};

// The outer function opens a session and logs in once; the function it returns writes one receipt
// per call. The shared pointer it captures keeps the session alive between calls, so the login is
// not repeated for each receipt.
Writers::MakeWriter sessionWriter()
{
    return [](int) {
        auto session = std::make_shared<DataModule>();
        QString reply;
        QString login;
        ParamDoc::setParam(login, Protocol::Element::Function, Protocol::Function::System);
        ParamDoc::setParam(login, Protocol::Element::Operation, Protocol::SystemOp::Login);
        ParamDoc::setParam(login, Protocol::Element::Version, QStringLiteral("7.5"));
        ParamDoc::setParam(login, Protocol::Element::UserId, QStringLiteral("system"));
        ParamDoc::setParam(login, Protocol::Element::Password, md5Hex(QStringLiteral("system")));
        if (!session->process(Envelope::pack(login), reply))
            throw std::runtime_error("login failed");
        return Writers::Write([session](int writer, int receipt) {
            QString result;
            const QString number = QStringLiteral("S%1").arg(++serial);
            if (!session->process(Envelope::pack(receiptRequest(number, writer, receipt)), result))
                throw std::runtime_error(result.toStdString());
        });
    };
}

// Gives each writer its own Database, kept open across its receipts like the session on the other
// side. The connection text is captured by copy because the returned function outlives this call.
Writers::MakeWriter bareWriter(const QString &connection)
{
    return [connection](int) {
        auto db = std::make_shared<Database>(connection);
        return Writers::Write([db](int writer, int receipt) {
            bareReceipt(*db, QStringLiteral("B%1").arg(++serial), writer, receipt);
        });
    };
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    BenchTable::header();
    for (const QString &kind : TestDatabases::kinds()) {
        const QString connection = TestDatabases::fresh(kind);
        fill(connection);
        // Declared before the writers, so it is destroyed after them and the folder outlasts their
        // sessions.
        QTemporaryDir folder;
        ServerSettings settings;
        settings.dataConnectStr = connection;
        settings.backupPath = folder.path() + u'/';
        // Comes before any session is made: DataModule is constructed without a connection, while
        // the bare writers are handed theirs directly.
        Globals::instance().setSettings(settings);
        const QString unit = QStringLiteral("receipts/s");
        Writers bare(1, bareWriter(connection));
        Writers one(1, sessionWriter());
        Writers::alternate(bare, one, seconds);
        BenchTable::row(QStringLiteral("5-line receipt through a session vs its raw inserts, %1, "
                                       "1 writer")
                            .arg(kind),
                        one.rate(),
                        bare.rate(),
                        unit,
                        QStringLiteral(">= 0.5"));
        // SQLite admits one writer at a time, so only PostgreSQL is measured for scaling.
        if (kind == QLatin1String("postgres")) {
            Writers eight(8, sessionWriter());
            // The single writer is measured anew, in turns with the eight, instead of reusing the
            // rate taken earlier against the bare inserts.
            Writers single(1, sessionWriter());
            Writers::alternate(eight, single, seconds);
            BenchTable::row(
                QStringLiteral("5-line receipts through sessions, %1, 8 writers vs 1").arg(kind),
                eight.rate(),
                single.rate(),
                unit,
                QStringLiteral(">= 3"));
        }
    }
    return 0;
}

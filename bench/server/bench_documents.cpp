// The delivery list at five years of documents: 200,000 deliveries with one line each, 100,000
// customers (names gathered by city) and 2,000 materials, on SQLite and (when TINTORA_TEST_PG is
// set) PostgreSQL, asked over RPC of a real server as a user meets it: each call from a fresh
// session (connected and logged in anew, not timed), medians of three.
//
// - The unsearched first page against a page of the customer list and against its bare SQL, as
//   a user meets it while the deliveries do not change (the server keeps a list's count for every
//   session), just after a delivery's remark changed (the count of the list as it opens, which
//   reads only the deliveries' customers, is kept) and just after a delivery's customer changed
//   (it is taken anew).
// - Page 400 and the last page (a page past the end, which answers the last) against the first,
//   each just after a change.
// - New searches (a number prefix every row holds, a remark word, a customer, an item code, a
//   colour of the lines, a search that finds nothing), each just after a change: the first page
//   against the unsearched first page just after a change, the last page against the search's
//   first page.
//
//   bash scripts/with-postgres.sh build/bin/bench_documents
// TINTORA_BENCH_DATABASE=postgres (or sqlite) runs that database alone.

#include "benchcalls.h"
#include "benchtable.h"
#include "database.h"
#include "documentlists.h"
#include "protocol.h"
#include "schema.h"
#include "serverprocess.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace Common;
using namespace Server;

namespace {

constexpr int Customers = 100000;
constexpr int Deliveries = 200000;
constexpr int Materials = 2000;
constexpr int PageSize = 24;
constexpr int LastPage = 100000000; // past the end: the server answers the last page

void fill(const QString &connection)
{
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    const bool pg = db.isPostgres();
    const QString numbers = QStringLiteral(
        "with recursive n(i) as (select 0 union all select i+1 from n where i<%1) ");
    Transaction transaction(db);
    DocumentLists::fillParties(db,
                               {.customers = Customers,
                                .suppliers = 0,
                                .materials = Materials,
                                .formulas = 0,
                                .premixes = 0});
    const QString day = pg ? QStringLiteral("DATE '2021-01-01'+i/110")
                           : QStringLiteral("date('2021-01-01','+'||(i/110)||' days')");
    db.exec(numbers.arg(Deliveries - 1)
            + QStringLiteral("insert into 送货主表(送货单号,仓库,客户,送货日期,备注,收款) select "
                             "'SH'||CAST(1000000+i AS varchar(8)),'主仓库',10000+(i*7919)%%1,%2,"
                             "case when i%997=0 then '加急' else '按时送货' end,'未收款' from n")
                  .arg(Customers)
                  .arg(day));
    db.exec(numbers.arg(Deliveries - 1)
            + QStringLiteral("insert into 送货明细(送货单号,物料编号,数量,单位,净重,单价) select "
                             "'SH'||CAST(1000000+i AS varchar(8)),1+(i*31)%%1,1,'kg',1000,1 from n")
                  .arg(Materials));
    transaction.commit();
    // PostgreSQL's autovacuum gathers the statistics after a bulk insert; SQLite's are the
    // server's own, gathered as it starts.
    if (pg)
        db.exec(QStringLiteral("vacuum analyze"));
}

QString request(int function, const QString &key, int recNo, const QString &customer = "%")
{
    if (function == Protocol::Function::Customers)
        return BenchCalls::envelope({{Protocol::Element::Function, function},
                                     {Protocol::Element::Operation, Protocol::Op::List},
                                     {Protocol::Element::SearchKey, key},
                                     {Protocol::Element::RecordOffset, recNo}});
    return BenchCalls::envelope({{Protocol::Element::Function, function},
                                 {Protocol::Element::Operation, Protocol::Op::List},
                                 {Protocol::Element::SearchKey, key},
                                 {QStringLiteral("收款"), QStringLiteral("%")},
                                 {QStringLiteral("客户"), customer},
                                 {Protocol::Element::RecordOffset, recNo}});
}

// The bare SQL of the unsearched first page, read to its last value, median of three.
double bareMs(const QString &connection)
{
    Database db(connection);
    std::vector<double> times;
    for (int turn = 0; turn < 3; ++turn) {
        QElapsedTimer clock;
        clock.start();
        SqlQuery page(db,
                      QStringLiteral("select a.送货单号,b.名称,b.币别,a.PONO,a.仓库,a.包装费,"
                                     "a.运输费,a.送货日期,a.备注,a.收款,b.地址,b.联系人,b.电话,"
                                     "b.手机 from 送货主表 as a inner join 客户资料 as b on "
                                     "a.客户=b.编号 order by a.送货日期 desc NULLS LAST,"
                                     "a.送货单号 desc limit 24"));
        page.exec();
        while (page.next())
            page.value(13);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return BenchCalls::median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("TINTORA_BIN_DIR", TINTORA_BIN_DIR);
    BenchTable::header();
    const int deliveries = Protocol::Function::Deliveries;
    const QString only = qEnvironmentVariable("TINTORA_BENCH_DATABASE");
    for (const QString &kind : TestDatabases::kinds()) {
        if (!only.isEmpty() && kind != only)
            continue;
        const QString connection = TestDatabases::fresh(kind);
        fill(connection);
        ServerProcess server;
        if (!BenchCalls::serve(server, connection))
            return 1;
        const quint16 port = server.port();
        const QString where = QStringLiteral("%1 deliveries, %2").arg(Deliveries).arg(kind);
        const double customers = BenchCalls::freshMs(
            port, request(Protocol::Function::Customers, QStringLiteral("%"), 0));
        // A delivery's remark changed by another user: every count of a search or a filter of the
        // deliveries is taken anew. A change of a delivery's customer (as a saved edit of the
        // whole delivery makes) also makes the unsearched list count anew.
        Database writer(connection);
        const auto change = [&writer] {
            writer.exec(QStringLiteral("update 送货主表 set 备注=备注 where 送货单号='SH1000000'"));
        };
        const auto customerChange = [&writer] {
            writer.exec(QStringLiteral("update 送货主表 set 客户=客户 where 送货单号='SH1000000'"));
        };
        BenchTable::row(QStringLiteral("delivery list, first page, %1, vs a page of %2 customers")
                            .arg(where)
                            .arg(Customers),
                        BenchCalls::freshMs(port, request(deliveries, QStringLiteral("%"), 0)),
                        customers,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 3"));
        const double first
            = BenchCalls::freshMs(port, request(deliveries, QStringLiteral("%"), 0), change);
        BenchTable::row(QStringLiteral("delivery list, first page just after a change of the "
                                       "deliveries, %1, vs a page of %2 customers")
                            .arg(where)
                            .arg(Customers),
                        first,
                        customers,
                        QStringLiteral("ms"),
                        QStringLiteral("<= 3"));
        BenchTable::row(
            QStringLiteral("delivery list, first page just after a change of a "
                           "delivery's customer, %1, vs a page of %2 customers")
                .arg(where)
                .arg(Customers),
            BenchCalls::freshMs(port, request(deliveries, QStringLiteral("%"), 0), customerChange),
            customers,
            QStringLiteral("ms"),
            QStringLiteral("<= 3"));
        BenchTable::row(QStringLiteral("delivery list, first page, %1, vs its bare SQL").arg(where),
                        first,
                        bareMs(connection),
                        QStringLiteral("ms"),
                        QStringLiteral("(no goal)"));
        const struct
        {
            const char *name;
            int recNo;
        } depths[] = {{"page 400", 400 * PageSize}, {"last page", LastPage}};
        for (const auto &depth : depths) {
            BenchTable::row(
                QStringLiteral("delivery list, %1, %2, vs its first page")
                    .arg(QString::fromLatin1(depth.name), where),
                BenchCalls::freshMs(
                    port, request(deliveries, QStringLiteral("%"), depth.recNo), change),
                first,
                QStringLiteral("ms"),
                QStringLiteral("<= 5"));
        }
        const struct
        {
            const char *name;
            QString key;
            QString customer;
        } searches[] = {
            {"number prefix of every row", QStringLiteral("SH1%"), QStringLiteral("%")},
            {"remark word", QStringLiteral("%加急%"), QStringLiteral("%")},
            {"customer", QStringLiteral("%"), QStringLiteral("%佛山市%")},
            {"item code of a line", QStringLiteral("%PR-1007%"), QStringLiteral("%")},
            {"colour of a line", QStringLiteral("%翠绿%"), QStringLiteral("%")},
            {"nothing found", QStringLiteral("%无此单%"), QStringLiteral("%")},
        };
        for (const auto &search : searches) {
            const QString name = QString::fromLatin1(search.name);
            const double searched = BenchCalls::freshMs(
                port, request(deliveries, search.key, 0, search.customer), change);
            BenchTable::row(QStringLiteral("delivery list, new search (%1), first page, %2, vs the "
                                           "unsearched first page")
                                .arg(name, where),
                            searched,
                            first,
                            QStringLiteral("ms"),
                            QStringLiteral("<= 5"));
            BenchTable::row(
                QStringLiteral("delivery list, new search (%1), last page, %2, vs its first page")
                    .arg(name, where),
                BenchCalls::freshMs(
                    port, request(deliveries, search.key, LastPage, search.customer), change),
                searched,
                QStringLiteral("ms"),
                QStringLiteral("<= 5"));
        }
    }
    if (!TestDatabases::postgresAvailable())
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
    return 0;
}

// Cost roll-up over 20,000 raw materials, 2,000 premixes and 5,000 formulas of 15 lines each (some
// formulas contain another), three warehouses, on SQLite and, when TINTORA_TEST_PG is set
// (scripts/with-postgres.sh), on PostgreSQL. Prints the full roll-up against the same SQL
// statements run bare through QSqlQuery, and the roll-up after one material changed against the
// full roll-up.
//
// Before every timed run the raw materials' costs change, so every premix, formula and stock row
// really changes each time.

#include "benchtable.h"
#include "costrollup.h"
#include "database.h"
#include "schema.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Server;

namespace {

constexpr int Raw = 20000;
constexpr int Premixes = 2000;
constexpr int Formulas = 5000;
constexpr int LinesPerFormula = 15;
constexpr int Runs = 5;

void fill(Database &db)
{
    Transaction transaction(db);
    const QStringList statements{
        "create table bench_n(i integer)",
        "insert into bench_n(i) with recursive n(i) as (select 0 union all select i+1 from n "
        "where i < 74999) select i from n",
        "insert into 仓库资料(仓库名,isDefault) values('一仓',1),('二仓',0),('三仓',0)",
        "insert into 物料仓库主表(物料编号,货号,类型,货价) select 10000+i,'R'||i,'原材料',1+i%97 "
        "from bench_n where i<20000",
        "insert into 物料仓库主表(物料编号,货号,类型,货价) select 30000+i,'P'||i,'配粉',0 "
        "from bench_n where i<2000",
        "insert into 配粉主表(物料编号,原粉编号,附粉编号,比例,比值) select "
        "30000+i,10000+(i*7)%20000,"
        "10000+(i*13+1)%20000,'十分之一',0.1 from bench_n where i<2000",
        "insert into 物料仓库主表(物料编号,货号,类型,货价) select 40000+i,'F'||i,'配方',0 "
        "from bench_n where i<5000",
        // Line 0 names the formula before (chains of ten), line 1 a premix, the rest raw materials.
        "insert into 配方明细(序号,物料编号,重量,方式,行号) select 40000+i/15,"
        "case when i%15=0 and (i/15)%10<>0 then 40000+i/15-1 when i%15=1 then 30000+(i/15)%2000 "
        "else 10000+(i*31)%20000 end,1+i%15,'代料',i%15 from bench_n",
        "insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) select "
        "w.仓库名,m.物料编号,0,0,0 "
        "from 仓库资料 as w,物料仓库主表 as m",
        "drop table bench_n",
    };
    for (const QString &sql : statements)
        db.exec(sql);
    transaction.commit();
    Q_ASSERT(Raw == 20000 && Premixes == 2000 && Formulas * LinesPerFormula == 75000);
}

// The statements of the roll-up, run through plain QSqlQuery with a fixed tag.
void bareExec(Database &db, const QString &sql, const QVariantMap &values = {})
{
    QSqlQuery query(db.handle());
    if (!query.prepare(sql))
        qFatal("%s", qPrintable(query.lastError().text()));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(it.key(), it.value());
    if (!query.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

const QString Tag = QStringLiteral("bench0000000000000000000000000");
const QString PremixCosts = QStringLiteral(
    "insert into 物料货价计算表(物料编号,金额,总重,标识符) "
    "select a.物料编号,sum(b.货价*a.比值+c.货价*(1-a.比值)),0,CAST(:tag AS varchar(32)) "
    "from 配粉主表 as a inner join 物料仓库主表 as b on b.物料编号=a.原粉编号 "
    "inner join 物料仓库主表 as c on c.物料编号=a.附粉编号 %1 group by a.物料编号");
const QString FormulaCosts = QStringLiteral(
    "insert into 物料货价计算表(物料编号,金额,总重,标识符) "
    "select a.序号,sum(a.重量*b.货价),sum(a.重量),CAST(:tag AS varchar(32)) "
    "from 配方明细 as a inner join 物料仓库主表 as b on b.物料编号=a.物料编号 %1 group by a.序号");
const QString StorePremix
    = QStringLiteral("update 物料仓库主表 set 货价=s.金额 from 物料货价计算表 as s "
                     "where s.标识符=:tag and s.物料编号=物料仓库主表.物料编号");
const QString StoreFormula
    = QStringLiteral("update 物料仓库主表 set 货价=s.金额/s.总重 from 物料货价计算表 as s "
                     "where s.标识符=:tag and s.物料编号=物料仓库主表.物料编号 and s.总重>0");
const QString DropCosts = QStringLiteral("delete from 物料货价计算表 where 标识符=:tag");
const QString CostToStock = QStringLiteral(
    "update 物料仓库明细 set 单价=a.货价 from 物料仓库主表 as a "
    "where a.物料编号=物料仓库明细.物料编号 and 物料仓库明细.单价 is distinct from a.货价");

void bareAllCosts(Database &db)
{
    const QVariantMap tag{{":tag", Tag}};
    bareExec(db, PremixCosts.arg(QString()), tag);
    bareExec(db, StorePremix, tag);
    bareExec(db, DropCosts, tag);
    bareExec(db, FormulaCosts.arg(QString()), tag);
    bareExec(db, StoreFormula, tag);
    bareExec(db, DropCosts, tag);
    bareExec(db, CostToStock);
}

// Median time in ms of body, each run in its own write transaction after a change of every raw
// material's cost.
double timed(Database &db, const std::function<void()> &body)
{
    QList<double> times;
    for (int run = 0; run < Runs; ++run) {
        db.exec(QStringLiteral("update 物料仓库主表 set 货价=货价+1 where 类型='原材料'"));
        QElapsedTimer timer;
        timer.start();
        Transaction transaction(db);
        body();
        transaction.commit();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void benchmark(const QString &kind)
{
    Database db(TestDatabases::fresh(kind));
    Schema::create(db, QStringLiteral("system"));
    QElapsedTimer setup;
    setup.start();
    fill(db);
    if (db.isPostgres())
        db.exec(QStringLiteral("analyze"));
    std::fprintf(stderr, "%-8s data ready in %.1f s\n", qPrintable(kind), setup.elapsed() / 1000.0);

    // Alternate the two so that caches warm both alike; a first untimed run of each.
    timed(db, [&] { CostRollup(db).rollUpAllCosts(); });
    timed(db, [&] { bareAllCosts(db); });
    const double rollupAll = timed(db, [&] { CostRollup(db).rollUpAllCosts(); });
    const double bareAll = timed(db, [&] { bareAllCosts(db); });
    const QString ms = QStringLiteral("ms");
    BenchTable::row(
        QStringLiteral("full cost roll-up vs its bare SQL, %1, 20,000 materials").arg(kind),
        rollupAll,
        bareAll,
        ms,
        QStringLiteral("(no goal)"));

    const qint64 item = 10000 + 7 * 5; // the main powder of premix 30005
    const double rollupOne = timed(db, [&] { CostRollup(db).rollUpMixCost({item}); });
    BenchTable::row(
        QStringLiteral("roll-up of one material vs all, %1, 20,000 materials").arg(kind),
        rollupOne,
        rollupAll,
        ms,
        QStringLiteral("<= 0.1"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchTable::header();
    for (const QString &kind : TestDatabases::kinds())
        benchmark(kind);
    if (!TestDatabases::postgresAvailable())
        std::fprintf(stderr, "postgres skipped (TINTORA_TEST_PG not set)\n");
    return 0;
}

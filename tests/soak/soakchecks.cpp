#include "soakchecks.h"

#include "database.h"
#include "sqlquery.h"

using namespace Server;

namespace {

// Runs a statement that counts offending rows; a non-zero count is one finding.
void expectNone(Database &db, SoakFindings &findings, const QString &what, const QString &sql)
{
    const qint64 offending = SqlQuery(db, sql).scalar().toLongLong();
    if (offending != 0)
        findings.broken << QStringLiteral("%1: %2").arg(what).arg(offending);
}

// Counts the rows of `table` with no row in `other` of the same `key`.
QString orphans(const QString &table, const QString &other, const QString &key)
{
    return QStringLiteral("select count(*) from %1 as a where not exists (select 1 from %2 as b "
                          "where b.%3=a.%3)")
        .arg(table, other, key);
}

// Counts the values of `column` that stand in more than one row of `table`.
QString givenTwice(const QString &table, const QString &column)
{
    return QStringLiteral("select count(*) from (select %2 from %1 group by %2 having count(*) > 1)"
                          " as d")
        .arg(table, column);
}

qint64 rows(Database &db, const QString &table)
{
    return SqlQuery(db, QStringLiteral("select count(*) from ") + table).scalar().toLongLong();
}

} // namespace

namespace SoakData {

void seed(const QString &connection)
{
    Database db(connection);
    for (const QString &warehouse : Warehouses)
        execSql(db,
                QStringLiteral("insert into 仓库资料(仓库名,isDefault) values(:n,0)"),
                {{":n", warehouse}});
    execSql(db,
            QStringLiteral("insert into 供应商(编号,名称) values(:id,'soak')"),
            {{":id", Supplier}});
    // The unit the receipts' lines name.
    execSql(db, QStringLiteral("insert into 计量单位(名称,比率,isDefault) values('kg',1000,0)"));
    for (int i = 0; i < Articles.size(); ++i) {
        const QVariantMap item{{":id", FirstItem + i},
                               {":c", Articles.at(i)},
                               {":t", i % 2 ? QStringLiteral("配粉") : QStringLiteral("原材料")}};
        execSql(db,
                QStringLiteral("insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,分类,"
                               "适用范围,货价,最小库存) values(:id,:c,:t,'红',:c,'粉','通用',1,0)"),
                item);
        execSql(db,
                QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                               "select 仓库名,:id,0,1,0 from 仓库资料"),
                {{":id", FirstItem + i}});
    }
}

} // namespace SoakData

SoakFindings checkSoak(const QString &connection, SoakLedger &ledger)
{
    SoakFindings findings;
    Database db(connection);

    // Stock: every movement is journaled by the stock posting (opening stock included); a
    // stocktake sets the stock outright and keeps only its difference, so the stock is the
    // journal plus the differences of the stocktakes still on record.
    expectNone(db,
               findings,
               QStringLiteral("stock rows off their postings"),
               QStringLiteral(
                   "select count(*) from 物料仓库明细 as s where abs(coalesce(s.仓存量,0)"
                   " - coalesce((select sum(j.数量) from 库存变动 as j where j.物料编号=s.物料编号"
                   " and j.仓库=s.仓库),0) - coalesce((select sum(c.盘点数量) from 库存盘点 as c"
                   " where c.物料编号=s.物料编号 and c.盘点仓库=s.仓库),0)) > 0.000001"));
    // Paid amounts: each receipt line group's paid amount is the sum of the shares naming it.
    expectNone(db,
               findings,
               QStringLiteral("receipt lines whose paid amount is not their shares"),
               QStringLiteral(
                   "select count(*) from (select 进仓单号,物料编号,sum(coalesce(已付金额,0)) as p "
                   "from 物料进仓明细 group by 进仓单号,物料编号) as r where abs(r.p - coalesce("
                   "(select sum(m.金额) from 付款明细 as m where m.进仓单号=r.进仓单号 and "
                   "m.物料编号=r.物料编号),0)) > 0.0005"));
    expectNone(db,
               findings,
               QStringLiteral("payment shares naming no receipt line"),
               QStringLiteral("select count(*) from 付款明细 as m where not exists (select 1 from "
                              "物料进仓明细 as r where r.进仓单号=m.进仓单号 and "
                              "r.物料编号=m.物料编号)"));
    // Documents are whole: a header has lines and lines have a header; numbers are distinct.
    const QList<QStringList> documents{{"物料进仓主表", "物料进仓明细", "进仓单号"},
                                       {"付款主表", "付款明细", "付款编号"}};
    for (const QStringList &doc : documents) {
        const QString &header = doc.at(0), &lines = doc.at(1), &number = doc.at(2);
        expectNone(db,
                   findings,
                   header + QStringLiteral(" without lines"),
                   orphans(header, lines, number));
        expectNone(db,
                   findings,
                   lines + QStringLiteral(" without a header"),
                   orphans(lines, header, number));
        expectNone(db,
                   findings,
                   header + QStringLiteral(" numbers given twice"),
                   givenTwice(header, number));
    }
    // Bad documents (numbers BAD...) are refused whole: none of their rows is stored.
    expectNone(
        db,
        findings,
        QStringLiteral("rows of bad receipts"),
        QStringLiteral("select (select count(*) from 物料进仓主表 where 进仓单号 like 'BAD%')"
                       " + (select count(*) from 物料进仓明细 where 进仓单号 like 'BAD%')"));
    expectNone(db,
               findings,
               QStringLiteral("库存盘点 numbers given twice"),
               givenTwice(QStringLiteral("库存盘点"), QStringLiteral("序号")));

    // Nothing the server acknowledged is lost, and nothing acknowledged as deleted is back.
    QMutexLocker lock(&ledger.mutex);
    for (auto it = ledger.receipts.cbegin(); it != ledger.receipts.cend(); ++it) {
        if (it.value() == SoakLedger::State::Uncertain)
            continue;
        const qint64 lines = SqlQuery(db,
                                      QStringLiteral("select count(*) from 物料进仓明细 where "
                                                     "进仓单号=:n"))
                                 .bind(":n", it.key())
                                 .scalar()
                                 .toLongLong();
        const qint64 expected
            = it.value() == SoakLedger::State::Present ? ledger.receiptLines.value(it.key()) : 0;
        if (lines != expected) {
            ++findings.lost;
            findings.broken << QStringLiteral("receipt %1: %2 lines, %3 acknowledged")
                                   .arg(it.key())
                                   .arg(lines)
                                   .arg(expected);
        }
    }
    for (auto it = ledger.payments.cbegin(); it != ledger.payments.cend(); ++it) {
        if (it.value() != SoakLedger::State::Present)
            continue;
        if (SqlQuery(db, QStringLiteral("select count(*) from 付款明细 where 付款编号=:n"))
                .bind(":n", it.key())
                .scalar()
                .toLongLong()
            != 1) {
            ++findings.lost;
            findings.broken << QStringLiteral("payment %1 lost").arg(it.key());
        }
    }
    for (const char *table : {"物料仓库明细",
                              "库存变动",
                              "库存盘点",
                              "物料进仓主表",
                              "物料进仓明细",
                              "付款主表",
                              "付款明细"})
        findings.rowsChecked += rows(db, QString::fromUtf8(table));
    return findings;
}

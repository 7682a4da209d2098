#pragma once

#include "allocation.h"
#include "documentfields.h"
#include "loggedinfixture.h"
#include "protocol.h"

// A logged-in session (account "system", every right) on a new database with two warehouses,
// two suppliers (one with an apostrophe in its name), the units kg (1000 base units) and g that
// the lines name, and three items with stock rows at 0.
struct PurchasingFixture : LoggedInFixture
{
    enum { Supplier = 10000, OtherSupplier = 10001, A = 10000, B = 10001, Formula = 10002 };
    inline static const QString W1 = QStringLiteral("一仓");
    inline static const QString W2 = QStringLiteral("二仓");

    explicit PurchasingFixture(const QString &connection)
        : LoggedInFixture(connection)
    {
        for (const QString &w : {W1, W2})
            exec("insert into 仓库资料(仓库名,isDefault) values(:n,0)", {{":n", w}});
        exec("insert into 供应商(编号,名称,付款,发票,币别) values(10000,:n,'月结','增值税','RMB')",
             {{":n", QStringLiteral("华'彩")}});
        exec("insert into 供应商(编号,名称) values(10001,:n)", {{":n", QStringLiteral("蓝天")}});
        exec("insert into 计量单位(名称,比率,isDefault) values('kg',1000,0)");
        exec("insert into 计量单位(名称,比率,isDefault) values('g',1,0)");
        addItem(A, "A-1", "原材料", "红");
        addItem(B, "B-2", "配粉", "蓝");
        addItem(Formula, "F-3", "配方", "绿");
    }

    void addItem(int number, const char *code, const char *type, const char *colour)
    {
        exec("insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,分类,适用范围,货价,最小库存) "
             "values(:id,:c,:t,:col,:o,'粉','通用',1,0)",
             {{":id", number},
              {":c", QString::fromUtf8(code)},
              {":t", QString::fromUtf8(type)},
              {":col", QString::fromUtf8(colour)},
              {":o", QStringLiteral("O") + QString::fromUtf8(code)}});
        exec("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
             "select 仓库名,:id,0,1,0 from 仓库资料",
             {{":id", number}});
    }

    int journalRows() { return count("select count(*) from 库存变动"); }

    // Sums of the amount column per (document, item) of a statement selecting those three.
    QHash<QString, Server::Money> sumsPerLineGroup(const QString &sql)
    {
        QHash<QString, Server::Money> sums;
        Server::SqlQuery rows(db(), sql);
        rows.exec();
        while (rows.next()) {
            sums[rows.value(0).toString() + QLatin1Char('/') + rows.value(1).toString()]
                += Server::Money::fromValue(rows.value(2));
        }
        return sums;
    }
    // Line groups whose settled amounts (a statement of document, item, settled amount) differ
    // exactly from the shares naming them (document, item, amount).
    int settledMismatches(const QString &settledSql, const QString &sharesSql)
    {
        const QHash<QString, Server::Money> settled = sumsPerLineGroup(settledSql);
        const QHash<QString, Server::Money> shares = sumsPerLineGroup(sharesSql);
        int mismatches = 0;
        for (auto it = settled.cbegin(); it != settled.cend(); ++it)
            mismatches += it.value() != shares.value(it.key()) ? 1 : 0;
        for (auto it = shares.cbegin(); it != shares.cend(); ++it)
            mismatches += settled.contains(it.key()) ? 0 : 1;
        return mismatches;
    }
    // Receipt line groups whose paid amounts differ from the payments naming them (exactly).
    int paidMismatches()
    {
        return settledMismatches("select 进仓单号,物料编号,已付金额 from 物料进仓明细",
                                 "select 进仓单号,物料编号,金额 from 付款明细");
    }

    // Receipt-specific helpers.
    static QString receiptLines(const QList<QVariantList> &rows) // item, price, qty, unit, net
    {
        return packet(Common::fieldNames(Common::Docs::PurchaseReceipt::Lines), rows);
    }
    bool receipt(int operation,
                 const QString &number,
                 const QString &lines,
                 QString *msg = nullptr,
                 const QString &warehouse = W1,
                 const QString &date = QStringLiteral("2026-03-10"))
    {
        namespace Doc = Common::Docs::PurchaseReceipt;
        return call(Common::Protocol::Function::PurchaseReceipts,
                    operation,
                    {{Doc::Number, number},
                     {Doc::Warehouse, warehouse},
                     {Doc::Supplier, Supplier},
                     {Doc::Date, date},
                     {Doc::Remark, "r"},
                     {Doc::Paid, "未付款"},
                     {Doc::LinesElement, lines}},
                    msg);
    }
    QString paidState(const QString &receipt)
    {
        return scalar("select 收款 from 物料进仓主表 where 进仓单号=:n", {{":n", receipt}})
            .toString();
    }
    Server::Money paidOn(const QString &receipt, int item)
    {
        return Server::Money::fromValue(
            scalar("select sum(已付金额) from 物料进仓明细 where 进仓单号=:n "
                   "and 物料编号=:i",
                   {{":n", receipt}, {":i", item}}));
    }
};

#pragma once

#include "documentfields.h"
#include "protocol.h"
#include "purchasingfixture.h"

// The purchasing fixture (two warehouses, items A, B and a formula) with three customers: one
// with an apostrophe in its name, statement day 25 and salesman 王; one without salesman or
// statement day; one more for lists of several customers.
struct SalesFixture : PurchasingFixture
{
    enum { Customer = 10000, NoSalesman = 10001, ThirdCustomer = 10002 };

    explicit SalesFixture(const QString &connection)
        : PurchasingFixture(connection)
    {
        exec("insert into 客户资料(编号,名称,付款,发票,币别,对帐日,业务员,联系人,电话) "
             "values(10000,:n,'月结','增值税','RMB','25','王','李','1')",
             {{":n", QStringLiteral("东'方")}});
        exec("insert into 客户资料(编号,名称) values(10001,:n)", {{":n", QStringLiteral("南湖")}});
        exec("insert into 客户资料(编号,名称) values(10002,:n)", {{":n", QStringLiteral("西山")}});
    }

    // Delivery lines: item, quote unit, quote, Price, cost, qty, unit, net, remark, rebate.
    static QString deliveryLines(const QList<QVariantList> &rows)
    {
        return packet(Common::fieldNames(Common::Docs::Delivery::Lines), rows);
    }
    // One line of item at quote per kg (Price 1000), net weight in grams, cost 0.01, rebate 0.
    static QVariantList kgLine(int item, double quote, double grams)
    {
        return {item, "kg", quote, 1000, 0.01, grams / 1000, "kg", grams, "", 0};
    }

    bool delivery(int operation,
                  const QString &number,
                  const QString &lines,
                  QString *msg = nullptr,
                  const QString &warehouse = W1,
                  const QString &date = QStringLiteral("2026-03-10"),
                  int customer = Customer,
                  const QVariant &freight = 0)
    {
        namespace Doc = Common::Docs::Delivery;
        return call(Common::Protocol::Function::Deliveries,
                    operation,
                    {{Doc::Number, number},
                     {Doc::Warehouse, warehouse},
                     {Doc::Customer, customer},
                     {Doc::Date, date},
                     {Doc::Order, "PO-1"},
                     {Doc::Paid, "未收款"},
                     {Doc::Transport, freight},
                     {Doc::Packing, 0},
                     {Doc::Remark, "d"},
                     {Doc::LinesElement, lines}},
                    msg);
    }

    // Customer-return lines: delivery, item, qty, unit, net, price, action.
    static QString returnLines(const QList<QVariantList> &rows)
    {
        namespace Doc = Common::Docs::CustomerReturn;
        return packet(Common::fieldNames({Doc::Delivery,
                                          Common::Docs::StockLine::Item,
                                          Common::Docs::StockLine::Quantity,
                                          Common::Docs::StockLine::Unit,
                                          Common::Docs::StockLine::Weight,
                                          Common::Docs::StockLine::Price,
                                          Doc::Action}),
                      rows);
    }
    bool customerReturn(int operation,
                        const QString &number,
                        const QString &lines,
                        QString *msg = nullptr,
                        const QString &date = QStringLiteral("2026-03-15"))
    {
        namespace Doc = Common::Docs::CustomerReturn;
        return call(Common::Protocol::Function::CustomerReturns,
                    operation,
                    {{Doc::Number, number},
                     {Doc::Customer, Customer},
                     {Doc::Date, date},
                     {Doc::Remark, "t"},
                     {Doc::LinesElement, lines}},
                    msg);
    }

    QString receivedState(const QString &note)
    {
        return scalar("select 收款 from 送货主表 where 送货单号=:n", {{":n", note}}).toString();
    }
    Server::Money receivedOn(const QString &note, int item)
    {
        return Server::Money::fromValue(
            scalar("select sum(已收金额) from 送货明细 where 送货单号=:n "
                   "and 物料编号=:i",
                   {{":n", note}, {":i", item}}));
    }

    // Delivery line groups whose received amounts differ from the receipts naming them.
    int receivedMismatches()
    {
        return settledMismatches("select 送货单号,物料编号,已收金额 from 送货明细",
                                 "select 送货单号,物料编号,金额 from 收款明细");
    }

    // Everything a refused write must leave as it was: row counts, stock, amounts, states.
    QString snapshot()
    {
        QStringList parts;
        for (const char *sql : {"select count(*) from 送货主表",
                                "select count(*) from 送货明细",
                                "select count(*) from 退货主表",
                                "select count(*) from 退货明细",
                                "select count(*) from 收款主表",
                                "select count(*) from 收款明细",
                                "select count(*) from 报价主表",
                                "select count(*) from 报价明细",
                                "select count(*) from 库存变动",
                                "select sum(仓存量) from 物料仓库明细",
                                "select sum(已收金额) from 送货明细",
                                "select sum(金额) from 送货明细",
                                "select count(*) from 送货主表 where 收款='已收款'",
                                "select max(备注) from 送货主表"}) {
            parts << scalar(QString::fromUtf8(sql)).toString();
        }
        return parts.join(QLatin1Char('|'));
    }
};

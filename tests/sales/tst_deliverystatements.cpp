#include "salesfixture.h"
#include "testdatabase.h"

#include <QTest>

using namespace Common;
using namespace Server;

using namespace Qt::Literals::StringLiterals;

using F = SalesFixture;

namespace {

Money yuan(double value)
{
    return Money::fromDouble(value);
}

// Lines: item, quote unit, quote, Price, cost, qty, unit, net, remark, rebate.
//
// SH0 2026-02-20, 东'方: B 100 at 3 (before the period), returned 50 on 2026-03-16 (TH2).
// SH1 2026-03-10, 东'方, freight 10: A 1000 at 2, cost 0.5, rebate 0.1, returned 300 on
//     2026-03-15 in unit 袋 (TH1); B 200 at 3, cost 0.5.
// SH2 2026-03-12, 南湖 (no salesman, no statement day), freight 5, packing 2: A 100 at 1.
//
// Worked out by hand for March:
//   SH1 A: sales 2 × 700 = 1400, cost 0.5 × 700 = 350, rebate 0.1 × 700 = 70.
//   SH1 B: sales 600, cost 100.  TH1: -2 × 300 = -600.  TH2: -3 × 50 = -150.
//   东'方: net 900, sales 2000, cost 450, rebate 70, freight 10 (once), profit 1470.
//   南湖: net 100, sales 100, cost 50, freight 5, packing 2, profit 43.
void addFixture(F &f)
{
    QVERIFY(f.delivery(200401,
                       "SH0",
                       F::deliveryLines({{F::B, "kg", 3, 1, 0.5, 100, "kg", 100, "", 0}}),
                       nullptr,
                       F::W1,
                       "2026-02-20"));
    QVERIFY(f.delivery(200401,
                       "SH1",
                       F::deliveryLines({{F::A, "kg", 2, 1, 0.5, 1000, "kg", 1000, "a", 0.1},
                                         {F::B, "kg", 3, 1, 0.5, 200, "kg", 200, "b", 0}}),
                       nullptr,
                       F::W1,
                       "2026-03-10",
                       F::Customer,
                       10));
    QVERIFY(f.delivery(200401,
                       "SH2",
                       F::deliveryLines({{F::A, "kg", 1, 1, 0.5, 100, "kg", 100, "", 0}}),
                       nullptr,
                       F::W2,
                       "2026-03-12",
                       F::NoSalesman,
                       5));
    f.exec("update 送货主表 set 包装费=2 where 送货单号='SH2'");
    QVERIFY(f.customerReturn(
        200401, "TH1", F::returnLines({{"SH1", F::A, 12, u"袋"_s, 300, 0.5, u"退回仓库"_s}})));
    QVERIFY(f.customerReturn(200401,
                             "TH2",
                             F::returnLines({{"SH0", F::B, 50, "kg", 50, 0.5, u"直接报废"_s}}),
                             nullptr,
                             "2026-03-16"));
}

DataPacket report(F &f,
                  int operation,
                  const QString &customer = QStringLiteral("%"),
                  const QString &key = QStringLiteral("%"),
                  const QString &salesman = QStringLiteral("%"),
                  const QString &state = QStringLiteral("%"))
{
    return f.list(100021,
                  operation,
                  {{"开始日期", "2026-03-01"},
                   {"结束日期", "2026-03-31"},
                   {"客户", customer},
                   {"收款", state},
                   {"结帐日", "%"},
                   {"业务员", salesman},
                   {"sKey", key}});
}

// Rows of one field per row, joined: "SH1 A-1 2000".
QStringList rows(const DataPacket &packet, const QStringList &fields, const QString &amount)
{
    QStringList result;
    for (const DataPacket::Row &row : packet.rows()) {
        QStringList parts;
        for (const QString &field : fields)
            parts << packet.value(row, field).toString();
        parts << Money::fromValue(packet.value(row, amount)).toText();
        result << parts.join(QLatin1Char(' '));
    }
    return result;
}

} // namespace

class DeliveryStatementsTest : public QObject
{
    Q_OBJECT

private slots:
    // Statement of account: delivery rows of the period and return rows of the period (also of a
    // delivery before it), the return unit only on the returned article's row.
    void statement_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void statement()
    {
        QFETCH(QString, connection);
        F f(connection);
        addFixture(f);
        const DataPacket own = report(f, 300201, u"东%"_s);
        QCOMPARE(rows(own, {u"送货单号"_s, u"货号"_s, u"退货单位"_s}, u"金额"_s),
                 (QStringList{u"SH1 A-1 袋 2000.000"_s,
                              u"SH1 B-2 kg 600.000"_s,
                              u"TH1 A-1 袋 -600.000"_s,
                              u"TH2 B-2 kg -150.000"_s}));
        QCOMPARE(F::column(own, u"退货数量"_s), (QStringList{"0", "0", "12", "50"}));
        QCOMPARE(F::column(own, u"数量"_s), (QStringList{"1000", "200", "0", "0"}));
        QCOMPARE(F::column(own, u"pono"_s), (QStringList{"PO-1", "PO-1", "PO-1", "PO-1"}));

        // "%" finds the customer without salesman; a salesman pattern leaves it out.
        QCOMPARE(report(f, 300201).rows().size(), 5);
        QCOMPARE(report(f, 300201, u"%"_s, u"%"_s, u"王"_s).rows().size(), 4);
        QCOMPARE(F::column(report(f, 300201, u"%"_s, u"th%"_s), u"送货单号"_s),
                 (QStringList{"TH1", "TH2"}));
        QCOMPARE(report(f, 300201, u"%"_s, u"B-2"_s).rows().size(), 2);
        QCOMPARE(report(f, 300201, u"%"_s, u"%"_s, u"%"_s, u"已收款"_s).rows().size(), 0);
        QCOMPARE(report(f, 300201, u"%'; drop table 送货主表; --"_s).rows().size(), 0);
        QCOMPARE(f.count("select count(*) from 送货主表"), 3);

        // Amounts are answered to the fen, as they print and are owed, delivery and return rows
        // alike: a line stored earlier with thousandths (1.235) and a return of 300 g at 1.2345
        // per kg (−0.37035).
        f.exec("update 送货明细 set 报价=1.2345,Price=1000,金额=1.235 where 送货单号='SH1' and "
               "物料编号=:a",
               {{":a", int(F::A)}});
        const DataPacket exact = report(f, 300201, u"东%"_s, u"A-1"_s);
        QCOMPARE(F::column(exact, u"送货单号"_s), (QStringList{"SH1", "TH1"}));
        QCOMPARE(exact.value(exact.rows().at(0), u"金额"_s).toDouble(), 1.24);
        QCOMPARE(exact.value(exact.rows().at(1), u"金额"_s).toDouble(), -0.37);
    }

    // Profit per delivery line, net of its return; returned goods at cost.
    void profitAndReturns_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void profitAndReturns()
    {
        QFETCH(QString, connection);
        F f(connection);
        addFixture(f);
        const DataPacket profit = report(f, 300202);
        const QStringList key{u"送货单号"_s, u"货号"_s};
        QCOMPARE(rows(profit, key, u"金额"_s),
                 (QStringList{u"SH1 A-1 1400.000"_s, u"SH1 B-2 600.000"_s, u"SH2 A-1 100.000"_s}));
        QCOMPARE(rows(profit, key, u"成本"_s),
                 (QStringList{u"SH1 A-1 350.000"_s, u"SH1 B-2 100.000"_s, u"SH2 A-1 50.000"_s}));
        QCOMPARE(rows(profit, key, u"返利"_s),
                 (QStringList{u"SH1 A-1 70.000"_s, u"SH1 B-2 0.000"_s, u"SH2 A-1 0.000"_s}));
        QCOMPARE(F::column(profit, u"退货数量"_s), (QStringList{"12", "0", "0"}));
        QCOMPARE(F::column(profit, u"退货单位"_s), (QStringList{u"袋"_s, "kg", "kg"}));
        QCOMPARE(Money::fromValue(profit.value(profit.rows().first(), u"成本单价"_s)), yuan(0.5));
        QCOMPARE(report(f, 300202, u"%"_s, u"%"_s, u"王"_s).rows().size(), 2);

        // Cost prices are answered as stored, not rounded to three decimals.
        f.exec("update 送货明细 set 单价=0.0012345,Price=2 where 送货单号='SH2'");
        const DataPacket exact = report(f, 300202, u"南%"_s);
        QCOMPARE(exact.rows().size(), 1);
        QCOMPARE(exact.value(exact.rows().first(), u"成本单价"_s).toDouble(), 0.0012345 * 2);
        QCOMPARE(exact.value(exact.rows().first(), u"成本"_s).toDouble(), 0.0012345 * 100);
        // Sales and rebate too: 0.12345 × 100 ÷ 7, not 1.764, and 0.25 × 100 ÷ 7, not 3.571.
        f.exec("update 送货明细 set 报价=0.12345,返利价=0.25,Price=7 where 送货单号='SH2'");
        const DataPacket sales = report(f, 300202, u"南%"_s);
        QCOMPARE(sales.value(sales.rows().first(), u"金额"_s).toDouble(), 0.12345 * 100 / 7);
        QCOMPARE(sales.value(sales.rows().first(), u"返利"_s).toDouble(), 0.25 * 100 / 7);
        const DataPacket total = report(f, 300204, u"南%"_s);
        QCOMPARE(total.value(total.rows().first(), u"总销售"_s).toDouble(), 0.12345 * 100 / 7);

        const DataPacket returned = report(f, 300203);
        QCOMPARE(rows(returned, {u"客户名称"_s, u"货号"_s}, u"成本"_s),
                 (QStringList{u"东'方 A-1 150.000"_s, u"东'方 B-2 25.000"_s}));
        QCOMPARE(report(f, 300203, u"%"_s, u"粉"_s).rows().size(), 2);
        QCOMPARE(report(f, 300203, u"%"_s, u"绿"_s).rows().size(), 0);
    }

    // Summary per customer: freight and packing once per note however many lines it has.
    void summary_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void summary()
    {
        QFETCH(QString, connection);
        F f(connection);
        addFixture(f);
        const DataPacket summary = report(f, 300204);
        QCOMPARE(summary.rows().size(), 2);
        const auto figures = [&](const QString &customer) {
            for (const DataPacket::Row &row : summary.rows()) {
                if (summary.value(row, u"客户名称"_s).toString() != customer)
                    continue;
                QStringList values;
                for (const char *field : {"总数量",
                                          "总净重",
                                          "总销售",
                                          "总成本",
                                          "总返利",
                                          "总运费",
                                          "总包装费",
                                          "总利润"})
                    values
                        << Money::fromValue(summary.value(row, QString::fromUtf8(field))).toText();
                return values.join(QLatin1Char(' '));
            }
            return QString();
        };
        QCOMPARE(figures(u"东'方"_s),
                 u"1200.000 900.000 2000.000 450.000 70.000 10.000 0.000 1470.000"_s);
        QCOMPARE(figures(u"南湖"_s), u"100.000 100.000 100.000 50.000 0.000 5.000 2.000 43.000"_s);
        QCOMPARE(report(f, 300204, u"%"_s, u"%"_s, u"王"_s).rows().size(), 1);
        // The state pattern is a bound value like any other.
        QCOMPARE(report(f, 300204, u"%"_s, u"%"_s, u"%"_s, u"x' or 'a'='a"_s).rows().size(), 0);
        QCOMPARE(report(f, 300204, u"%"_s, u"%"_s, u"%"_s, u"未收%"_s).rows().size(), 2);
    }
};

QTEST_GUILESS_MAIN(DeliveryStatementsTest)
#include "tst_deliverystatements.moc"

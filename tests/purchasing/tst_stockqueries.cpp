#include "purchasingfixture.h"
#include "testdatabase.h"

#include <QDate>
#include <QTest>

using namespace Common;

using namespace Qt::Literals::StringLiterals;

using F = PurchasingFixture;

namespace {

// The documents of March 2026 (range 03-01 .. 03-31), worked out by hand:
//   R1 一仓 03-01 华'彩: A 10 @2, A 10 @2 (two equal lines), B 4 @5
//   R2 二仓 03-31 蓝天:  A 6 @3            R3 一仓 04-01 华'彩: A 1 @1 (outside)
//   T1 03-31 蓝天: A 4 of R2               T2 03-20 华'彩: A 1 of R1
//   Z1 03-15 一仓→二仓: A 3 + A 2          Z2 03-31 二仓→一仓: B 1
//   write-offs BS1 一仓 03-20 A 1.5, BS2 二仓 03-31 A 2, BS3 一仓 04-01 A 9
//   premix B = A × 0.5 + A × 0.5: batches of 8 (一仓 03-10) and 6 (一仓 04-01)
// Stock: A 一仓 10+10+1-5-1 = 15, A 二仓 6+5-4 = 7, B 一仓 4+1 = 5, B 二仓 -1.
void addMarch(F &f)
{
    const auto ok = [](bool done, const QString &msg) {
        if (!done)
            qFatal("fixture: %s", qPrintable(msg));
    };
    QString msg;
    const auto receipt = [&](const char *number,
                             const QString &warehouse,
                             int supplier,
                             const char *date,
                             const QString &lines) {
        ok(f.call(100011,
                  200401,
                  {{"进仓单号", number},
                   {"仓库", warehouse},
                   {"供应商", supplier},
                   {"进仓日期", date},
                   {"备注", ""},
                   {"收款", "未付款"},
                   {"进仓明细", lines}},
                  &msg),
           msg);
    };
    receipt(
        "R1",
        F::W1,
        F::Supplier,
        "2026-03-01",
        F::receiptLines({{F::A, 2, 10, "kg", 10}, {F::A, 2, 10, "kg", 10}, {F::B, 5, 4, "kg", 4}}));
    receipt("R2", F::W2, F::OtherSupplier, "2026-03-31", F::receiptLines({{F::A, 3, 6, "kg", 6}}));
    receipt("R3", F::W1, F::Supplier, "2026-04-01", F::receiptLines({{F::A, 1, 1, "kg", 1}}));
    const auto stockReturn = [&](const char *number,
                                 int supplier,
                                 const char *date,
                                 const char *receiptNumber,
                                 double net) {
        ok(f.call(100023,
                  200401,
                  {{"退货单号", number},
                   {"供应商", supplier},
                   {"退货日期", date},
                   {"备注", ""},
                   {"退货明细",
                    F::packet({"物料编号", "进仓单号", "数量", "单位", "净重", "单价"},
                              {{F::A, receiptNumber, net, "kg", net, 0}})}},
                  &msg),
           msg);
    };
    stockReturn("T1", F::OtherSupplier, "2026-03-31", "R2", 4);
    stockReturn("T2", F::Supplier, "2026-03-20", "R1", 1);
    const auto transfer = [&](const char *number,
                              const QString &from,
                              const QString &to,
                              const char *date,
                              const QList<QVariantList> &lines) {
        ok(f.call(100013,
                  200401,
                  {{"转移单号", number},
                   {"原仓库", from},
                   {"目标仓库", to},
                   {"转移日期", date},
                   {"备注", "移"},
                   {"转移明细", F::packet({"物料编号", "单价", "数量", "单位", "净重"}, lines)}},
                  &msg),
           msg);
    };
    transfer("Z1", F::W1, F::W2, "2026-03-15", {{F::A, 1, 3, "kg", 3}, {F::A, 1, 2, "kg", 2}});
    transfer("Z2", F::W2, F::W1, "2026-03-31", {{F::B, 1, 1, "kg", 1}});
    const auto writeOff
        = [&](const char *number, const QString &warehouse, const char *date, double net) {
              f.exec("insert into 物料报损主表(报损单号,仓库,报损日期,备注) values(:n,:w,:d,'')",
                     {{":n", number}, {":w", warehouse}, {":d", date}});
              f.exec("insert into 物料报损明细(报损单号,物料编号,净重) values(:n,10000,:q)",
                     {{":n", number}, {":q", net}});
          };
    writeOff("BS1", F::W1, "2026-03-20", 1.5);
    writeOff("BS2", F::W2, "2026-03-31", 2);
    writeOff("BS3", F::W1, "2026-04-01", 9);
    f.exec("insert into 配粉主表(物料编号,原粉编号,附粉编号,比例,比值) "
           "values(10001,10000,10000,'1:1',0.5)");
    f.exec("insert into 配粉明细(物料编号,净重,仓库,配粉日期) values(10001,8,:w,'2026-03-10')",
           {{":w", F::W1}});
    f.exec("insert into 配粉明细(物料编号,净重,仓库,配粉日期) values(10001,6,:w,'2026-04-01')",
           {{":w", F::W1}});
    f.exec("update 物料仓库主表 set 最小库存=20 where 物料编号=10000");
    f.exec("update 物料仓库主表 set 最小库存=3 where 物料编号=10001");
}

// "column1/column2/..." per row, sorted, so that the order of equal sort keys does not matter.
QStringList rows(const DataPacket &packet, const QStringList &fields)
{
    QStringList lines;
    for (const DataPacket::Row &row : packet.rows()) {
        QStringList values;
        for (const QString &field : fields)
            values << packet.value(row, field).toString();
        lines << values.join(QLatin1Char('/'));
    }
    lines.sort();
    return lines;
}

double total(const DataPacket &packet, const QString &field)
{
    double sum = 0;
    for (const DataPacket::Row &row : packet.rows())
        sum += packet.value(row, field).toDouble();
    return sum;
}

} // namespace

class StockQueriesTest : public QObject
{
    Q_OBJECT

private slots:
    void reports_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void reports()
    {
        QFETCH(QString, connection);
        F f(connection);
        addMarch(f);
        const auto report
            = [&](int operation, std::initializer_list<std::pair<QString, QVariant>> extra) {
                  QString document = SessionFixture::doc({{"function", 100010},
                                                          {"operation", operation},
                                                          {"开始日期", "2026-03-01"},
                                                          {"结束日期", "2026-03-31"},
                                                          {"仓库", "%"},
                                                          {"供应商", "%"},
                                                          {"收款", "%"},
                                                          {"sKey", "%"}});
                  for (const auto &[name, value] : extra)
                      ParamDoc::setParam(document, name, value);
                  QString reply;
                  if (!f.request(document, &reply))
                      qWarning("request failed: %s", qPrintable(reply));
                  DataPacket packet;
                  packet.fromXml(reply);
                  return packet;
              };

        // Stock on hand: each item once per warehouse, formulas left out.
        QCOMPARE(
            rows(report(300101, {}), {u"货号"_s, u"仓库"_s, u"仓存量"_s, u"金额"_s}),
            (QStringList{
                u"A-1/一仓/15/15"_s, u"A-1/二仓/7/7"_s, u"B-2/一仓/5/5"_s, u"B-2/二仓/-1/-1"_s}));
        QCOMPARE(report(300101, {{"仓库", F::W1}, {"sKey", "B%"}}).rows().size(), 1);

        // Receipts with their returns: the equal lines both, each net of the return naming them.
        QCOMPARE(rows(report(300102, {{"供应商", "华'%"}}),
                      {u"进仓单号"_s, u"货号"_s, u"退货数量"_s, u"金额"_s}),
                 (QStringList{"R1/A-1/1/18", "R1/A-1/1/18", "R1/B-2/0/20"}));
        QCOMPARE(rows(report(300102, {{"供应商", "蓝%"}}),
                      {u"进仓单号"_s, u"进仓日期"_s, u"退货数量"_s, u"退货单位"_s, u"金额"_s}),
                 QStringList{"R2/2026-03-31/4/kg/6"});
        QCOMPARE(report(300102, {{"sKey", "%'%"}}).rows().size(), 0);

        // Transfers summed per item and header; either warehouse matches.
        QCOMPARE(rows(report(300103, {}), {u"货号"_s, u"转移数量"_s, u"原仓库"_s, u"目标仓库"_s}),
                 (QStringList{u"A-1/5/一仓/二仓"_s, u"B-2/1/二仓/一仓"_s}));
        QCOMPARE(report(300103, {{"仓库", F::W2}, {"sKey", "原材%"}}).rows().size(), 1);

        QCOMPARE(rows(report(300104, {}), {u"货号"_s, u"数量"_s, u"仓库"_s}),
                 (QStringList{u"A-1/1.5/一仓"_s, u"A-1/2/二仓"_s}));

        // Premix use: base and additive halves are both counted, 4 + 4.
        QCOMPARE(rows(report(300105, {}), {u"货号"_s, u"数量"_s, u"仓库"_s}),
                 QStringList{u"A-1/8/一仓"_s});

        // Movements are journaled on the day of posting.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(rows(report(300106, {{"开始日期", today}, {"结束日期", today}}),
                      {u"货号"_s, u"入库数"_s, u"出库数"_s}),
                 (QStringList{"A-1/32/-10", "B-2/5/-1"}));
        QCOMPARE(rows(report(300106, {{"开始日期", today}, {"结束日期", today}, {"仓库", F::W2}}),
                      {u"货号"_s, u"入库数"_s, u"出库数"_s}),
                 (QStringList{"A-1/11/-4", "B-2/0/-1"}));

        // Alarm: one warehouse named exactly, strictly below the minimum.
        QCOMPARE(rows(report(300107, {{"仓库", F::W2}}), {u"货号"_s, u"差额"_s}),
                 (QStringList{"A-1/13", "B-2/4"}));
        QCOMPARE(rows(report(300107, {{"仓库", F::W1}}), {u"货号"_s, u"差额"_s}),
                 QStringList{"A-1/5"});
        QCOMPARE(report(300107, {}).rows().size(), 0);

        // Supplier statement: equal receipt lines stay two rows, returns are negative, the last
        // day of the range is inside, and a return of two equal lines' item counts once.
        const DataPacket statement = report(300201, {});
        QCOMPARE(rows(statement, {u"进仓单号"_s, u"货号"_s, u"退货数量"_s, u"金额"_s}),
                 (QStringList{"R1/A-1/0/20",
                              "R1/A-1/0/20",
                              "R1/B-2/0/20",
                              "R2/A-1/0/18",
                              "T1/A-1/4/-12",
                              "T2/A-1/1/-2"}));
        QCOMPARE(total(statement, u"金额"_s), 64.0);
        QCOMPARE(total(report(300201, {{"供应商", "华'%"}}), u"金额"_s), 58.0);
        QCOMPARE(report(300201, {{"sKey", "R1' or '1'='1"}}).rows().size(), 0);

        // A second return of R2's line: the line shows once, net of both returns (6 - 4 - 1 kg
        // at 3), so the list's total is what was kept.
        QString msg;
        QVERIFY2(f.call(100023,
                        200401,
                        {{"退货单号", "T3"},
                         {"供应商", F::OtherSupplier},
                         {"退货日期", "2026-03-31"},
                         {"备注", ""},
                         {"退货明细",
                          F::packet({"物料编号", "进仓单号", "数量", "单位", "净重", "单价"},
                                    {{F::A, "R2", 1, "kg", 1, 0}})}},
                        &msg),
                 qPrintable(msg));
        QCOMPARE(rows(report(300102, {{"供应商", "蓝%"}}),
                      {u"进仓单号"_s, u"退货数量"_s, u"退货单位"_s, u"金额"_s}),
                 QStringList{"R2/5/kg/3"});
    }

    // Stock movements count opening stock as posted, its changes included, and stocktakes not.
    // Worked out by hand (today):
    //   A 一仓: opening 100 (+100), receipt 30 (+30), opening 80 (-20), counted 95 (none)
    //   B 二仓: opening 5 (+5), opening 5 again (0), counted 12 (none), opening 2 (-3)
    //   A 二仓: counted 7 only, so no row of its own
    // 入库数/出库数: A 130/-20, B 5/-3; stock A 一仓 95, A 二仓 7, B 二仓 9.
    void movementsAfterOpeningStock_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void movementsAfterOpeningStock()
    {
        QFETCH(QString, connection);
        F f(connection);
        QString msg;
        const auto inventory
            = [&](int operation, const char *code, const QString &warehouse, const char *quantity) {
                  const bool done = f.call(100014,
                                           operation,
                                           {{"货号", code},
                                            {"仓库", warehouse},
                                            {"初始库存", quantity},
                                            {"实际库存", quantity}},
                                           &msg);
                  if (!done)
                      qWarning("inventory refused: %s", qPrintable(msg));
                  return done;
              };
        QVERIFY(inventory(200402, "A-1", F::W1, "100"));
        QVERIFY(f.receipt(200401, "R1", F::receiptLines({{F::A, 2, 30, "kg", 30}})));
        QVERIFY(inventory(200402, "A-1", F::W1, "80"));
        QVERIFY(inventory(200401, "A-1", F::W1, "95"));
        QVERIFY(inventory(200402, "B-2", F::W2, "5"));
        QVERIFY(inventory(200402, "B-2", F::W2, "5"));
        QVERIFY(inventory(200401, "B-2", F::W2, "12"));
        QVERIFY(inventory(200402, "B-2", F::W2, "2"));
        QVERIFY(inventory(200401, "A-1", F::W2, "7"));

        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const auto movements = [&](const QString &warehouse) {
            return rows(
                f.list(
                    100010,
                    300106,
                    {{"开始日期", today}, {"结束日期", today}, {"仓库", warehouse}, {"sKey", "%"}}),
                {u"货号"_s, u"入库数"_s, u"出库数"_s});
        };
        QCOMPARE(movements("%"), (QStringList{"A-1/130/-20", "B-2/5/-3"}));
        QCOMPARE(movements(F::W2), QStringList{"B-2/5/-3"});
        QCOMPARE(
            rows(f.list(100010, 300101, {{"仓库", "%"}, {"sKey", "%"}}),
                 {u"货号"_s, u"仓库"_s, u"初始库存"_s, u"仓存量"_s}),
            (QStringList{
                u"A-1/一仓/80/95"_s, u"A-1/二仓/0/7"_s, u"B-2/一仓/0/0"_s, u"B-2/二仓/2/9"_s}));
    }

    // The reports answer no command, and without the right a report is the no-permission packet.
    void rights_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void rights()
    {
        QFETCH(QString, connection);
        F f(connection);
        QString msg;
        QVERIFY(!f.call(100010, 300101, {{"仓库", "%"}, {"sKey", "%"}}, &msg));
        QCOMPARE(msg, u"您没有使用这项功能的权限!"_s);
        QVERIFY(!f.call(100010, 200401, {}, &msg));
        QCOMPARE(msg, u"您没有使用这项功能的权限!"_s);
        f.setRights(QString(128, QLatin1Char('0')));
        const DataPacket refused = f.list(100010, 300101, {{"仓库", "%"}, {"sKey", "%"}});
        QCOMPARE(refused.fields().size(), 1);
        QCOMPARE(refused.fields().first().name, u"没有权限查看该列表"_s);
    }
};

QTEST_GUILESS_MAIN(StockQueriesTest)
#include "tst_stockqueries.moc"

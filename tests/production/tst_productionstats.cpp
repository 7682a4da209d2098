#include "productionfixture.h"
#include "testdatabase.h"

#include <algorithm>

using namespace Common;
using namespace Server;

using F = ProductionFixture;

// The production statistics of the production orders' list request, each against one small set of
// orders, lines, write-offs and stock whose figures are worked out by hand below.
class ProductionStatsTest : public QObject
{
    Q_OBJECT

private slots:
    void statistics_data();
    void statistics();
    void protectedLists_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void protectedLists();
};

namespace {

enum { G = 10003, H = 10004 };

// Formulas: F (SF-1, customer 华彩, 份重 2), G (SF-2, customer 蓝天, 份重 0), H (SF-3, customer
// row missing, 份重 4).
//
// Orders (date, warehouse, formula, order customer, batches, product weight, unit cost; lines as
// material weight per batch, way, price):
//   SC1 03-01 W1 F 华彩 2 batches 8 @4.5: A 3 代料 1.5, B 1 客供
//   SC2 03-01 W1 F 华彩 1 batch   5 @4.5: A 2 代料 1.5, B 1 其他
//   SC3 03-02 W2 F 华彩 3 batches 6 @4.5: A 1 代料 2
//   SC4 03-02 W1 G 蓝天 2 batches 3 @2:   A 1 代料 1.5
//   SC5 03-02 W1 H 华彩 1 batch  10 @1:   A 4 代料 1.5
//   SC6 03-02 W1 F (no customer row) 2 @3, no lines
//   SC7 02-01 W1 F 华彩 1 batch   2 @4.5: A 1 代料 1.5 (outside the dates)
// Write-offs: BS1 03-06 SC3 8; BS2 03-06 SC1 1 + SC2 2; BS3 03-06 SC4 1; BS4 03-06 SC5 1;
// BS5 03-10 SC1 2.
// Product stock: F W1 8+5+2-1-2-2 = 10, F W2 6-8 = -2, G W1 5 (set) -1 = 4, H W1 -1.
void buildFixture(F &f)
{
    f.addItem(G, "G-4", "配方", "黄");
    f.addItem(H, "H-5", "配方", "紫");
    f.exec("insert into 配方主表(物料编号,色粉编号,颜色,用料,客户,份重,分类,备注) values"
           "(10003,'SF-2','黄','PE',2,0,'母粒',''),(10004,'SF-3','紫','PE',77,4,'色粉','')");
    const auto order = [&](const char *number,
                           const QString &w,
                           int batches,
                           double weight,
                           const QList<F::Line> &lines,
                           const char *day) {
        QString msg;
        if (!f.order(200401, number, w, batches, weight, F::orderLines(lines), &msg, day))
            qFatal("order %s: %s", number, qPrintable(msg));
    };
    order("SC1", F::W1, 2, 8, {{F::A, 3, "代料"}, {F::B, 1, "客供"}}, "2026-03-01");
    order("SC2", F::W1, 1, 5, {{F::A, 2, "代料"}, {F::B, 1, "其他"}}, "2026-03-01");
    order("SC3", F::W2, 3, 6, {{F::A, 1, "代料"}}, "2026-03-02");
    order("SC7", F::W1, 1, 2, {{F::A, 1, "代料"}}, "2026-02-01");
    f.exec("update 生产明细 set 单价=2 where 生产单号='SC3'");
    const auto header
        = [&](const char *number, int formula, int customer, double weight, double cost) {
              f.exec("insert into "
                     "生产主表(生产单号,物料编号,数量,单位,净重,单价,打粉次数,仓库,客户,生产日期,"
                     "备注) values(:n,:f,1,'份',:w,:c,:b,:wh,:cu,'2026-03-02','')",
                     {{":n", QString::fromUtf8(number)},
                      {":f", formula},
                      {":w", weight},
                      {":c", cost},
                      {":b", QString::fromUtf8(number) == "SC4" ? 2 : 1},
                      {":wh", F::W1},
                      {":cu", customer}});
          };
    header("SC4", G, F::OtherCustomer, 3, 2);
    header("SC5", H, F::Customer, 10, 1);
    header("SC6", F::F, 77, 2, 3);
    f.exec("insert into 生产明细(生产单号,物料编号,重量,单价,净重,方式) values"
           "('SC4',10000,1,1.5,1,'代料'),('SC5',10000,4,1.5,4,'代料')");
    f.setOpening(G, F::W1, 5);
    const auto loss
        = [&](const char *number, const QList<std::pair<QString, double>> &lines, const char *day) {
              QString msg;
              if (!f.productionLoss(200401, number, F::lossLines(lines), &msg, day))
                  qFatal("write-off %s: %s", number, qPrintable(msg));
          };
    loss("BS1", {{"SC3", 8}}, "2026-03-06");
    loss("BS2", {{"SC1", 1}, {"SC2", 2}}, "2026-03-06");
    loss("BS3", {{"SC4", 1}}, "2026-03-06");
    loss("BS4", {{"SC5", 1}}, "2026-03-06");
    loss("BS5", {{"SC1", 2}}, "2026-03-10");
}

// One row as "v1|v2|...": numbers in their shortest form, null as "null".
QStringList rows(const DataPacket &packet, const QStringList &fields)
{
    QStringList result;
    for (const DataPacket::Row &row : packet.rows()) {
        QStringList cells;
        for (const QString &field : fields) {
            const QVariant v = packet.value(row, field);
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            cells << (v.isNull() || v.toString().isEmpty() ? QStringLiteral("null")
                      : ok                                 ? QString::number(d)
                                                           : v.toString().left(10));
        }
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

} // namespace

void ProductionStatsTest::statistics_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<F::Values>("criteria");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("sorted"); // rows compared as a set (warehouse names sort by locale)
    QTest::addColumn<QStringList>("expected");
    const QStringList use{"色粉编号", "货号", "生产日期", "仓库", "生产用量", "单价", "金额"};
    const QStringList total{"货号", "仓库", "生产用量", "单价", "金额"};
    const QStringList made{"生产单号", "客户", "色粉编号", "生产数量"};
    const QStringList stock{"色粉编号", "仓库", "仓存量"};
    const QStringList lost{"色粉编号", "仓库", "报损日期", "报损数量"};
    const QStringList cost{"生产单号", "色粉编号", "成本"};
    struct Case
    {
        const char *name;
        int operation;
        F::Values criteria;
        QStringList fields;
        bool sorted;
        QStringList expected;
    };
    const QList<Case> cases{
        // 代料 lines only; SC1+SC2 on one day, price and warehouse; H's customer row is missing.
        {"use per day",
         300301,
         {},
         use,
         false,
         {"SF-1|A-1|2026-03-01|一仓|8|1.5|12",
          "SF-1|A-1|2026-03-02|二仓|3|2|6",
          "SF-2|A-1|2026-03-02|一仓|2|1.5|3"}},
        {"use per day of a customer",
         300301,
         {{"客户", "蓝%"}},
         use,
         false,
         {"SF-2|A-1|2026-03-02|一仓|2|1.5|3"}},
        {"use per day by formula key",
         300301,
         {{"sKey", "SF-1"}},
         use,
         false,
         {"SF-1|A-1|2026-03-01|一仓|8|1.5|12", "SF-1|A-1|2026-03-02|二仓|3|2|6"}},
        // SC1 6 + SC2 2 + SC4 2 + SC5 4 at 1.5 in W1; SC3 at 2 in W2; SC7 outside the dates.
        {"use in total", 300306, {}, total, false, {"A-1|一仓|14|1.5|21", "A-1|二仓|3|2|6"}},
        {"use in total of a warehouse",
         300306,
         {{"仓库", F::W2}},
         total,
         false,
         {"A-1|二仓|3|2|6"}},
        // Product weight / 份重, rounded: 8/2, 5/2, 6/2, 3/0 (none), 10/4; SC6's customer is missing.
        {"products per order",
         300302,
         {},
         made,
         false,
         {"SC1|华彩|SF-1|4",
          "SC2|华彩|SF-1|3",
          "SC3|华彩|SF-1|3",
          "SC4|蓝天|SF-2|null",
          "SC5|华彩|SF-3|3"}},
        {"products per order by number",
         300302,
         {{"sKey", "SC4"}},
         made,
         false,
         {"SC4|蓝天|SF-2|null"}},
        // F W1 10/2, F W2 -2/2, G W1 4/0; H has no customer row; no dates apply.
        {"finished stock",
         300303,
         {{"开始日期", "2030-01-01"}, {"结束日期", "2030-01-01"}},
         stock,
         true,
         {"SF-1|一仓|5", "SF-1|二仓|-1", "SF-2|一仓|null"}},
        {"finished stock of a category",
         300303,
         {{"分类", "母粒"}},
         stock,
         true,
         {"SF-2|一仓|null"}},
        // On 03-06: BS2 (1+2)/2 in SC1's and SC2's W1, BS1 8/2 in SC3's W2, BS3 1/0; BS4's formula
        // has no customer row; BS5 is outside the dates.
        {"write-offs",
         300304,
         {{"开始日期", "2026-03-06"}, {"结束日期", "2026-03-06"}},
         lost,
         true,
         {"SF-1|一仓|2026-03-06|2", "SF-1|二仓|2026-03-06|4", "SF-2|一仓|2026-03-06|null"}},
        {"write-offs of a warehouse",
         300304,
         {{"开始日期", "2026-03-06"}, {"结束日期", "2026-03-10"}, {"仓库", F::W1}},
         lost,
         true,
         {"SF-1|一仓|2026-03-06|2", "SF-1|一仓|2026-03-10|1", "SF-2|一仓|2026-03-06|null"}},
        // 净重 × 单价; SC5's formula has no customer row, SC6 counts by its formula's customer.
        {"cost per order",
         300305,
         {},
         cost,
         false,
         {"SC1|SF-1|36", "SC2|SF-1|22.5", "SC3|SF-1|27", "SC4|SF-2|6", "SC6|SF-1|6"}},
        {"cost per order of a category", 300305, {{"分类", "母粒"}}, cost, false, {"SC4|SF-2|6"}},
        {"key that is no pattern", 300305, {{"sKey", "' or ''='"}}, cost, false, {}},
    };
    for (const QString &kind : TestDatabases::kinds()) {
        for (const Case &c : cases)
            TestDatabases::newRow(kind, c.name)
                << c.operation << c.criteria << c.fields << c.sorted << c.expected;
    }
}

void ProductionStatsTest::statistics()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(F::Values, criteria);
    QFETCH(QStringList, fields);
    QFETCH(bool, sorted);
    QFETCH(QStringList, expected);
    F f(connection);
    buildFixture(f);
    const F::Values all{{"RecNo", 0},
                        {"开始日期", "2026-03-01"},
                        {"结束日期", "2026-03-02"},
                        {"客户", "%"},
                        {"仓库", "%"},
                        {"分类", "%"},
                        {"sKey", "%"}};
    QStringList actual = rows(f.list(100019, operation, all + criteria), fields);
    if (sorted) {
        std::sort(actual.begin(), actual.end());
        std::sort(expected.begin(), expected.end());
    }
    QCOMPARE(actual, expected);
}

void ProductionStatsTest::protectedLists()
{
    QFETCH(QString, connection);
    F f(connection);
    buildFixture(f);
    ServerSettings settings = Globals::instance().settings();
    settings.protectedLists = true;
    Globals::instance().setSettings(settings);
    for (int operation : {300001, 300301, 300306}) {
        QString reply;
        QVERIFY(f.request(SessionFixture::doc({{"function", 100019},
                                               {"operation", operation},
                                               {"开始日期", "2026-03-01"},
                                               {"结束日期", "2026-03-02"},
                                               {"客户", "%"},
                                               {"仓库", "%"},
                                               {"分类", "%"},
                                               {"sKey", "%"}}),
                          &reply));
        DataPacket packet;
        packet.fromXml(reply);
        QCOMPARE(packet.fields().first().name, QStringLiteral("没有权限查看该列表"));
        QCOMPARE(packet.rows().size(), 1);
    }
    settings.protectedLists = false;
    Globals::instance().setSettings(settings);
}

QTEST_GUILESS_MAIN(ProductionStatsTest)
#include "tst_productionstats.moc"

#include "documentrefusals.h"
#include "salesfixture.h"
#include "testdatabase.h"

#include <QTest>

using namespace Common;

using namespace Qt::Literals::StringLiterals;

using F = SalesFixture;

namespace {

const QString Back = QString::fromUtf8("退回仓库");
const QString Scrap = QString::fromUtf8("直接报废");

// SH1 from W1 (A 10 kg, B 2 kg), SH2 from W2 (A 5 kg), both to the returning customer; SH3 from
// W2 to another customer (B 3 kg). Stock starts at 50 kg everywhere.
void addDeliveries(F &f)
{
    f.exec("update 物料仓库明细 set 仓存量=50000,初始库存=50000");
    QVERIFY(f.delivery(
        200401, "SH1", F::deliveryLines({F::kgLine(F::A, 5, 10000), F::kgLine(F::B, 1, 2000)})));
    QVERIFY(f.delivery(
        200401, "SH2", F::deliveryLines({F::kgLine(F::A, 5, 5000)}), nullptr, F::W2, "2026-03-12"));
    QVERIFY(f.delivery(200401,
                       "SH3",
                       F::deliveryLines({F::kgLine(F::B, 5, 3000)}),
                       nullptr,
                       F::W2,
                       "2026-03-12",
                       F::NoSalesman));
}

} // namespace

class CustomerReturnsTest : public QObject
{
    Q_OBJECT

private slots:
    // Returned lines go back into their own notes' warehouses, scrapped ones move nothing; modify
    // and delete reverse what the stored lines booked, and stock stays opening plus journal.
    void stockFollowsLines_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void stockFollowsLines()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QString msg;
        QVERIFY2(f.customerReturn(200401,
                                  "TH1",
                                  F::returnLines({{"SH1", F::A, 1, "kg", 1000, 0.01, Back},
                                                  {"SH2", F::A, 2, "kg", 2000, 0.01, Back},
                                                  {"SH1", F::B, 1, "kg", 1000, 0.01, Scrap}}),
                                  &msg),
                 qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 41000.0);
        QCOMPARE(f.stock(F::A, F::W2), 47000.0);
        QCOMPARE(f.stock(F::B, F::W1), 48000.0);
        QCOMPARE(f.journalMismatches(), 0);

        // The scrapped line goes back to stock, the W2 line is scrapped instead.
        QVERIFY2(f.customerReturn(200402,
                                  "TH1",
                                  F::returnLines({{"SH1", F::A, 1, "kg", 1000, 0.01, Back},
                                                  {"SH2", F::A, 2, "kg", 2000, 0.01, Scrap},
                                                  {"SH1", F::B, 1, "kg", 1000, 0.01, Back}}),
                                  &msg),
                 qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 41000.0);
        QCOMPARE(f.stock(F::A, F::W2), 45000.0);
        QCOMPARE(f.stock(F::B, F::W1), 49000.0);
        QCOMPARE(f.journalMismatches(), 0);

        // The lines with their notes' warehouses (the list imposes no order).
        const DataPacket lines = f.list(100022, 300002, {{"退货单号", "TH1"}});
        QStringList shown;
        for (const DataPacket::Row &row : lines.rows()) {
            shown << QStringList{lines.value(row, u"送货单号"_s).toString(),
                                 lines.value(row, u"货号"_s).toString(),
                                 lines.value(row, u"仓库"_s).toString(),
                                 lines.value(row, u"操作"_s).toString()}
                         .join(QLatin1Char('/'));
        }
        shown.sort();
        QCOMPARE(shown,
                 (QStringList{u"SH1/A-1/"_s + F::W1 + u"/"_s + Back,
                              u"SH1/B-2/"_s + F::W1 + u"/"_s + Back,
                              u"SH2/A-1/"_s + F::W2 + u"/"_s + Scrap}));

        QVERIFY2(f.call(100022, 200403, {{"退货单号", "TH1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 40000.0);
        QCOMPARE(f.stock(F::A, F::W2), 45000.0);
        QCOMPARE(f.stock(F::B, F::W1), 48000.0);
        QCOMPARE(f.count("select count(*) from 退货明细"), 0);
        QCOMPARE(f.journalMismatches(), 0);
        // The note is free again.
        QVERIFY2(f.call(100021, 200403, {{"送货单号", "SH1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.count("select count(*) from UserLogs where 描述 like '%退货:TH1'"), 3);
    }

    void refusals_data()
    {
        const QString one = F::returnLines({{"SH1", F::A, 1, "kg", 1000, 0.01, Back}});
        DocumentRefusals::addRows(
            QList<DocumentRefusal>{
                {"add existing", 200401, "TH1", one, "记录已经存在!"},
                {"add existing without lines", 200401, "TH1", F::returnLines({}), "没有明细记录!"},
                {"modify without lines", 200402, "TH1", QString(), "没有明细记录!"},
                {"modify missing", 200402, "TH9", one, "记录不存在!"},
                {"delete missing", 200403, "TH9", QString(), "记录不存在!"},
                {"unknown note",
                 200401,
                 "TH2",
                 F::returnLines({{"SH1", F::A, 1, "kg", 1000, 0.01, Back},
                                 {"SH9", F::A, 1, "kg", 1000, 0.01, Back}}),
                 "送货单号不存在!"},
                {"article not on the note",
                 200401,
                 "TH2",
                 F::returnLines({{"SH2", F::B, 1, "kg", 1000, 0.01, Back}}),
                 "送货单明细不存在!"},
                {"another customer's note",
                 200401,
                 "TH2",
                 F::returnLines({{"SH3", F::B, 1, "kg", 1000, 0.01, Scrap}}),
                 "送货单不属于该客户!"},
                {"more than delivered",
                 200401,
                 "TH2",
                 F::returnLines({{"SH1", F::A, 10.001, "kg", 10001, 0.01, Scrap}}),
                 "退货数量超过送货数量!"},
                {"two lines more than delivered",
                 200401,
                 "TH2",
                 F::returnLines({{"SH1", F::A, 6, "kg", 6000, 0.01, Back},
                                 {"SH1", F::A, 5, "kg", 5000, 0.01, Scrap}}),
                 "退货数量超过送货数量!"},
                {"with another return more than delivered",
                 200401,
                 "TH2",
                 F::returnLines({{"SH2", F::A, 4.001, "kg", 4001, 0.01, Back}}),
                 "退货数量超过送货数量!"},
                {"modified to more than delivered",
                 200402,
                 "TH1",
                 F::returnLines({{"SH2", F::A, 5.001, "kg", 5001, 0.01, Back}}),
                 "退货数量超过送货数量!"},
                {"net weight no number",
                 200402,
                 "TH1",
                 F::returnLines({{"SH1", F::A, 1, "kg", "x", 0.01, Back}}),
                 "货号[A-1]的净重不是有效的数字!"},
                {"item no number",
                 200401,
                 "TH2",
                 F::returnLines({{"SH1", "A", 1, "kg", 1, 0.01, Back}}),
                 "第1行的物料不存在!"},
                {"negative net weight slips no cap",
                 200402,
                 "TH1",
                 F::returnLines({{"SH2", F::A, 1, "kg", -5, 0.01, Back}}),
                 "货号[A-1]的净重必须大于0!"},
                {"unknown action",
                 200401,
                 "TH2",
                 F::returnLines({{"SH1", F::A, 1, "kg", 1, 0.01, "送回"}}),
                 "货号[A-1]的操作只能是退回仓库或直接报废!"},
                {"without delivery note",
                 200401,
                 "TH2",
                 F::returnLines({{"", F::A, 1, "kg", 1, 0.01, Back}}),
                 "货号[A-1]的送货单号不能为空!"},
            }
            + DocumentRefusals::BadLines::common(
                {F::returnLines({{"SH1", F::A, 1, "kg", 1000, 0.01, Back}}), "TH2", "货号[A-1]"})
            + DocumentRefusals::badNumbers(
                F::returnLines({{"SH1", F::A, 1, "kg", 1000, 0.01, Back}}), u"退货单号"_s));
    }
    void refusals()
    {
        const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
        F f(connection);
        addDeliveries(f);
        QVERIFY(f.customerReturn(
            200401, "TH1", F::returnLines({{"SH2", F::A, 1, "kg", 1000, 0.01, Back}})));
        const QString before = f.snapshot();
        QString msg;
        QVERIFY(!f.customerReturn(operation, number, lines, &msg));
        QCOMPARE(msg, message);
        QCOMPARE(f.snapshot(), before);
    }

    // A note's line may be returned up to what it delivered, over several returns; a modified
    // return replaces its own stored lines in that sum. The note keeps its customer.
    void returnUpToDelivered_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void returnUpToDelivered()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QString msg;
        QVERIFY2(
            f.customerReturn(
                200401, "TH1", F::returnLines({{"SH1", F::A, 4, "kg", 4000, 0.01, Back}}), &msg),
            qPrintable(msg));
        QVERIFY2(f.customerReturn(200401,
                                  "TH2",
                                  F::returnLines({{"SH1", F::A, 5, "kg", 5000, 0.01, Back},
                                                  {"SH1", F::A, 1, "kg", 1000, 0.01, Scrap}}),
                                  &msg),
                 qPrintable(msg));
        QVERIFY2(
            f.customerReturn(
                200402, "TH1", F::returnLines({{"SH1", F::A, 4, "kg", 4000, 0.01, Scrap}}), &msg),
            qPrintable(msg));
        QVERIFY(!f.customerReturn(
            200402, "TH1", F::returnLines({{"SH1", F::A, 4.5, "kg", 4500, 0.01, Scrap}}), &msg));
        QCOMPARE(msg, u"退货数量超过送货数量!"_s);
        QCOMPARE(f.stock(F::A, F::W1), 45000.0);
        QCOMPARE(f.journalMismatches(), 0);

        // The returned note keeps its customer.
        QVERIFY(!f.delivery(200402,
                            "SH1",
                            F::deliveryLines({F::kgLine(F::A, 5, 10000), F::kgLine(F::B, 1, 2000)}),
                            &msg,
                            F::W1,
                            "2026-03-10",
                            F::NoSalesman));
        QCOMPARE(msg, u"该送货单已经退货，不能更改客户!"_s);
    }

    // The list finds a return by number, remark or any line's article; keys are bound values.
    void list_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void list()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QVERIFY(f.customerReturn(
            200401, "TH1", F::returnLines({{"SH1", F::B, 1, "kg", 1000, 0.01, Scrap}})));
        QVERIFY(f.customerReturn(200401,
                                 "TH2",
                                 F::returnLines({{"SH2", F::A, 1, "kg", 1000, 0.01, Back}}),
                                 nullptr,
                                 "2026-03-20"));
        const auto numbers = [&](const QString &key, const QString &range = u"False"_s) {
            return F::column(f.list(100022,
                                    300001,
                                    {{"RecNo", 0},
                                     {"日期范围", range},
                                     {"开始日期", "2026-03-16"},
                                     {"结束日期", "2026-03-20"},
                                     {"客户", "%"},
                                     {"sKey", key}}),
                             u"退货单号"_s);
        };
        QCOMPARE(numbers("%"), (QStringList{"TH2", "TH1"}));
        QCOMPARE(numbers("%", "True"), (QStringList{"TH2"}));
        QCOMPARE(numbers("B-2"), (QStringList{"TH1"}));
        QCOMPARE(numbers(u"红"_s), (QStringList{"TH2"}));
        QCOMPARE(numbers("th1"), (QStringList{"TH1"}));
        QCOMPARE(numbers("%' or 1=1 --"), QStringList());
    }
};

QTEST_GUILESS_MAIN(CustomerReturnsTest)
#include "tst_customerreturns.moc"

#include "documentfields.h"
#include "documentrefusals.h"
#include "productionfixture.h"
#include "testdatabase.h"

using namespace Common;

using F = ProductionFixture;

// Production write-offs (product of production orders) and stock write-offs (materials of one
// warehouse) through the session: stock bookings, refusals and lists.
class WriteOffsTest : public QObject
{
    Q_OBJECT

private slots:
    void productionLossStock_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void productionLossStock();
    void productionLossRefusals_data();
    void productionLossRefusals();
    void productionLossLists_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void productionLossLists();
    void storageLossStock_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void storageLossStock();
    void storageLossRefusals_data();
    void storageLossRefusals();
    void storageLossLists_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void storageLossLists();
};

namespace {

// Product F in W1 and W2.
QList<double> product(F &f)
{
    return {f.stock(F::F, F::W1), f.stock(F::F, F::W2)};
}

QString storageLines(const QList<std::pair<int, double>> &lines)
{
    QList<QVariantList> rows;
    for (const auto &[item, net] : lines)
        rows << QVariantList{item, 2, net, "kg", net};
    return F::packet(Common::fieldNames(Common::Docs::StockLoss::Lines), rows);
}

bool storageLoss(F &f,
                 int operation,
                 const QString &number,
                 const QString &warehouse,
                 const QString &lines,
                 QString *msg = nullptr,
                 const QString &remark = "坏")
{
    namespace Doc = Common::Docs::StockLoss;
    return f.call(100015,
                  operation,
                  {{Doc::Number, number},
                   {Doc::Warehouse, warehouse},
                   {Doc::Date, "2026-03-07"},
                   {Doc::Remark, remark},
                   {Doc::LinesElement, lines}},
                  msg);
}

} // namespace

void WriteOffsTest::productionLossStock()
{
    QFETCH(QString, connection);
    F f(connection);
    QString msg;
    const QString one = F::orderLines({{F::A, 1, "代料"}});
    QVERIFY(f.order(200401, "SC1", F::W1, 1, 7, one));
    QVERIFY(f.order(200401, "SC2", F::W1, 1, 5, one));
    QCOMPARE(product(f), (QList<double>{12, 0}));

    // Two lines of one order each move their own weight; the product and warehouse the client
    // claims for a line (A in W2) are not used, the order's own are.
    QVERIFY2(f.productionLoss(200401, "BS1", F::lossLines({{"SC1", 2}, {"SC1", 1}}), &msg),
             qPrintable(msg));
    QCOMPARE(product(f), (QList<double>{9, 0}));
    QCOMPARE(f.stock(F::A, F::W2), 10);
    QCOMPARE(f.journalMismatches(), 0);

    // An order named by a write-off cannot be deleted, but it can move to another warehouse.
    QVERIFY(!f.call(100019, 200403, {{"生产单号", "SC1"}}, &msg));
    QCOMPARE(msg, QStringLiteral("该生产单号已经被使用不能删除！"));
    QVERIFY(f.order(200402, "SC1", F::W2, 1, 7, one));
    QCOMPARE(product(f), (QList<double>{2, 7}));

    // Modify gives the stored lines back to the order's present warehouse and takes the new ones.
    QVERIFY2(f.productionLoss(200402, "BS1", F::lossLines({{"SC2", 4}}), &msg), qPrintable(msg));
    QCOMPARE(product(f), (QList<double>{-2, 10}));
    QCOMPARE(f.count("select count(*) from 报损明细"), 1);
    QCOMPARE(f.journalMismatches(), 0);

    QVERIFY2(f.call(100020, 200403, {{"报损单号", "BS1"}}, &msg), qPrintable(msg));
    QCOMPARE(product(f), (QList<double>{2, 10}));
    QCOMPARE(f.count("select count(*) from 报损明细"), 0);
    QCOMPARE(f.count("select count(*) from 报损主表"), 0);
    QCOMPARE(f.journalMismatches(), 0);
    QVERIFY2(f.call(100019, 200403, {{"生产单号", "SC1"}}, &msg), qPrintable(msg));
    QCOMPARE(product(f), (QList<double>{2, 3}));
    QCOMPARE(f.count("select count(*) from UserLogs where 描述 in "
                     "('添加生产报损:BS1','修改生产报损:BS1','删除生产报损:BS1')"),
             3);
}

void WriteOffsTest::productionLossRefusals_data()
{
    const QString one = F::lossLines({{"SC1", 1}});
    const QString none = F::lossLines({});
    const QString unknown = F::lossLines({{"SC1", 1}, {"SC9", 1}});
    const QString badWeight = F::packet({"生产单号", "净重"}, {{"SC1", "x1"}});
    DocumentRefusals::addRows(
        QList<DocumentRefusal>{
            {"add: number used", 200401, "BS0", one, "记录已经存在!"},
            {"add: no lines wins", 200401, "BS0", none, "没有明细记录!"},
            {"add: unknown order", 200401, "BS2", unknown, "生产单号不存在!"},
            {"add: weight no number", 200401, "BS2", badWeight, "生产单号[SC1]的数量不能为空!"},
            {"modify: missing", 200402, "BS9", one, "记录不存在!"},
            {"modify: no lines", 200402, "BS0", none, "没有明细记录!"},
            {"modify: unknown order", 200402, "BS0", unknown, "生产单号不存在!"},
            {"modify: weight no number", 200402, "BS0", badWeight, "生产单号[SC1]的数量不能为空!"},
            {"delete: missing", 200403, "BS9", one, "记录不存在!"},
        }
        + DocumentRefusals::BadLines::common({one, "BS2", "生产单号[SC1]", "净重", ""})
        + DocumentRefusals::badNumbers(one, QStringLiteral("报损单号")));
}

void WriteOffsTest::productionLossRefusals()
{
    const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
    F f(connection);
    QVERIFY(f.order(200401, "SC1", F::W1, 1, 7, F::orderLines({{F::A, 1, "代料"}})));
    QVERIFY(f.productionLoss(200401, "BS0", F::lossLines({{"SC1", 2}})));
    const QList<double> before = f.stockState();
    QString msg;
    const bool ok = operation == 200403
                        ? f.call(100020, operation, {{"报损单号", number}}, &msg)
                        : f.productionLoss(operation, number, lines, &msg, "2026-04-01");
    QVERIFY(!ok);
    QCOMPARE(msg, message);
    QCOMPARE(f.stockState(), before);
    QCOMPARE(f.count("select count(*) from 报损主表"), 1);
    QCOMPARE(f.count("select count(*) from 报损明细 where 净重=2"), 1);
    QCOMPARE(f.count("select count(*) from 报损主表 where 报损日期=:d", {{":d", "2026-03-06"}}), 1);
    QCOMPARE(f.journalMismatches(), 0);
}

void WriteOffsTest::productionLossLists()
{
    QFETCH(QString, connection);
    F f(connection);
    const QString one = F::orderLines({{F::A, 1, "代料"}});
    QVERIFY(f.order(200401, "SC1", F::W2, 1, 7, one));
    QVERIFY(f.productionLoss(200401, "BS1", F::lossLines({{"SC1", 2}}), nullptr, "2026-03-01"));
    QVERIFY(f.productionLoss(200401, "BS2", F::lossLines({{"SC1", 1}}), nullptr, "2026-03-09"));
    const F::Values all{{"RecNo", 0}, {"日期范围", "False"}, {"仓库", F::W1}, {"sKey", "%"}};
    // The warehouse element does not filter this list.
    QCOMPARE(F::column(f.list(100020, 300001, all), "报损单号"), (QStringList{"BS2", "BS1"}));
    QCOMPARE(F::column(f.list(100020,
                              300001,
                              all
                                  + F::Values{{"日期范围", "True"},
                                              {"开始日期", "2026-03-01"},
                                              {"结束日期", "2026-03-01"}}),
                       "报损单号"),
             QStringList{"BS1"});
    QCOMPARE(F::column(f.list(100020, 300001, all + F::Values{{"sKey", "%2"}}), "报损单号"),
             QStringList{"BS2"});

    const DataPacket lines = f.list(100020, 300002, {{"报损单号", "BS1"}});
    QCOMPARE(F::column(lines, "生产单号"), QStringList{"SC1"});
    QCOMPARE(F::column(lines, "色粉编号"), QStringList{"SF-1"});
    QCOMPARE(F::column(lines, "仓库"), QStringList{F::W2});
    QCOMPARE(F::column(lines, "净重"), QStringList{"2"});
}

void WriteOffsTest::storageLossStock()
{
    QFETCH(QString, connection);
    F f(connection);
    QString msg;
    QVERIFY2(storageLoss(f, 200401, "SL1", F::W1, storageLines({{F::A, 5}, {F::B, 2}}), &msg),
             qPrintable(msg));
    QCOMPARE(f.stockState(), (QList<double>{95, 48, 0, 10, 5, 0}));
    QCOMPARE(f.journalMismatches(), 0);

    // Modify naming another warehouse still gives back to and takes from the stored one.
    QVERIFY2(storageLoss(f, 200402, "SL1", F::W2, storageLines({{F::A, 1}}), &msg),
             qPrintable(msg));
    QCOMPARE(f.stockState(), (QList<double>{99, 50, 0, 10, 5, 0}));
    QCOMPARE(f.scalar("select 仓库 from 物料报损主表").toString(), F::W1);
    QCOMPARE(f.journalMismatches(), 0);

    // A write-off may drive stock below zero.
    QVERIFY2(storageLoss(f, 200402, "SL1", F::W1, storageLines({{F::B, 60}}), &msg),
             qPrintable(msg));
    QCOMPARE(f.stockState(), (QList<double>{100, -10, 0, 10, 5, 0}));

    QVERIFY2(f.call(100015, 200403, {{"报损单号", "SL1"}}, &msg), qPrintable(msg));
    QCOMPARE(f.stockState(), (QList<double>{100, 50, 0, 10, 5, 0}));
    QCOMPARE(f.count("select count(*) from 物料报损明细"), 0);
    QCOMPARE(f.count("select count(*) from 物料报损主表"), 0);
    QCOMPARE(f.journalMismatches(), 0);
    QCOMPARE(f.count("select count(*) from UserLogs where 描述 in "
                     "('添加物料报损:SL1','修改物料报损:SL1','删除物料报损:SL1')"),
             4);
}

void WriteOffsTest::storageLossRefusals_data()
{
    const QString one = storageLines({{F::A, 1}});
    const QString none = storageLines({});
    const QString badWeight = F::packet({"物料编号", "净重"}, {{int(F::A), "1..5"}});
    const QString badItem = F::packet({"物料编号", "净重"}, {{"A-1", "1"}});
    DocumentRefusals::addRows(
        QList<DocumentRefusal>{
            {"add: number used", 200401, "SL0", one, "记录已经存在!"},
            {"add: no lines wins", 200401, "SL0", none, "没有明细记录!"},
            {"add: weight no number", 200401, "SL2", badWeight, "货号[A-1]的数量不能为空!"},
            {"add: material no number", 200401, "SL2", badItem, "第1行的物料不存在!"},
            {"add: a formula",
             200401,
             "SL2",
             storageLines({{F::F, 1}}),
             "货号[F-3]不是原材料或配粉!"},
            {"modify: missing", 200402, "SL9", one, "记录不存在!"},
            {"modify: no lines", 200402, "SL0", none, "没有明细记录!"},
            {"modify: weight no number", 200402, "SL0", badWeight, "货号[A-1]的数量不能为空!"},
            {"modify: negative net weight",
             200402,
             "SL0",
             storageLines({{F::A, -1}}),
             "货号[A-1]的数量必须大于0!"},
            {"delete: missing", 200403, "SL9", one, "记录不存在!"},
        }
        + DocumentRefusals::BadLines::common({one, "SL2", "货号[A-1]"})
        + DocumentRefusals::badNumbers(one, QStringLiteral("报损单号")));
}

void WriteOffsTest::storageLossRefusals()
{
    const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
    F f(connection);
    QVERIFY(storageLoss(f, 200401, "SL0", F::W1, storageLines({{F::A, 3}})));
    const QList<double> before = f.stockState();
    QString msg;
    const bool ok = operation == 200403
                        ? f.call(100015, operation, {{"报损单号", number}}, &msg)
                        : storageLoss(f, operation, number, F::W1, lines, &msg, "改");
    QVERIFY(!ok);
    QCOMPARE(msg, message);
    QCOMPARE(f.stockState(), before);
    QCOMPARE(f.count("select count(*) from 物料报损主表 where 备注='坏'"), 1);
    QCOMPARE(f.count("select count(*) from 物料报损明细 where 净重=3"), 1);
    QCOMPARE(f.journalMismatches(), 0);
}

void WriteOffsTest::storageLossLists()
{
    QFETCH(QString, connection);
    F f(connection);
    QVERIFY(
        storageLoss(f, 200401, "SL1", F::W1, storageLines({{F::A, 1}, {F::B, 1}}), nullptr, "潮"));
    QVERIFY(storageLoss(f, 200401, "SL2", F::W2, storageLines({{F::B, 1}})));
    // Only an unknown material (stored before such lines were refused): never listed, even when
    // its remark matches.
    f.exec(
        "insert into 物料报损主表(报损单号,仓库,报损日期,备注) values('SL3',:w,'2026-03-07','潮')",
        {{":w", F::W1}});
    f.exec("insert into 物料报损明细(报损单号,物料编号,单价,数量,单位,净重) "
           "values('SL3',99999,2,1,'kg',1)");
    const F::Values all{{"RecNo", 0}, {"日期范围", "False"}, {"仓库", "%"}, {"sKey", "%"}};
    const auto numbers = [&](const F::Values &criteria) {
        return F::column(f.list(100015, 300001, all + criteria), "报损单号");
    };
    QCOMPARE(numbers({}), (QStringList{"SL2", "SL1"}));
    QCOMPARE(numbers({{"sKey", "B-2"}}), (QStringList{"SL2", "SL1"}));
    QCOMPARE(numbers({{"sKey", "A-1"}}), QStringList{"SL1"});
    QCOMPARE(numbers({{"sKey", "潮"}}), QStringList{"SL1"});
    QCOMPARE(numbers({{"仓库", F::W2}}), QStringList{"SL2"});
    QCOMPARE(numbers({{"sKey", "%' or 1=1 --"}}), QStringList{});
    QCOMPARE(
        numbers({{"日期范围", "True"}, {"开始日期", "2026-03-08"}, {"结束日期", "2026-03-09"}}),
        QStringList{});

    const DataPacket lines = f.list(100015, 300002, {{"报损单号", "SL1"}});
    QCOMPARE(F::column(lines, "货号").size(), 2);
    QVERIFY(F::column(lines, "货号").contains("B-2"));
    QCOMPARE(F::column(lines, "净重"), (QStringList{"1", "1"}));
}

QTEST_GUILESS_MAIN(WriteOffsTest)
#include "tst_writeoffs.moc"

/*
 * Drives production orders through the same requests a client sends and checks what each one
 * leaves in the database. Each test builds a fresh ProductionFixture on the connection named by
 * its data row, then adds, modifies, deletes, weighs or lists orders and compares stock, order
 * rows, log and reply text with worked figures. The refusal tests take a snapshot after the setup
 * and expect it unchanged after the refused request. The shortage tests also switch a process-wide
 * server setting, which outlives the fixture and so has to be set back.
 */
#include "documentrefusals.h"
#include "productionfixture.h"
#include "testdatabase.h"

using namespace Common;
using namespace Server;
using namespace Qt::Literals::StringLiterals;

using F = ProductionFixture;

// Production orders through the session as the client calls them: stock bookings, the shortage
// check, weighing, refusals and the order lists.
class ProductionTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix before the test of the same name. The column
    // has to be declared before rows are added, which the comma operator guarantees by evaluating
    // left to right.
    void orderStock_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void orderStock();
    void shortage_data();
    void shortage();
    void modifyShortageKeepsOrder_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void modifyShortageKeepsOrder();
    void weighing_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void weighing();
    void weighingRefusals_data();
    void weighingRefusals();
    void refusals_data();
    void refusals();
    void units_data();
    void units();
    void fixedFields_data();
    void fixedFields();
    void lists_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void lists();
};

namespace {

// Switches the stock check for orders: when on, an order that needs more than the warehouse holds
// is refused; when off, stock may fall below zero. The current settings are read first so that the
// other fields keep their values. The settings belong to the process and not to one fixture, so a
// test that turns this on must turn it off again.
void setCounterType(bool on)
{
    ServerSettings settings = Globals::instance().settings();
    settings.counterType = on;
    Globals::instance().setSettings(settings);
}

} // namespace

// Takes one order through its whole life, add, two modifies and delete, on the same fixture. Each
// step builds on the stock the step before left, so the expected figures cannot be reordered.
void ProductionTest::orderStock()
{
    QFETCH(QString, connection);
    F f(connection);
    QString msg;
    // Two batches: A 3 per batch from stock, B supplied by the customer; 7 of product.
    QVERIFY2(f.order(200401,
                     "SC1",
                     F::W1,
                     2,
                     7,
                     F::orderLines({{F::A, 3, "代料", "先加"}, {F::B, 1, "客供"}}),
                     &msg),
             qPrintable(msg));
    // The figures are A, B and the product in W1, then the same three in W2. A falls by 2 batches
    // x 3 = 6 from 100 to 94, B stays at 50 because the customer supplies it, and the product
    // rises by 7.
    QCOMPARE(f.stockState(), (QList<double>{94, 50, 7, 10, 5, 0}));
    QCOMPARE(f.journalMismatches(), 0);
    QCOMPARE(f.count("select count(*) from 生产明细 where 生产单号='SC1'"), 2);
    // The note sent with the order's line for A is expected in the formula's own line, not only in
    // the order.
    QCOMPARE(
        f.scalar("select 说明 from 配方明细 where 物料编号=:a", {{":a", int(F::A)}}).toString(),
        QStringLiteral("先加"));
    // The order touches the update date of its own customer, number 1; customer 2 shows that the
    // update is limited to that row.
    QVERIFY(!f.scalar("select 更新日期 from 客户资料 where 编号=1").isNull());
    QVERIFY(f.scalar("select 更新日期 from 客户资料 where 编号=2").isNull());

    // Modify in the same warehouse: three batches of 2, 9 of product.
    QVERIFY2(f.order(200402, "SC1", F::W1, 3, 9, F::orderLines({{F::A, 2, "代料"}}), &msg),
             qPrintable(msg));
    // The old bookings are taken back before the new ones count: A goes 94 + 6 - 3 x 2 = 94 and
    // the product 7 - 7 + 9 = 9. Booking on top of the old order would give 88 and 16.
    QCOMPARE(f.stockState(), (QList<double>{94, 50, 9, 10, 5, 0}));
    // The lines are replaced as a set, so B, which the modify no longer sends, is gone.
    QCOMPARE(f.count("select count(*) from 生产明细 where 生产单号='SC1'"), 1);

    // Modify into the other warehouse: the old bookings go back in W1, the new ones go to W2;
    // a line supplied by an unknown way (neither kind) still takes stock.
    QVERIFY2(f.order(200402,
                     "SC1",
                     F::W2,
                     1,
                     4,
                     F::orderLines({{F::A, 2, "代料"}, {F::B, 1.5, "其他"}}),
                     &msg),
             qPrintable(msg));
    // W1 is back at its opening figures. In W2 A goes 10 - 2 = 8, B goes 5 - 1.5 = 3.5 and the
    // product goes 0 + 4.
    QCOMPARE(f.stockState(), (QList<double>{100, 50, 0, 8, 3.5, 4}));
    QCOMPARE(f.scalar("select 仓库 from 生产主表 where 生产单号='SC1'").toString(), F::W2);
    QCOMPARE(f.journalMismatches(), 0);

    // Delete reverses the stored bookings even when that makes the product stock negative.
    f.exec("update 物料仓库明细 set 仓存量=仓存量-5,初始库存=初始库存-5 where 物料编号=:f and "
           "仓库=:w",
           {{":f", int(F::F)}, {":w", F::W2}});
    QVERIFY2(f.call(100019, 200403, {{"生产单号", "SC1"}}, &msg), qPrintable(msg));
    // The update above brings the product in W2 from 4 to -1, and taking back the 4 produced gives
    // -5. The materials return in full: A 8 + 2 = 10 and B 3.5 + 1.5 = 5. Stock and opening stock
    // were lowered together, so their difference still matches the bookings.
    QCOMPARE(f.stockState(), (QList<double>{100, 50, 0, 10, 5, -5}));
    QCOMPARE(f.count("select count(*) from 生产明细"), 0);
    QCOMPARE(f.count("select count(*) from 生产主表"), 0);
    QCOMPARE(f.journalMismatches(), 0);
    // One add, two modifies and one delete make four log entries.
    QCOMPARE(f.count("select count(*) from UserLogs where 描述 in "
                     "('添加生产单:SC1','修改生产单:SC1','删除生产单:SC1')"),
             4);
}

void ProductionTest::shortage_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<bool>("counterType");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("message");
    // The reply puts a carriage return between this heading and the article numbers, so it is part
    // of the text compared.
    const QString heading = QStringLiteral("以下物料库存不足!\r");
    struct Case
    {
        const char *name;
        bool on;
        QList<F::Line> lines;
        // With two batches a line needs twice its weight. A at 5 needs exactly the 10 in stock and
        // passes, while B at 2.6 needs 5.2 of 5 and is short. Two lines of A at 3 need 6 each,
        // which would pass one by one, but together 12 exceeds 10 and both lines are named.
        QString message; // empty: accepted
    };
    // Two batches in W2, where A holds 10 and B holds 5.
    const QList<Case> cases{
        {"off: below zero accepted", false, {{F::A, 6, "代料"}}, {}},
        {"exactly the stock", true, {{F::A, 5, "代料"}, {F::B, 2.5, "代料"}}, {}},
        {"one short line", true, {{F::A, 3, "代料"}, {F::B, 2.6, "代料"}}, heading + "B-2"},
        {"both short, packet order",
         true,
         {{F::B, 3, "代料"}, {F::A, 6, "代料"}},
         heading + "B-2,A-1"},
        {"two lines of one material count together",
         true,
         {{F::A, 3, "代料"}, {F::B, 1, "代料"}, {F::A, 3, "代料"}},
         heading + "A-1,A-1"},
        {"customer-supplied lines are not checked", true, {{F::A, 50, "客供"}}, {}},
        {"a line of no material is refused before the stock check",
         true,
         {{F::A, 1, "代料"}, {99999, 9, "代料"}},
         "第2行的物料不存在!"},
    };
    // Each case runs once on each kind of database, so a difference between the SQL dialects shows
    // up as a row of its own.
    for (const QString &kind : TestDatabases::kinds()) {
        for (const Case &c : cases)
            TestDatabases::newRow(kind, c.name) << c.on << F::orderLines(c.lines) << c.message;
    }
}

void ProductionTest::shortage()
{
    QFETCH(QString, connection);
    QFETCH(bool, counterType);
    QFETCH(QString, lines);
    QFETCH(QString, message);
    F f(connection);
    setCounterType(counterType);
    // Taken before the order so that a refused one can be shown to have booked nothing, neither
    // for the short line nor for a line that had enough stock.
    const QList<double> before = f.stockState();
    QString msg;
    const bool ok = f.order(200401, "SC1", F::W2, 2, 7, lines, &msg);
    // Switched back before the first check, because a failing QVERIFY or QCOMPARE returns from the
    // function at once and would leave the setting on for the rows that follow.
    setCounterType(false);
    if (message.isEmpty()) {
        QVERIFY2(ok, qPrintable(msg));
        QCOMPARE(f.count("select count(*) from 生产主表"), 1);
    } else {
        QVERIFY(!ok);
        QCOMPARE(msg, message);
        QCOMPARE(f.stockState(), before);
        QCOMPARE(f.count("select count(*) from 生产主表"), 0);
        QCOMPARE(f.count("select count(*) from 生产明细"), 0);
    }
    QCOMPARE(f.journalMismatches(), 0);
}

// An order counts in 份 or in a unit that exists; any other unit is refused by name and the
// order stays as it was.
void ProductionTest::units_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("message");
    for (const QString &kind : TestDatabases::kinds()) {
        for (const int operation : {200401, 200402}) {
            // Operation 200401 adds an order and 200402 modifies one. The prefix keeps the row
            // names of the two apart.
            const QString op = operation == 200401 ? u"add "_s : u"modify "_s;
            // The temporary byte array lives until the end of the whole statement, so the pointer
            // to the row name stays valid during the call.
            TestDatabases::newRow(kind, (op + u"portion"_s).toUtf8().constData())
                << operation << u"份"_s << QString();
            TestDatabases::newRow(kind, (op + u"unit"_s).toUtf8().constData())
                << operation << u"kg"_s << QString();
            TestDatabases::newRow(kind, (op + u"unknown unit"_s).toUtf8().constData())
                << operation << u"担"_s << u"单位[担]不存在!"_s;
            TestDatabases::newRow(kind, (op + u"empty unit"_s).toUtf8().constData())
                << operation << QString() << u"单位不能为空!"_s;
        }
    }
}

void ProductionTest::units()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, unit);
    QFETCH(QString, message);
    F f(connection);
    const QString lines = F::orderLines({{F::A, 3, "代料"}});
    // SC0 exists in both variants: a modify changes it, while an add writes SC1 beside it and SC0
    // serves as the order that must not change.
    QVERIFY(f.order(200401, "SC0", F::W1, 2, 7, lines));
    const QList<double> before = f.stockState();
    const QString number = operation == 200401 ? u"SC1"_s : u"SC0"_s;
    // Set only after SC0 is written, so that the unit under test goes with the next order and not
    // with the setup.
    f.sent = {{u"单位"_s, unit}};
    QString msg;
    const bool written = f.order(operation, number, F::W1, 2, 7, lines, &msg);
    if (message.isEmpty()) {
        QVERIFY2(written, qPrintable(msg));
        QCOMPARE(
            f.scalar("select 单位 from 生产主表 where 生产单号=:n", {{":n", number}}).toString(),
            unit);
        return;
    }
    QVERIFY(!written);
    QCOMPARE(msg, message);
    // Holds for both operations: a refused add leaves no SC1, and a refused modify leaves SC0 with
    // its first unit.
    QCOMPARE(f.count("select count(*) from 生产主表"), 1);
    QCOMPARE(f.scalar("select 单位 from 生产主表").toString(), u"份"_s);
    QCOMPARE(f.stockState(), before);
}

// An order keeps its formula and customer: a modify that sends others is refused by name and
// changes nothing.
void ProductionTest::fixedFields_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("value");
    for (const QString &kind : TestDatabases::kinds()) {
        // The enum value is cast because Qt Test checks the type of the data against the declared
        // column, which is int.
        TestDatabases::newRow(kind, "product") << u"物料编号"_s << int(F::A);
        TestDatabases::newRow(kind, "customer") << u"客户"_s << int(F::OtherCustomer);
    }
}

void ProductionTest::fixedFields()
{
    QFETCH(QString, connection);
    QFETCH(QString, element);
    QFETCH(int, value);
    F f(connection);
    const QString lines = F::orderLines({{F::A, 3, "代料"}});
    QVERIFY(f.order(200401, "SC0", F::W1, 2, 7, lines));
    const QList<double> before = f.stockState();
    // Joins formula, customer and batches into one text, so a single comparison shows a change in
    // any of the three. It reads the table without a condition, which works because SC0 is the
    // only order.
    const auto header = [&] {
        return f.scalar("select 物料编号||'/'||客户||'/'||打粉次数 from 生产主表").toString();
    };
    const QString stored = header();
    f.sent = {{element, value}};
    QString msg;
    QVERIFY(!f.order(200402, "SC0", F::W1, 2, 7, lines, &msg));
    // The refusal names the element as the client sent it, for example 生产单的客户不能修改! for the
    // customer row.
    QCOMPARE(msg, u"生产单的"_s + element + u"不能修改!"_s);
    QCOMPARE(header(), stored);
    QCOMPARE(f.stockState(), before);
}

// Checks the shortage rule for a modify: the order's own former use is given back before the new
// need is compared, and a refused modify leaves the stored order and its bookings as they were.
void ProductionTest::modifyShortageKeepsOrder()
{
    QFETCH(QString, connection);
    F f(connection);
    setCounterType(true);
    QString msg;
    QVERIFY2(f.order(200401, "SC1", F::W2, 2, 7, F::orderLines({{F::A, 4, "代料"}}), &msg),
             qPrintable(msg));
    // W2 opens with 10 of A; 2 batches x 4 use 8 and leave 2.
    QCOMPARE(f.stock(F::A, F::W2), 2);
    // The order's own former consumption counts as stock: 10 is available again.
    QVERIFY2(f.order(200402, "SC1", F::W2, 2, 8, F::orderLines({{F::A, 5, "代料"}}), &msg),
             qPrintable(msg));
    // The new need is 2 x 5 = 10 against the 2 left plus the 8 given back. Checked against the 2
    // alone, this modify would be refused.
    QCOMPARE(f.stock(F::A, F::W2), 0);
    const QList<double> before = f.stockState();
    // 2 x 5.5 = 11 is more than the 10 that giving back the old use makes available, so the modify
    // fails although the order itself already holds all of it.
    QVERIFY(!f.order(200402, "SC1", F::W2, 2, 9, F::orderLines({{F::A, 5.5, "代料"}}), &msg));
    setCounterType(false);
    QCOMPARE(msg, QStringLiteral("以下物料库存不足!\rA-1"));
    QCOMPARE(f.stockState(), before);
    // The refused modify sent 9 of product and 5.5 of A. Finding 8 and 5 shows that neither the
    // header nor the line was written.
    QCOMPARE(f.scalar("select 净重 from 生产主表 where 生产单号='SC1'").toDouble(), 8.0);
    QCOMPARE(f.scalar("select 净重 from 生产明细 where 生产单号='SC1'").toDouble(), 5.0);
    QCOMPARE(f.journalMismatches(), 0);
}

void ProductionTest::weighing()
{
    QFETCH(QString, connection);
    F f(connection);
    QString msg;
    QVERIFY(f.order(200401,
                    "SC1",
                    F::W1,
                    1,
                    5,
                    F::orderLines({{F::A, 3, "代料"}, {F::B, 1, "代料"}, {F::B, 1, "客供"}})));
    // Stock and the number of journal entries are read after the order has booked, so the
    // comparisons below see only what the weighing does.
    const QList<double> before = f.stockState();
    const int journal = f.count("select count(*) from 库存变动");
    // A weighing names its line by order number and material, with no line number. It therefore
    // works only where the material stands on exactly one line of the order, as A does here.
    const auto weigh = [&](int item, const QVariant &weight) {
        return f.call(
            100019, 200406, {{"生产单号", "SC1"}, {"物料编号", item}, {"称重", weight}}, &msg);
    };
    QVERIFY2(weigh(F::A, "3.125"), qPrintable(msg));
    QCOMPARE(
        f.scalar("select 称重 from 生产明细 where 物料编号=:a", {{":a", int(F::A)}}).toDouble(),
        3.125);
    QVERIFY(
        !f.scalar("select 称重时间 from 生产明细 where 物料编号=:a", {{":a", int(F::A)}}).isNull());
    // Just the line of A is filled; both lines of B stay null.
    QCOMPARE(f.count("select count(*) from 生产明细 where 称重 is not null"), 1);
    // A weighing records a measured weight on the line and books nothing: the stock still follows
    // the weight ordered.
    QCOMPARE(f.stockState(), before);
    QCOMPARE(f.count("select count(*) from 库存变动"), journal);
}

void ProductionTest::weighingRefusals_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("item");
    QTest::addColumn<QVariant>("weight");
    QTest::addColumn<QString>("message");
    struct Case
    {
        const char *name;
        const char *number;
        int item;
        QVariant weight;
        const char *message;
    };
    // B stands on two lines, one from stock and one from the customer, so the request cannot tell
    // which is meant. F is the product and on no line. NaN and 1e308 can both be read as
    // floating-point values, yet each is refused, the first as no number and the second as out of
    // range.
    const QList<Case> cases{
        {"material on two lines", "SC1", F::B, "1", "记录已经存在!"},
        {"material on no line", "SC1", F::F, "1", "生产单[SC1]没有物料[%1]的明细!"},
        {"order missing", "SC9", F::A, "1", "生产单[SC9]没有物料[%1]的明细!"},
        {"text", "SC1", F::A, "abc", "生产单的称重不是有效的数字!"},
        {"empty", "SC1", F::A, "", "生产单的称重不能为空!"},
        {"not a number", "SC1", F::A, "NaN", "生产单的称重不是有效的数字!"},
        {"beyond reach", "SC1", F::A, "1e308", "生产单的称重超出范围!"},
        {"negative", "SC1", F::A, "-1", "生产单的称重不能为负数!"},
    };
    for (const QString &kind : TestDatabases::kinds()) {
        // The material number takes the place of %1 in the messages that name the material.
        for (const Case &c : cases)
            TestDatabases::newRow(kind, c.name) << QString::fromUtf8(c.number) << c.item << c.weight
                                                << QString::fromUtf8(c.message).arg(c.item);
    }
}

// A weighing refused leaves every line as it was.
void ProductionTest::weighingRefusals()
{
    QFETCH(QString, connection);
    QFETCH(QString, number);
    QFETCH(int, item);
    QFETCH(QVariant, weight);
    QFETCH(QString, message);
    F f(connection);
    QVERIFY(f.order(200401,
                    "SC1",
                    F::W1,
                    1,
                    5,
                    F::orderLines({{F::A, 3, "代料"}, {F::B, 1, "代料"}, {F::B, 1, "客供"}})));
    QString msg;
    // A is weighed first, so the refused requests meet a line that already has a value and a time.
    // An overwrite or a clearing would show, which it would not if all weighings were null.
    QVERIFY(f.call(100019, 200406, {{"生产单号", "SC1"}, {"物料编号", F::A}, {"称重", "2"}}));
    // Reads weight and time of each line into one flat list. Sorting by material and then by way
    // gives the two lines of B a fixed order, so two calls can be compared.
    const auto weighings = [&] {
        QStringList values;
        SqlQuery query(f.db(), "select 称重,称重时间 from 生产明细 order by 物料编号,方式");
        query.exec();
        while (query.next())
            values << query.value(0).toString() << query.value(1).toString();
        return values;
    };
    const QStringList before = weighings();
    const int log = f.count("select count(*) from UserLogs");
    QVERIFY(!f.call(
        100019, 200406, {{"生产单号", number}, {"物料编号", item}, {"称重", weight}}, &msg));
    QCOMPARE(msg, message);
    QCOMPARE(weighings(), before);
    // A refused weighing must not be logged as done either.
    QCOMPARE(f.count("select count(*) from UserLogs"), log);
}

void ProductionTest::refusals_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QVariant>("batches");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("message");
    const QString one = F::orderLines({{F::A, 1, "代料"}});
    const QString none = F::orderLines({});
    // The packet is built by hand because the line helper takes weights as numbers and could not
    // carry a text such as 1,5x.
    const QString badWeight = ProductionFixture::packet({"物料编号", "货号", "净重", "方式"},
                                                        {{int(F::A), "A-1", "1,5x", "代料"}});
    // A changed order's lines come back with their weighings, which are stored as sent.
    const QString weighedText = ProductionFixture::packet(
        fieldNames(Docs::ProductionOrder::Lines + FieldList{Docs::ProductionOrder::Weighed}),
        {{int(F::A), "A-1", 1, 1.5, 1, "代料", "", "abc"}});
    struct Case
    {
        const char *name;
        int operation;
        const char *number;
        QVariant batches;
        QString lines;
        const char *message;
    };
    // Where a request has several faults, the rows also fix which one is reported: SC0 without
    // lines gets the message about the lines, not the one about the used number. The long number
    // has 25 characters, one more than allowed. The batches 1e7 can be read as a number and fail
    // only on the range, while 1.5 and 2.5 fail as not whole.
    const QList<Case> cases{
        {"add: number used", 200401, "SC0", 1, one, "记录已经存在!"},
        {"add: number empty", 200401, "", 1, one, "生产单号不能为空!"},
        {"add: number longer than its column",
         200401,
         "1234567890123456789012345",
         1,
         one,
         "生产单号不能超过24个字符!"},
        {"add: no lines wins", 200401, "SC0", 1, none, "没有明细记录!"},
        {"add: line weight no number", 200401, "SC2", 1, badWeight, "货号[A-1]的重量不能为空!"},
        {"add: batches no number", 200401, "SC2", "two", one, "生产单的打粉次数不是有效的数字!"},
        {"add: no batches", 200401, "SC2", 0, one, "生产单的打粉次数必须大于0!"},
        {"add: part of a batch", 200401, "SC2", 1.5, one, "生产单的打粉次数必须是整数!"},
        {"add: batches beyond reach", 200401, "SC2", "1e7", one, "生产单的打粉次数超出范围!"},
        {"modify: part of a batch", 200402, "SC0", "2.5", one, "生产单的打粉次数必须是整数!"},
        {"add: negative line weight",
         200401,
         "SC2",
         1,
         F::orderLines({{F::A, -1, "代料"}}),
         "货号[A-1]的重量不能为负数!"},
        {"add: unknown material",
         200401,
         "SC2",
         1,
         F::orderLines({{99999, 1, "代料"}}),
         "第1行的物料不存在!"},
        {"add: line after the rows",
         200401,
         "SC2",
         1,
         DocumentRefusals::BadLines::rowAfterData(one),
         "明细不是有效的数据包!"},
        {"modify: missing", 200402, "SC9", 1, one, "记录不存在!"},
        {"modify: no lines", 200402, "SC0", 1, none, "没有明细记录!"},
        {"modify: line weight no number", 200402, "SC0", 1, badWeight, "货号[A-1]的重量不能为空!"},
        {"modify: weighing no number",
         200402,
         "SC0",
         1,
         weighedText,
         "货号[A-1]的称重不是有效的数字!"},
        {"delete: missing", 200403, "SC9", 1, one, "记录不存在!"},
        {"delete: named by a write-off", 200403, "SC0", 1, one, "该生产单号已经被使用不能删除！"},
        {"unknown operation", 200404, "SC0", 1, one, "您没有使用这项功能的权限!"},
    };
    for (const QString &kind : TestDatabases::kinds()) {
        for (const Case &c : cases)
            TestDatabases::newRow(kind, c.name)
                << c.operation << QString::fromUtf8(c.number) << c.batches << c.lines
                << QString::fromUtf8(c.message);
    }
}

void ProductionTest::refusals()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, number);
    QFETCH(QVariant, batches);
    QFETCH(QString, lines);
    QFETCH(QString, message);
    F f(connection);
    // Each row starts with SC0 in the database: it is the used number for an add, the target of a
    // modify or delete, and the order whose state is compared afterwards.
    QVERIFY(f.order(200401, "SC0", F::W1, 2, 7, F::orderLines({{F::A, 3, "代料"}})));
    // Makes SC0 an order named by a write-off, which the delete case needs. The row is inserted
    // directly and not through a write-off request, so it books no stock.
    f.exec("insert into 报损明细(报损单号,生产单号,数量,单位,净重,单价) "
           "values('BS1','SC0',1,'份',1,1)");
    const QList<double> before = f.stockState();
    const int orderLines = f.count("select count(*) from 生产明细");
    QString msg;
    bool ok = false;
    // A delete sends only the number; batches and lines of the data row are not used for it.
    if (operation == 200403)
        ok = f.call(100019, operation, {{"生产单号", number}}, &msg);
    else
        ok = f.order(operation, number, F::W2, batches, 7, lines, &msg);
    QVERIFY(!ok);
    QCOMPARE(msg, message);
    QCOMPARE(f.stockState(), before);
    // One order is right for all operations: a refused add brings no second one and a refused
    // delete does not remove the first.
    QCOMPARE(f.count("select count(*) from 生产主表"), 1);
    QCOMPARE(f.count("select count(*) from 生产明细"), orderLines);
    QCOMPARE(f.scalar("select 仓库 from 生产主表").toString(), F::W1);
    QCOMPARE(f.journalMismatches(), 0);
}

void ProductionTest::lists()
{
    QFETCH(QString, connection);
    F f(connection);
    QVERIFY(f.order(200401,
                    "SC1",
                    F::W1,
                    1,
                    5,
                    F::orderLines({{F::A, 3, "代料"}, {F::B, 1, "客供"}}),
                    nullptr,
                    "2026-03-01"));
    QVERIFY(f.order(
        200401, "SC2", F::W2, 1, 5, F::orderLines({{F::A, 3, "代料"}}), nullptr, "2026-03-09"));
    // An order whose customer row is missing is not listed.
    QVERIFY(f.order(200401, "SC3", F::W1, 1, 5, F::orderLines({{F::A, 3, "代料"}})));
    f.exec("update 生产主表 set 客户=77 where 生产单号='SC3'");

    // The criteria of an open search: no date range and % for the rest. A call names only what it
    // narrows.
    const F::Values all{
        {"RecNo", 0}, {"日期范围", "False"}, {"仓库", "%"}, {"分类", "%"}, {"sKey", "%"}};
    const auto orders = [&](const F::Values &criteria) {
        return F::column(f.list(100019, 300001, all + criteria), "生产单号");
    };
    // The later order comes first in the list.
    QCOMPARE(orders({}), (QStringList{"SC2", "SC1"}));
    QCOMPARE(orders({{"仓库", F::W1}}), QStringList{"SC1"});
    // Both ends of the range count: with 2026-03-09 as start and end, the order of that day is
    // found.
    QCOMPARE(orders({{"日期范围", "True"}, {"开始日期", "2026-03-09"}, {"结束日期", "2026-03-09"}}),
             QStringList{"SC2"});
    QCOMPARE(orders({{"sKey", "华%"}}), (QStringList{"SC2", "SC1"}));
    // The quotes are matched as part of the key, so the text finds no order instead of changing
    // the condition.
    QCOMPARE(orders({{"sKey", "x' or '1'='1"}}), QStringList{});
    // Sent without the date range and RecNo, so the list has to work when these are absent. SC3 is
    // also in W1 but has no customer row, which leaves SC1 alone.
    const DataPacket one = f.list(100019, 300001, {{"sKey", "%"}, {"仓库", F::W1}, {"分类", "%"}});
    QCOMPARE(F::column(one, "客户名称"), QStringList{"华彩"});
    QCOMPARE(F::column(one, "配方备注"), QStringList{"配方甲"});
    QCOMPARE(F::column(one, "客户备注"), QStringList{"老客户"});

    // Order lines: only materials still among the formula's lines, in the formula's line order.
    f.exec("delete from 配方明细 where 物料编号=:b", {{":b", int(F::B)}});
    // The order itself still holds its line of B; only the formula's line was deleted, and that is
    // enough to drop B from this list.
    DataPacket lines = f.list(100019, 300002, {{"生产单号", "SC1"}});
    QCOMPARE(F::column(lines, "货号"), QStringList{"A-1"});
    QCOMPARE(F::column(lines, "方式"), QStringList{"代料"});

    // Formula lines for a new order: the materials with a stock row in the warehouse, priced by it.
    f.exec("update 物料仓库明细 set 单价=2.5 where 物料编号=:a and 仓库=:w",
           {{":a", int(F::A)}, {":w", F::W2}});
    // Here the request names the product and the warehouse, not an order. B still has a stock row
    // in W2, but its formula line was deleted above, so A is the only material proposed.
    DataPacket proposal = f.list(100019, 300003, {{"物料编号", int(F::F)}, {"仓库", F::W2}});
    QCOMPARE(F::column(proposal, "货号"), QStringList{"A-1"});
    QCOMPARE(F::column(proposal, "单价"), QStringList{"2.5"});
    QCOMPARE(F::column(proposal, "净重"), QStringList{"3"});
    f.exec("delete from 物料仓库明细 where 物料编号=:a and 仓库=:w",
           {{":a", int(F::A)}, {":w", F::W2}});
    // Without its stock row in W2, A is left out altogether and not offered with an empty price.
    QCOMPARE(f.list(100019, 300003, {{"物料编号", int(F::F)}, {"仓库", F::W2}}).rows().size(), 0);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ProductionTest)
#include "tst_production.moc"

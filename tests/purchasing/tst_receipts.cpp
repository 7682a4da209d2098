/*
 * Checks purchase receipts from the number type upwards: Money conversion, the engine that spreads
 * payments over document lines, the stock a receipt books, refused requests, receipts already
 * covered by payments, and the receipt lists. The allocation test works on the engine and its
 * tables directly and runs the same steps for purchases and deliveries, while the stock, refusal
 * and list tests go through the fixture's requests. coveredReceipt joins the two: it lets the
 * engine place shares on a receipt and then changes that receipt by request. Engine writes are
 * made inside a Transaction that the caller opens and commits.
 */
#include "allocation.h"
#include "documentrefusals.h"
#include "purchasingfixture.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QTest>

using namespace Common;
using namespace Server;

using namespace Qt::Literals::StringLiterals;

using F = PurchasingFixture;

namespace {

// Money counts in thousandths, so yuan(60) is 60000 milli.
Money yuan(qint64 whole)
{
    return Money::fromMilli(whole * 1000);
}

// Document lines of either settled side, written directly: item, amount.
void addSettledDocument(F &f,
                        const AllocationTables &t,
                        const QString &number,
                        const QList<std::pair<int, int>> &lines)
{
    // Table and column names cannot be bound as parameters, so they come from the AllocationTables
    // and are put into the text; the values are bound. The header starts in the open state,
    // matching lines with nothing settled.
    f.exec(QStringLiteral("insert into %1(%2,%3) values(:n,:s)").arg(t.header, t.document, t.state),
           {{":n", number}, {":s", t.openState}});
    // Each pair becomes a line of its own, with a settled amount of 0. Two pairs with the same
    // item stay two lines, which D2 in the allocation test relies on.
    for (const auto &[item, amount] : lines) {
        f.exec(QStringLiteral("insert into %1(%2,%3,%4,%5) values(:n,:i,:a,0)")
                   .arg(t.lines, t.document, t.item, t.amount, t.settled),
               {{":n", number}, {":i", item}, {":a", amount}});
    }
}

// Gives one amount for each line of the item, smallest first. The order is by amount and not by
// line, so a comparison does not show which of two equal items was filled first. Without a
// matching line the list is empty.
QList<Money> settledAmounts(F &f, const AllocationTables &t, const QString &number, int item)
{
    SqlQuery q(f.db(),
               QStringLiteral("select %1 from %2 where %3=:n and %4=:i order by %1")
                   .arg(t.settled, t.lines, t.document, t.item));
    q.bind(":n", number).bind(":i", item).exec();
    QList<Money> amounts;
    while (q.next())
        amounts << Money::fromValue(q.value(0));
    return amounts;
}

// Reads the state stored in the header, as opposed to the one updateState() returns.
QString stateOf(F &f, const AllocationTables &t, const QString &number)
{
    return f
        .scalar(QStringLiteral("select %1 from %2 where %3=:n").arg(t.state, t.header, t.document),
                {{":n", number}})
        .toString();
}

} // namespace

class ReceiptsTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected values are in thousandths. "0.0005" is half a thousandth and rounds up to 1;
    // 0.1 + 0.2 is slightly more than 0.3 as a double and must still give 300. The integer 40
    // means 40 whole units, not 40 thousandths, and empty text counts as zero.
    void money_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("milli");
        QTest::newRow("text") << QVariant("60.1") << qint64(60100);
        QTest::newRow("negative text") << QVariant("-0.5") << qint64(-500);
        QTest::newRow("fourth decimal rounds") << QVariant("0.0005") << qint64(1);
        QTest::newRow("float sum") << QVariant(0.1 + 0.2) << qint64(300);
        QTest::newRow("integer") << QVariant(qint64(40)) << qint64(40000);
        QTest::newRow("empty") << QVariant("") << qint64(0);
    }
    void money()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, milli);
        QCOMPARE(Money::fromValue(value).milli(), milli);
        // The second character is the letter O, not a zero. Such text must throw instead of being
        // read as 6 up to the first bad character.
        QVERIFY_THROWS_EXCEPTION(DbError, Money::fromValue(QStringLiteral("6O")));
        // The sign and three decimals are written out, even when the last ones are zero.
        QCOMPARE(Money::fromMilli(-1500).toText(), QStringLiteral("-1.500"));
    }

    // Payments over purchase receipts and receipts over deliveries, through the one engine.
    void allocation_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<bool>("purchases");
        // Each row gets a database of its own, so the documents D1 and D2 of one side do not meet
        // those of the other.
        for (const QString &kind : TestDatabases::kinds()) {
            QTest::newRow(qPrintable(kind + " purchases")) << TestDatabases::fresh(kind) << true;
            QTest::newRow(qPrintable(kind + " deliveries")) << TestDatabases::fresh(kind) << false;
        }
    }
    void allocation()
    {
        QFETCH(QString, connection);
        QFETCH(bool, purchases);
        F f(connection);
        // The only place where the two sides differ: the chosen tables bring the table names, the
        // column names and the texts of both states, and the steps below are the same for either.
        const AllocationTables &t = purchases ? Allocation::purchases() : Allocation::deliveries();
        addSettledDocument(f, t, "D1", {{F::A, 60}, {F::B, 80}});
        addSettledDocument(f, t, "D2", {{F::A, 50}, {F::A, 50}});
        Allocation engine(f.db(), t);
        // Runs a group of engine calls in one transaction and commits it, so the reads between the
        // steps see finished work.
        const auto step = [&](const std::function<void()> &body) {
            Transaction transaction(f.db());
            body();
            transaction.commit();
        };

        // 100 spread 60/40 over two lines.
        step([&] {
            QCOMPARE(
                engine.replace("P1", {{"D1", F::A, yuan(60), "x"}, {"D1", F::B, yuan(40), ""}}),
                Allocation::Problem::None);
            // A is full with 60 of 60, but B has 40 of 80, and one open line keeps the document
            // open.
            QCOMPARE(engine.updateState("D1"), t.openState);
        });
        QCOMPARE(settledAmounts(f, t, "D1", F::A), QList<Money>{yuan(60)});
        QCOMPARE(settledAmounts(f, t, "D1", F::B), QList<Money>{yuan(40)});

        // Changed to 60/80: both lines settled.
        step([&] {
            // The same owner again: replace() takes back its old shares before it places the new
            // ones. Otherwise B would come to 40 + 80 = 120 on a line of 80, and the answer would
            // be Overpaid.
            QCOMPARE(engine.replace("P1", {{"D1", F::A, yuan(60), ""}, {"D1", F::B, yuan(80), ""}}),
                     Allocation::Problem::None);
            QCOMPARE(engine.updateState("D1"), t.settledState);
        });
        QCOMPARE(stateOf(f, t, "D1"), t.settledState);
        // Counts documents, not lines: P1 has two shares, both on D1.
        QCOMPARE(engine.settledDocumentsOf("P1"), 1);

        // Two lines of one item on one document fill in order; a second owner adds up.
        step([&] {
            QCOMPARE(engine.replace("P2", {{"D2", F::A, Money::fromMilli(70500), ""}}),
                     Allocation::Problem::None);
            QCOMPARE(engine.replace("P3", {{"D2", F::A, yuan(10), ""}}), Allocation::Problem::None);
        });
        // P2 puts 50 on the first line and 20.5 on the second; P3's 10 goes where there is room,
        // giving 30.5. The smaller amount comes first because settledAmounts() sorts.
        QCOMPARE(settledAmounts(f, t, "D2", F::A),
                 (QList<Money>{Money::fromMilli(30500), yuan(50)}));
        // The shares of both owners together, 70.5 + 10.
        QCOMPARE(engine.sharesByItem("D2").value(F::A), Money::fromMilli(80500));

        // Removing an owner takes its shares back and opens what it touched.
        step([&] { QCOMPARE(engine.remove("P1"), QStringList{"D1"}); });
        QCOMPARE(settledAmounts(f, t, "D1", F::A), QList<Money>{Money()});
        QCOMPARE(settledAmounts(f, t, "D1", F::B), QList<Money>{Money()});
        // No updateState() was called after remove(), so remove() itself has to set the header
        // back to open.
        QCOMPARE(stateOf(f, t, "D1"), t.openState);
        // P1 was the only owner with shares on D1, while D2 still has those of P2 and P3.
        QVERIFY(!engine.isCovered("D1"));
        QVERIFY(engine.isCovered("D2"));

        // What would leave the figures unsound is reported.
        step([&] {
            // Problems come back as a return value and do not throw. No line of a document D9
            // exists.
            QCOMPARE(engine.replace("P4", {{"D9", F::A, yuan(1), ""}}),
                     Allocation::Problem::UnknownLine);
            // A on D1 is worth 60 and free again since P1 was removed, so 60.001 is too much by
            // the smallest step Money has.
            QCOMPARE(engine.replace("P4", {{"D1", F::A, Money::fromMilli(60001), ""}}),
                     Allocation::Problem::Overpaid);
            QCOMPARE(engine.replace("P4", {{"D1", F::A, yuan(-1), ""}}),
                     Allocation::Problem::NegativeShare);
        });
    }

    // Stock of receipts: add, modify (lines replaced whole, stored warehouse kept) and delete.
    void stock_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void stock()
    {
        QFETCH(QString, connection);
        F f(connection);
        QString msg;
        // Two lines of one material count both.
        QVERIFY2(f.receipt(
                     200401,
                     "R1",
                     F::receiptLines(
                         {{F::A, 2, 10, "kg", 10}, {F::A, 2, 5, "kg", 5}, {F::B, 1.5, 3, "kg", 3}}),
                     &msg),
                 qPrintable(msg));
        // 10 + 5 from the two lines of A. Were lines merged by item, one of them would be lost.
        QCOMPARE(f.stock(F::A, F::W1), 15.0);
        QCOMPARE(f.stock(F::B, F::W1), 3.0);
        // One journal row for each line, not for each item.
        QCOMPARE(f.journalRows(), 3);
        // 2 x 10 + 2 x 5 + 1.5 x 3 = 34.5.
        QCOMPARE(Money::fromValue(f.scalar("select sum(金额) from 物料进仓明细")),
                 yuan(34) + Money::fromMilli(500));
        QCOMPARE(f.journalMismatches(), 0);

        // One line of 12 kg in place of 10 + 5; the request names another warehouse, which the
        // receipt does not take.
        QVERIFY2(f.receipt(200402, "R1", F::receiptLines({{F::A, 2, 12, "kg", 12}}), &msg, F::W2),
                 qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 12.0);
        // B is no longer among the lines, so its 3 kg must be taken back although the request does
        // not mention it.
        QCOMPARE(f.stock(F::B, F::W1), 0.0);
        QCOMPARE(f.stock(F::A, F::W2), 0.0);
        // The 3 rows of the add stay, 3 more take the old lines back and 1 books the new line: 7.
        // The journal grows and is not rewritten.
        QCOMPARE(f.journalRows(), 7);
        QCOMPARE(f.scalar("select 仓库 from 物料进仓主表").toString(), F::W1);
        QCOMPARE(f.journalMismatches(), 0);

        QVERIFY2(f.call(100011, 200403, {{"进仓单号", "R1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 0.0);
        QCOMPARE(f.count("select count(*) from 物料进仓明细"), 0);
        QCOMPARE(f.count("select count(*) from 物料进仓主表"), 0);
        QCOMPARE(f.journalMismatches(), 0);
        // One line each for the add, the modify and the delete.
        QCOMPARE(f.count("select count(*) from UserLogs where 描述 like '%物料进仓:R1'"), 3);
    }

    // Every refusal leaves the receipt, its lines and the stock as they were.
    void refusals_data()
    {
        // A valid line that differs from the stored one, 1 kg against 10 kg, so that a refused
        // request that went through after all would show in weight and stock.
        const QString one = F::receiptLines({{F::A, 2, 1, "kg", 1}});
        const QString none = F::receiptLines({});
        // Some rows also fix the order of the checks: adding the existing R1 without lines is
        // answered with the missing lines, not with the existing number. An operation code the
        // user has no right to and a list code sent as a command get different messages.
        DocumentRefusals::addRows(
            QList<DocumentRefusal>{
                {"add existing", 200401, "R1", one, "记录已经存在!"},
                {"add without lines", 200401, "R9", none, "没有明细记录!"},
                {"add existing without lines", 200401, "R1", QString(), "没有明细记录!"},
                {"add weight no number",
                 200401,
                 "R9",
                 F::receiptLines({{F::A, 2, 1, "kg", "1x"}}),
                 "货号[A-1]的净重不是有效的数字!"},
                {"modify missing", 200402, "R9", one, "记录不存在!"},
                {"modify without lines", 200402, "R1", none, "没有明细记录!"},
                {"modify price no number",
                 200402,
                 "R1",
                 F::receiptLines({{F::A, "x", 1, "kg", 1}}),
                 "货号[A-1]的单价不是有效的数字!"},
                {"modify negative net weight",
                 200402,
                 "R1",
                 F::receiptLines({{F::A, 2, 1, "kg", -5}}),
                 "货号[A-1]的净重必须大于0!"},
                {"add negative price",
                 200401,
                 "R9",
                 F::receiptLines({{F::A, -2, 1, "kg", 1}}),
                 "货号[A-1]的单价不能为负数!"},
                {"delete missing", 200403, "R9", QString(), "记录不存在!"},
                {"paid state missing", 200404, "R9", QString(), "记录不存在!"},
                {"unknown operation", 200405, "R1", one, "您没有使用这项功能的权限!"},
                {"list code as command", 300001, "R1", one, "不能识别的操作标识！"},
            }
            + DocumentRefusals::BadLines::common({one, "R9", "货号[A-1]"})
            + DocumentRefusals::badNumbers(one, u"进仓单号"_s));
    }
    void refusals()
    {
        const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
        F f(connection);
        // R1 is the stored receipt that the rows aim at; R9 stands for a number that does not
        // exist.
        QVERIFY(f.receipt(200401, "R1", F::receiptLines({{F::A, 2, 10, "kg", 10}})));
        QString msg;
        QVERIFY(!f.receipt(operation, number, lines, &msg));
        QCOMPARE(msg, message);
        QCOMPARE(f.count("select count(*) from 物料进仓主表"), 1);
        QCOMPARE(f.count("select count(*) from 物料进仓明细 where 净重=10"), 1);
        QCOMPARE(f.stock(F::A, F::W1), 10.0);
        // Still the one row of the add. Stock that was booked and taken back again would leave the
        // quantity right but add rows here.
        QCOMPARE(f.journalRows(), 1);
        QCOMPARE(f.paidState("R1"), u"未付款"_s);
    }

    // A receipt that payments cover: modify keeps the payments' amounts on its lines and derives
    // its paid state again; a modify that could not carry them, and a delete, are refused.
    void coveredReceipt_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void coveredReceipt()
    {
        QFETCH(QString, connection);
        F f(connection);
        QVERIFY(f.receipt(
            200401, "R1", F::receiptLines({{F::A, 10, 6, "kg", 6}, {F::B, 10, 8, "kg", 8}})));
        {
            // Places the shares through the engine alone, without a payment document. The block
            // ends the transaction before the receipt is changed by request.
            Transaction transaction(f.db());
            Allocation engine(f.db(), Allocation::purchases());
            QCOMPARE(
                engine.replace("FK1", {{"R1", F::A, yuan(60), ""}, {"R1", F::B, yuan(40), ""}}),
                Allocation::Problem::None);
            transaction.commit();
        }
        QString msg;
        // B's line now worth 40: both lines fully paid.
        QVERIFY2(f.receipt(200402,
                           "R1",
                           F::receiptLines({{F::A, 10, 6, "kg", 6}, {F::B, 5, 8, "kg", 8}}),
                           &msg),
                 qPrintable(msg));
        // A modify replaces the lines, and new lines would start with nothing paid, so the 60 and
        // 40 have to be carried over to them.
        QCOMPARE(f.paidOn("R1", F::A), yuan(60));
        QCOMPARE(f.paidOn("R1", F::B), yuan(40));
        // B is now worth 5 x 8 = 40, just what is paid on it, so the state turns to paid without a
        // new payment.
        QCOMPARE(f.paidState("R1"), u"已付款"_s);
        QCOMPARE(f.paidMismatches(), 0);

        // A's lines worth 50 could not carry the 60 paid on A.
        QVERIFY(!f.receipt(
            200402, "R1", F::receiptLines({{F::A, 10, 5, "kg", 5}, {F::B, 5, 8, "kg", 8}}), &msg));
        // A would be worth 10 x 5 = 50, less than the 60 already paid on it.
        QCOMPARE(msg, u"该进仓单已经付款，明细金额不能少于已付金额!"_s);
        // Still 6 and not 5: the stock of the refused lines was not booked.
        QCOMPARE(f.stock(F::A, F::W1), 6.0);
        QCOMPARE(f.paidOn("R1", F::A), yuan(60));
        QCOMPARE(f.journalMismatches(), 0);

        // Deleting the receipt would leave the shares of FK1 pointing at lines that are gone.
        QVERIFY(!f.call(100011, 200403, {{"进仓单号", "R1"}}, &msg));
        QCOMPARE(msg, u"该进仓单号已经被使用不能删除！"_s);
        QCOMPARE(f.count("select count(*) from 物料进仓明细"), 2);
        QCOMPARE(f.paidMismatches(), 0);

        // The manual switch changes the state only.
        QVERIFY(f.call(100011, 200404, {{"进仓单号", "R1"}, {"收款", "未付款"}}, &msg));
        QCOMPARE(f.paidState("R1"), u"未付款"_s);
        // The 60 stays on the line although the state now says unpaid: the switch does not touch
        // the amounts.
        QCOMPARE(f.paidOn("R1", F::A), yuan(60));
    }

    // The list binds every filter: an apostrophe in the key or the supplier's name is text, the
    // last day of the range is inside it.
    void list_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void list()
    {
        QFETCH(QString, connection);
        F f(connection);
        const QString line = F::receiptLines({{F::A, 2, 1, "kg", 1}});
        // The three dates are the first day of the range used below, its last day, and the day
        // after it.
        QVERIFY(f.receipt(200401, "R1", line, nullptr, F::W1, "2026-03-01"));
        QVERIFY(f.receipt(200401, "R2", line, nullptr, F::W2, "2026-03-31"));
        QVERIFY(f.receipt(200401, "R3", line, nullptr, F::W1, "2026-04-01"));
        // Returns the receipt numbers in list order. The two dates are sent in either case; the
        // flag decides whether they count.
        const auto numbers = [&](const char *key, const char *warehouse, bool range) {
            return F::column(f.list(100011,
                                    300001,
                                    {{"RecNo", 0},
                                     {"日期范围", range ? "True" : "False"},
                                     {"开始日期", "2026-03-01"},
                                     {"结束日期", "2026-03-31"},
                                     {"仓库", warehouse},
                                     {"收款", "%"},
                                     {"sKey", key}}),
                             u"进仓单号"_s);
        };
        // Without the range the dates are ignored, so R3 is listed too, and the latest receipt
        // comes first.
        QCOMPARE(numbers("%", "%", false), (QStringList{"R3", "R2", "R1"}));
        QCOMPARE(numbers("%", "%", true), (QStringList{"R2", "R1"}));
        // The warehouse filter goes by name, and only R2 was stored in W2.
        QCOMPARE(numbers("%", "二仓", false), QStringList{"R2"});
        QCOMPARE(numbers("华'%", "%", true), (QStringList{"R2", "R1"}));
        // As part of a pattern this text matches no receipt; pasted into the statement it would
        // have matched them all.
        QCOMPARE(numbers("%' or '1'='1", "%", false), QStringList());
        // The key also finds receipts by the item number of their lines, here A-1.
        QCOMPARE(numbers("A-%", "%", false).size(), 3);

        const DataPacket lines = f.list(100011, 300002, {{"进仓单号", "R1"}});
        QCOMPARE(F::column(lines, u"库存单价"_s), QStringList{"2"});
        const DataPacket empty = f.list(100011, 300002, {{"进仓单号", "-1"}});
        QCOMPARE(empty.rows().size(), 0);
        // A list without rows still describes its 12 columns, so a reader can rely on the fields
        // being there.
        QCOMPARE(empty.fields().size(), 12);
    }
};

// The .moc include has to follow the class, since the generated code needs its full definition.
QTEST_GUILESS_MAIN(ReceiptsTest)
#include "tst_receipts.moc"

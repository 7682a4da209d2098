/*
 * Stores, changes, deletes and lists supplier payments through the server's operation codes and
 * checks what they leave on the purchase receipts they settle. The Payments constant holds the
 * fields, sample numbers and refusal messages of this kind of document, and the write requests and
 * refusal rows are built from it. The tests open a fixture on the connection of their data row,
 * add receipts, write payments, and then read back paid amounts, paid states and list columns. The
 * steps of a test build on one another, so a figure checked late depends on the writes before it.
 */
#include "moneykind.h"
#include "purchasingfixture.h"
#include "testdatabase.h"

#include <QTest>

using namespace Common;
using namespace Server;

using namespace Qt::Literals::StringLiterals;

using F = PurchasingFixture;

namespace {

// Payments settle receipt lines; FK1 is the payment a refusals test stores (30 on R1's A).
const MoneyKind Payments{.function = Protocol::Function::SupplierPayments,
                         .elements = {Docs::SupplierPayment::Number,
                                      Docs::SupplierPayment::Person,
                                      Docs::SupplierPayment::Amount,
                                      Docs::SupplierPayment::Supplier,
                                      Docs::SupplierPayment::Date,
                                      Docs::SupplierPayment::Remark,
                                      Docs::SupplierPayment::LinesElement},
                         .partner = F::Supplier,
                         .remark = "p",
                         .shareFields = fieldNames({Docs::PurchaseReceipt::Number,
                                                    Docs::StockLine::Item,
                                                    Docs::Share::Amount,
                                                    Docs::Share::Remark}),
                         .stored = "FK1",
                         .unused = "FK2",
                         .settled = "R1",
                         .open = "R1",
                         .missing = "R9",
                         .notOnSettled = F::Formula,
                         .lineMissing = "进仓单明细不存在!",
                         .overpaid = "付款金额超过未付金额!",
                         .sharesAbove = "分配金额超过付款金额!"};

QString shares(const QList<QVariantList> &rows) // receipt, item, amount, remark
{
    return Payments.shares(rows);
}

// R1: A 60 and B 80; R2: two identical lines of A, 50 each.
void addReceipts(F &f)
{
    // The first number of a row is the price and the last the net weight. A line is worth their
    // product, so A is 10 x 6 = 60 and B is 10 x 8 = 80.
    QVERIFY(
        f.receipt(200401, "R1", F::receiptLines({{F::A, 10, 6, "kg", 6}, {F::B, 10, 8, "kg", 8}})));
    // A share names only receipt and item, so it cannot tell these two lines apart; R2 shows how
    // one amount is spread over both. The date is given because lists() uses it as the last day of
    // a range.
    QVERIFY(f.receipt(200401,
                      "R2",
                      F::receiptLines({{F::A, 10, 5, "kg", 5}, {F::A, 10, 5, "kg", 5}}),
                      nullptr,
                      F::W1,
                      "2026-03-20"));
}

} // namespace

// Qt Test calls a test once for each row its _data slot adds, and the row carries the connection
// the fixture is opened on.
class PaymentsTest : public QObject
{
    Q_OBJECT

private slots:
    // A payment of 100 spread 60/40, then changed and deleted: the paid amounts equal the sum of
    // the shares after every step, and the paid state follows the lines.
    void lifecycle_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    // FK1 is added, changed twice and deleted, with FK2 joining it on R2. The paid amount is kept
    // on the receipt line as well as in the shares, so paidMismatches() is asked again after each
    // of these writes.
    void lifecycle()
    {
        QFETCH(QString, connection);
        F f(connection);
        addReceipts(f);
        QString msg;
        QVERIFY2(Payments.write(f,
                                200401,
                                "FK1",
                                "100",
                                shares({{"R1", F::A, "60", "a"}, {"R1", F::B, "40", "b"}}),
                                &msg),
                 qPrintable(msg));
        QCOMPARE(f.paidOn("R1", F::A), yuan(60));
        QCOMPARE(f.paidOn("R1", F::B), yuan(40));
        QCOMPARE(f.paidMismatches(), 0);
        QVERIFY(f.call(100028, 200406, {{"付款编号", "FK1"}}, &msg));
        // A is full, but B has 40 of its 80, so the receipt as a whole still counts as open.
        QCOMPARE(f.paidState("R1"), u"未付款"_s);

        // The allocation shows each share with the open amount before this payment.
        const DataPacket allocated = f.list(100028, 300002, {{"付款编号", "FK1"}});
        // B shows 80 although 40 of it is paid by now: the payment's own share is not deducted, so
        // the column gives the most that FK1 itself could put on the line.
        QCOMPARE(F::column(allocated, u"未付金额"_s), (QStringList{"60", "80"}));
        QCOMPARE(F::column(allocated, u"金额"_s), (QStringList{"60", "40"}));

        // Raised to 140, 60/80: the receipt is paid.
        QVERIFY2(Payments.write(f,
                                200402,
                                "FK1",
                                "140",
                                shares({{"R1", F::A, "60", ""}, {"R1", F::B, "80", ""}}),
                                &msg),
                 qPrintable(msg));
        QVERIFY(f.call(100028, 200406, {{"付款编号", "FK1"}}));
        // The change takes back the earlier 60/40 before the new shares count. With both counted,
        // A would stand at 120 against a worth of 60.
        QCOMPARE(f.paidState("R1"), u"已付款"_s);
        QCOMPARE(f.paidMismatches(), 0);

        // Moved to R2 whole: R1 is open again, R2's two lines of A fill in order.
        QVERIFY2(Payments.write(f, 200402, "FK1", "70.5", shares({{"R2", F::A, "70.5", ""}}), &msg),
                 qPrintable(msg));
        // The request names only R2. Changing the payment must by itself take its shares off the
        // receipt it leaves and set that receipt's state again.
        QCOMPARE(f.paidOn("R1", F::A), Money());
        QCOMPARE(f.paidState("R1"), u"未付款"_s);
        QCOMPARE(f.paidOn("R2", F::A), Money::fromMilli(70500));
        // 70.5 fills one line with 50 and leaves 20.5 for the other, so exactly one line is paid
        // in full. paidOn() above gives the sum over both.
        QCOMPARE(f.count("select count(*) from 物料进仓明细 where 进仓单号='R2' and 已付金额=50"),
                 1);
        QCOMPARE(f.paidMismatches(), 0);
        QCOMPARE(f.list(100028, 300002, {{"付款编号", "FK1"}}).rows().size(), 1);

        // A second payment on the same lines adds up.
        QVERIFY2(Payments.write(f, 200401, "FK2", "29.5", shares({{"R2", F::A, "29.5", ""}}), &msg),
                 qPrintable(msg));
        QVERIFY(f.call(100028, 200406, {{"付款编号", "FK2"}}));
        // 70.5 + 29.5 = 100, the worth of both lines together.
        QCOMPARE(f.paidState("R2"), u"已付款"_s);
        QCOMPARE(f.paidMismatches(), 0);

        QVERIFY2(f.call(100028, 200403, {{"付款编号", "FK1"}}, &msg), qPrintable(msg));
        // Only the 70.5 of FK1 goes. The 29.5 of FK2 stays, too little for the receipt, so R2 is
        // open again with no further request.
        QCOMPARE(f.paidOn("R2", F::A), Money::fromMilli(29500));
        QCOMPARE(f.paidState("R2"), u"未付款"_s);
        QCOMPARE(f.count("select count(*) from 付款主表"), 1);
        QCOMPARE(f.paidMismatches(), 0);
        QVERIFY(!f.call(100028, 200406, {{"付款编号", "FK1"}}, &msg));
        QCOMPARE(msg, u"记录不存在!"_s);
        // One add, two changes and one delete make 4; the 200406 calls on FK1 leave no line with
        // this text.
        QCOMPARE(f.count("select count(*) from UserLogs where 描述 like '%付款:FK1'"), 4);

        // Shares of 0 are left out: the payment is stored alone and touches no receipt.
        QVERIFY2(Payments.write(f, 200401, "FK3", "5", shares({{"R1", F::A, "0", ""}}), &msg),
                 qPrintable(msg));
        QCOMPARE(f.count("select count(*) from 付款明细 where 付款编号='FK3'"), 0);
        // FK3 is stored, yet 200406 answers as it did for the deleted FK1, since there is no share
        // to work on.
        QVERIFY(!f.call(100028, 200406, {{"付款编号", "FK3"}}, &msg));
        QCOMPARE(msg, u"记录不存在!"_s);
    }

    // Refused payments leave nothing behind: the stored payment FK1 (30 on R1's A) stays as it was.
    void refusals_data() { Payments.addRefusalRows(); }
    void refusals()
    {
        const auto [connection, operation, number, amount, lines, message]
            = DocumentRefusals::fetchWithAmount();
        F f(connection);
        addReceipts(f);
        // Stored first so that a refused write has something to damage: if part of it went
        // through, the header count, the amount, the shares or the paid amounts below would
        // differ.
        QVERIFY(Payments.write(f, 200401, "FK1", "30", shares({{"R1", F::A, "30", ""}})));
        QString msg;
        QVERIFY(!Payments.write(f, operation, number, amount, lines, &msg));
        QCOMPARE(msg, message);
        QCOMPARE(f.count("select count(*) from 付款主表"), 1);
        QCOMPARE(Money::fromValue(f.scalar("select 付款金额 from 付款主表")), yuan(30));
        QCOMPARE(f.count("select count(*) from 付款明细"), 1);
        QCOMPARE(f.paidOn("R1", F::A), yuan(30));
        // FK1 has no share on B, so anything but zero here would come from the refused request.
        QCOMPARE(f.paidOn("R1", F::B), Money());
        QCOMPARE(f.paidMismatches(), 0);
    }

    // A line amount is rounded once, to the fen (333 at 0.0613 is 20.41, 12.5 at 0.0333 is 0.42).
    // The payables say 20.83 and a receipt paid that, in two payments, is settled; so is a line
    // stored earlier with thousandths (20.413).
    void settledToTheFen_data() { MoneyKind::addFenRows(); }
    void settledToTheFen()
    {
        QFETCH(QString, connection);
        QFETCH(bool, thousandths);
        F f(connection);
        QVERIFY(f.receipt(
            200401,
            "R1",
            F::receiptLines({{F::A, 0.0613, 1, "kg", 333}, {F::B, 0.0333, 1, "kg", 12.5}})));
        // 333 x 0.0613 = 20.4129 is stored as 20.41: the rounding happens when the receipt is
        // written, not when a list is read.
        QCOMPARE(Money::fromValue(
                     f.scalar("select 金额 from 物料进仓明细 where 物料编号=:i", {{":i", F::A}})),
                 Money::fromMilli(20410));
        // Changes the line directly in the table, as no receipt request would store it. The 20.413
        // has to count as 20.41 below, or 0.003 would stay open after the last payment.
        if (thousandths)
            f.exec(u"update 物料进仓明细 set 金额=20.413 where 物料编号=:i"_s, {{":i", F::A}});

        // Reads the first row of the payables, so it may be called only while something is owed: a
        // settled supplier has no row, and at(0) needs one. The check after the last payment
        // therefore asks for the number of rows.
        const auto owed = [&f] {
            const DataPacket payables = f.list(100028, 300402, {{"sKey", "%"}});
            return Money::fromValue(payables.value(payables.rows().at(0), u"未付金额"_s));
        };
        // 20.41 + 0.42, also in the run with thousandths, where the plain sum would be 20.833.
        QCOMPARE(owed(), Money::fromMilli(20830));
        QString msg;
        QVERIFY2(Payments.write(f, 200401, "FK1", "20", shares({{"R1", F::A, "20", ""}}), &msg),
                 qPrintable(msg));
        QCOMPARE(owed(), Money::fromMilli(830));
        QVERIFY2(Payments.write(f,
                                200401,
                                "FK2",
                                "0.83",
                                shares({{"R1", F::A, "0.41", ""}, {"R1", F::B, "0.42", ""}}),
                                &msg),
                 qPrintable(msg));
        // A has received 20 + 0.41 = 20.41 and B 0.42, so neither line has a fen left. The state
        // is read straight after the write, without a 200406 call.
        QCOMPARE(f.paidState("R1"), u"已付款"_s);
        QCOMPARE(f.paidMismatches(), 0);
        QCOMPARE(f.list(100028, 300402, {{"sKey", "%"}}).rows().size(), 0);
        QCOMPARE(f.list(100028, 300003, {{"供应商", F::Supplier}}).rows().size(), 0);
        // One fen more on a settled line is already too much.
        QVERIFY(
            !Payments.write(f, 200401, "FK3", "0.01", shares({{"R1", F::A, "0.01", ""}}), &msg));
        QCOMPARE(msg, u"付款金额超过未付金额!"_s);
    }

    // Open lines, open receipts, payables and the payment list, against a worked fixture.
    void lists_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void lists()
    {
        QFETCH(QString, connection);
        F f(connection);
        addReceipts(f);
        // R3: another supplier's receipt; R4: marked paid by hand although open.
        QVERIFY(f.call(100011,
                       200401,
                       {{"进仓单号", "R3"},
                        {"仓库", F::W1},
                        {"供应商", F::OtherSupplier},
                        {"进仓日期", "2026-03-05"},
                        {"备注", "x"},
                        {"收款", "未付款"},
                        {"进仓明细", F::receiptLines({{F::A, 1, 7, "kg", 7}})}}));
        QVERIFY(f.receipt(200401, "R4", F::receiptLines({{F::B, 1, 9, "kg", 9}})));
        // Switches the state without a payment: the 9 on R4's line stays unpaid while the receipt
        // counts as paid. The open lines and the payables below leave it out.
        QVERIFY(f.call(100011, 200404, {{"进仓单号", "R4"}, {"收款", "已付款"}}));
        QVERIFY(Payments.write(f, 200401, "FK1", "60", shares({{"R1", F::A, "60", ""}})));

        const DataPacket open = f.list(100028, 300003, {{"供应商", F::Supplier}});
        // R1 appears once, for B, because FK1 has settled its A line. R2 appears once for each of
        // its two lines, and R3 belongs to the other supplier.
        QCOMPARE(F::column(open, u"进仓单号"_s), (QStringList{"R1", "R2", "R2"}));
        QCOMPARE(F::column(open, u"未付金额"_s), (QStringList{"80", "50", "50"}));
        QCOMPARE(F::column(open, u"备注"_s), (QStringList{"-", "-", "-"}));
        // The supplier is taken as a value. Were it pasted into the statement, the added condition
        // would hold for every line.
        QCOMPARE(f.list(100028, 300003, {{"供应商", "10000 or 1=1"}}).rows().size(), 0);

        const DataPacket receipts = f.list(100028,
                                           300004,
                                           {{"供应商", "华'%"},
                                            {"sKey", "%"},
                                            {"日期范围", "True"},
                                            {"开始日期", "2026-03-10"},
                                            {"结束日期", "2026-03-20"}});
        // R2 is dated on the last day of the range and is listed, so the end date is inclusive.
        QCOMPARE(F::column(receipts, u"进仓单号"_s), (QStringList{"R2", "R1"}));
        QCOMPARE(F::column(receipts, u"未付金额"_s), (QStringList{"100", "80"}));
        // R1 shows 0 although 60 is paid on its A line: the sums cover the lines still open, and
        // nothing is paid on B.
        QCOMPARE(F::column(receipts, u"已付金额"_s), (QStringList{"0", "0"}));

        const DataPacket payables = f.list(100028, 300402, {{"sKey", "%'%"}});
        QCOMPARE(F::column(payables, u"供应商名称"_s), QStringList{u"华'彩"_s});
        // 80 from R1 and 2 x 50 from R2; the 9 of R4 is not added, as that receipt is marked paid.
        QCOMPARE(F::column(payables, u"未付金额"_s), QStringList{"180"});
        const DataPacket all = f.list(100028, 300402, {{"sKey", "%"}});
        // The second row is the other supplier, who is owed for R3.
        QCOMPARE(all.rows().size(), 2);

        // The payment made at 15:30 on the last day of the range is listed.
        const auto paymentList = [&](const char *supplier, const char *end) {
            return F::column(f.list(100028,
                                    300001,
                                    {{"RecNo", 0},
                                     {"供应商", supplier},
                                     {"sKey", "%"},
                                     {"日期范围", "True"},
                                     {"开始日期", "2026-03-01"},
                                     {"结束日期", end}}),
                             u"付款编号"_s);
        };
        QCOMPARE(paymentList("华'%", "2026-03-31"), QStringList{"FK1"});
        // With the range ending one day earlier the payment drops out, which shows that the end
        // date is applied at all.
        QCOMPARE(paymentList("华'%", "2026-03-30"), QStringList());
        QCOMPARE(paymentList("' or ''='", "2026-03-31"), QStringList());
    }
};

// Supplies a main() without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PaymentsTest)
#include "tst_payments.moc"

#include "moneykind.h"
#include "paramdoc.h"
#include "salesfixture.h"
#include "testdatabase.h"

#include <QDate>
#include <QTest>

#include <tuple>

using namespace Common;
using namespace Server;

using namespace Qt::Literals::StringLiterals;

using F = SalesFixture;

namespace {

// Customer receipts settle delivery-note lines; SK1 is the receipt a refusals test stores (30 on
// SH1's A).
const MoneyKind CustomerReceipts{
    .function = Protocol::Function::CustomerReceipts,
    .elements = {Docs::CustomerReceipt::Number,
                 Docs::CustomerReceipt::Person,
                 Docs::CustomerReceipt::Amount,
                 Docs::CustomerReceipt::Customer,
                 Docs::CustomerReceipt::Date,
                 Docs::CustomerReceipt::Remark,
                 Docs::CustomerReceipt::LinesElement},
    .partner = F::Customer,
    .remark = "k",
    .shareFields = fieldNames(
        {Docs::Delivery::Number, Docs::StockLine::Item, Docs::Share::Amount, Docs::Share::Remark}),
    .stored = "SK1",
    .unused = "SK2",
    .settled = "SH1",
    .open = "SH2",
    .missing = "SH9",
    .notOnSettled = F::B,
    .lineMissing = "送货单明细不存在!",
    .overpaid = "收款金额超过未收金额!",
    .sharesAbove = "分配金额超过收款金额!"};

QString shares(const QList<QVariantList> &rows) // note, item, amount, remark
{
    return CustomerReceipts.shares(rows);
}

Money money(const DataPacket &packet, int row, const QString &field)
{
    return Money::fromValue(packet.value(packet.rows().at(row), field));
}

// SH1 (customer 10000): A 60. SH2 (customer 10001): B 80 and A 20. SH3 (customer 10002): A 10.
void addDeliveries(F &f)
{
    QVERIFY(f.delivery(200401, "SH1", F::deliveryLines({F::kgLine(F::A, 5, 12000)})));
    QVERIFY(f.delivery(200401,
                       "SH2",
                       F::deliveryLines({F::kgLine(F::B, 8, 10000), F::kgLine(F::A, 2, 10000)}),
                       nullptr,
                       F::W1,
                       "2026-03-12",
                       F::NoSalesman));
    QVERIFY(f.delivery(200401,
                       "SH3",
                       F::deliveryLines({F::kgLine(F::A, 1, 10000)}),
                       nullptr,
                       F::W1,
                       "2026-03-14",
                       F::ThirdCustomer));
}

} // namespace

class CustomerReceiptsTest : public QObject
{
    Q_OBJECT

private slots:
    // A receipt of 100 spread 60/40, then changed and deleted, with a covered note modified in
    // between: received amounts equal the sum of the shares after every step, and the states
    // follow the lines.
    void lifecycle_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void lifecycle()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QString msg;
        QVERIFY2(
            CustomerReceipts.write(f,
                                   200401,
                                   "SK1",
                                   "100",
                                   shares({{"SH1", F::A, "60", "a"}, {"SH2", F::B, "40", "b"}}),
                                   &msg),
            qPrintable(msg));
        QCOMPARE(f.receivedOn("SH1", F::A), yuan(60));
        QCOMPARE(f.receivedOn("SH2", F::B), yuan(40));
        QCOMPARE(f.receivedMismatches(), 0);
        QVERIFY2(f.call(100027, 200406, {{"收款编号", "SK1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.receivedState("SH1"), u"已收款"_s);
        QCOMPARE(f.receivedState("SH2"), u"未收款"_s);
        QCOMPARE(
            f.count("select count(*) from UserLogs where 描述=:t", {{":t", u"更新收款状态"_s}}), 2);

        // The allocation with each line's open amount before this receipt.
        const DataPacket allocated = f.list(100027, 300002, {{"收款编号", "SK1"}});
        QCOMPARE(F::column(allocated, u"送货单号"_s), (QStringList{"SH1", "SH2"}));
        QCOMPARE(money(allocated, 0, u"未收金额"_s), yuan(60));
        QCOMPARE(money(allocated, 1, u"未收金额"_s), yuan(80));
        QCOMPARE(money(allocated, 1, u"金额"_s), yuan(40));

        // Open lines of two customers: SH1 is settled, SH3 belongs to a third customer. The lines
        // of one note come by item, whatever order they were entered in.
        const DataPacket open = f.list(100027, 300003, {{"客户", "10000, 10001"}});
        QCOMPARE(F::column(open, u"货号"_s), (QStringList{"A-1", "B-2"}));
        QCOMPARE(money(open, 1, u"未收金额"_s), yuan(40));
        QCOMPARE(money(open, 0, u"金额"_s), Money());
        QCOMPARE(F::column(open, u"备注"_s), (QStringList{"-", "-"}));
        // Client text never becomes SQL: what is no number is left out.
        QCOMPARE(f.list(100027, 300003, {{"客户", "10002) or (1=1"}}).rows().size(), 0);
        QCOMPARE(f.list(100027, 300003, {{"客户", "x,10002"}}).rows().size(), 1);

        // 30 on SH1's A and 30 on SH2's B: SH1 is open again without asking for the state.
        QVERIFY2(CustomerReceipts.write(f,
                                        200402,
                                        "SK1",
                                        "60",
                                        shares({{"SH1", F::A, "30", ""}, {"SH2", F::B, "30", ""}}),
                                        &msg),
                 qPrintable(msg));
        QCOMPARE(f.receivedOn("SH1", F::A), yuan(30));
        QCOMPARE(f.receivedOn("SH2", F::B), yuan(30));
        QCOMPARE(f.receivedState("SH1"), u"未收款"_s);
        QCOMPARE(f.receivedMismatches(), 0);

        // A covered note may be rewritten: its received amounts stay with the receipt.
        QVERIFY2(
            f.delivery(200402,
                       "SH2",
                       F::deliveryLines({F::kgLine(F::A, 2, 10000), F::kgLine(F::B, 9, 10000)}),
                       &msg,
                       F::W1,
                       "2026-03-12",
                       F::NoSalesman),
            qPrintable(msg));
        QCOMPARE(f.receivedOn("SH2", F::B), yuan(30));
        QCOMPARE(f.receivedOn("SH2", F::A), Money());
        QCOMPARE(f.receivedMismatches(), 0);
        QCOMPARE(money(f.list(100027, 300002, {{"收款编号", "SK1"}}), 1, u"未收金额"_s), yuan(90));

        // A second receipt settles SH2's B fully; SH2 still has A open.
        QVERIFY2(
            CustomerReceipts.write(f, 200401, "SK2", "60", shares({{"SH2", F::B, "60", ""}}), &msg),
            qPrintable(msg));
        QCOMPARE(f.receivedOn("SH2", F::B), yuan(90));
        QCOMPARE(f.receivedState("SH2"), u"未收款"_s);
        QCOMPARE(f.receivedMismatches(), 0);

        QVERIFY2(f.call(100027, 200403, {{"收款编号", "SK1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.receivedOn("SH1", F::A), Money());
        QCOMPARE(f.receivedOn("SH2", F::B), yuan(60));
        QCOMPARE(f.receivedMismatches(), 0);
        QCOMPARE(f.count("select count(*) from 收款主表"), 1);
        QVERIFY(!f.call(100027, 200406, {{"收款编号", "SK1"}}, &msg));
        QCOMPARE(msg, u"记录不存在!"_s);
        QCOMPARE(f.count("select count(*) from UserLogs where 描述 like '%收款:SK1'"), 3);

        // Shares of 0 are left out: the receipt is stored without allocation rows.
        QVERIFY2(
            CustomerReceipts.write(f, 200401, "SK0", "0", shares({{"SH1", F::A, "0", ""}}), &msg),
            qPrintable(msg));
        QCOMPARE(f.count("select count(*) from 收款明细 where 收款编号='SK0'"), 0);
        QCOMPARE(f.receivedMismatches(), 0);
        QVERIFY(!f.call(100027, 200406, {{"收款编号", "SK0"}}, &msg));
        QCOMPARE(msg, u"记录不存在!"_s);

        // A note covered by a receipt is not deleted.
        QVERIFY(!f.call(100021, 200403, {{"送货单号", "SH2"}}, &msg));
        QCOMPARE(msg, u"该送货单号已经被使用不能删除！"_s);
    }

    // A line amount is rounded once, to the fen, where the server computes it (333 g at 61.3 per
    // kg is 20.41, 12.5 g at 33.3 per kg is 0.42). The receivables say 20.83 and a note paid that,
    // in two receipts, is settled; so is a line stored earlier with thousandths (20.413).
    void settledToTheFen_data() { MoneyKind::addFenRows(); }
    void settledToTheFen()
    {
        QFETCH(QString, connection);
        QFETCH(bool, thousandths);
        F f(connection);
        QVERIFY(f.delivery(
            200401,
            "SH1",
            F::deliveryLines({F::kgLine(F::A, 61.3, 333), F::kgLine(F::B, 33.3, 12.5)})));
        QCOMPARE(Money::fromValue(
                     f.scalar("select 金额 from 送货明细 where 物料编号=:i", {{":i", F::A}})),
                 Money::fromMilli(20410));
        if (thousandths)
            f.exec(u"update 送货明细 set 金额=20.413 where 物料编号=:i"_s, {{":i", F::A}});

        const auto owed = [&f] {
            return money(f.list(100027, 300402, {{"sKey", "%"}}), 0, u"未收金额"_s);
        };
        QCOMPARE(owed(), Money::fromMilli(20830));
        const DataPacket open = f.list(100027, 300003, {{"客户", QString::number(F::Customer)}});
        QCOMPARE(money(open, 0, u"未收金额"_s), Money::fromMilli(20410));

        QString msg;
        QVERIFY2(
            CustomerReceipts.write(f, 200401, "SK1", "20", shares({{"SH1", F::A, "20", ""}}), &msg),
            qPrintable(msg));
        QCOMPARE(owed(), Money::fromMilli(830));
        QVERIFY2(
            CustomerReceipts.write(f,
                                   200401,
                                   "SK2",
                                   "0.83",
                                   shares({{"SH1", F::A, "0.41", ""}, {"SH1", F::B, "0.42", ""}}),
                                   &msg),
            qPrintable(msg));
        QCOMPARE(f.receivedState("SH1"), u"已收款"_s);
        QCOMPARE(f.receivedMismatches(), 0);
        QCOMPARE(f.list(100027, 300402, {{"sKey", "%"}}).rows().size(), 0);
        QCOMPARE(f.list(100027, 300003, {{"客户", QString::number(F::Customer)}}).rows().size(), 0);
        // Nothing is left to pay: a further fen is more than is open.
        QVERIFY(!CustomerReceipts.write(
            f, 200401, "SK3", "0.01", shares({{"SH1", F::A, "0.01", ""}}), &msg));
        QCOMPARE(msg, u"收款金额超过未收金额!"_s);
    }

    // Receivables by note and by customer count only open lines of notes marked open.
    // A receipt dated by the date picker lists its date alone, as on PostgreSQL; one sent with a
    // time of day keeps it.
    void dates_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void dates()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QVERIFY(CustomerReceipts.write(f, 200401, "SK1", "10", shares({{"SH1", F::A, "10", ""}})));
        QVERIFY(f.call(100027,
                       200401,
                       {{"收款编号", "SK2"},
                        {"收款人", "张"},
                        {"收款金额", "20"},
                        {"客户", F::Customer},
                        {"收款日期", "2026-03-30"},
                        {"备注", ""},
                        {"收款明细", shares({{"SH1", F::A, "20", ""}})}}));
        const DataPacket list
            = f.list(100027, 300001, {{"RecNo", 0}, {"客户", "%"}, {"sKey", "%"}});
        QStringList dates;
        for (const DataPacket::Row &row : list.rows())
            dates << ParamDoc::valueText(list.value(row, u"收款日期"_s));
        QCOMPARE(dates, (QStringList{"2026-03-31 15:30:00", "2026-03-30"}));
    }

    void receivables_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void receivables()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QVERIFY(CustomerReceipts.write(f, 200401, "SK1", "50", shares({{"SH2", F::B, "50", ""}})));
        QVERIFY(f.call(100021, 200404, {{"送货单号", "SH3"}, {"收款", "已收款"}}));

        const DataPacket notes = f.list(100027,
                                        300004,
                                        {{"客户", "%"},
                                         {"sKey", "%"},
                                         {"日期范围", "True"},
                                         {"开始日期", "2026-03-01"},
                                         {"结束日期", "2026-03-12"}});
        QCOMPARE(F::column(notes, u"送货单号"_s), (QStringList{"SH2", "SH1"}));
        QCOMPARE(money(notes, 0, u"金额"_s), yuan(100));
        QCOMPARE(money(notes, 0, u"已收金额"_s), yuan(50));
        QCOMPARE(money(notes, 0, u"未收金额"_s), yuan(50));

        const DataPacket customers = f.list(100027, 300402, {{"sKey", "%"}});
        QCOMPARE(F::column(customers, u"客户名称"_s), (QStringList{u"东'方"_s, u"南湖"_s}));
        QCOMPARE(money(customers, 0, u"未收金额"_s), yuan(60));
        QCOMPARE(money(customers, 1, u"未收金额"_s), yuan(50));
        QCOMPARE(f.list(100027, 300402, {{"sKey", u"东'%"_s}}).rows().size(), 1);

        const DataPacket list
            = f.list(100027, 300001, {{"RecNo", 0}, {"客户", "%"}, {"sKey", "%"}});
        QCOMPARE(F::column(list, u"收款编号"_s), (QStringList{"SK1"}));
        // "%" also finds a receipt whose searched columns are all empty.
        f.exec(u"update 收款主表 set 备注=NULL,收款人=NULL"_s);
        f.exec(u"update 客户资料 set 财务联系人=NULL,邮箱=NULL,传真=NULL,地址=NULL,标记=NULL,"
               "联系人=NULL,电话=NULL,手机=NULL"_s);
        QCOMPARE(F::column(f.list(100027, 300001, {{"RecNo", 0}, {"客户", "%"}, {"sKey", "%"}}),
                           u"收款编号"_s),
                 (QStringList{"SK1"}));
        QCOMPARE(f.list(100027,
                        300001,
                        {{"客户", "%"},
                         {"sKey", "%"},
                         {"日期范围", "True"},
                         {"开始日期", "2026-03-31"},
                         {"结束日期", "2026-03-31"}})
                     .rows()
                     .size(),
                 1);
    }

    // The open amounts and shares offered for a receipt or payment are floating-point columns
    // also when every amount is whole, so a share of 50.5 fits them.
    void openAmountTypes_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void openAmountTypes()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QVERIFY(f.receipt(200401, "R1", F::receiptLines({{F::A, 2, 10, "kg", 10}})));
        const auto typeOf = [](const DataPacket &packet, const char *name) {
            const int index = packet.fieldIndex(QString::fromUtf8(name));
            return index < 0 ? DataPacket::FieldType::Blob : packet.fields().at(index).type;
        };
        const DataPacket notes = f.list(100027, 300003, {{"客户", QString::number(F::Customer)}});
        QCOMPARE(F::column(notes, u"未收金额"_s), QStringList{"60"});
        QCOMPARE(typeOf(notes, "未收金额"), DataPacket::FieldType::Double);
        QCOMPARE(typeOf(notes, "金额"), DataPacket::FieldType::Double);
        const DataPacket receipts = f.list(100028, 300003, {{"供应商", F::Supplier}});
        QCOMPARE(F::column(receipts, u"未付金额"_s), QStringList{"20"});
        QCOMPARE(typeOf(receipts, "未付金额"), DataPacket::FieldType::Double);
        QCOMPARE(typeOf(receipts, "金额"), DataPacket::FieldType::Double);
    }

    // A note's statement day (days after delivery) is stored with the note, and the receivables
    // show it with the days the note is overdue today; a negative count is not yet due.
    void statementDay_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void statementDay()
    {
        QFETCH(QString, connection);
        F f(connection);
        addDeliveries(f);
        QString msg;
        QVERIFY2(f.call(100021, 200407, {{"送货单号", "SH1"}, {"结帐日", 20}}, &msg),
                 qPrintable(msg));
        QVERIFY2(f.call(100021, 200407, {{"送货单号", "SH2"}, {"结帐日", 100000}}, &msg),
                 qPrintable(msg));
        QCOMPARE(f.scalar("select 结帐日 from 送货主表 where 送货单号='SH1'").toInt(), 20);
        QCOMPARE(f.count("select count(*) from UserLogs where 描述='设置结帐日:SH1'"), 1);

        const DataPacket notes = f.list(100027, 300004, {{"客户", "%"}, {"sKey", "%"}});
        const auto field = [&](const QString &note, const char *name) {
            for (const DataPacket::Row &row : notes.rows()) {
                if (notes.value(row, u"送货单号"_s).toString() == note)
                    return notes.value(row, QString::fromUtf8(name));
            }
            return QVariant();
        };
        const QDate today = QDate::currentDate();
        QCOMPARE(field("SH1", "结帐日").toInt(), 20);
        QCOMPARE(field("SH1", "超期天数").toInt(), QDate(2026, 3, 30).daysTo(today));
        QCOMPARE(field("SH2", "超期天数").toInt(),
                 QDate(2026, 3, 12).addDays(100000).daysTo(today));
        QVERIFY(field("SH3", "超期天数").isNull());

        for (const auto &[note, days, refusal] :
             {std::tuple{"SH9", "5", "记录不存在!"},
              std::tuple{"SH1", "-1", "结帐日不能为负数!"},
              std::tuple{"SH1", "x", "结帐日不是有效的数字!"},
              std::tuple{"SH1", "2.5", "结帐日必须是整数!"},
              std::tuple{"SH1", "", "结帐日不能为空!"},
              std::tuple{"SH1", "3000000000", "结帐日超出范围!"},
              std::tuple{"SH1", "1e308", "结帐日超出范围!"}}) {
            QVERIFY(!f.call(100021, 200407, {{"送货单号", note}, {"结帐日", days}}, &msg));
            QCOMPARE(msg, QString::fromUtf8(refusal));
        }
        f.setRights(QString(128, QLatin1Char('0')));
        QVERIFY(!f.call(100021, 200407, {{"送货单号", "SH1"}, {"结帐日", 3}}, &msg));
        QCOMPARE(msg, u"您没有使用这项功能的权限!"_s);
        QCOMPARE(f.scalar("select 结帐日 from 送货主表 where 送货单号='SH1'").toInt(), 20);
    }

    // Refused receipts leave nothing behind: the stored receipt SK1 (30 on SH1's A) stays.
    void refusals_data() { CustomerReceipts.addRefusalRows(); }
    void refusals()
    {
        const auto [connection, operation, number, amount, lines, message]
            = DocumentRefusals::fetchWithAmount();
        F f(connection);
        addDeliveries(f);
        QVERIFY(CustomerReceipts.write(f, 200401, "SK1", "30", shares({{"SH1", F::A, "30", ""}})));
        const QString before = f.snapshot();
        QString msg;
        QVERIFY(!CustomerReceipts.write(f, operation, number, amount, lines, &msg));
        QCOMPARE(msg, message);
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.receivedMismatches(), 0);
    }
};

QTEST_GUILESS_MAIN(CustomerReceiptsTest)
#include "tst_customerreceipts.moc"

#include "documentrefusals.h"
#include "salesfixture.h"
#include "sqlquery.h"
#include "testdatabase.h"

#include <QDate>
#include <QTest>

using namespace Common;
using namespace Server;

using namespace Qt::Literals::StringLiterals;

using F = SalesFixture;

namespace {

// The lines packet of a client that edited its first row (a change log with one entry).
QString editedLines(const QList<QVariantList> &rows, const QVariantList &firstRow)
{
    DataPacket p;
    p.fromXml(F::deliveryLines(rows));
    p.modifyRow(0, firstRow);
    return p.toXml();
}

} // namespace

class DeliveriesTest : public QObject
{
    Q_OBJECT

private slots:
    // 10 kg at 5 per kg with Price 1000: amount 50, 10000 g out of the warehouse; the stored line
    // comes back with its quote fields.
    void amountAndStock_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void amountAndStock()
    {
        QFETCH(QString, connection);
        F f(connection);
        QString msg;
        QVERIFY2(f.delivery(200401,
                            "SH1",
                            F::deliveryLines({F::kgLine(F::A, 5, 10000),
                                              {F::B, u"份"_s, 2.5, 3, 1, 1, "kg", 1, "", 0.1}}),
                            &msg),
                 qPrintable(msg));
        QCOMPARE(Money::fromValue(f.scalar("select 金额 from 送货明细 where 物料编号=10000")),
                 Money::fromMilli(50000));
        // 2.5 / 3 is rounded once, to the fen.
        QCOMPARE(Money::fromValue(f.scalar("select 金额 from 送货明细 where 物料编号=10001")),
                 Money::fromMilli(830));
        QCOMPARE(f.stock(F::A, F::W1), -10000.0);
        QCOMPARE(f.stock(F::A, F::W2), 0.0);
        QCOMPARE(f.journalMismatches(), 0);
        QVERIFY(!f.scalar("select 更新日期 from 客户资料 where 编号=10000").isNull());
        QCOMPARE(f.count("select count(*) from 送货明细 where 已收金额=0"), 2);

        const DataPacket lines = f.list(100021, 300002, {{"送货单号", "SH1"}});
        QCOMPARE(F::column(lines, u"货号"_s), (QStringList{"A-1", "B-2"}));
        QCOMPARE(F::column(lines, u"Price"_s), (QStringList{"1000", "3"}));
        QCOMPARE(F::column(lines, u"报价单位"_s), (QStringList{"kg", u"份"_s}));
        QCOMPARE(f.count("select count(*) from UserLogs where 描述 like '%送货单:SH1'"), 1);
    }

    // Stock stays opening plus journal through add, modify (also when the request names another
    // warehouse than the stored one) and delete; each step books exactly the difference.
    void stockFollowsLines_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void stockFollowsLines()
    {
        QFETCH(QString, connection);
        F f(connection);
        f.exec("update 物料仓库明细 set 仓存量=50000,初始库存=50000");
        QString msg;
        QVERIFY(f.delivery(200401, "SH1", F::deliveryLines({F::kgLine(F::A, 5, 10000)})));
        QVERIFY(f.delivery(200401,
                           "SH2",
                           F::deliveryLines({F::kgLine(F::A, 5, 2000), F::kgLine(F::B, 1, 3000)}),
                           nullptr,
                           F::W2));
        QCOMPARE(f.stock(F::A, F::W1), 40000.0);
        QCOMPARE(f.stock(F::A, F::W2), 48000.0);
        QCOMPARE(f.stock(F::B, F::W2), 47000.0);

        // SH2 lives in W2: a modify naming W1 is refused and books nothing.
        QVERIFY(!f.delivery(200402,
                            "SH2",
                            F::deliveryLines({F::kgLine(F::A, 5, 7000)}),
                            &msg,
                            F::W1,
                            "2026-03-11"));
        QCOMPARE(msg, u"仓库不能修改!"_s);
        QCOMPARE(f.stock(F::A, F::W1), 40000.0);
        QCOMPARE(f.stock(F::A, F::W2), 48000.0);
        QCOMPARE(f.stock(F::B, F::W2), 47000.0);

        QVERIFY2(f.delivery(200402,
                            "SH2",
                            F::deliveryLines({F::kgLine(F::A, 5, 7000)}),
                            &msg,
                            F::W2,
                            "2026-03-11"),
                 qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 40000.0);
        QCOMPARE(f.stock(F::A, F::W2), 43000.0);
        QCOMPARE(f.stock(F::B, F::W2), 50000.0);
        QCOMPARE(f.scalar("select 仓库 from 送货主表 where 送货单号='SH2'").toString(), F::W2);
        QCOMPARE(Money::fromValue(f.scalar("select 金额 from 送货明细 where 送货单号='SH2'")),
                 Money::fromMilli(35000));
        QCOMPARE(f.journalMismatches(), 0);

        // Modify without a change keeps the stock.
        QVERIFY(f.delivery(200402, "SH1", F::deliveryLines({F::kgLine(F::A, 5, 10000)})));
        QCOMPARE(f.stock(F::A, F::W1), 40000.0);

        QVERIFY2(f.call(100021, 200403, {{"送货单号", "SH2"}}, &msg), qPrintable(msg));
        QVERIFY2(f.call(100021, 200403, {{"送货单号", "SH1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 50000.0);
        QCOMPARE(f.stock(F::A, F::W2), 50000.0);
        QCOMPARE(f.count("select count(*) from 送货主表"), 0);
        QCOMPARE(f.count("select count(*) from 送货明细"), 0);
        QCOMPARE(f.journalMismatches(), 0);
    }

    // A note with a customer return keeps its lines and customer but may change the rest of its
    // header; the manual state switch leaves the received amounts alone.
    void returnsAndState_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void returnsAndState()
    {
        QFETCH(QString, connection);
        F f(connection);
        const QList<QVariantList> rows{F::kgLine(F::A, 5, 10000), F::kgLine(F::B, 2, 1000)};
        QVERIFY(f.delivery(200401, "SH1", F::deliveryLines(rows)));
        QVERIFY(f.customerReturn(
            200401, "TH1", F::returnLines({{"SH1", F::A, 1, "kg", 1000, 0.01, u"退回仓库"_s}})));
        QString msg;
        QVERIFY(!f.delivery(200402, "SH1", editedLines(rows, F::kgLine(F::A, 6, 10000)), &msg));
        QCOMPARE(msg, u"该送货单号已经被使用不能修改明细！"_s);
        QVERIFY(!f.call(100021, 200403, {{"送货单号", "SH1"}}, &msg));
        QCOMPARE(msg, u"该送货单号已经被使用不能删除！"_s);

        QVERIFY2(f.call(100021,
                        200402,
                        {{"送货单号", "SH1"},
                         {"仓库", F::W1},
                         {"客户", F::Customer},
                         {"送货日期", "2026-04-01"},
                         {"收款", "已收款"},
                         {"运输费", "12.5"},
                         {"送货明细", F::deliveryLines(rows)}},
                        &msg),
                 qPrintable(msg));
        QCOMPARE(f.scalar("select 运输费 from 送货主表").toDouble(), 12.5);
        QCOMPARE(f.scalar("select 送货日期 from 送货主表").toDate(), QDate(2026, 4, 1));
        QCOMPARE(f.receivedState("SH1"), u"已收款"_s);
        QCOMPARE(f.stock(F::A, F::W1), -9000.0);

        f.exec("update 送货明细 set 已收金额=1");
        QVERIFY(f.call(100021, 200404, {{"送货单号", "SH1"}, {"收款", "未收款"}}, &msg));
        QCOMPARE(f.receivedState("SH1"), u"未收款"_s);
        QCOMPARE(f.count("select count(*) from 送货明细 where 已收金额=1"), 2);
        QCOMPARE(f.count("select count(*) from UserLogs where 描述=:t",
                         {{":t", u"设置送货单:SH1 状态: 未收款"_s}}),
                 1);
    }

    // Refusals and failures leave everything as it was. Fixture: SH1 (A 10 kg at 5), SH2 with a
    // return, SH3 covered by a receipt.
    void refusals_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("freight");
        QTest::addColumn<QString>("message");
        const QString one = F::deliveryLines({F::kgLine(F::B, 1, 1000)});
        const struct
        {
            const char *name;
            int operation;
            const char *number;
            QString lines;
            const char *freight;
            const char *message;
        } cases[] = {
            {"add existing", 200401, "SH1", one, "0", "记录已经存在!"},
            {"add existing without lines",
             200401,
             "SH1",
             F::deliveryLines({}),
             "0",
             "没有明细记录!"},
            {"modify without lines", 200402, "SH1", QString(), "0", "没有明细记录!"},
            {"modify missing", 200402, "SH9", one, "0", "记录不存在!"},
            {"delete missing", 200403, "SH9", QString(), "0", "记录不存在!"},
            {"state of missing", 200404, "SH9", QString(), "0", "记录不存在!"},
            {"delete with receipt",
             200403,
             "SH3",
             QString(),
             "0",
             "该送货单号已经被使用不能删除！"},
            {"add Price 0",
             200401,
             "SH4",
             F::deliveryLines({F::kgLine(F::B, 1, 1000), {F::A, "kg", 5, 0, 1, 1, "kg", 1, "", 0}}),
             "0",
             "货号[A-1]的Price必须大于0!"},
            {"modify Price 0",
             200402,
             "SH1",
             F::deliveryLines({{F::A, "kg", 5, "0", 1, 1, "kg", 1, "", 0}}),
             "0",
             "货号[A-1]的Price必须大于0!"},
            {"negative quote",
             200402,
             "SH1",
             F::deliveryLines({{F::A, "kg", -5, 1000, 1, 1, "kg", 1, "", 0}}),
             "0",
             "货号[A-1]的报价不能为负数!"},
            {"net weight no number",
             200401,
             "SH4",
             F::deliveryLines({{F::A, "kg", 5, 1000, 1, 1, "kg", "十", "", 0}}),
             "0",
             "货号[A-1]的净重不是有效的数字!"},
            {"quote no number",
             200402,
             "SH1",
             F::deliveryLines({{F::A, "kg", "5元", 1000, 1, 1, "kg", 1, "", 0}}),
             "0",
             "货号[A-1]的报价不是有效的数字!"},
            {"freight no number", 200402, "SH1", one, "abc", "运输费不是有效的数字!"},
            {"receipt above new amount",
             200402,
             "SH3",
             F::deliveryLines({F::kgLine(F::A, 5, 1000)}),
             "0",
             "该送货单已经收款，明细金额不能少于已收金额!"},
            {"received item dropped",
             200402,
             "SH3",
             F::deliveryLines({F::kgLine(F::B, 50, 10000)}),
             "0",
             "该送货单已经收款，明细金额不能少于已收金额!"},
            {"settlement day without days", 200407, "SH1", QString(), "0", "结帐日不能为空!"},
            {"statement as command", 300201, "SH1", QString(), "0", "不能识别的操作标识！"},
        };
        for (const QString &kind : TestDatabases::kinds()) {
            for (const auto &c : cases) {
                TestDatabases::newRow(kind, c.name)
                    << c.operation << QString::fromUtf8(c.number) << c.lines
                    << QString::fromUtf8(c.freight) << QString::fromUtf8(c.message);
            }
            for (const DocumentRefusal &c :
                 DocumentRefusals::BadLines::common({one, "SH4", "货号[B-2]"})
                     + DocumentRefusals::BadLines::badUnits(
                         {one, "SH4", "货号[B-2]"}, DocumentRefusals::BadLines::Portion::Taken)
                     + DocumentRefusals::BadLines::badUnits(
                         {one, "SH4", "货号[B-2]"},
                         DocumentRefusals::BadLines::Portion::Taken,
                         u"报价单位"_s)
                     + DocumentRefusals::badNumbers(one, u"送货单号"_s)) {
                TestDatabases::newRow(kind, c.name.toUtf8().constData())
                    << c.operation << c.number << c.lines << u"0"_s << c.message;
            }
        }
    }
    void refusals()
    {
        QFETCH(QString, connection);
        QFETCH(int, operation);
        QFETCH(QString, number);
        QFETCH(QString, lines);
        QFETCH(QString, freight);
        QFETCH(QString, message);
        F f(connection);
        QVERIFY(f.delivery(200401, "SH1", F::deliveryLines({F::kgLine(F::A, 5, 10000)})));
        QVERIFY(f.delivery(200401, "SH2", F::deliveryLines({F::kgLine(F::A, 5, 10000)})));
        QVERIFY(f.customerReturn(
            200401, "TH1", F::returnLines({{"SH2", F::A, 1, "kg", 1000, 0.01, u"直接报废"_s}})));
        QVERIFY(f.delivery(200401, "SH3", F::deliveryLines({F::kgLine(F::A, 5, 10000)})));
        f.exec("insert into 收款主表(收款编号,客户,收款金额) values('SK1',10000,30)");
        f.exec(
            "insert into 收款明细(收款编号,送货单号,物料编号,金额) values('SK1','SH3',10000,30)");
        f.exec("update 送货明细 set 已收金额=30 where 送货单号='SH3'");
        const QString before = f.snapshot();

        QString msg;
        QVERIFY(
            !f.delivery(operation, number, lines, &msg, F::W1, "2026-05-01", F::Customer, freight));
        QCOMPARE(msg, message);
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.journalMismatches(), 0);
    }

    // The list: bound search keys (a quote character breaks nothing), patterns on state and
    // customer, dates only with 日期范围, a negative RecNo reads the first page.
    void list_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void list()
    {
        QFETCH(QString, connection);
        F f(connection);
        QVERIFY(f.delivery(200401, "SH1", F::deliveryLines({F::kgLine(F::A, 5, 1000)})));
        QVERIFY(f.delivery(200401,
                           "SH2",
                           F::deliveryLines({F::kgLine(F::B, 5, 1000)}),
                           nullptr,
                           F::W2,
                           "2026-03-20",
                           F::NoSalesman));
        const auto numbers = [&](const QString &key,
                                 const QString &customer,
                                 const QString &range = QStringLiteral("False")) {
            int count = 0;
            return F::column(f.list(100021,
                                    300001,
                                    {{"RecNo", -5},
                                     {"日期范围", range},
                                     {"开始日期", "2026-03-15"},
                                     {"结束日期", "2026-03-31"},
                                     {"sKey", key},
                                     {"收款", "%"},
                                     {"客户", customer}},
                                    &count),
                             u"送货单号"_s);
        };
        QCOMPARE(numbers("%", "%"), (QStringList{"SH2", "SH1"}));
        QCOMPARE(numbers("%", "%", "True"), (QStringList{"SH2"}));
        QCOMPARE(numbers("b-2", "%"), (QStringList{"SH2"}));
        QCOMPARE(numbers(u"红"_s, "%"), (QStringList{"SH1"}));
        QCOMPARE(numbers("%", u"%'%"_s), (QStringList{"SH1"}));
        QCOMPARE(numbers("x' or '1'='1", "%"), QStringList());
        const DataPacket row
            = f.list(100021, 300001, {{"sKey", "SH1"}, {"收款", "%"}, {"客户", "%"}});
        QCOMPARE(F::column(row, u"客户名称"_s), (QStringList{u"东'方"_s}));
        QCOMPARE(F::column(row, u"PONO"_s), (QStringList{"PO-1"}));
    }
    // Every page of the list, searched or not, at its start, deep in it, at its last page and
    // past its end, is what plain LIKE over the same rows in the same order gives (ILIKE on
    // PostgreSQL), with its count (on PostgreSQL that of a page that is not full): 601 notes over
    // 19 days (ties broken by the number), some without a date (last), some without a customer on
    // file (not listed), each with one line whose item or colour a search may find. A search that
    // finds few notes reads them by their numbers on PostgreSQL; a prefix walks the list's order.
    void pagesAsLike_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void pagesAsLike()
    {
        QFETCH(QString, connection);
        F f(connection);
        for (int i = 0; i <= 600; ++i) {
            const QVariant day = i % 53 == 7 ? QVariant(QMetaType::fromType<QString>())
                                             : QVariant(u"2026-01-%1"_s.arg(10 + i % 19));
            // A few notes name no customer or one that is not on file: the list leaves them out.
            const QVariant customer = i % 67 == 9   ? QVariant(QMetaType::fromType<int>())
                                      : i % 41 == 5 ? QVariant(999999)
                                                    : QVariant(F::Customer + i % 3);
            f.exec("insert into 送货主表(送货单号,仓库,客户,送货日期,备注,收款) "
                   "values(:n,:w,:c,:d,:r,'未收款')",
                   {{":n", u"SH%1"_s.arg(1000 + i)},
                    {":w", F::W1},
                    {":c", customer},
                    {":d", day},
                    {":r", i % 10 == 3 ? u"加急件"_s : u"普通"_s}});
            f.exec("insert into 送货明细(送货单号,物料编号,数量,单位,净重,单价) "
                   "values(:n,:i,1,'kg',1000,1)",
                   {{":n", u"SH%1"_s.arg(1000 + i)}, {":i", i % 4 == 0 ? F::B : F::A}});
        }
        comparePagesWithLike(
            f,
            {"%", "SH11%", "%加急%", "%急%", "%H100%", "%红%", "%b-2%", "%无此%", "%普%件%"},
            {0, 48, 288, 312, 576, 600, 5000, 20000});
        // A customer of a third of the notes, whose notes a walk of the order finds, and one of
        // a few, whose notes are read through the customers found.
        f.exec(u"insert into 客户资料(编号,名称) values(10003,'北岭村')"_s);
        f.exec(u"update 送货主表 set 客户=10003 where 送货单号 in ('SH1005','SH1200','SH1598')"_s);
        for (const QString &customer : {u"%南%"_s, u"%北岭%"_s, u"%岭%村%"_s})
            comparePagesWithLike(f, {"%", "%加急%", "%无此%"}, {0, 48, 600, 5000}, customer);
    }

    // Pages past the rows read from the list's start (a page found from the count, one in the
    // back half read from the end) of 11,000 notes, unsearched, searched and of one customer.
    void deepPagesAsLike_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void deepPagesAsLike()
    {
        QFETCH(QString, connection);
        F f(connection);
        const bool pg = f.db().isPostgres();
        const QString numbers = u"with recursive n(i) as (select 0 union all select i+1 from n "
                                "where i<10999) "_s;
        const QString day
            = pg ? u"DATE '2026-01-10'+i%19"_s : u"date('2026-01-10','+'||(i%19)||' days')"_s;
        // Numbers and names of the fixture spliced in, not arg(): the statements hold i%n.
        f.exec(numbers
               + u"insert into 送货主表(送货单号,仓库,客户,送货日期,备注,收款) select "
                 "'SH'||CAST(100000+i AS varchar(8)),'"_s
               + F::W1 + u"',case when i%67=9 then null when i%41=5 then 999999 else "_s
               + QString::number(F::Customer) + u"+i%3 end,case when i%53=7 then null else "_s + day
               + u" end,case when i%10=3 then '加急件' else '普通' end,'未收款' from n"_s);
        f.exec(numbers
               + u"insert into 送货明细(送货单号,物料编号,数量,单位,净重,单价) select "
                 "'SH'||CAST(100000+i AS varchar(8)),case when i%4=0 then "_s
               + QString::number(F::B) + u" else "_s + QString::number(F::A)
               + u" end,1,'kg',1000,1 from n"_s);
        const QList<int> recNos = {0, 4800, 9840, 9960, 10080, 10224, 100000000};
        comparePagesWithLike(f, {"%", "SH1%", "%红%", "%加急%"}, recNos);
        comparePagesWithLike(f, {"%"}, recNos, u"%南%"_s);
        // Every note's customer on file: SQLite then walks a deep page's numbers without the
        // customers. A note of the newest day whose customer is gone again moves every page
        // after it by one.
        f.exec(u"update 送货主表 set 客户=%1 where 客户 is null or 客户=999999"_s.arg(F::Customer));
        comparePagesWithLike(f, {"%", "SH1%", "%加急%"}, recNos);
        f.exec(u"update 送货主表 set 客户=999999 where 送货单号='SH100018'"_s);
        comparePagesWithLike(f, {"%", "%加急%"}, recNos);
    }

private:
    // The delivery list's page of each key (and customer name) at each RecNo against plain LIKE
    // over the same rows in the same order: the same notes, and the same count where the list
    // tells it exactly (PostgreSQL counts a page that is not full, the last or one past the end; a
    // full one tells only that the list goes on).
    static void comparePagesWithLike(F &f,
                                     const QList<const char *> &keys,
                                     const QList<int> &recNos,
                                     const QString &customer = u"%"_s)
    {
        const QString like = f.db().isPostgres() ? u"ILIKE %1 ESCAPE ''"_s : u"LIKE %1"_s;
        const QString matches
            = u"from 送货主表 as a inner join 客户资料 as b on a.客户=b.编号 "
              "where (a.送货单号 %1 or a.备注 %1 or a.送货单号 in (select "
              "c.送货单号 from 送货明细 as c inner join 物料仓库主表 as d on "
              "c.物料编号=d.物料编号 where d.货号 %1 or d.颜色 %1))"_s.arg(like.arg(u":k"_s))
              + (customer == u"%"_s ? QString() : u" and b.名称 "_s + like.arg(u":c"_s));
        QVariantMap values{{":k", QString()}};
        if (customer != u"%"_s)
            values.insert(":c", customer);
        for (const char *key : keys) {
            values.insert(":k", QString::fromUtf8(key));
            SqlQuery counted(f.db(), "select count(*) " + matches);
            const int count = counted.bind(values).scalar().toInt();
            for (const int recNo : recNos) {
                int found = 0;
                const DataPacket page
                    = f.list(100021,
                             300001,
                             {{"RecNo", recNo}, {"sKey", key}, {"收款", "%"}, {"客户", customer}},
                             &found);
                const int start = qMin(count / 24 * 24, recNo);
                SqlQuery plain(f.db(),
                               u"select a.送货单号 %1 order by a.送货日期 desc NULLS LAST,"
                               "a.送货单号 desc limit 24 offset %2"_s.arg(matches)
                                   .arg(start));
                plain.bind(values).exec();
                QStringList expected;
                while (plain.next())
                    expected << plain.value(0).toString();
                const QString where = u"%1 %2 at %3"_s.arg(key, customer).arg(recNo);
                QVERIFY2(F::column(page, u"送货单号"_s) == expected, qPrintable(where));
                QVERIFY2(found == TestDatabases::pageCount(recNo, expected.size(), count),
                         qPrintable(where));
            }
        }
    }

    // The unsearched list's count and first page right after another user changed its notes or
    // their customers: the count kept from before serves only while the change alters no row the
    // list shows. Ten notes of two customers on file and one note of a customer not on file.
    void countAfterChange_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("change");
        const struct
        {
            const char *name;
            const char *change;
        } cases[] = {
            {"remark edited", "update 送货主表 set 备注='改' where 送货单号='SH1003'"},
            {"note added",
             "insert into 送货主表(送货单号,仓库,客户,送货日期) values('SH2000','一仓',10001,"
             "'2026-02-01')"},
            {"note of a customer not on file added",
             "insert into 送货主表(送货单号,仓库,客户,送货日期) values('SH2000','一仓',999999,"
             "'2026-02-01')"},
            {"note deleted", "delete from 送货主表 where 送货单号='SH1002'"},
            {"customer changed to one not on file",
             "update 送货主表 set 客户=999999 where 送货单号='SH1004'"},
            {"customer changed to one on file",
             "update 送货主表 set 客户=10000 where 送货单号='SH1010'"},
            {"customer deleted", "delete from 客户资料 where 编号=10001"},
            {"missing customer added", "insert into 客户资料(编号,名称) values(999999,'北岭')"},
            {"customer renumbered", "update 客户资料 set 编号=999999 where 编号=10000"},
        };
        for (const QString &kind : TestDatabases::kinds()) {
            for (const auto &c : cases)
                TestDatabases::newRow(kind, c.name) << QString::fromUtf8(c.change);
        }
    }
    void countAfterChange()
    {
        QFETCH(QString, connection);
        QFETCH(QString, change);
        F f(connection);
        for (int i = 0; i <= 10; ++i) {
            f.exec("insert into 送货主表(送货单号,仓库,客户,送货日期,备注,收款) "
                   "values(:n,:w,:c,:d,'','未收款')",
                   {{":n", u"SH%1"_s.arg(1000 + i)},
                    {":w", F::W1},
                    {":c", i == 10 ? 999999 : F::Customer + i % 2},
                    {":d", u"2026-01-%1"_s.arg(10 + i)}});
        }
        const auto listed = [&f] {
            int count = 0;
            const DataPacket page
                = f.list(100021,
                         300001,
                         {{"RecNo", 0}, {"sKey", "%"}, {"收款", "%"}, {"客户", "%"}},
                         &count);
            return std::pair{F::column(page, u"送货单号"_s), count};
        };
        const auto plain = [&f] {
            SqlQuery plain(f.db(),
                           "select a.送货单号 from 送货主表 as a inner join 客户资料 as b on "
                           "a.客户=b.编号 order by a.送货日期 desc NULLS LAST,a.送货单号 desc");
            plain.exec();
            QStringList numbers;
            while (plain.next())
                numbers << plain.value(0).toString();
            return std::pair{numbers, int(numbers.size())};
        };
        QCOMPARE(listed(), plain());
        {
            Database other(connection);
            execSql(other, change);
        }
        QCOMPARE(listed(), plain());
    }
};

QTEST_GUILESS_MAIN(DeliveriesTest)
#include "tst_deliveries.moc"

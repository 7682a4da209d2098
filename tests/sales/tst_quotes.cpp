/*
 * Tests customer quotes through the fixture's requests: 200401, 200402 and 200403 add, modify and
 * delete a quote, while 300001, 300002 and 300401 answer the quote list, one quote's lines and the
 * statistics. The test bodies build a line packet with quoteLines(), send it under a full header
 * through quote(), and then compare replies, refusal texts and stored rows. Each data row opens
 * its own SalesFixture on the connection it names, so quote numbers such as BJ1 can be reused.
 * addFixture() has to run before costs are checked, because the expected figures rest on the
 * weight and unit prices it sets.
 */
#include "documentfields.h"
#include "documentrefusals.h"
#include "salesfixture.h"
#include "testdatabase.h"

#include <QTest>

using namespace Common;
using namespace Server;

using namespace Qt::Literals::StringLiterals;

using F = SalesFixture;

namespace {

QString quoteLines(const QList<QVariantList> &rows) // item, price, unit, remark
{
    // The field names come from the document's own declaration, so the cells of each row must
    // stand in the declared order.
    return F::packet(Common::fieldNames(Common::Docs::Quote::Lines), rows);
}

// Returns whether the command was accepted; a refusal's text arrives in msg when the caller passes
// one. Customer and date have defaults, so a test names them only where they matter.
bool quote(F &f,
           int operation,
           const QString &number,
           const QString &lines,
           QString *msg = nullptr,
           int customer = F::Customer,
           const QString &date = QStringLiteral("2026-03-10"))
{
    namespace Doc = Common::Docs::Quote;
    // Every operation gets the whole header, also a delete or an id that is no command. Attn holds
    // a quote character on purpose: the add has to store it intact, and lists() searches for it
    // later.
    return f.call(100018,
                  operation,
                  {{Doc::Number, number},
                   {Doc::Customer, customer},
                   {Doc::Attn, "Mr. O'Neil"},
                   {Doc::From, "sales"},
                   {Doc::Date, date},
                   {Doc::Remark, "q"},
                   {Doc::LinesElement, lines}},
                  msg);
}

// The formula weighs 2 per portion; unit prices in W1: A 1.5, formula 3. B has no stock row in
// W1, so its lines are not shown for W1.
void addFixture(F &f)
{
    // With weight 2 and the unit price 3 set below, one portion costs 2 × 3 = 6, the figure
    // lifecycle() and lists() expect for W1.
    f.exec("insert into 配方主表(物料编号,颜色,份重,国际色号) values(10002,'绿',2,'RAL1')");
    f.exec("update 物料仓库明细 set 单价=1.5 where 物料编号=10000 and 仓库=:w", {{":w", F::W1}});
    f.exec("update 物料仓库明细 set 单价=3 where 物料编号=10002 and 仓库=:w", {{":w", F::W1}});
    f.exec("delete from 物料仓库明细 where 物料编号=10001 and 仓库=:w", {{":w", F::W1}});
}

} // namespace

class QuotesTest : public QObject
{
    Q_OBJECT

private slots:
    // Add stamps the customer, modify replaces the lines in packet order and keeps the customer,
    // delete removes header and lines; the lines show each item's cost per quoted unit.
    void lifecycle_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void lifecycle()
    {
        QFETCH(QString, connection);
        F f(connection);
        addFixture(f);
        QString msg;
        QVERIFY2(quote(f,
                       200401,
                       "BJ1",
                       quoteLines({{F::Formula, 9.5, u"份"_s, "f"}, {F::A, 4, "kg", "a"}}),
                       &msg),
                 qPrintable(msg));
        const QVariant stamped = f.scalar("select 更新日期 from 客户资料 where 编号=10000");
        QVERIFY(!stamped.isNull());

        const DataPacket lines = f.list(100018, 300002, {{"报价单号", "BJ1"}, {"仓库", F::W1}});
        QCOMPARE(lines.rows().size(), 2);
        for (const DataPacket::Row &row : lines.rows()) {
            // Rows are told apart by item and not by position, so this loop does not depend on the
            // order of the answer.
            const bool formula = lines.value(row, u"物料编号"_s).toInt() == F::Formula;
            QCOMPARE(Money::fromValue(lines.value(row, u"成本"_s)),
                     Money::fromDouble(formula ? 6 : 1.5));
            QCOMPARE(lines.value(row, u"国际色号"_s).toString(), formula ? u"RAL1"_s : QString());
        }

        // Clearing the stamp the add has set lets the later null check show whether the modify
        // sets it again.
        f.exec("update 客户资料 set 更新日期=NULL");
        QVERIFY2(
            quote(f,
                  200402,
                  "BJ1",
                  quoteLines(
                      {{F::B, 7, "kg", "b"}, {F::A, 5, "kg", ""}, {F::Formula, 8, u"份"_s, ""}}),
                  &msg,
                  F::NoSalesman,
                  "2026-03-12"),
            qPrintable(msg));
        QCOMPARE(f.scalar("select 客户 from 报价主表").toInt(), int(F::Customer));
        QVERIFY(f.scalar("select 更新日期 from 客户资料 where 编号=10000").isNull());
        QCOMPARE(f.count("select count(*) from 报价明细"), 3);
        QCOMPARE(f.scalar("select 报价日期 from 报价主表").toDate(), QDate(2026, 3, 12));
        // B has no stock row in W1.
        QCOMPARE(f.list(100018, 300002, {{"报价单号", "BJ1"}, {"仓库", F::W1}}).rows().size(), 2);
        // The same three stored lines are all answered for W2, because the fixture removed B's
        // stock row in W1 only.
        QCOMPARE(f.list(100018, 300002, {{"报价单号", "BJ1"}, {"仓库", F::W2}}).rows().size(), 3);

        QVERIFY2(f.call(100018, 200403, {{"报价单号", "BJ1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.count("select count(*) from 报价主表"), 0);
        QCOMPARE(f.count("select count(*) from 报价明细"), 0);
        // One log entry each for the add, the modify and the delete; the log outlives the deleted
        // quote.
        QCOMPARE(f.count("select count(*) from UserLogs where 描述 like '%配方报价:BJ1'"), 3);
    }

    void refusals_data()
    {
        const QString one = quoteLines({{F::A, 1, "kg", ""}});
        // BJ1 is the quote refusals() stores first, and BJ9 is never stored. The row that adds BJ1
        // without lines expects the message about missing lines, so that check comes before the
        // one for an existing number.
        DocumentRefusals::addRows(
            QList<DocumentRefusal>{
                {"add existing", 200401, "BJ1", one, "记录已经存在!"},
                {"add existing without lines", 200401, "BJ1", quoteLines({}), "没有明细记录!"},
                {"modify without lines", 200402, "BJ1", QString(), "没有明细记录!"},
                {"modify missing", 200402, "BJ9", one, "记录不存在!"},
                {"delete missing", 200403, "BJ9", QString(), "记录不存在!"},
                {"price no number",
                 200401,
                 "BJ2",
                 quoteLines({{F::A, 1, "kg", ""}, {F::B, "1,5", "kg", ""}}),
                 "货号[B-2]的单价不是有效的数字!"},
                {"item no number",
                 200402,
                 "BJ1",
                 quoteLines({{"A", 1, "kg", ""}}),
                 "第1行的物料不存在!"},
                {"statistics as command", 300401, "BJ1", one, "不能识别的操作标识！"},
            }
            + DocumentRefusals::BadLines::common(
                {one, "BJ2", "货号[A-1]", "单价", "物料编号", true})
            + DocumentRefusals::badNumbers(one, u"报价单号"_s));
    }
    void refusals()
    {
        const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
        F f(connection);
        QVERIFY(quote(f, 200401, "BJ1", quoteLines({{F::A, 2, "kg", "x"}})));
        // The stored line (price 2, remark x) differs from the one most rows send (price 1, no
        // remark), so a replaced line would show up here.
        const QString before = f.snapshot();
        const QString header = f.scalar("select attn||fm||备注||报价日期 from 报价主表").toString();
        QString msg;
        // The date differs from the stored 2026-03-10, so a header written before the refusal
        // would change the joined header text compared below.
        QVERIFY(!quote(f, operation, number, lines, &msg, F::Customer, "2026-04-01"));
        QCOMPARE(msg, message);
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.scalar("select attn||fm||备注||报价日期 from 报价主表").toString(), header);
    }

    // List and statistics: bound keys (a quote character matches literally), a quote whose
    // customer is gone is not listed, costs per warehouse.
    void lists_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void lists()
    {
        QFETCH(QString, connection);
        F f(connection);
        addFixture(f);
        QVERIFY(quote(f, 200401, "BJ1", quoteLines({{F::Formula, 9.5, u"份"_s, ""}})));
        QVERIFY(quote(f,
                      200401,
                      "BJ2",
                      quoteLines({{F::A, 4, "kg", ""}}),
                      nullptr,
                      F::NoSalesman,
                      "2026-03-20"));
        // A quote of no customer is refused; one whose customer went later stays stored.
        QString msg;
        QVERIFY(!quote(f, 200401, "BJ3", quoteLines({{F::A, 4, "kg", ""}}), &msg, 99999));
        QCOMPARE(msg, u"客户[99999]不存在!"_s);
        QVERIFY(quote(f, 200401, "BJ3", quoteLines({{F::A, 4, "kg", ""}})));
        // The add refuses an unknown customer, so the orphaned quote is made by changing the
        // stored row directly.
        f.exec("update 报价主表 set 客户=99999 where 报价单号='BJ3'");
        const auto numbers = [&](const QString &key, const QString &customer = u"%"_s) {
            return F::column(
                f.list(100018,
                       300001,
                       {{"RecNo", 0}, {"日期范围", "False"}, {"客户", customer}, {"sKey", key}}),
                u"报价单号"_s);
        };
        // BJ3 is missing because its customer no longer exists, and BJ2 of 2026-03-20 stands
        // before BJ1 of 2026-03-10.
        QCOMPARE(numbers("%"), (QStringList{"BJ2", "BJ1"}));
        QCOMPARE(numbers("f-3"), (QStringList{"BJ1"}));
        QCOMPARE(numbers(u"%O'Neil%"_s), (QStringList{"BJ2", "BJ1"}));
        // Both patterns contain a quote character. Each quote's Attn matches the key, and the
        // customer pattern then leaves only BJ1.
        QCOMPARE(numbers(u"%'%"_s, u"东'%"_s), (QStringList{"BJ1"}));
        // Spliced into the SQL text this key would make the condition true for every row; as a
        // bound value it is plain text that matches nothing.
        QCOMPARE(numbers(u"x') or ('1'='1"_s), QStringList());

        // The period ends on 2026-03-15, so BJ2 of 2026-03-20 falls outside it whatever the key.
        const auto statistics = [&](const QString &key, const QString &warehouse) {
            return f.list(100018,
                          300401,
                          {{"开始日期", "2026-03-01"},
                           {"结束日期", "2026-03-15"},
                           {"仓库", warehouse},
                           {"客户", "%"},
                           {"sKey", key}});
        };
        const DataPacket rows = statistics(u"%"_s, F::W1);
        QCOMPARE(F::column(rows, u"报价单号"_s), (QStringList{"BJ1"}));
        QCOMPARE(Money::fromValue(rows.value(rows.rows().first(), u"成本"_s)),
                 Money::fromDouble(6));
        QCOMPARE(Money::fromValue(rows.value(rows.rows().first(), u"报价"_s)),
                 Money::fromDouble(9.5));
        QCOMPARE(statistics(u"OF-3"_s, F::W1).rows().size(), 1);
        QCOMPARE(statistics(u"南%"_s, F::W1).rows().size(), 0);
    }
};

QTEST_GUILESS_MAIN(QuotesTest)
#include "tst_quotes.moc"

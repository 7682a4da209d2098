/*
 * Runs formula and formula copy requests through a logged-in session against a database and
 * compares replies, rows and logs with expected ones. Each test builds a fresh fixture, in which
 * the two materials take the item numbers 10000 and 10001, so the first formula is 10002; several
 * expected values and SQL texts rest on that. Tests with a table of cases get it from their data
 * function, crossed with the database kinds; the others run once per database row. The tests of
 * refused writes take a text snapshot of the tables before the request and compare it with one
 * taken after, so a partly done write shows as a difference.
 */
#include "documentrefusals.h"
#include "formulafixture.h"
#include "globals.h"
#include "testdatabase.h"

#include <QSqlRecord>

using namespace Common;
using namespace Common::Formulas;
using namespace Common::Protocol;
using namespace Server;

// Formulas and formula copies through the session, as the client calls them.
class FormulasTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and calls that first to fill
    // the table. Tests that vary only by database share rows() for this.
    void versions_data() { rows(); }
    void versions();
    void lists_data() { rows(); }
    void lists();
    void refusals_data();
    void refusals();
    void quotes_data() { rows(); }
    void quotes();
    void archiveAndRestore_data() { rows(); }
    void archiveAndRestore();
    void restoreRefusals_data();
    void restoreRefusals();
    void inUse_data();
    void inUse();
    void rights_data() { rows(); }
    void rights();
    void protectedLists_data() { rows(); }
    void protectedLists();

private:
    static void rows()
    {
        // The column must exist before rows are added. It is the one the tests fetch as
        // "connection"; a data function with further columns calls addColumn too and adds its own
        // rows.
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
};

namespace {

using Elements = QList<std::pair<QString, QVariant>>;

// What a refused write must leave as it was: items, formulas, lines, stock rows and quotes.
QString snapshot(FormulaFixture &f)
{
    // Each row becomes one text line with its values joined by "|", so one string comparison
    // covers all the tables queried.
    QStringList parts;
    const auto dump = [&](const char *sql) {
        SqlQuery query(f.db(), QString::fromUtf8(sql));
        query.exec();
        while (query.next()) {
            QStringList values;
            // The column count comes from the result itself, so the same lambda serves statements
            // with different numbers of columns.
            for (int i = 0; i < query.raw().record().count(); ++i)
                values << query.value(i).toString();
            parts << values.join(QLatin1Char('|'));
        }
    };
    // The sort orders are fixed so that untouched tables give the same text twice. The price is
    // among the columns because a roll-up that was not undone would change only that.
    dump("select 物料编号,货号,颜色,货价 from 物料仓库主表 order by 物料编号");
    dump("select 物料编号,色粉编号,颜色,份重,实际称重,历史 from 配方主表 order by 物料编号");
    dump("select 序号,物料编号,重量,行号 from 配方明细 order by 序号,行号");
    dump("select count(*) from 物料仓库明细");
    dump("select 报价单号,报价日期 from 报价主表 order by 报价单号");
    // Quote lines are compared by their number and the sum of their prices, so both an added line
    // and a changed price show.
    dump("select count(*),sum(单价) from 报价明细");
    dump("select count(*) from 副本主表");
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// Unchanged lines change a formula in place; edited lines keep the old recipe as the first free
// history version of the (new) code and make a new formula whose cost is rolled up.
void FormulasTest::versions()
{
    // The steps below build on each other: each edit gives the old row a new code, so the
    // variables keep the item numbers, which stay with the row, and the codes are looked up again
    // where needed.
    QFETCH(QString, connection);
    FormulaFixture f(connection);
    QVERIFY(f.addFormula("A101"));
    const qint64 first = f.id("A101");
    QCOMPARE(first, 10002);        // one numbering with the materials
    QCOMPARE(f.cost("A101"), 8.0); // (3 × 10 + 1 × 2) / 4
    QCOMPARE(f.staleStockRows(), 0);
    // A new item gets one stock row for each of the fixture's three warehouses, with both
    // quantities at zero.
    QCOMPARE(f.count("select count(*) from 物料仓库明细 where 物料编号=10002 and 仓存量=0 and "
                     "初始库存=0"),
             3);
    QCOMPARE(f.count("select count(*) from 物料仓库主表 where 物料编号=10002 and 类型='配方' and "
                     "适用范围='注塑' and 最小库存=0"),
             1);
    QCOMPARE(f.formulaDate(first), QDate(2024, 3, 1));
    QCOMPARE(f.history(first), QStringLiteral("否"));
    QCOMPARE(f.count("select count(*) from 配方明细 where 序号=10002 and "
                     "((行号=1 and 重量=3) or (行号=2 and 重量=1))"),
             2);

    // In place: same number, new header, no roll-up even though an ingredient's cost moved.
    execSql(f.db(), "update 物料仓库主表 set 货价=100 where 货号='M1'");
    // The packet has plain rows and no change log, which makes this an in-place change. A roll-up
    // at M1's new cost would give (3 × 100 + 1 × 2) / 4 = 75.5, so the 8.0 expected below proves
    // that none ran.
    QVERIFY(
        f.formula(200402,
                  "A101",
                  f.packet(f.recipe(), false),
                  {{Formula::Id, first}, {Formula::Colour, "蓝"}, {Formula::Date, "2024-04-02"}}));
    // The number must not move, since formula lines and documents refer to an item by its number.
    QCOMPARE(f.id("A101"), first);
    QCOMPARE(f.cost("A101"), 8.0);
    QCOMPARE(f.count("select count(*) from 物料仓库主表 where 颜色='蓝'"), 1);
    QCOMPARE(f.formulaDate(first), QDate(2024, 4, 2));
    QCOMPARE(f.count("select count(*) from 配方主表"), 1);

    // Edited lines: the old row becomes A101@V001, a new formula carries A101 and today's date.
    QVERIFY(f.formula(200402, "A101", f.editedPacket(f.recipe(), 1), {{Formula::Id, first}}));
    // The code now leads to the new formula; the old row is still reached by its number in first.
    const qint64 second = f.id("A101");
    QCOMPARE(second, first + 1);
    QCOMPARE(f.formulaCode(first), QStringLiteral("A101@V001"));
    QCOMPARE(f.id("A101@V001"), first);
    QCOMPARE(f.history(first), QStringLiteral("是"));
    QCOMPARE(f.cost("A101@V001"), 8.0); // the history version keeps its cost and lines
    // The old lines stay under the old number; the new formula has its own lines under its own
    // number.
    QCOMPARE(f.count("select count(*) from 配方明细 where 序号=10002"), 2);
    QCOMPARE(f.history(second), QStringLiteral("否"));
    // The request carries the header's date 2024-03-01, but a new version is dated on the day it
    // is made.
    QCOMPARE(f.formulaDate(second), QDate::currentDate());
    QCOMPARE(f.cost("A101"), 51.0); // (1 × 100 + 1 × 2) / 2
    QCOMPARE(f.staleStockRows(), 0);

    // The next version takes the next free suffix.
    QVERIFY(f.formula(200402, "A101", f.editedPacket(f.recipe(), 5), {{Formula::Id, second}}));
    // A101@V001 is already taken by the first version, so the search moves on to V002.
    QCOMPARE(f.formulaCode(second), QStringLiteral("A101@V002"));

    // A history version edited in turn is suffixed after its own code.
    QVERIFY(f.formula(200402, "A101@V001", f.editedPacket(f.recipe(), 2), {{Formula::Id, first}}));
    // The suffix is added to the whole code sent, not to the part before "@". The new formula made
    // here takes over the code A101@V001 and is a current one.
    QCOMPARE(f.formulaCode(first), QStringLiteral("A101@V001@V001"));

    // A new code with edited lines: the suffix comes from the new code, skipping a taken one.
    QVERIFY(f.addMaterial("B202@V001", 1));
    // A plain material takes B202@V001, which shows that the free suffix is searched among all
    // item codes, not only among formulas.
    const qint64 third = f.id("A101");
    QVERIFY(f.formula(200402, "B202", f.editedPacket(f.recipe(), 4), {{Formula::Id, third}}));
    // The formula that carried A101 gives up that code: its old row is renamed after the new code
    // B202, and the new formula takes B202 itself. No item is left with A101.
    QCOMPARE(f.formulaCode(third), QStringLiteral("B202@V002"));
    QCOMPARE(f.id("B202@V002"), third);
    QCOMPARE(f.count("select count(*) from 物料仓库主表 where 货号='A101'"), 0);
    // The code is stored twice, as the item's 货号 and the formula's 色粉编号. Each rename has to change
    // both, so no pair may differ.
    QCOMPARE(f.count("select count(*) from 物料仓库主表 as m inner join 配方主表 as h on "
                     "h.物料编号=m.物料编号 where m.货号<>h.色粉编号"),
             0);

    // A101@V001 is in the current list although its code has a suffix: the row that holds it now
    // was made as a new formula. Both lists are sorted here because only their content matters.
    QStringList current = f.listed(100016, 300001, "色粉编号");
    current.sort();
    QCOMPARE(current, QStringList({"A101@V001", "B202"}));
    QStringList history = f.listed(100016, 300003, "色粉编号");
    history.sort();
    QCOMPARE(history, QStringList({"A101@V001@V001", "A101@V002", "B202@V002"}));
    // B202 was made from the recipe with the first weight changed to 4, so its lines are 4 and 1.
    // The price column shows M1 at 100, the cost set further up.
    const Elements key{{Formula::Id, f.id("B202")}};
    QCOMPARE(f.listed(100016, 300002, "货号", key), QStringList({"M1", "M2"}));
    QCOMPARE(f.listed(100016, 300002, "重量", key), QStringList({"4", "1"}));
    QCOMPARE(f.listed(100016, 300002, "货价", key), QStringList({"100", "2"}));

    const QStringList logs = f.userLogs();
    QVERIFY(logs.contains(QStringLiteral("添加配方:A101")));
    // The log names the code sent in the request. Three modifies were sent with A101, one in place
    // and two with edited lines; those sent with A101@V001 and B202 are not counted.
    QCOMPARE(logs.count(QStringLiteral("修改配方:A101")), 3);
}

// Filters, order and paging of the formula and copy lists.
void FormulasTest::lists()
{
    QFETCH(QString, connection);
    FormulaFixture f(connection);
    // Codes F00 to F25 have dates from 2024-01-01 to 2024-01-26, one day apart, so date order and
    // code order agree. Only F07 has the category 乙.
    for (int i = 0; i < 26; ++i) {
        const QString code = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(f.formula(200401,
                          code,
                          f.packet(f.recipe()),
                          {{Formula::Date, QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate)},
                           {Formula::Category, i == 7 ? "乙" : "甲"}}));
    }
    // Z keeps the header's date 2024-03-01, later than that of any F formula, so it would head the
    // first page if it were listed. The pages expected below hold just F25 to F00.
    QVERIFY(f.formula(200401, "Z", f.packet(f.recipe())));
    // A customer deleted under the formula, which the lists still show.
    Server::execSql(f.db(), "update 配方主表 set 客户=99 where 色粉编号='Z'");

    // Filled in by the list call through the pointer passed in the lambda.
    int recordCount = 0;
    // The fixture's listed() sends no offset and so gets every row; paging needs a request of its
    // own with the record offset.
    const auto page = [&](int recNo) {
        return RegisterFixture::column(
            f.list(SessionFixture::doc({{"function", 100016},
                                        {"operation", 300001},
                                        {FormulaFilter::CustomerName, "%"},
                                        {FormulaFilter::Category, "%"},
                                        {Element::SearchKey, "%"},
                                        {Element::RecordOffset, recNo}}),
                   &recordCount),
            "色粉编号");
    };
    const QStringList firstPage = page(0);
    QCOMPARE(firstPage.size(), 24);
    QCOMPARE(firstPage.first(), QStringLiteral("F25")); // latest date first
    // The count reported goes beyond the 24 rows of the page, which tells the client that there is
    // more to fetch.
    QVERIFY(recordCount > 24);
    // The first page covers F25 down to F02, which leaves two rows from offset 24.
    QCOMPARE(page(24), QStringList({"F01", "F00"}));

    // Both ends belong to the range: F02 is dated 2024-01-03 and F04 2024-01-05.
    const Elements range{{FormulaFilter::DateRange, "True"},
                         {FormulaFilter::From, "2024-01-03"},
                         {FormulaFilter::To, "2024-01-05"}};
    QCOMPARE(f.listed(100016, 300001, "色粉编号", range), QStringList({"F04", "F03", "F02"}));
    // The key is a pattern matched without regard to case: "f1%" finds F10 to F19.
    QCOMPARE(f.listed(100016, 300001, "色粉编号", {{Element::SearchKey, "f1%"}}).size(), 10);
    QCOMPARE(f.listed(100016, 300001, "色粉编号", {{FormulaFilter::Category, "乙"}}),
             QStringList({"F07"}));
    QCOMPARE(f.listed(100016, 300001, "客户名称", {{FormulaFilter::Category, "乙"}}),
             QStringList({"甲客户"}));
    // The only customer with formulas in this list is 甲客户, so a name pattern starting with 乙 finds
    // nothing.
    QCOMPARE(f.listed(100016, 300001, "色粉编号", {{FormulaFilter::CustomerName, "乙%"}}),
             QStringList());
    // The header gives each formula the protection text RoHS, so all 26 F formulas match by that
    // column alone.
    QCOMPARE(f.listed(100016, 300001, "色粉编号", {{Element::SearchKey, "rohs"}}).size(), 26);
    // The copy list searches fewer columns: 环保 is not among them.
    for (const char *code : {"F00", "F01"})
        QVERIFY(f.call(100016, 200403, {{Formula::Id, f.id(code)}, {Formula::Code, code}}));
    QCOMPARE(f.listed(100017, 300001, "色粉编号"), QStringList({"F01", "F00"}));
    // The copies were made from formulas with RoHS in their header, so an empty result shows that
    // the column is not searched here, while the code still is.
    QCOMPARE(f.listed(100017, 300001, "色粉编号", {{Element::SearchKey, "rohs"}}), QStringList());
    QCOMPARE(f.listed(100017, 300001, "色粉编号", {{Element::SearchKey, "f00"}}),
             QStringList({"F00"}));
}

// Each row is one request that must fail: operation, code, kind of lines packet, elements that
// replace the header's, and the exact reply. Where a request has two faults, the reply also fixes
// which check comes first.
void FormulasTest::refusals_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("code");
    // "new", "edited", "plain", "none", "text", "broken", "negative", "unknown", "modified"
    QTest::addColumn<QString>("lines");
    // These are set after the header and the lines, so an element named here wins over the
    // fixture's valid one.
    QTest::addColumn<Elements>("more");
    QTest::addColumn<QString>("expected"); // empty: any text
    // With 22 characters the code itself fits the limit of 24, but with a suffix such as "@V001"
    // it has 27 and the rename fails inside the write. With "ABC" added it has 25 and is refused
    // at once.
    const QString long22 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUV");
    // The price carries its unit, so it does not parse as a number; the rest of the quote request
    // is well formed.
    const Elements quote{{Formula::CreateQuote, "True"},
                         {Formula::QuoteNumber, "BJ9"},
                         {Formula::QuotePrice, "1元"}};
    // A101, the first formula that refusals() adds after the two materials.
    const Elements target{{Formula::Id, 10002}};
    const Elements missing{{Formula::Id, 99999}};
    struct Case
    {
        const char *name;
        int operation;
        QString code;
        const char *lines;
        Elements more;
        QString expected;
    };
    // Requests with two faults set the order: missing lines are reported before a taken code ("add
    // taken code no lines", "modify no lines"), and a taken code before a missing record ("modify
    // missing and taken"). The date 2026-02-29 is refused because 2026 is not a leap year.
    const QList<Case> cases{
        {"add taken code", 200401, "A101", "new", {}, "记录已经存在!"},
        {"add history code", 200401, "B1@V001", "new", {}, "记录已经存在!"},
        {"add material code", 200401, "M1", "new", {}, "记录已经存在!"},
        {"add no lines", 200401, "C1", "none", {}, "没有明细记录!"},
        {"add empty code", 200401, "", "new", {}, "色粉编号不能为空!"},
        {"add blank code", 200401, "  ", "new", {}, "色粉编号不能为空!"},
        {"add code too long", 200401, long22 + "ABC", "new", {}, "色粉编号不能超过24个字符!"},
        {"modify empty code", 200402, "", "edited", target, "色粉编号不能为空!"},
        {"add taken code no lines", 200401, "A101", "none", {}, "没有明细记录!"},
        {"add text weight", 200401, "C1", "text", {}, "货号[M2]的重量不是有效的数字!"},
        {"add negative weight", 200401, "C1", "negative", {}, "货号[M2]的重量不能为负数!"},
        {"add unknown ingredient", 200401, "C1", "unknown", {}, "第2行的物料不存在!"},
        {"add modified lines",
         200401,
         "C1",
         "modified",
         {},
         "货号[M1]不是新增的明细，新增的单据只能有新增的明细!"},
        {"add text portion",
         200401,
         "C1",
         "new",
         {{Formula::PortionWeight, "二十"}},
         "份重不是有效的数字!"},
        {"add text customer",
         200401,
         "C1",
         "new",
         {{Formula::Customer, "甲"}},
         "客户不是有效的数字!"},
        {"add text quote price", 200401, "C1", "new", quote, "配方报价不是有效的数字!"},
        {"add zero portion",
         200401,
         "C1",
         "new",
         {{Formula::PortionWeight, "0"}},
         "份重必须大于0!"},
        {"add negative portion",
         200401,
         "C1",
         "new",
         {{Formula::PortionWeight, "-5"}},
         "份重必须大于0!"},
        {"add empty portion", 200401, "C1", "new", {{Formula::PortionWeight, ""}}, "份重不能为空!"},
        {"add portion beyond reach",
         200401,
         "C1",
         "new",
         {{Formula::PortionWeight, "1e308"}},
         "份重超出范围!"},
        {"add unknown customer", 200401, "C1", "new", {{Formula::Customer, 99}}, "客户[99]不存在!"},
        {"add no date",
         200401,
         "C1",
         "new",
         {{Formula::Date, "2026-02-29"}},
         "配方日期不是有效的日期!"},
        {"add range too long",
         200401,
         "C1",
         "new",
         {{Formula::Range, "九个字的适用的范围"}},
         "类别不能超过8个字符!"},
        {"modify zero portion",
         200402,
         "A101",
         "plain",
         target + Elements{{Formula::PortionWeight, "0"}},
         "份重必须大于0!"},
        {"add broken packet", 200401, "C1", "broken", {}, "明细不是有效的数据包!"},
        {"modify missing", 200402, "C1", "edited", missing, "记录不存在!"},
        {"modify to material code", 200402, "M1", "edited", target, "已经有相同的货号存在!"},
        {"modify to history code", 200402, "B1@V001", "plain", target, "已经有相同的货号存在!"},
        {"modify missing and taken", 200402, "M1", "edited", missing, "已经有相同的货号存在!"},
        {"modify no lines", 200402, "M1", "none", target, "没有明细记录!"},
        {"modify text weight", 200402, "A101", "text", target, "货号[M2]的重量不是有效的数字!"},
        {"modify negative weight", 200402, "A101", "negative", target, "货号[M2]的重量不能为负数!"},
        {"modify text weighed",
         200402,
         "A101",
         "plain",
         target + Elements{{Formula::ActualWeight, "?"}},
         "实际称重不是有效的数字!"},
        {"modify text quote price",
         200402,
         "A101",
         "edited",
         target + quote,
         "配方报价不是有效的数字!"},
        {"modify suffix too long", 200402, long22, "edited", target, "配方修改时更新错误!"},
        {"delete missing", 200403, "C1", "none", missing, "记录不存在!"},
        {"delete no number", 200403, "C1", "none", {{Formula::Id, "x"}}, "记录不存在!"},
    };
    // Every case runs on each database kind, as both must give the same reply and leave the same
    // rows.
    for (const QString &kind : TestDatabases::kinds()) {
        for (const Case &c : cases) {
            TestDatabases::newRow(kind, c.name)
                << c.operation << c.code << QString::fromUtf8(c.lines) << c.more << c.expected;
        }
    }
}

// A refusal or a failure inside the write leaves every row as it was, quotes and roll-up included.
void FormulasTest::refusals()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, code);
    QFETCH(QString, lines);
    QFETCH(Elements, more);
    QFETCH(QString, expected);
    FormulaFixture f(connection);
    // This must be the first formula added, since the data rows address it as 10002.
    QVERIFY(f.addFormula("A101")); // 10002
    QVERIFY(f.addFormula("B1"));
    // Editing B1 leaves a history version B1@V001, which the cases about history codes try to
    // take.
    QVERIFY(f.formula(200402, "B1", f.editedPacket(f.recipe(), 2), {{Formula::Id, f.id("B1")}}));
    QVERIFY(f.id("B1@V001") > 0);
    // The formulas were costed with M1 at 10. If a failed write left a roll-up behind, a formula
    // with weights 3 and 1 would go from 8 to (3 × 50 + 1 × 2) / 4 = 38, and the snapshot would
    // differ.
    execSql(f.db(), "update 物料仓库主表 set 货价=50 where 货号='M1'"); // a roll-up would show

    // Turns the kind named in the data row into a packet. For "none" no branch applies and the
    // packet stays empty. For "text" the weight column is declared as a string, so that a value
    // that is no number can be sent at all.
    QString packet;
    if (lines == "new")
        packet = f.packet(f.recipe());
    else if (lines == "edited")
        packet = f.editedPacket(f.recipe(), 7);
    else if (lines == "plain")
        packet = f.packet(f.recipe(), false);
    else if (lines == "text")
        packet = f.packet({{f.id("M1"), "3"}, {f.id("M2"), "一"}}, true, true);
    else if (lines == "broken")
        packet = QStringLiteral("<DATAPACKET><ROWDATA>");
    else if (lines == "negative")
        packet = f.packet({{f.id("M1"), 3}, {f.id("M2"), -1}});
    else if (lines == "unknown")
        packet = f.packet({{f.id("M1"), 3}, {999999, 1}});
    else if (lines == "modified")
        packet = DocumentRefusals::BadLines::inState(f.packet(f.recipe()), 8);

    // Taken after all the setup, so that only the refused request lies between the two snapshots.
    const QString before = snapshot(f);
    const int logs = f.userLogs().size();
    QString reply;
    QVERIFY(!f.formula(operation, code, packet, more, &reply));
    if (expected.isEmpty())
        QVERIFY(!reply.isEmpty());
    else
        QCOMPARE(reply, expected);
    QCOMPARE(snapshot(f), before);
    // A refused request must not leave a log entry that claims the change was made.
    QCOMPARE(f.userLogs().size(), logs);
}

// A formula's price line goes into an open quote of its customer (fewer than 24 lines) or into a
// new quote; a modify updates the customer's latest line of the formula instead.
void FormulasTest::quotes()
{
    QFETCH(QString, connection);
    FormulaFixture f(connection);
    // Elements that ask for a quote line. The number is only a proposal: it is used when a new
    // quote has to be made and ignored when the line goes into an existing one.
    const auto quoted = [&](const QString &number, const QVariant &price = 12.5) {
        return Elements{{Formula::CreateQuote, "True"},
                        {Formula::QuoteNumber, number},
                        {Formula::QuotePrice, price},
                        {Formula::QuoteUnit, "公斤"}};
    };
    QVERIFY(f.formula(200401, "A", f.packet(f.recipe()), quoted("BJ1")));
    // With no quote for the customer yet, a new one is made under the sent number and dated like
    // the formula, 2024-03-01, not today.
    QCOMPARE(f.count("select count(*) from 报价主表 where 报价单号='BJ1' and 客户=1 and attn='-' "
                     "and fm='-' and 备注='系统自动生成' and 报价日期='2024-03-01'"),
             1);
    QCOMPARE(f.count("select count(*) from 报价明细 where 报价单号='BJ1' and 单价=12.5 and "
                     "单位='公斤' and 备注='-'"),
             1);
    QCOMPARE(f.count("select count(*) from 客户资料 where 编号=1 and 更新日期 is not null"), 1);

    // 23 lines: one more fits, and the quote's date becomes today.
    for (int i = 0; i < 22; ++i)
        execSql(f.db(), "insert into 报价明细(报价单号,物料编号,单价) values('BJ1',10000,1)");
    QVERIFY(f.formula(200401, "B", f.packet(f.recipe()), quoted("BJ2")));
    QCOMPARE(f.count("select count(*) from 报价明细 where 报价单号='BJ1'"), 24);
    QCOMPARE(f.field("select 报价日期 from 报价主表 where 报价单号=:k", "BJ1").toDate(),
             QDate::currentDate());
    // The line went into BJ1, so the number BJ2 that was sent is not used.
    QCOMPARE(f.count("select count(*) from 报价主表 where 报价单号='BJ2'"), 0);
    // 24 lines: full, so a new quote under the sent number.
    QVERIFY(f.formula(200401, "C", f.packet(f.recipe()), quoted("BJ3")));
    QCOMPARE(f.count("select count(*) from 报价明细 where 报价单号='BJ3'"), 1);

    // In place: the latest line takes the new price and unit; an undated quote counts as oldest
    // on both databases.
    const qint64 c = f.id("C");
    // BJ9 has no date. Databases differ in where they sort null, so formula C gets a line in it to
    // check that BJ3, which has a date, still counts as the latest.
    execSql(f.db(), "insert into 报价主表(报价单号,客户) values('BJ9',1)");
    execSql(f.db(), "insert into 报价明细(报价单号,物料编号,单价) values('BJ9',:c,1)", {{":c", c}});
    // The unit is in the list twice. The elements are set in order, so the later 份 replaces the 公斤
    // that quoted() put in.
    Elements more = quoted("BJ4", 20);
    more << std::pair<QString, QVariant>{Formula::Id, c}
         << std::pair<QString, QVariant>{Formula::QuoteUnit, "份"};
    QVERIFY(f.formula(200402, "C", f.packet(f.recipe(), false), more));
    // C is item 10004 and has one line in BJ3 and one in BJ9. The modify changes the first and
    // adds none.
    QCOMPARE(f.count("select count(*) from 报价明细 where 物料编号=10004"), 2);
    QCOMPARE(f.count("select count(*) from 报价明细 where 物料编号=10004 and 单价=20 and 单位='份' "
                     "and 报价单号='BJ3'"),
             1);
    // BJ1, BJ3 and BJ9; the number BJ4 sent with the modify makes no quote.
    QCOMPARE(f.count("select count(*) from 报价主表"), 3);
    // A new version is a new item: its line is added to the open quote.
    QVERIFY(f.formula(200402, "C", f.editedPacket(f.recipe(), 9), more));
    // The edited lines give C a new item number with no quote line yet. BJ1 is full, so the line
    // joins the one in BJ3.
    QCOMPARE(f.count("select count(*) from 报价明细 where 报价单号='BJ3'"), 2);
    QCOMPARE(
        f.count(QStringLiteral("select count(*) from 报价明细 where 物料编号=%1").arg(f.id("C"))),
        1);
}

// Deleting archives a formula as a copy, supply modes of its lines included, and removes its
// item, stock and movements; restoring makes a new current formula and removes the copy.
void FormulasTest::archiveAndRestore()
{
    QFETCH(QString, connection);
    FormulaFixture f(connection);
    // The first line has a mode and a note that differ from the defaults, so that losing either on
    // the way to the copy or back would show.
    QVERIFY(
        f.formula(200401, "A101", f.packet({{f.id("M1"), 3, "客供", "先加"}, {f.id("M2"), 1}})));
    const qint64 formula = f.id("A101");
    // Stock and a movement give the delete something to remove in those tables; without them the
    // counts of zero below would prove less.
    execSql(f.db(),
            "update 物料仓库明细 set 仓存量=5 where 仓库='一仓' and 物料编号=:f",
            {{":f", formula}});
    execSql(f.db(),
            "insert into 库存变动(物料编号,数量,仓库,日期) values(:f,5,'一仓','2024-03-02')",
            {{":f", formula}});
    QVERIFY(f.call(100016, 200403, {{Formula::Id, formula}, {Formula::Code, "A101"}}));
    // Copies have their own numbering, which starts at 10000 and is separate from the items'.
    QCOMPARE(
        f.count("select count(*) from 副本主表 where 序号=10000 and 色粉编号='A101' and "
                "客户=1 and 份重=25 and 实际称重=24.5 and 配色场地='一车间' and 国际色号='R1'"),
        1);
    QCOMPARE(f.listed(100017, 300001, "客户名称"), QStringList({"甲客户"}));
    const Elements copyKey{{FormulaCopy::Id, 10000}};
    QCOMPARE(f.listed(100017, 300002, "方式", copyKey), QStringList({"客供", "代料"}));
    QCOMPARE(f.listed(100017, 300002, "货号", copyKey), QStringList({"M1", "M2"}));
    // The formula's number must be gone from each table that held it, or stock and movements would
    // point to an item that does not exist.
    for (const char *table : {"配方主表", "物料仓库主表", "物料仓库明细", "库存变动"}) {
        QCOMPARE(f.count(QStringLiteral("select count(*) from %1 where 物料编号=%2")
                             .arg(QString::fromUtf8(table))
                             .arg(formula)),
                 0);
    }
    QCOMPARE(f.count("select count(*) from 配方明细"), 0);
    QVERIFY(f.userLogs().contains(QStringLiteral("删除配方:A101")));

    // The code is taken again: the restore is refused and the copy stays.
    QVERIFY(f.addFormula("A101"));
    QString reply;
    // A restore sends a full header, like an add, plus the number of the copy. No lines packet is
    // sent: the lines come from the copy.
    Elements restore = FormulaFixture::header("A101");
    restore << std::pair<QString, QVariant>{FormulaCopy::Id, 10000};
    // Sends a request to the copy model and keeps its answer in reply, which the checks after each
    // call read.
    const auto call = [&](int operation, const Elements &elements) {
        QString text;
        ParamDoc::setParam(text, "function", 100017);
        ParamDoc::setParam(text, "operation", operation);
        for (const auto &[name, value] : elements)
            ParamDoc::setParam(text, name, value);
        return f.process(text, &reply);
    };
    QVERIFY(!call(200402, restore));
    QCOMPARE(reply, QStringLiteral("记录已经存在!"));
    // The refusal must come before the copy is touched, or its two lines would be lost with no
    // formula to hold them.
    QCOMPARE(f.count("select count(*) from 副本明细"), 2);

    // The code is the first element of the header, so index 0 replaces it.
    restore[0].second = "A101-R";
    // A changed cost tells a fresh roll-up, 23, from a cost carried over from the archived
    // formula.
    execSql(f.db(), "update 物料仓库主表 set 货价=30 where 货号='M1'");
    QVERIFY(call(200402, restore));
    const qint64 restored = f.id("A101-R");
    // The restored formula gets the next free item number, not its old one.
    QCOMPARE(restored, f.id("A101") + 1);
    // The header sent 2024-03-01; as with a new version, the formula is dated today.
    QCOMPARE(f.formulaDate(restored), QDate::currentDate());
    QCOMPARE(f.history(restored), QStringLiteral("否"));
    QCOMPARE(f.listed(100016, 300002, "方式", {{Formula::Id, restored}}),
             QStringList({"客供", "代料"}));
    QCOMPARE(f.listed(100016, 300002, "说明", {{Formula::Id, restored}}),
             QStringList({"先加", ""}));
    QCOMPARE(f.cost("A101-R"), 23.0); // (3 × 30 + 1 × 2) / 4
    QCOMPARE(f.staleStockRows(), 0);
    // The stock of 5 held before the delete does not come back: all three stock rows start at
    // zero.
    QCOMPARE(f.count(QStringLiteral("select count(*) from 物料仓库明细 where 仓存量=0 and "
                                    "物料编号=%1")
                         .arg(restored)),
             3);
    // Adding the two counts checks in one step that neither the copy nor any of its lines is left.
    QCOMPARE(f.count("select count(*) from 副本主表") + f.count("select count(*) from 副本明细"),
             0);
    QVERIFY(f.listed(100016, 300001, "色粉编号").contains("A101-R"));
    QVERIFY(f.userLogs().contains(QStringLiteral("恢复配方副本:10000")));

    // A history version is archived under its suffixed code; copies are deleted for good.
    QVERIFY(
        f.formula(200402, "A101", f.editedPacket(f.recipe(), 2), {{Formula::Id, f.id("A101")}}));
    QVERIFY(
        f.call(100016, 200403, {{Formula::Id, f.id("A101@V001")}, {Formula::Code, "A101@V001"}}));
    // The copy tables were empty again after the restore, so the numbering starts over at 10000.
    QCOMPARE(f.count("select count(*) from 副本主表 where 序号=10000 and 色粉编号='A101@V001'"), 1);
    QVERIFY(call(200403, copyKey));
    QCOMPARE(f.count("select count(*) from 副本主表") + f.count("select count(*) from 副本明细"),
             0);
    QVERIFY(f.userLogs().contains(QStringLiteral("删除配方副本:10000")));
    // The copy is gone now, so the same request is answered as for an unknown number.
    QVERIFY(!call(200403, copyKey));
    QCOMPARE(reply, QStringLiteral("记录不存在!"));
    // Without its copy a restore would make an empty formula: refused.
    restore[0].second = "N1";
    QVERIFY(!call(200402, restore));
    QCOMPARE(reply, QStringLiteral("记录不存在!"));
    // The fixture's id() gives 0 for a code that no item has, so no half-made formula is left.
    QCOMPARE(f.id("N1"), 0);
}

void FormulasTest::restoreRefusals_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<Elements>("more");
    QTest::addColumn<QString>("expected");
    // Each value fails a different check: no number at all, a number with a fraction where a whole
    // one is needed, and a text that some parsers accept as a number but that is not finite.
    const struct
    {
        const char *name;
        Elements more;
        const char *expected;
    } cases[] = {
        {"text portion", {{Formula::PortionWeight, "二十"}}, "份重不是有效的数字!"},
        {"part of a customer", {{Formula::Customer, "1.5"}}, "客户必须是整数!"},
        {"infinite weighed", {{Formula::ActualWeight, "inf"}}, "实际称重不是有效的数字!"},
    };
    for (const QString &kind : TestDatabases::kinds()) {
        for (const auto &c : cases)
            TestDatabases::newRow(kind, c.name) << c.more << QString::fromUtf8(c.expected);
    }
}

// The header of a restored copy is checked as a new formula's is, before anything is written:
// the copy stays and no formula is made.
void FormulasTest::restoreRefusals()
{
    QFETCH(QString, connection);
    QFETCH(Elements, more);
    QFETCH(QString, expected);
    FormulaFixture f(connection);
    QVERIFY(f.addFormula("A101"));
    // Deleting the formula is what makes the copy 10000 that the request restores.
    QVERIFY(f.call(100016, 200403, {{Formula::Id, f.id("A101")}, {Formula::Code, "A101"}}));
    QString text;
    ParamDoc::setParam(text, "function", 100017);
    ParamDoc::setParam(text, "operation", 200402);
    ParamDoc::setParam(text, FormulaCopy::Id, 10000);
    // The faulty element comes after the header and replaces its valid value, so it is the only
    // fault in the request.
    for (const auto &[name, value] : FormulaFixture::header("A101-R") + more)
        ParamDoc::setParam(text, name, value);
    // The snapshot counts the copies too, so a copy removed before the refusal would show.
    const QString before = snapshot(f);
    QString reply;
    QVERIFY(!f.process(text, &reply));
    QCOMPARE(reply, expected);
    QCOMPARE(snapshot(f), before);
}

void FormulasTest::inUse_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<QString>("use"); // a statement that makes formula 10002 in use; %1 its number
    QTest::addColumn<bool>("refused");
    // Each statement puts the number in one table that can hold a reference. The documents have no
    // header rows here, so a line alone must be enough to block the delete. The last row is the
    // counter-check: with 10002 it names item 10003, and the delete must go through.
    const QList<std::pair<const char *, const char *>> uses{
        {"production", "insert into 生产主表(生产单号,物料编号) values('SC1',%1)"},
        {"quote", "insert into 报价明细(报价单号,物料编号) values('BJ1',%1)"},
        {"delivery", "insert into 送货明细(送货单号,物料编号) values('SH1',%1)"},
        {"return", "insert into 退货明细(退货单号,物料编号) values('TH1',%1)"},
        {"ingredient", "insert into 配方明细(序号,物料编号,重量,行号) values(20000,%1,1,1)"},
        {"copy ingredient", "insert into 副本明细(序号,物料编号,重量,行号) values(1,%1,1,1)"},
        {"another item's order", "insert into 生产主表(生产单号,物料编号) values('SC1',%1+1)"},
    };
    for (const QString &kind : TestDatabases::kinds()) {
        for (const auto &[name, sql] : uses) {
            // Only the counter-check is expected not to be refused.
            TestDatabases::newRow(kind, name)
                << QString::fromUtf8(sql) << (QByteArray(name) != "another item's order");
        }
    }
}

// A formula that documents or other recipes name stays.
void FormulasTest::inUse()
{
    QFETCH(QString, connection);
    QFETCH(QString, use);
    QFETCH(bool, refused);
    FormulaFixture f(connection);
    QVERIFY(f.addFormula("A101"));
    execSql(f.db(), use.arg(f.id("A101")));
    QString reply;
    // The result is kept rather than verified at once, because its expected value depends on the
    // data row.
    const bool ok
        = f.call(100016, 200403, {{Formula::Id, f.id("A101")}, {Formula::Code, "A101"}}, &reply);
    QCOMPARE(ok, !refused);
    if (refused) {
        QCOMPARE(reply, QStringLiteral("该配方已经在使用中不能删除!"));
        QCOMPARE(f.id("A101"), 10002);
    }
}

// Each operation needs its own right; codes outside the map are refused, mapped codes without an
// operation are unknown, and a list without the right answers the no-permission packet.
void FormulasTest::rights()
{
    QFETCH(QString, connection);
    FormulaFixture f(connection);
    // The calls below carry no elements, so even with the right held they fail. The reply tells
    // how far they got: the no-permission text means the right was missing, any other that the
    // model was reached.
    struct Case
    {
        int function;
        int operation;
        const char *right; // nullptr: no right lets it through
        QString withRight; // the answer once the right is held
    };
    // An add or a modify without elements stops at the missing lines, a delete or a restore at the
    // missing record.
    const QList<Case> cases{
        {100016, 200401, "新增", "没有明细记录!"},
        {100016, 200402, "修改", "没有明细记录!"},
        {100016, 200403, "删除", "记录不存在!"},
        {100016, 200404, "修改", Model::UnknownOperation},
        {100016, 300001, "查看", Model::UnknownOperation},
        {100016, 200405, nullptr, {}},
        {100017, 200402, "恢复", "记录不存在!"},
        {100017, 200403, "删除", "记录不存在!"},
        {100017, 300002, "查看", Model::UnknownOperation},
        {100017, 200401, nullptr, {}},
    };
    const auto module = [](int function) {
        return function == 100016 ? QStringLiteral("配方管理") : QStringLiteral("副本管理");
    };
    const QStringList functions{"查看", "新增", "修改", "删除", "恢复"};
    for (const Case &c : cases) {
        const QString label = QStringLiteral("%1/%2").arg(c.function).arg(c.operation);
        // Every right of the module but the one the operation needs.
        QList<std::pair<QString, QString>> others;
        for (const QString &name : functions) {
            // Not every module has each of these functions, so only pairs found once in the
            // authority table are granted.
            const bool catalogued = SqlQuery(f.db(),
                                             "select count(*) from authority where "
                                             "ModuleName=:m and FunctionName=:f")
                                        .bind(":m", module(c.function))
                                        .bind(":f", name)
                                        .scalar()
                                        .toInt()
                                    == 1;
            // For a code without a right the name compared is empty and matches no function, so
            // the user holds every right of the module and is still refused.
            if (catalogued && name != QString::fromUtf8(c.right ? c.right : ""))
                others.append({module(c.function), name});
        }
        QString reply;
        f.grantOnly(others);
        QVERIFY2(!f.call(c.function, c.operation, {}, &reply), qPrintable(label));
        QCOMPARE(reply, Model::NoPermission);
        // No single right opens these codes, so there is no second half to test.
        if (!c.right)
            continue;
        // Now the needed right is the only one held, which shows that it is enough by itself.
        f.grantOnly({{module(c.function), QString::fromUtf8(c.right)}});
        QVERIFY2(!f.call(c.function, c.operation, {}, &reply), qPrintable(label));
        QCOMPARE(reply, c.withRight);
    }
    for (int function : {100016, 100017}) {
        for (int operation : {300001, 300002, 300003}) {
            // The copy model has no list 300003, so the view right does not open it; that list
            // holds the formulas' history versions.
            const bool served = function == 100016 || operation != 300003;
            const QString document = SessionFixture::doc(
                {{"function", function}, {"operation", operation}, {Element::SearchKey, "%"}});
            f.grantOnly({{module(function), "删除"}});
            // A refused list is still a valid packet; its first field is named after the message.
            QCOMPARE(f.list(document).fields().first().name, QStringLiteral("没有权限查看该列表"));
            f.grantOnly({{module(function), "查看"}});
            // fieldIndex() is negative when there is no such field, so this expects the message to
            // be absent exactly for the lists that are served.
            QCOMPARE(f.list(document).fieldIndex("没有权限查看该列表") < 0, served);
        }
    }
}

// With the setting Protected on, the session serves neither list, whatever the user's rights.
void FormulasTest::protectedLists()
{
    QFETCH(QString, connection);
    FormulaFixture f(connection);
    QVERIFY(f.addFormula("A101"));
    // A changed copy of the settings is put back as a whole, while the session of the fixture
    // stays logged in.
    ServerSettings settings = Globals::instance().settings();
    settings.protectedLists = true;
    Globals::instance().setSettings(settings);
    for (int function : {100016, 100017}) {
        const DataPacket packet = f.list(SessionFixture::doc({{"function", function},
                                                              {"operation", 300001},
                                                              {FormulaFilter::CustomerName, "%"},
                                                              {FormulaFilter::Category, "%"},
                                                              {Element::SearchKey, "%"}}));
        QCOMPARE(packet.fields().first().name, QStringLiteral("没有权限查看该列表"));
    }
    // The same session gets the list again once the setting is off, so the refusal came from the
    // setting and not from the user's rights.
    settings.protectedLists = false;
    Globals::instance().setSettings(settings);
    QCOMPARE(f.listed(100016, 300001, "色粉编号"), QStringList({"A101"}));
}

// Runs without a GUI application. The class is declared in a .cpp, so the output of moc has to be
// included after it.
QTEST_GUILESS_MAIN(FormulasTest)
#include "tst_formulas.moc"

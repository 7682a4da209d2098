#include "changesheard.h"
#include "datamodule.h"
#include "fulltext.h"
#include "paramdoc.h"
#include "postgresplan.h"
#include "protocol.h"
#include "registerfixture.h"
#include "testdatabase.h"

#include <QRegularExpression>
#include <QSqlDriver>

#include <cstring>
#include <sqlite3.h>

using namespace Common;
using namespace Server;

// A user's first search of customers or raw materials, as a fresh session asks it once other
// searches have had SQLite keep the order of the list's names or codes: its pages are those of
// plain LIKE over the same rows in the same order.
namespace {

constexpr int Rows = 4000;

// The statements run while the recorder is set.
QStringList &ranStatements()
{
    static QStringList statements;
    return statements;
}

// The values of each of them.
QList<QVariantMap> &ranValues()
{
    static QList<QVariantMap> values;
    return values;
}

void recordStatement(Database &, const QString &sql, const QVariantMap &values)
{
    ranStatements() << sql;
    ranValues() << values;
}

// Customers named by city in turn (one in eight of 佛山), a Latin trade name in one in fifteen, and
// the city again in the address; raw materials coded PR-... out of the order of their rows, a
// colour each, one in four of them a finished product's row, which the raw materials' list
// leaves out.
void fill(RegisterFixture &f)
{
    f.exec("insert into 客户资料(编号,名称,地址) with recursive n(i) as (select 0 union all "
           "select i+1 from n where i<"
           + QString::number(Rows - 1)
           + ") select 10000+i,substr('佛山深圳东莞广州中山江门宁波温州',1+2*(i*5%8),2)||"
             "substr('华恒鑫金宏达',1+i%6,1)||'塑料有限公司'||i||case when i%15=0 then ' Polymer' "
             "else '' end,substr('佛山深圳东莞广州中山江门宁波温州',1+2*(i*3%8),2)||'市人民路'||i "
             "from n");
    f.exec("insert into 物料仓库主表(物料编号,货号,颜色,类型,原货号) with recursive n(i) as "
           "(select 0 union all select i+1 from n where i<"
           + QString::number(Rows - 1) + ") select 100000+i,'PR-'||(10000+i*7919%"
           + QString::number(Rows)
           + "),substr('大红桃红柠黄群青蓝永固紫',1+2*(i%6),2)||(i%90),case when i%4=3 then "
             "'成品' else '原材料' end,case when i%5=0 then 'Pigment Red' else 'Pigment "
             "Blue' end from n");
}

struct Listed
{
    int function;
    QString keys;  // the list's rows, as "select <keys> from ..."
    QString where; // plain LIKE of the list, :k its pattern
    QString order;
};

Listed listed(int function, bool postgres)
{
    const QString like = TestDatabases::likeKey(postgres);
    if (function == Protocol::Function::Customers)
        return {function, "编号 from 客户资料", "名称 " + like + " or 地址 " + like, "名称,编号"};
    return {function,
            "物料编号 from 物料仓库主表",
            "(货号 " + like + " or 颜色 " + like + " or 原货号 " + like + ") and 类型='原材料'",
            "货号,物料编号"};
}

// The page of plain LIKE (ILIKE on PostgreSQL) of the list from start for key.
QStringList likePage(RegisterFixture &f, int function, const QString &key, int start = 0)
{
    const Listed list = listed(function, f.db().isPostgres());
    SqlQuery like(f.db(),
                  QStringLiteral("select %1 where %2 order by %3 limit 24 offset %4")
                      .arg(list.keys, list.where, list.order)
                      .arg(start));
    like.bind(":k", key).exec();
    QStringList page;
    while (like.next())
        page << like.value(0).toString();
    return page;
}

// The first page of customers searched for key, its statements and their values recorded.
QStringList recordedCustomersPage(RegisterFixture &f, const QString &key)
{
    ranStatements().clear();
    ranValues().clear();
    SqlQuery::setObserver(recordStatement);
    const DataPacket page = f.list(SessionFixture::doc({{"function", Protocol::Function::Customers},
                                                        {"operation", Protocol::Op::List},
                                                        {"sKey", key},
                                                        {"RecNo", 0}}));
    SqlQuery::setObserver(nullptr);
    return RegisterFixture::column(page, "编号");
}

// PostgreSQL: the plan of the recorded statement that walks the list's order to its page; empty
// where none ran.
QString walkedPlan(RegisterFixture &f)
{
    const auto read = std::find_if(ranStatements().cbegin(),
                                   ranStatements().cend(),
                                   [](const QString &sql) { return sql.contains("walked"); });
    if (read == ranStatements().cend())
        return {};
    const qsizetype at = read - ranStatements().cbegin();
    return postgresPlanOf(f.db(), ranStatements().at(at), ranValues().at(at));
}

} // namespace

class TestFirstSearches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesAsLike_data();
    void pagesAsLike();
    void unsearchedCountKeptForEverySession_data();
    void unsearchedCountKeptForEverySession();
    void walkOfAThinningShareFindsItsPage();
    void firstRowsOfTheOrderHoldThePage();
    void rangeOfTheFirstRowsKeptUntilTheTableChanges();
    void searchesReadMergedTextTables();
};

void TestFirstSearches::pagesAsLike_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("placed"); // SQLite places its first page without a count
    const int customers = Protocol::Function::Customers;
    const int materials = Protocol::Function::RawMaterials;
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "customers, a city spread over the names")
            << customers << "%佛山%" << true;
        TestDatabases::newRow(kind, "customers, three characters of the addresses")
            << customers << "%佛山市%" << true;
        TestDatabases::newRow(kind, "customers, one character") << customers << "%鑫%" << true;
        TestDatabases::newRow(kind, "customers, Latin letters") << customers << "%poly%" << true;
        TestDatabases::newRow(kind, "customers, several runs") << customers << "%佛%鑫%司%" << true;
        TestDatabases::newRow(kind, "customers, a word of every name")
            << customers << "%塑料%" << false;
        TestDatabases::newRow(kind, "materials of one kind, a colour")
            << materials << "%紫%" << true;
        TestDatabases::newRow(kind, "materials of one kind, several runs")
            << materials << "%桃%红%1%" << true;
        TestDatabases::newRow(kind, "materials of one kind, a code of every row")
            << materials << "PR-%" << false;
    }
}

// Each page from a fresh session (its first call) holds the rows of plain LIKE, with the count
// that a page announces: the first pages, a page in the back half and a page past the end. On
// SQLite a search that fewer than a fifth of the rows match is placed by the kept order at once:
// it reads neither a walk of the list's order testing each row nor a count of its matches, and
// its page reads its own rows by their keys (a search of several runs, or of raw materials, which
// filters their kind, tests the rows it finds in the order's places). A search of most rows walks
// the list's order.
void TestFirstSearches::pagesAsLike()
{
    QFETCH(QString, connection);
    QFETCH(int, function);
    QFETCH(QString, key);
    QFETCH(bool, placed);
    RegisterFixture f(connection);
    fill(f);
    const Listed list = listed(function, f.db().isPostgres());
    const int count
        = f.count("select count(*) from " + list.keys.section(' ', 2) + " where " + list.where,
                  {{":k", key}});
    QVERIFY(count > 0);
    const auto ask = [&](int recNo, int *found) {
        return f.list(SessionFixture::doc({{"function", function},
                                           {"operation", Protocol::Op::List},
                                           {"sKey", key},
                                           {"RecNo", recNo}}),
                      found);
    };
    // Two searches have the order of the list's sort column read.
    for (int i = 0; i < 2; ++i)
        ask(0, nullptr);
    const QString keyColumn = list.keys.section(' ', 0, 0);
    for (const int recNo : {0, 24, count / 2 / 24 * 24, count + 100}) {
        const QString where = QStringLiteral("%1 at %2").arg(key, QString::number(recNo));
        f.session.reset();
        f.session = std::make_unique<DataModule>();
        QVERIFY(f.login());
        ranStatements().clear();
        SqlQuery::setObserver(recordStatement);
        int found = 0;
        const DataPacket page = ask(recNo, &found);
        SqlQuery::setObserver(nullptr);
        const int start = qMin(count / 24 * 24, recNo);
        const QStringList expected = likePage(f, function, key, start);
        QVERIFY2(RegisterFixture::column(page, keyColumn) == expected, qPrintable(where));
        QVERIFY2(found == TestDatabases::pageCount(recNo, expected.size(), count),
                 qPrintable(where));
        if (!f.db().isSQLite() || recNo > count)
            continue;
        const QString ran = ranStatements().join('\n');
        static const QRegularExpression counted(
            QStringLiteral("SELECT count\\(\\*\\) FROM "
                           "\\(SELECT 1 FROM \\w+_(bigram|trgm) "
                           "WHERE \\w+ MATCH :kpairs LIMIT"));
        QVERIFY2(ran.contains("json_each(:kkeys)") == placed, qPrintable(where + "\n" + ran));
        if (placed) {
            QVERIFY2(!ran.contains(counted), qPrintable(where + "\n" + ran));
            QVERIFY2(!ran.contains(" AS hit FROM "), qPrintable(where + "\n" + ran));
        }
    }
}

void TestFirstSearches::unsearchedCountKeptForEverySession_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("function");
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "customers") << Protocol::Function::Customers;
        TestDatabases::newRow(kind, "raw materials, a kind of item")
            << Protocol::Function::RawMaterials;
    }
}

// The last page of an unsearched list that one session has counted is counted again by no other
// session while its table does not change, though the list binds a filter of its own (raw
// materials are items of one kind): each fresh session counted the 22,000 raw materials anew, 2
// ms of a last page of 3.
void TestFirstSearches::unsearchedCountKeptForEverySession()
{
    QFETCH(QString, connection);
    QFETCH(int, function);
    RegisterFixture f(connection);
    fill(f);
    QVERIFY(changesHeard(f.db()));
    const Listed list = listed(function, f.db().isPostgres());
    const QString table = list.keys.section(' ', 2);
    const int count = f.count("select count(*) from " + table
                              + (function == Protocol::Function::Customers
                                     ? QString()
                                     : QStringLiteral(" where 类型='原材料'")));
    const auto lastPage = [&] {
        int found = 0;
        f.list(SessionFixture::doc({{"function", function},
                                    {"operation", Protocol::Op::List},
                                    {"sKey", "%"},
                                    {"RecNo", 100 * Rows}}),
               &found);
        return found;
    };
    QCOMPARE(lastPage(), count);
    f.session.reset();
    f.session = std::make_unique<DataModule>();
    QVERIFY(f.login());
    ranStatements().clear();
    SqlQuery::setObserver(recordStatement);
    const int found = lastPage();
    SqlQuery::setObserver(nullptr);
    QCOMPARE(found, count);
    for (const QString &sql : std::as_const(ranStatements()))
        QVERIFY2(!(sql.contains("count(") && sql.contains(table)), qPrintable(sql));
}

// PostgreSQL: a search whose first rows in the list's order hold a fair share of matches, fewer
// after them (the order groups names by more than their first characters), finds its first page
// by walking the order as far as a first page's walk reaches: the walk of half as far again as
// the rows probed foretold stopped short of the page, and every match was then read through the
// index of pairs.
void TestFirstSearches::walkOfAThinningShareFindsItsPage()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL only");
    RegisterFixture f(TestDatabases::fresh(QStringLiteral("postgres")));
    // One in nine of the first 120 customers in name order on 华东路, one in thirty after them.
    f.exec("insert into 客户资料(编号,名称,地址) with recursive n(i) as (select 0 union all "
           "select i+1 from n where i<2999) select 10000+i,'客'||CAST(100000+i AS varchar(8)),"
           "case when (i<120 and i%9=0) or (i>=120 and i%30=0) then '华东路' else '人民路' end "
           "from n");
    f.db().exec("analyze 客户资料");
    const QString key = QStringLiteral("%华东%");
    QCOMPARE(recordedCustomersPage(f, key), likePage(f, Protocol::Function::Customers, key));
    const QString plan = walkedPlan(f);
    QVERIFY(!plan.isEmpty());
    const QRegularExpression pairsRead(
        QStringLiteral("Bitmap Index Scan on \"客户资料_column_pairs\"[^\n]*never executed"));
    QVERIFY2(plan.contains(pairsRead), qPrintable(plan));
}

// PostgreSQL: a search whose first 120 rows in the list's order hold no match, but whose first
// page lies within the first fifty pages' worth of rows (a brand character in the second place of
// names), reads only the matches among those rows: the index of pairs and the name index each
// give a bitmap, and the rows of both are read. Every match was read for its name before.
void TestFirstSearches::firstRowsOfTheOrderHoldThePage()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL only");
    RegisterFixture f(TestDatabases::fresh(QStringLiteral("postgres")));
    // None of the first 120 customers in name order on 华东路, one in twenty after them.
    f.exec("insert into 客户资料(编号,名称,地址) with recursive n(i) as (select 0 union all "
           "select i+1 from n where i<29999) select 10000+i,'客'||CAST(100000+i AS varchar(8)),"
           "case when i>=120 and i%20=0 then '华东路' else '人民路' end from n");
    f.db().exec("vacuum analyze 客户资料");
    const QString key = QStringLiteral("%华东%");
    QCOMPARE(recordedCustomersPage(f, key), likePage(f, Protocol::Function::Customers, key));
    const QString plan = walkedPlan(f);
    QVERIFY(!plan.isEmpty());
    const QRegularExpression bothRead(QStringLiteral("BitmapAnd [^\n]*\\(actual time"));
    QVERIFY2(plan.contains(bothRead), qPrintable(plan));
    const QRegularExpression everyMatchRead(
        QStringLiteral("Bitmap Index Scan on \"客户资料_column_pairs\"[^\n]*never executed"));
    QVERIFY2(plan.contains(everyMatchRead), qPrintable(plan));
}

// PostgreSQL: the range of the first rows of the customers' order that a first page of a search
// reads is kept for the process while the names do not change: a second session's first search
// reads it no more, and one after a change of the customers reads it again. Each page is that of
// plain LIKE.
void TestFirstSearches::rangeOfTheFirstRowsKeptUntilTheTableChanges()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL only");
    RegisterFixture f(TestDatabases::fresh(QStringLiteral("postgres")));
    // None of the first 120 customers in name order on 华东路, one in twenty after them.
    f.exec("insert into 客户资料(编号,名称,地址) with recursive n(i) as (select 0 union all "
           "select i+1 from n where i<2999) select 10000+i,'客'||CAST(100000+i AS varchar(8)),"
           "case when i>=120 and i%20=0 then '华东路' else '人民路' end from n");
    f.db().exec("vacuum analyze 客户资料");
    QVERIFY(changesHeard(f.db()));
    const QString key = QStringLiteral("%华东%");
    const QRegularExpression rangeRead(
        QStringLiteral("^select \\(select 名称 from 客户资料 order by "
                       "名称 LIMIT 1\\)"));
    // The range statements a fresh session's first page of the search runs.
    const auto rangesRead = [&] {
        f.session.reset();
        f.session = std::make_unique<DataModule>();
        if (!f.login())
            qFatal("login failed");
        if (recordedCustomersPage(f, key) != likePage(f, Protocol::Function::Customers, key))
            return -1;
        return int(std::count_if(
            ranStatements().cbegin(), ranStatements().cend(), [&](const QString &sql) {
                return rangeRead.match(sql).hasMatch();
            }));
    };
    QCOMPARE(rangesRead(), 1);
    QCOMPARE(rangesRead(), 0);
    f.exec("update 客户资料 set 名称='客0' where 编号=10501");
    QCOMPARE(rangesRead(), 1);
    QCOMPARE(rangesRead(), 0);
}

// SQLite's text tables of customers written a statement at a time hold a segment for each level
// of merging that SQLite left: every token a search looks up is read from each of them (its index
// of pages and its rows), a third of a first search of several runs of 100,000 customers. Once
// the server has merged them, a fresh session's search looks up each token in one segment, and
// its page is that of plain LIKE.
void TestFirstSearches::searchesReadMergedTextTables()
{
    RegisterFixture f(TestDatabases::fresh(QStringLiteral("sqlite")));
    // 63 statements: SQLite's merges of four segments at a time leave three on each of three
    // levels.
    for (int part = 0; part < 63; ++part) {
        f.exec("insert into 客户资料(编号,名称,地址) with recursive n(i) as (select "
               + QString::number(part * 50) + " union all select i+1 from n where i<"
               + QString::number(part * 50 + 49)
               + ") select 10000+i,substr('佛山深圳东莞广州',1+2*(i*5%4),2)||substr('华恒鑫金宏达',"
                 "1+i%6,1)||'塑料有限公司'||i,'人民路'||i from n");
    }
    const QString key = QStringLiteral("%佛%鑫%司%");
    const QStringList expected = likePage(f, Protocol::Function::Customers, key);
    QCOMPARE(expected.size(), 24);
    // The segments' pages looked up by the first page of a fresh session's search.
    const auto lookups = [&] {
        f.session.reset();
        f.session = std::make_unique<DataModule>();
        if (!f.login())
            qFatal("login failed");
        int looked = 0;
        sqlite3 *handle
            = *static_cast<sqlite3 *const *>(f.db().handle().driver()->handle().constData());
        sqlite3_trace_v2(
            handle,
            SQLITE_TRACE_STMT,
            [](unsigned, void *counted, void *, void *sql) {
                if (std::strstr(static_cast<const char *>(sql), "_idx' WHERE segid="))
                    ++*static_cast<int *>(counted);
                return 0;
            },
            &looked);
        const DataPacket page
            = f.list(SessionFixture::doc({{"function", Protocol::Function::Customers},
                                          {"operation", Protocol::Op::List},
                                          {"sKey", key},
                                          {"RecNo", 0}}));
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        if (RegisterFixture::column(page, "编号") != expected)
            return -1;
        return looked;
    };
    // Two searches have the order of the names kept.
    lookups();
    const int fragmented = lookups();
    QVERIFY(fragmented > 0);
    QCOMPARE(FullText::mergeSegments(f.db()),
             QStringList({QStringLiteral("客户资料_trgm"), QStringLiteral("客户资料_bigram")}));
    const int merged = lookups();
    QVERIFY2(merged > 0 && 4 * merged <= fragmented,
             qPrintable(QStringLiteral("%1 lookups, %2 before").arg(merged).arg(fragmented)));
    // A table of one segment is not merged again.
    QCOMPARE(FullText::mergeSegments(f.db()), QStringList());
}

QTEST_GUILESS_MAIN(TestFirstSearches)
#include "tst_firstsearches.moc"

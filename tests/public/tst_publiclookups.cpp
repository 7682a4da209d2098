#include "publicfixture.h"
#include "testdatabase.h"

#include <QTest>

#include <map>
#include <memory>

using namespace Common;
using namespace Server;

// The shared lookups of function 100012 (Request).
namespace {

using Values = QList<std::pair<QString, QVariant>>;

QString lookup(int operation, const Values &values)
{
    QString text = PublicFixture::call(operation, {});
    for (const auto &[name, value] : values)
        ParamDoc::setParam(text, name, value);
    return text;
}

// A small business: warehouses, units, suppliers, customers, materials and formulas with their
// versions, and a few documents of each kind.
void seed(PublicFixture &f)
{
    const QStringList statements{
        "insert into 仓库资料(仓库名,isDefault) values('总仓',0),('分仓',1)",
        // The schema brings 公斤 (not the default).
        "insert into 计量单位(名称,比率,isDefault) values('KG',1,NULL),('G',0.001,1)",
        "insert into 供应商(编号,名称) "
        "values(10000,'乙供应商'),(10001,'甲供应商'),(10002,'O''Brien')",
        "insert into 客户资料(编号,名称,更新日期) values(10000,'甲客户','2024-01-01 00:00:00'),"
        "(10001,'乙客户','2024-03-01 00:00:00'),(10002,'甲客户','2024-02-01 00:00:00'),"
        "(10003,'丙客户',NULL)",
        "insert into 物料仓库主表(物料编号,货号,颜色,类型) values(1,'R1','红','原材料'),"
        "(2,'R2','蓝','原材料'),(3,'P1','红','配粉'),(4,'F1','绿','配方'),(5,'F1@V001','绿','配方')"
        ","
        "(6,'P_1','黄','配方'),(7,'PX1@V001','黄','配方'),(8,'G1','黄','配方'),"
        "(9,'G1@V002','黄','配方')",
        "insert into 物料仓库明细(仓库,物料编号,仓存量,单价) values('总仓',1,5,2),('分仓',1,8,2.5),"
        "('总仓',2,-1,3),('总仓',3,0,1),('总仓',4,2,10),('总仓',6,1,5),('总仓',7,1,4)",
        "insert into 配方主表(物料编号,色粉编号,颜色,客户,份重,类别,历史) values"
        "(4,'F1','绿',10000,3,'粉','否'),(5,'F1@V001','绿',10000,3,'粉','是'),"
        "(6,'P_1','黄',10001,1,'液','否'),(7,'PX1@V001','黄',10001,1,'液','是')",
        "insert into 配方明细(序号,物料编号,重量) values(4,1,0.5),(4,3,0.5)",
        "insert into 生产主表(生产单号,物料编号,数量,仓库,客户,单价,生产日期) "
        "values('SC1',4,10,'总仓',10000,7,'2024-03-01')",
        "insert into 报价主表(报价单号,客户,报价日期) values('BJ1',10000,'2024-01-01'),"
        "('BJ2',10000,'2024-02-01'),('BJ3',10001,'2024-03-01')",
        "insert into 报价明细(报价单号,物料编号,单价) values('BJ1',5,5),('BJ2',5,6),('BJ2',4,7),"
        "('BJ3',4,8),('BJ3',7,9),('BJ1',9,4)",
        "insert into 供应商报价主表(报价单号,供应商,报价日期) values('SQ1',10000,'2024-01-01'),"
        "('SQ2',10001,'2024-02-01'),('SQ3',10000,'2024-03-01')",
        "insert into 供应商报价明细(报价单号,物料编号,单价,单位) values('SQ1',1,1.5,'KG'),"
        "('SQ2',1,1.6,'KG'),('SQ3',1,1.7,'KG')",
        "insert into 送货主表(送货单号,仓库,客户,送货日期) values('SH1','总仓',10000,'2024-01-05'),"
        "('SH2','总仓',10000,'2024-02-05')",
        "insert into 送货明细(送货单号,物料编号,报价,报价单位,数量) values('SH1',4,11,'KG',1),"
        "('SH2',5,12,'KG',1),('SH2',1,3,'KG',2)",
        "insert into 退货明细(退货单号,物料编号,送货单号) values('TH1',1,'SH2')",
        "insert into 物料进仓主表(进仓单号,仓库,供应商,进仓日期) "
        "values('JH1','总仓',10000,'2024-01-02'),"
        "('JH2','总仓',10001,'2024-01-03')",
        "insert into 物料进仓明细(进仓单号,物料编号,单价,单位) "
        "values('JH1',1,2,'KG'),('JH2',1,2.2,'KG'),"
        "('JH2',2,3,'KG')",
        "insert into 物料退货明细(退货单号,物料编号,单位,进仓单号) values('TT1',1,'KG','JH1')",
        "insert into 收款主表(收款编号,客户,收款人) values('SK1',10000,'张'),('SK2',10000,'李'),"
        "('SK3',10000,'张')",
        "insert into 付款主表(付款编号,供应商,付款人) values('FK1',10000,'王')",
    };
    for (const QString &sql : statements)
        f.exec(sql);
}

// One seeded session per database for the read-only cases, closed when the test case ends.
std::map<QString, std::unique_ptr<PublicFixture>> seededFixtures;

PublicFixture &seeded(const QString &kind)
{
    auto &fixture = seededFixtures[kind];
    if (!fixture) {
        fixture = std::make_unique<PublicFixture>(TestDatabases::fresh(kind));
        seed(*fixture);
    }
    return *fixture;
}

struct Case
{
    const char *name;
    int operation;
    Values values;
    QString field;
    QStringList expected;
};

QList<Case> cases()
{
    const QString anyType = QStringLiteral("1=1");
    return {
        {"suppliers by name", 400002, {}, "名称", {"O'Brien", "乙供应商", "甲供应商"}},
        {"supplier of a name", 400003, {{"名称", "O'Brien"}}, "编号", {"10002"}},
        {"units default first", 400104, {}, "名称", {"G", "公斤", "KG"}},
        {"unit of a name", 400105, {{"名称", "KG"}}, "比率", {"1"}},
        {"warehouses default first", 401001, {}, "仓库名", {"分仓", "总仓"}},
        {"customers recent first",
         400411,
         {{"order", true}},
         "编号",
         {"10001", "10002", "10000", "10003"}},
        // Same name: the one used most recently first.
        {"customers by name",
         400411,
         {{"order", false}},
         "编号",
         {"10003", "10001", "10002", "10000"}},
        {"customer of a name", 400412, {{"名称", "乙客户"}}, "编号", {"10001"}},

        {"material colours", 400206, {{"字段", "颜色"}}, "颜色", {"红", "绿", "蓝", "黄"}},
        {"formula classes", 400310, {{"字段", "类别"}}, "类别", {"液", "粉"}},
        {"receivers", 401200, {{"字段", "收款人"}}, "收款人", {"张", "李"}},
        {"payers", 401201, {{"字段", "付款人"}}, "付款人", {"王"}},

        {"material by article",
         400207,
         {{"condition", "类型='原材料'"}, {"sField", "货号"}, {"sKey", "R1"}},
         "物料编号",
         {"1"}},
        {"material of two types",
         400207,
         {{"condition", "(类型='原材料' or 类型='配粉')"}, {"sField", "物料编号"}, {"sKey", "3"}},
         "货号",
         {"P1"}},
        {"material of another type",
         400207,
         {{"condition", "类型='配方'"}, {"sField", "货号"}, {"sKey", "R1"}},
         "物料编号",
         {}},
        {"material key not a number",
         400207,
         {{"condition", anyType}, {"sField", "物料编号"}, {"sKey", "abc"}},
         "物料编号",
         {}},
        {"stock by number",
         400208,
         {{"仓库", "分仓"}, {"condition", anyType}, {"sField", "a.物料编号"}, {"sKey", "1"}},
         "仓存量",
         {"8"}},
        {"stock by article",
         400208,
         {{"仓库", "总仓"},
          {"condition", "(类型='原材料' or 类型='配粉')"},
          {"sField", "货号"},
          {"sKey", "R1"}},
         "单价",
         {"2"}},
        // Cost: the stock price, times the portion weight for a formula.
        {"formula picker cost",
         400209,
         {{"sKey", "%"}, {"类型", "配方"}, {"仓库", "总仓"}},
         "成本",
         {"4", "5", "30"}},
        {"formula picker order",
         400209,
         {{"sKey", "%"}, {"类型", "配方"}, {"仓库", "总仓"}},
         "货号",
         {"PX1@V001", "P_1", "F1"}},
        {"raw material picker",
         400209,
         {{"sKey", "%红%"}, {"类型", "原材料"}, {"仓库", "总仓"}},
         "成本",
         {"2"}},
        {"largest stock", 400326, {{"物料编号", "1"}}, "仓存量", {"8"}},
        {"no positive stock", 400326, {{"物料编号", "2"}}, "仓存量", {}},
        {"material of an article", 400328, {{"配方编号", "F1"}}, "物料编号", {"4"}},

        {"formula by colour number",
         400313,
         {{"sField", "色粉编号"}, {"sKey", "F1"}},
         "客户名称",
         {"甲客户"}},
        {"formula by number",
         400313,
         {{"sField", "物料编号"}, {"sKey", "6"}},
         "客户名称",
         {"乙客户"}},
        {"formulas using a material", 400314, {{"sField", "货号"}, {"sKey", "P1"}}, "序号", {"4"}},
        {"formula search", 400315, {{"sKey", "%乙客户%"}}, "色粉编号", {"PX1@V001", "P_1"}},

        {"production order", 400517, {{"sKey", "SC1"}}, "份重", {"3"}},
        {"customer's orders",
         400518,
         {{"sKey", "%F%"}, {"客户", "10000"}, {"仓库", "总仓"}},
         "生产单号",
         {"SC1"}},
        {"orders of no customer",
         400518,
         {{"sKey", "%"}, {"客户", ""}, {"仓库", "总仓"}},
         "生产单号",
         {}},

        {"quote lines",
         400618,
         {{"sKey", "%"}, {"货号", "F1"}, {"仓库", "总仓"}},
         "客户名称",
         {"乙客户", "甲客户"}},
        // The highest quote number; under one number the article before its versions.
        {"latest quote", 400619, {{"货号", "F1"}, {"客户", "甲客户"}}, "单价", {"7"}},
        {"latest quote of another customer",
         400619,
         {{"货号", "F1"}, {"客户", "乙客户"}},
         "单价",
         {"8"}},
        {"latest quote of a version", 400619, {{"货号", "G1"}, {"客户", "甲客户"}}, "单价", {"4"}},
        // "_" in an article number is a character, not a wildcard: PX1@V001 is no version of P_1.
        {"article with a wildcard", 400619, {{"货号", "P_1"}, {"客户", "乙客户"}}, "单价", {}},
        {"supplier quote lines",
         400927,
         {{"sKey", "%"}, {"货号", "R1"}},
         "报价单号",
         {"SQ3", "SQ2", "SQ1"}},
        {"supplier quote lines by number",
         400927,
         {{"sKey", "%2%"}, {"货号", "R1"}},
         "报价单号",
         {"SQ2"}},
        {"latest supplier quote",
         400928,
         {{"货号", "R1"}, {"供应商", "乙供应商"}},
         "单价",
         {"1.7"}},
        {"latest delivered price", 401129, {{"货号", "F1"}, {"客户", "甲客户"}}, "单价", {"12"}},
        {"latest purchase price",
         401130,
         {{"货号", "R1"}, {"供应商", "甲供应商"}},
         "单价",
         {"2.2"}},

        {"delivery lines by customer", 400720, {{"sKey", "%甲客户%"}}, "物料编号", {"1", "5", "4"}},
        {"delivery lines by number", 400720, {{"sKey", "%sh1%"}}, "送货单号", {"SH1"}},
        {"lines of a delivery", 400721, {{"送货单号", "SH2"}, {"货号", "R1"}}, "数量", {"2"}},
        {"another customer return",
         400725,
         {{"退货单号", "TH2"}, {"送货单号", "SH2"}, {"物料编号", "1"}},
         "退货单号",
         {"TH1"}},
        {"its own customer return",
         400725,
         {{"退货单号", "TH1"}, {"送货单号", "SH2"}, {"物料编号", "1"}},
         "退货单号",
         {}},
        {"receipt lines by article", 400822, {{"sKey", "%R2%"}}, "进仓单号", {"JH2"}},
        {"lines of a receipt", 400823, {{"进仓单号", "JH2"}, {"货号", "R2"}}, "单价", {"3"}},
        {"another supplier return",
         400824,
         {{"退货单号", "TT2"}, {"进仓单号", "JH1"}, {"物料编号", "1"}},
         "退货单号",
         {"TT1"}},
        {"supplier return of no number",
         400824,
         {{"退货单号", "TT2"}, {"进仓单号", "JH1"}, {"物料编号", "x"}},
         "退货单号",
         {}},
    };
}

// Pickers and the key column that tells their rows apart; each finds the 30 rows made by
// seedThirty with its values.
struct Picker
{
    int operation;
    Values values;
    QString key;
};

const QList<Picker> &pickers()
{
    static const QList<Picker> all{
        {400004, {{"sKey", "%供应商%"}}, "编号"},
        {400209, {{"sKey", "%PF-%"}, {"类型", "配方"}, {"仓库", "总仓"}}, "物料编号"},
        {400315, {{"sKey", "%PF-%"}}, "物料编号"},
        {400413, {{"sKey", "%客户%"}}, "编号"},
        {400516, {{"sKey", "%PF-%"}}, "生产单号"},
        {400518, {{"sKey", "%PF-%"}, {"客户", "10000"}, {"仓库", "总仓"}}, "生产单号"},
        {400618, {{"sKey", "%BJ-%"}, {"货号", "PF-00"}, {"仓库", "总仓"}}, "报价单号"},
        {400720, {{"sKey", "%SH-%"}}, "送货单号"},
        {400822, {{"sKey", "%JH-%"}}, "进仓单号"},
        {400927, {{"sKey", "%SQ-%"}, {"货号", "PF-00"}}, "报价单号"},
    };
    return all;
}

// 30 rows for every picker, all of one date (so only the tie-breaker orders them), and one row
// each that the pickers' keys do not find.
void seedThirty(PublicFixture &f)
{
    f.exec("insert into 供应商(编号,名称) values(9999,'别家')");
    f.exec("insert into 客户资料(编号,名称) values(9999,'别家')");
    for (int i = 0; i < 30; ++i) {
        const QString n = QString::number(i).rightJustified(2, QLatin1Char('0'));
        const QVariantMap v{{":i", i}, {":n", n}};
        f.exec("insert into 供应商(编号,名称) values(10000+:i,'供应商'||:n)", v);
        f.exec("insert into 客户资料(编号,名称) values(10000+:i,'客户'||:n)", v);
        f.exec("insert into 物料仓库主表(物料编号,货号,颜色,类型) "
               "values(1000+:i,'PF-'||:n,'红','配方')",
               v);
        f.exec("insert into 物料仓库明细(仓库,物料编号,仓存量,单价) values('总仓',1000+:i,1,1)", v);
        f.exec("insert into 配方主表(物料编号,色粉编号,客户,份重,配方日期) "
               "values(1000+:i,'PF-'||:n,10000,1,'2024-03-01')",
               v);
        f.exec("insert into 生产主表(生产单号,物料编号,仓库,客户,生产日期) "
               "values('SC-'||:n,1000+:i,'总仓',10000,'2024-03-01')",
               v);
        f.exec("insert into 报价主表(报价单号,客户,报价日期) values('BJ-'||:n,10000,'2024-03-01')",
               v);
        f.exec("insert into 报价明细(报价单号,物料编号,单价) values('BJ-'||:n,1000,1)", v);
        f.exec("insert into 送货主表(送货单号,客户,送货日期) values('SH-'||:n,10000,'2024-03-01')",
               v);
        f.exec("insert into 送货明细(送货单号,物料编号) values('SH-'||:n,1000)", v);
        f.exec("insert into 物料进仓主表(进仓单号,供应商,进仓日期) "
               "values('JH-'||:n,10000,'2024-03-01')",
               v);
        f.exec("insert into 物料进仓明细(进仓单号,物料编号) values('JH-'||:n,1000)", v);
        f.exec("insert into 供应商报价主表(报价单号,供应商,报价日期) "
               "values('SQ-'||:n,10000,'2024-03-01')",
               v);
        f.exec("insert into 供应商报价明细(报价单号,物料编号,单位) values('SQ-'||:n,1000,'KG')", v);
    }
}

} // namespace

class TestPublicLookups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { seededFixtures.clear(); }
    void lookups_data();
    void lookups();
    void paging_data();
    void paging();
    void searchKeyIsAValue_data();
    void searchKeyIsAValue();
    void refusedFragments_data();
    void refusedFragments();
    void distinctValuesStopAt64_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void distinctValuesStopAt64();
    void unknownOperation_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void unknownOperation();
};

void TestPublicLookups::lookups_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    const QList<Case> all = cases();
    for (const QString &kind : TestDatabases::kinds()) {
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QLatin1String(all.at(i).name)))
                << kind << i;
    }
}

void TestPublicLookups::lookups()
{
    QFETCH(QString, kind);
    QFETCH(int, index);
    const Case c = cases().at(index);
    PublicFixture &f = seeded(kind);
    bool ok = false;
    const DataPacket packet = f.list(lookup(c.operation, c.values), nullptr, &ok);
    QVERIFY(ok);
    QVERIFY(packet.fieldIndex(c.field) >= 0);
    QCOMPARE(PublicFixture::column(packet, c.field), c.expected);
}

void TestPublicLookups::paging_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("picker");
    for (const QString &kind : TestDatabases::kinds()) {
        for (int i = 0; i < pickers().size(); ++i) {
            QTest::newRow(
                qPrintable(kind + QLatin1Char(' ') + QString::number(pickers().at(i).operation)))
                << TestDatabases::fresh(kind) << i;
        }
    }
}

// Pages of 24: every row once over the pages, the counts as the client expects them: exact,
// except one page ahead after a full page the database cut; a page past the end shows the last.
void TestPublicLookups::paging()
{
    QFETCH(QString, connection);
    QFETCH(int, picker);
    const Picker &p = pickers().at(picker);
    PublicFixture f(connection);
    seedThirty(f);
    const bool offset = f.db().offsetPaging();

    struct Page
    {
        int recNo;
        int rows;
        int count;
    };
    const QList<Page> pages
        = offset ? QList<Page>{{-5, 24, 25}, {0, 24, 25}, {24, 6, 30}, {48, 6, 30}}
                 : QList<Page>{{-5, 24, 30}, {0, 24, 30}, {24, 6, 30}, {48, 6, 30}};
    QStringList seen;
    for (const Page &page : pages) {
        Values values = p.values;
        values.append({"RecNo", page.recNo});
        int count = -1;
        bool ok = false;
        const DataPacket packet = f.list(lookup(p.operation, values), &count, &ok);
        QVERIFY(ok);
        QCOMPARE(packet.rows().size(), page.rows);
        QCOMPARE(count, page.count);
        if (page.recNo >= 0 && page.recNo < 48)
            seen << PublicFixture::column(packet, p.key);
    }
    QCOMPARE(seen.size(), 30);
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 30);
}

void TestPublicLookups::searchKeyIsAValue_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");
    for (const QString &kind : TestDatabases::kinds()) {
        const auto row = [&](const char *name, const QString &key, const QStringList &expected) {
            TestDatabases::newRow(kind, name) << key << expected;
        };
        row("apostrophe", "%O'Brien%", {"O'Brien"});
        row("case ignored", "%o'brien%", {"O'Brien"});
        row("statement text", "%' or '1'='1%", {"x' or '1'='1"});
        row("statement text found nowhere", "'; delete from 供应商; --", {});
        // "%" and "_" are the client's wildcards, as the client builds its patterns.
        row("percent", "%100%%", {"100% 纯", "1000 号"});
        row("percent then text", "%100%纯%", {"100% 纯"});
        row("backslash", "%C:\\路径%", {"C:\\路径"});
        // Every record matches "%", one whose searched columns are all empty too.
        row("percent alone",
            "%",
            {"", "100% 纯", "1000 号", "C:\\路径", "O'Brien", "x' or '1'='1", "别家"});
    }
}

void TestPublicLookups::searchKeyIsAValue()
{
    QFETCH(QString, connection);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    PublicFixture f(connection);
    int number = 10000;
    for (const char *name : {"O'Brien", "x' or '1'='1", "100% 纯", "1000 号", "C:\\路径", "别家"})
        f.exec("insert into 供应商(编号,名称) values(:n,:name)",
               {{":n", number++}, {":name", name}});
    f.exec("insert into 供应商(编号) values(:n)", {{":n", number}});
    int count = 0;
    bool ok = false;
    const DataPacket packet = f.list(lookup(400004, {{"sKey", key}, {"RecNo", 0}}), &count, &ok);
    QVERIFY(ok);
    QCOMPARE(PublicFixture::column(packet, "名称"), expected);
    QCOMPARE(f.count("select count(*) from 供应商"), 7);
}

void TestPublicLookups::refusedFragments_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");
    const QString drop = QStringLiteral("; delete from 供应商; --");
    for (const QString &kind : TestDatabases::kinds()) {
        const auto row
            = [&](const char *name, int operation, const char *element, const QString &text) {
                  TestDatabases::newRow(kind, name) << operation << QString(element) << text;
              };
        row("column with a statement",
            400206,
            "字段",
            "颜色 from 物料仓库主表 group by 颜色" + drop);
        row("column of another table", 400310, "字段", "仓存量");
        row("empty column", 401200, "字段", "");
        row("column expression", 401201, "字段", "count(*)");
        row("condition with a statement", 400207, "condition", "1=1" + drop);
        row("condition widened", 400207, "condition", "1=1 or 1=1");
        row("condition unknown", 400208, "condition", "类型='成品'");
        row("search field with a statement", 400207, "sField", "货号=货号 or 货号");
        row("search field of another lookup", 400313, "sField", "货号");
        row("search field unknown", 400314, "sField", "颜色");
        row("qualified search field", 400208, "sField", "b.备注");
    }
}

// A column name or condition from the client that no lookup uses is refused before any
// statement runs: false with an error text and a "查询错误:" entry in the server log.
void TestPublicLookups::refusedFragments()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, element);
    QFETCH(QString, text);
    PublicFixture f(connection);
    f.exec("insert into 供应商(编号,名称) values(10000,'甲')");
    f.exec("insert into 物料仓库主表(物料编号,货号,颜色,类型) values(1,'R1','红','原材料')");
    Values values{{"字段", "颜色"},
                  {"condition", "1=1"},
                  {"sField", "货号"},
                  {"sKey", "R1"},
                  {"仓库", "总仓"}};
    for (auto &[name, value] : values) {
        if (name == element)
            value = text;
    }
    const int logged = Globals::instance().logList().size();
    QString reply;
    QVERIFY(!f.request(lookup(operation, values), &reply));
    QVERIFY(!reply.isEmpty());
    QCOMPARE(f.count("select count(*) from 供应商"), 1);
    const QStringList log = Globals::instance().logList().mid(logged);
    // The request that failed, then the whole error.
    QCOMPARE(log.size(), 2);
    QVERIFY(log.first().contains(QStringLiteral("查询错误:")));
    QVERIFY(log.last().contains(QStringLiteral("异常")));
}

void TestPublicLookups::distinctValuesStopAt64()
{
    QFETCH(QString, connection);
    PublicFixture f(connection);
    for (int i = 0; i < 70; ++i) {
        f.exec("insert into 物料仓库主表(物料编号,颜色) values(:i,:c)",
               {{":i", i}, {":c", QStringLiteral("色%1").arg(i, 2, 10, QLatin1Char('0'))}});
    }
    f.exec("insert into 物料仓库主表(物料编号,颜色) values(100,'色00')");
    bool ok = false;
    const QStringList colours
        = PublicFixture::column(f.list(lookup(400206, {{"字段", "颜色"}}), nullptr, &ok), "颜色");
    QVERIFY(ok);
    QCOMPARE(colours.size(), 64);
    QCOMPARE(colours.first(), QStringLiteral("色00"));
    QCOMPARE(colours.last(), QStringLiteral("色63"));
}

// An operation outside the lookups leaves the no-permission list and notes the refusal.
void TestPublicLookups::unknownOperation()
{
    QFETCH(QString, connection);
    PublicFixture f(connection);
    const int logged = Globals::instance().logList().size();
    bool ok = false;
    const DataPacket packet = f.list(lookup(400999, {}), nullptr, &ok);
    QVERIFY(ok);
    QCOMPARE(PublicFixture::column(packet, "没有权限查看该列表"), QStringList{"0"});
    const QStringList log = Globals::instance().logList().mid(logged);
    QCOMPARE(log.size(), 1);
    QVERIFY(log.first().endsWith(Model::UnknownOperation));
}

QTEST_GUILESS_MAIN(TestPublicLookups)
#include "tst_publiclookups.moc"

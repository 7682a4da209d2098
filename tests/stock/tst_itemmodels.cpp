#include "documentfields.h"
#include "modelfixture.h"
#include "testdatabase.h"

#include <QDate>

using namespace Common;
using namespace Server;
using namespace Qt::Literals::StringLiterals;

namespace {

// 3,000 materials, a quarter of them colour powders: codes PR-..., four colours, Latin names of
// a fifth and a remark word of a seventh.
void fillMaterials(ModelFixture &f)
{
    f.exec("insert into 物料仓库主表(物料编号,货号,颜色,类型,原货号,备注) with recursive n(i) as "
           "(select 0 union all select i+1 from n where i<2999) select 20000+i,'PR-'||CAST(10000+"
           "(i*7919)%3000 AS varchar(8)),case i%6 when 0 then '大红' when 1 then '柠檬黄' when 2 "
           "then '酞菁蓝' else '铁红色' end||CAST(i%50 AS varchar(4)),case when i%4=3 then '色粉' "
           "else '原材料' end,case when i%5=0 then 'Pigment Red' else 'Fluor' end||' '||"
           "CAST(i%300 AS varchar(4)),case when i%7=0 then '常用料' else '' end from n");
}

// The statements run while an observer records them.
QStringList &ranStatements()
{
    static QStringList statements;
    return statements;
}

} // namespace

// Raw materials, premixes and premix making through the session, as the client calls them.
class ItemModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void materials_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void materials();
    void materialSearchesPageAsLike_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void materialSearchesPageAsLike();
    void materialSearchCountsNoList();
    void materialsOfTiedCodesPageAsLike_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void materialsOfTiedCodesPageAsLike();
    void materialCostRollsUp_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void materialCostRollsUp();
    void inUseRefusals_data();
    void inUseRefusals();
    void premixes_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void premixes();
    void making_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void making();
    void makingBadInput_data();
    void makingBadInput();
    void rights_data();
    void rights();
};

namespace {

namespace Making = Docs::PremixMaking;

const QString W1 = QStringLiteral("一仓");
const QString W2 = QStringLiteral("二仓");

// The answer as one text: "<true>" or the refusal.
QString outcome(bool ok, const QString &reply)
{
    return ok ? QStringLiteral("<true>") : reply;
}

} // namespace

void ItemModelsTest::materials()
{
    QFETCH(QString, connection);
    ModelFixture f(connection);
    QString reply;
    QVERIFY(f.addMaterial("M1", 10));
    QCOMPARE(f.id("M1"), 10000);
    QCOMPARE(f.count("select count(*) from 物料仓库明细 where 单价=10 and 仓存量=0 and 初始库存=0"),
             3);
    QVERIFY(f.addPremix("P1", "M1", "M1"));
    QCOMPARE(f.id("P1"), 10001);
    QVERIFY(f.addMaterial("M2", 1));
    QCOMPARE(f.id("M2"), 10002); // one numbering over every kind

    // Article numbers are unique over every kind.
    QVERIFY(!f.addMaterial("P1", 1, &reply));
    QCOMPARE(reply, QStringLiteral("记录已经存在！"));
    // Modify refusals: a duplicate wins over a missing or non-material number.
    const auto modify = [&](const QVariant &id, const QString &code, const QVariant &cost) {
        return f.call(
            100007,
            200402,
            {{"物料编号", id}, {"货号", code}, {"货价", cost}, {"最小库存", 5}, {"同步", "False"}},
            &reply);
    };
    QVERIFY(!modify(f.id("P1"), "M9", 1));
    QCOMPARE(reply, QStringLiteral("记录不存在！"));
    QVERIFY(!modify("x", "M1", 1));
    QCOMPARE(reply, QStringLiteral("已经有相同的货号存在！"));
    QVERIFY(!modify(99999, "M9", 1));
    QCOMPARE(reply, QStringLiteral("记录不存在！"));
    // Bad numbers are refused by name before anything is written, roll-up included.
    QVERIFY(!modify(f.id("M1"), "M1b", "ten"));
    QCOMPARE(reply, QStringLiteral("货价不是有效的数字!"));
    QVERIFY(!f.call(100007,
                    200402,
                    {{"物料编号", f.id("M1")}, {"货号", "M1b"}, {"货价", 3}, {"最小库存", "?"}},
                    &reply));
    QCOMPARE(f.count("select count(*) from 物料仓库主表 where 货号='M1b'"), 0);
    QVERIFY(!f.call(100007, 200401, {{"货号", "M3"}, {"货价", "1,5"}, {"最小库存", 0}}, &reply));
    QCOMPARE(reply, QStringLiteral("货价不是有效的数字!"));
    QCOMPARE(f.count("select count(*) from 物料仓库主表 where 货号='M3'"), 0);

    // The list holds raw materials only, a page at a time, by article number.
    for (int i = 0; i < 30; ++i)
        QVERIFY(f.addMaterial(QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0')), 1));
    int recordCount = 0;
    DataPacket page
        = f.list(SessionFixture::doc(
                     {{"function", 100007}, {"operation", 300001}, {"sKey", "%"}, {"RecNo", 0}}),
                 &recordCount);
    QStringList codes = RegisterFixture::column(page, "货号");
    QVERIFY(!codes.contains("P1"));
    QCOMPARE(codes.first(), QStringLiteral("M1"));
    if (f.db().offsetPaging())
        QCOMPARE(codes.size(), 24);
    QCOMPARE(page.fields().at(7).name.toLower(), QStringLiteral("货价"));
    page = f.list(
        SessionFixture::doc({{"function", 100007}, {"operation", 300001}, {"sKey", "x0%"}}));
    QCOMPARE(RegisterFixture::column(page, "货号").size(), 10); // case ignored on both databases

    QVERIFY(f.call(100007, 200403, {{"物料编号", f.id("X00")}, {"货号", "X00"}}, &reply));
    QCOMPARE(f.count("select count(*) from 物料仓库明细 where 物料编号 not in (select 物料编号 "
                     "from 物料仓库主表)"),
             0);
    QVERIFY(f.userLogs().contains(QStringLiteral("删除货号:X00")));
}

// Every kind of search of the raw materials pages as plain LIKE over the same rows in the same
// order does: a code prefix that every row holds, of premixes too (the list's own filter of the
// kind comes after the search), in either case, one character, three, Latin letters and several runs; each at the
// first page, a later one, a deep one and past the last, before and after the table's statistics
// are counted (on PostgreSQL a deep page then reads the matches of a search that a sixth of the
// rows hold instead of walking the order). On SQLite the keys of the first matches of every kind
// gave a short page.
void ItemModelsTest::materialSearchesPageAsLike()
{
    QFETCH(QString, connection);
    ModelFixture f(connection);
    fillMaterials(f);
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    QStringList terms;
    for (const char *column : {"货号", "颜色", "原货号", "环保", "分类", "适用范围", "备注"})
        terms << QString::fromUtf8(column) + QLatin1Char(' ') + like;
    const QString matches
        = "from 物料仓库主表 where (" + terms.join(" or ") + ") and 类型='原材料'";
    for (const bool counted : {false, true}) {
        if (counted && f.db().isPostgres())
            f.db().exec("analyze 物料仓库主表");
        for (const char *key :
             {"PR-%", "p%", "%红%", "%柠檬黄%", "%pigment%", "%大%红%1%", "%常用%"}) {
            const int count = f.count("select count(*) " + matches, {{":k", key}});
            for (const int recNo : {0, 48, 1800, 5000}) {
                const QString where
                    = QStringLiteral("%1 at %2, counted %3").arg(key).arg(recNo).arg(counted);
                const DataPacket page = f.list(SessionFixture::doc({{"function", 100007},
                                                                    {"operation", 300001},
                                                                    {"sKey", key},
                                                                    {"RecNo", recNo}}));
                SqlQuery plain(f.db(),
                               "select 货号 " + matches + " order by 货号 limit 24 offset "
                                   + QString::number(qMin(count / 24 * 24, recNo)));
                plain.bind(":k", key).exec();
                QStringList expected;
                while (plain.next())
                    expected << plain.value(0).toString();
                QVERIFY2(RegisterFixture::column(page, "货号") == expected, qPrintable(where));
            }
        }
    }
}

// On SQLite the first page of a search of the raw materials that the text table finds exactly,
// and whose matches its first rows do not hold (a colour of a sixth of the rows, a remark word of
// a seventh), is chosen by the rows the text table finds: no statement counts the list, which
// read the row of every match to test its kind.
void ItemModelsTest::materialSearchCountsNoList()
{
    ModelFixture f(TestDatabases::fresh("sqlite"));
    fillMaterials(f);
    for (const char *key : {"%柠檬黄%", "%常用%"}) {
        ranStatements().clear();
        SqlQuery::setObserver(
            [](Database &, const QString &sql, const QVariantMap &) { ranStatements() << sql; });
        const DataPacket page = f.list(SessionFixture::doc(
            {{"function", 100007}, {"operation", 300001}, {"sKey", key}, {"RecNo", 0}}));
        SqlQuery::setObserver(nullptr);
        QCOMPARE(page.rows().size(), 24);
        for (const QString &sql : std::as_const(ranStatements()))
            QVERIFY2(!sql.contains(u"物料仓库主表 where"_s) || !sql.startsWith(u"select count("_s),
                     qPrintable(sql));
    }
}

// Codes repeat among imported rows and the list orders by code and then number: a page in each
// half and the last page of the list and of a search hold the raw materials plain LIKE gives in
// that order, premixes left out. The numbers fall as the rows are written, against the order of
// the rows of one code in the table.
void ItemModelsTest::materialsOfTiedCodesPageAsLike()
{
    QFETCH(QString, connection);
    ModelFixture f(connection);
    constexpr int Rows = 3000;
    f.db().exec(QStringLiteral("insert into 物料仓库主表(物料编号,货号,颜色,类型) with recursive "
                               "n(i) as (select 0 union all select i+1 from n where i<%1) select "
                               "%2-i,'X'||CAST(10000+i/4 AS varchar(8)),case when i%9=2 then '红' "
                               "else '蓝' end,case when i%7=3 then '预混' else '原材料' end from n")
                    .arg(Rows - 1)
                    .arg(Rows));
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    for (const QString &key : {QStringLiteral("%"), QStringLiteral("%红%")}) {
        const QString where
            = key == "%" ? QStringLiteral(" where 类型='原材料'")
                         : " where 类型='原材料' and (货号 " + like + " or 颜色 " + like + ")";
        const QVariantMap values = key == "%" ? QVariantMap() : QVariantMap{{":k", key}};
        const int total = f.scalar("select count(*) from 物料仓库主表" + where, values).toInt();
        const int last = (total - 1) / 24 * 24;
        for (const int recNo : {total / 4 / 24 * 24, total * 3 / 4 / 24 * 24, last, 100000000}) {
            int count = 0;
            const DataPacket page = f.list(
                SessionFixture::doc(
                    {{"function", 100007}, {"operation", 300001}, {"sKey", key}, {"RecNo", recNo}}),
                &count);
            SqlQuery plain(
                f.db(),
                QStringLiteral("select 物料编号 from 物料仓库主表%1 order by 货号,物料编号 "
                               "limit 24 offset %2")
                    .arg(where)
                    .arg(qMin(recNo, last)));
            plain.bind(values).exec();
            QStringList expected;
            while (plain.next())
                expected << plain.value(0).toString();
            const QString at = QStringLiteral("%1 at %2").arg(key).arg(recNo);
            QVERIFY2(RegisterFixture::column(page, "物料编号") == expected, qPrintable(at));
            if (recNo >= last)
                QVERIFY2(count == total, qPrintable(at));
        }
    }
}

// A new cost reaches the premixes that use the material as main or second powder, every formula
// and every stock row; with 同步 every stored document line too. Descriptions follow the main
// powder only.
void ItemModelsTest::materialCostRollsUp()
{
    QFETCH(QString, connection);
    ModelFixture f(connection);
    QString reply;
    QVERIFY(f.addMaterial("M", 10));
    QVERIFY(f.addMaterial("S", 2));
    QVERIFY(f.addPremix("P", "M", "S")); // 2.8
    QVERIFY(f.addPremix("Q", "S", "M")); // 0.2 + 9
    QCOMPARE(f.cost("P"), 2.8);
    execSql(f.db(), "insert into 物料仓库主表(物料编号,货号,类型,货价) values(20000,'F','配方',0)");
    execSql(f.db(),
            "insert into 配方明细(序号,物料编号,重量) values(20000,:p,3),(20000,:s,1)",
            {{":p", f.id("P")}, {":s", f.id("S")}});
    execSql(f.db(),
            "insert into 物料进仓明细(进仓单号,物料编号,单价) values('JH1',:m,0)",
            {{":m", f.id("M")}});

    QVERIFY(f.call(100007,
                   200402,
                   {{"物料编号", f.id("M")},
                    {"货号", "M"},
                    {"颜色", "蓝"},
                    {"分类", "甲"},
                    {"货价", 20},
                    {"最小库存", 0},
                    {"同步", "True"}},
                   &reply));
    QCOMPARE(f.cost("P"), 3.8);
    QCOMPARE(f.cost("Q"), 18.2);
    QCOMPARE(f.cost("F"), (3 * 3.8 + 2) / 4);
    QCOMPARE(f.staleStockRows(), 0);
    QCOMPARE(f.count("select count(*) from 物料进仓明细 where 单价=20"), 1);
    QCOMPARE(f.count("select count(*) from 物料仓库主表 where 颜色='蓝' and 分类='甲'"),
             2); // M and P
    QVERIFY(f.userLogs().contains(QStringLiteral("修改货号:M")));

    // Price refresh recomputes everything, documents only with 同步.
    execSql(f.db(), "update 物料仓库主表 set 货价=30 where 货号='S'");
    QVERIFY(f.call(100007, 200405, {{"同步", "False"}}, &reply));
    QCOMPARE(f.cost("P"), 29.0);
    QCOMPARE(f.staleStockRows(), 0);
    QCOMPARE(f.count("select count(*) from 物料进仓明细 where 单价=20"), 1);
    QCOMPARE(f.count("select count(*) from 物料货价计算表"), 0);
}

void ItemModelsTest::inUseRefusals_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("use");
    const QStringList uses{"premix", "formula", "copy", "journal", "none"};
    for (const QString &kind : TestDatabases::kinds()) {
        for (int function : {100007, 100008}) {
            for (const QString &use : uses) {
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2 %3").arg(kind).arg(function).arg(use)))
                    << TestDatabases::fresh(kind) << function << use;
            }
        }
    }
}

// An item in use as a powder, in a formula or a copy, or with stock movements stays.
void ItemModelsTest::inUseRefusals()
{
    QFETCH(QString, connection);
    QFETCH(int, function);
    QFETCH(QString, use);
    ModelFixture f(connection);
    QVERIFY(f.addMaterial("M", 10));
    QVERIFY(f.addMaterial("S", 2));
    QVERIFY(f.addPremix("P", "M", "S"));
    const QString code = function == 100007 ? QStringLiteral("S") : QStringLiteral("P");
    const qint64 id = f.id(code);
    if (use == "premix")
        QVERIFY(f.addPremix("P2", code, "M"));
    else if (use == "formula")
        execSql(f.db(), "insert into 配方明细(序号,物料编号,重量) values(1,:id,1)", {{":id", id}});
    else if (use == "copy")
        execSql(f.db(), "insert into 副本明细(序号,物料编号,重量) values(1,:id,1)", {{":id", id}});
    else if (use == "journal")
        execSql(
            f.db(), "insert into 库存变动(物料编号,数量,仓库) values(:id,0,'一仓')", {{":id", id}});
    if (function == 100007 && use == "none")
        execSql(f.db(), "delete from 配粉主表"); // S is free once P goes

    QString reply;
    const bool ok = f.call(function, 200403, {{"物料编号", id}, {"货号", code}}, &reply);
    if (use == "none") {
        QVERIFY2(ok, qPrintable(reply));
        QCOMPARE(f.count("select count(*) from 物料仓库明细 where 物料编号=" + QString::number(id)),
                 0);
        QCOMPARE(f.count("select count(*) from 物料仓库主表 where 物料编号=" + QString::number(id)),
                 0);
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(reply,
             function == 100007 ? QStringLiteral("该货号已经在使用中不能删除！")
                                : QStringLiteral("该配粉已经在使用中不能删除!"));
    QCOMPARE(f.id(code), id);
    // A premix number is no material, nor the reverse.
    QVERIFY(
        !f.call(function == 100007 ? 100008 : 100007, 200403, {{"物料编号", f.id("M")}}, &reply));
}

void ItemModelsTest::premixes()
{
    QFETCH(QString, connection);
    ModelFixture f(connection);
    QString reply;
    QVERIFY(f.addMaterial("M", 100));
    QVERIFY(f.addMaterial("S", 2));
    QVERIFY(f.addPremix("P", "M", "S"));
    QCOMPARE(f.cost("P"), 11.8);
    QCOMPARE(f.count("select count(*) from 物料仓库明细 as s inner join 物料仓库主表 as m on "
                     "m.物料编号=s.物料编号 where m.货号='P' and s.单价=11.8"),
             3);
    QVERIFY(f.addPremix("P3", "M", "S", "千分之一"));
    QCOMPARE(f.cost("P3"), 2.098);
    QVERIFY(f.addPremix("PX", "S", "M", "十分之一"));
    QCOMPARE(
        SqlQuery(f.db(), "select 比值 from 配粉主表 where 比例='十分之一'").scalar().toDouble(),
        0.1);

    const struct
    {
        const char *code, *main, *second, *ratio, *refusal;
    } refusals[] = {
        {"N", "none", "none", "十分之一", "附粉货号不存在!"},
        {"P", "none", "S", "十分之一", "原粉货号不存在!"},
        {"P", "M", "S", "百分之一", "记录已经存在!"},
        {"N", "M", "S", "十分之一", "相同内容的配粉已经存在!"},
        {"N", "M", "S", "一半", "比例只能是十分之一或百分之一或千分之一!"},
        {"N", "M", "S", "abc", "比例只能是十分之一或百分之一或千分之一!"},
        {"N", "M", "S", "", "比例只能是十分之一或百分之一或千分之一!"},
    };
    for (const auto &r : refusals) {
        QVERIFY(!f.addPremix(r.code, r.main, r.second, r.ratio, &reply));
        QCOMPARE(reply, QString::fromUtf8(r.refusal));
    }
    QVERIFY(f.addPremix("N", "M", "S", "百分之一"));

    const auto modify = [&](const QVariant &id, const QString &code, const QVariant &least) {
        return f.call(100008,
                      200402,
                      {{"物料编号", id}, {"货号", code}, {"颜色", "黄"}, {"最小库存", least}},
                      &reply);
    };
    QVERIFY(!modify(f.id("P"), "M", 1));
    QCOMPARE(reply, QStringLiteral("已经有相同的货号存在!"));
    QVERIFY(!modify(f.id("M"), "M7", 1));
    QCOMPARE(reply, QStringLiteral("记录不存在!"));
    QVERIFY(!modify(f.id("P"), "P7", "many"));
    QCOMPARE(reply, QStringLiteral("最小库存不是有效的数字!"));
    QVERIFY(modify(f.id("P"), "P7", 4));
    QCOMPARE(f.count("select count(*) from 物料仓库主表 where 货号='P7' and 颜色='黄' and "
                     "最小库存=4 and 货价=11.8"),
             1);

    // A premix whose powder has no master row is not listed.
    execSql(f.db(), "update 配粉主表 set 附粉编号=99999 where 比例='千分之一'");
    const DataPacket page
        = f.list(SessionFixture::doc({{"function", 100008}, {"operation", 300001}, {"sKey", "%"}}));
    QCOMPARE(RegisterFixture::column(page, "货号"), (QStringList{"N", "P7", "PX"}));
    QCOMPARE(RegisterFixture::column(page, "原粉货号"), (QStringList{"M", "M", "S"}));
    QCOMPARE(page.fields().size(), 12);
}

// Making, modifying and deleting keep stock equal to the opening stock plus the journal; the
// reversal uses the stored warehouse.
void ItemModelsTest::making()
{
    QFETCH(QString, connection);
    ModelFixture f(connection);
    QString reply;
    QVERIFY(f.addMaterial("M", 100));
    QVERIFY(f.addMaterial("S", 2));
    QVERIFY(f.addPremix("P", "M", "S"));
    execSql(f.db(), "update 物料仓库明细 set 仓存量=10,初始库存=10");

    QVERIFY(f.call(100009,
                   200401,
                   {{Making::Code, "P"},
                    {Making::Warehouse, W1},
                    {Making::Quantity, 50},
                    {Making::Remark, "r"}},
                   &reply));
    QCOMPARE(f.stock("M", W1), 5.0);
    QCOMPARE(f.stock("S", W1), -35.0);
    QCOMPARE(f.stock("P", W1), 60.0);
    QCOMPARE(f.stock("M", W2), 10.0);
    QCOMPARE(f.count("select count(*) from 库存变动"), 3);
    QCOMPARE(f.count("select count(*) from 配粉明细 where 原粉单价=100 and 附粉单价=2 and "
                     "abs(单价-11.8)<1e-9"),
             1);
    QCOMPARE(f.journalMismatches(), 0);
    const int number = f.count("select max(序号) from 配粉明细");

    // The request names another warehouse: the making's own is reversed and posted again.
    execSql(f.db(), "update 物料仓库明细 set 单价=50 where 物料编号=:id", {{":id", f.id("M")}});
    QVERIFY(f.call(100009,
                   200402,
                   {{Making::Number, number},
                    {Making::Warehouse, W2},
                    {Making::Quantity, 40},
                    {Making::Remark, "s"}},
                   &reply));
    QCOMPARE(f.stock("M", W1), 6.0);
    QCOMPARE(f.stock("S", W1), -26.0);
    QCOMPARE(f.stock("P", W1), 50.0);
    QCOMPARE(f.stock("P", W2), 10.0);
    QCOMPARE(f.count("select count(*) from 库存变动"), 9);
    QCOMPARE(f.count("select count(*) from 配粉明细 where 净重=40 and 原粉单价=50 and 仓库='一仓'"),
             1);
    QCOMPARE(f.journalMismatches(), 0);
    QVERIFY(f.userLogs().contains(QStringLiteral("修改配粉调制:%1").arg(number)));

    // A warehouse where a powder has no stock row: costs 0, and posting creates the rows.
    execSql(f.db(), "insert into 仓库资料(仓库名,isDefault) values('新仓',0)");
    QVERIFY(f.call(100009,
                   200401,
                   {{Making::Code, "P"}, {Making::Warehouse, "新仓"}, {Making::Quantity, 10}},
                   &reply));
    QCOMPARE(f.count("select count(*) from 配粉明细 where 仓库='新仓' and 单价=0 and 原粉单价=0"),
             1);
    QCOMPARE(f.stock("S", "新仓"), -9.0);
    QCOMPARE(f.journalMismatches(), 0);

    // Listing by warehouse and date range.
    const auto listed = [&](const QString &warehouse, const QString &range, const QDate &day) {
        const DataPacket page = f.list(SessionFixture::doc({{"function", 100009},
                                                            {"operation", 300001},
                                                            {"仓库", warehouse},
                                                            {"日期范围", range},
                                                            {"开始日期", day},
                                                            {"结束日期", day},
                                                            {"sKey", "%"}}));
        return page.rows().size();
    };
    const QDate today = QDate::currentDate();
    QCOMPARE(listed("%", "True", today), 2);
    QCOMPARE(listed("一%", "True", today), 1);
    QCOMPARE(listed("%", "True", today.addDays(-1)), 0);
    QCOMPARE(listed("%", "False", today.addDays(-1)), 2);

    QVERIFY(f.call(100009, 200403, {{Making::Number, number}, {Making::Warehouse, W2}}, &reply));
    QCOMPARE(f.stock("M", W1), 10.0);
    QCOMPARE(f.stock("S", W1), 10.0);
    QCOMPARE(f.stock("P", W1), 10.0);
    QCOMPARE(f.stock("P", W2), 10.0);
    QCOMPARE(f.journalMismatches(), 0);
    QVERIFY(!f.call(100009, 200403, {{Making::Number, number}}, &reply));
    QCOMPARE(reply, QStringLiteral("记录不存在!"));
}

void ItemModelsTest::makingBadInput_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("refusal");
    for (const QString &kind : TestDatabases::kinds()) {
        const auto row = [&](const char *name,
                             int op,
                             const char *code,
                             const char *weight,
                             const char *refusal) {
            TestDatabases::newRow(kind, name)
                << op << QString::fromUtf8(code) << QString::fromUtf8(weight)
                << QString::fromUtf8(refusal);
        };
        row("raw material", 200401, "M", "5", "配粉货号不存在!");
        row("unknown", 200401, "none", "5", "配粉货号不存在!");
        row("add text", 200401, "P", "5kg", "货号[P]的净重不是有效的数字!");
        row("add empty", 200401, "P", "", "货号[P]的净重不能为空!");
        row("modify text", 200402, "P", "x", "配粉调制单的净重不是有效的数字!");
        row("modify missing", 200402, "none", "5", "记录不存在!");
        row("zero", 200401, "P", "0", "货号[P]的净重必须大于0!");
        row("negative", 200401, "P", "-5", "货号[P]的净重必须大于0!");
        row("modify zero", 200402, "P", "0", "配粉调制单的净重必须大于0!");
        row("modify negative", 200402, "P", "-1", "配粉调制单的净重必须大于0!");
        row("modify", 200402, "P", "40", "");
    }
}

// Refused or failed makings change nothing; a making is of more than 0.
void ItemModelsTest::makingBadInput()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, code);
    QFETCH(QString, weight);
    QFETCH(QString, refusal);
    ModelFixture f(connection);
    QVERIFY(f.addMaterial("M", 100));
    QVERIFY(f.addMaterial("S", 2));
    QVERIFY(f.addPremix("P", "M", "S"));
    QVERIFY(f.call(
        100009, 200401, {{Making::Code, "P"}, {Making::Warehouse, W1}, {Making::Quantity, 50}}));
    const QString before = QString::number(f.stock("P", W1)) + QString::number(f.stock("M", W1));
    const int journal = f.count("select count(*) from 库存变动");

    QString reply;
    const bool ok
        = operation == 200401
              ? f.call(100009,
                       200401,
                       {{Making::Code, code}, {Making::Warehouse, W1}, {Making::Quantity, weight}},
                       &reply)
              : f.call(100009,
                       200402,
                       {{Making::Number,
                         code == "none" ? 999 : f.count("select max(序号) from 配粉明细")},
                        {Making::Warehouse, W1},
                        {Making::Quantity, weight}},
                       &reply);
    QCOMPARE(outcome(ok, reply), refusal.isEmpty() ? QStringLiteral("<true>") : refusal);
    if (refusal.isEmpty()) {
        QCOMPARE(f.count("select count(*) from 配粉明细 where abs(单价-11.8)<1e-9"),
                 operation == 200401 ? 2 : 1);
        QCOMPARE(f.journalMismatches(), 0);
        return;
    }
    QCOMPARE(QString::number(f.stock("P", W1)) + QString::number(f.stock("M", W1)), before);
    QCOMPARE(f.count("select count(*) from 库存变动"), journal);
}

void ItemModelsTest::rights_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("noPermission");
    for (const QString &kind : TestDatabases::kinds()) {
        QTest::newRow(qPrintable(kind + " materials"))
            << TestDatabases::fresh(kind) << 100007 << "货号管理" << Model::NoPermissionWide;
        QTest::newRow(qPrintable(kind + " premixes"))
            << TestDatabases::fresh(kind) << 100008 << "配粉管理" << Model::NoPermission;
        QTest::newRow(qPrintable(kind + " making"))
            << TestDatabases::fresh(kind) << 100009 << "配粉入库" << Model::NoPermission;
    }
}

// Each operation needs its own right; codes outside the map are refused, 300001 on Process is
// unknown, and a list without the right answers the no-permission packet.
void ItemModelsTest::rights()
{
    QFETCH(QString, connection);
    QFETCH(int, function);
    QFETCH(QString, module);
    QFETCH(QString, noPermission);
    ModelFixture f(connection);
    QVERIFY(f.addMaterial("M", 1));
    QVERIFY(f.addPremix("P", "M", "M"));
    QList<std::pair<int, QString>> operations{{200401, "新增"}, {200402, "修改"}, {200403, "删除"}};
    if (function == 100007)
        operations.append({200405, "修改"});
    for (const auto &[operation, right] : operations) {
        QString reply;
        f.grantOnly({});
        QVERIFY(!f.call(function, operation, {}, &reply));
        QCOMPARE(reply, noPermission);
        // With the right the call gets past the check (a refusal of its own, or success).
        f.grantOnly({{module, right}});
        const bool ok = f.call(function, operation, {}, &reply);
        QVERIFY2(ok || reply != noPermission, qPrintable(QString::number(operation)));
    }
    QString reply;
    f.grantOnly({{module, "新增"}, {module, "修改"}, {module, "删除"}});
    QVERIFY(!f.call(function, 200404, {}, &reply));
    QCOMPARE(reply, noPermission);
    QVERIFY(!f.call(function, 300001, {}, &reply));
    QCOMPARE(reply, noPermission);
    DataPacket page = f.list(
        SessionFixture::doc({{"function", function}, {"operation", 300001}, {"sKey", "%"}}));
    QCOMPARE(page.fields().first().name, QStringLiteral("没有权限查看该列表"));
    f.grantOnly({{module, "查看"}});
    QVERIFY(!f.call(function, 300001, {}, &reply));
    QCOMPARE(reply, Model::UnknownOperation);
    page = f.list(SessionFixture::doc(
        {{"function", function}, {"operation", 300001}, {"sKey", "%"}, {"仓库", "%"}}));
    QVERIFY(page.fieldIndex("没有权限查看该列表") < 0);
}

QTEST_GUILESS_MAIN(ItemModelsTest)
#include "tst_itemmodels.moc"

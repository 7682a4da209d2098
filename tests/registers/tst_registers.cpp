/*
 * Sends request documents to the server code and checks two things after each: the reply text and
 * the rows left in the database. A request is built by call(), goes through the fixture's
 * process() for a change or list() for a read, and rows() turns query results into strings that
 * can be compared. A data slot supplies the connection for each run, and the test slot opens its
 * fixture on it. Within a slot the steps build on one another: later counts, lists and log checks
 * depend on exactly which earlier requests were accepted, so a step can't be moved or dropped
 * alone.
 */
#include "passwordhash.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerfixture.h"
#include "testdatabase.h"
#include "textcodec.h"

#include <QSqlRecord>

using namespace Common;
using namespace Common::Registers;
using namespace Common::Protocol;
using namespace Server;

// Warehouses, units of measure, report headers and accounts.
namespace {

// Puts the two numbers into the document first, then sets each pair on the same text in the order
// given. Without pairs the result holds just function and operation, which is what the list
// requests send. The result is plain text, so one document can be sent again from several
// sessions, as rights() does.
QString
call(int function, int operation, std::initializer_list<std::pair<QString, QVariant>> values = {})
{
    QString text = SessionFixture::doc({{"function", function}, {"operation", operation}});
    for (const auto &[name, value] : values)
        ParamDoc::setParam(text, name, value);
    return text;
}

QStringList rows(RegisterFixture &f, const QString &sql)
{
    QStringList result;
    SqlQuery query(f.db(), sql);
    query.exec();
    while (query.next()) {
        QStringList values;
        // The column count comes from the result itself, so the helper works for any select list.
        for (int i = 0; i < query.raw().record().count(); ++i)
            values << query.value(i).toString();
        result << values.join(QLatin1Char(' '));
    }
    return result;
}

// Function numbers that choose the register. The operations below them are written as literals: in
// these four registers 200401 adds, 200402 modifies, 200403 deletes and 300001 lists.
constexpr int Storehouses = 100004;
constexpr int Units = 100003;
constexpr int ReportSet = 100024;
constexpr int Accounts = 100002;
// Takes the settings writes: 200203 for company data, 200204 for numbering, 200207 for the report
// head and 200208 for options.
constexpr int Other = 100001;

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per data
// row. The names in QFETCH must match the columns declared there. The class has no fields, so
// slots pass nothing to each other through the object.
class TestRegisters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void warehouses_data()
    {
        // Columns have to exist before rows are added, so this call comes first. The tests using
        // this short form fetch nothing but the connection.
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void warehouses();
    void warehouseDelete_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void warehouseDelete();
    void units_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void units();
    void unitInUse_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void unitInUse();
    void reportHeaders_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void reportHeaders();
    void rights_data();
    void rights();
    void settingsWrites_data();
    void settingsWrites();
    void settingsRefusals_data();
    void settingsRefusals();
    void accounts_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void accounts();
    void accountRights_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void accountRights();
};

// A new warehouse gets a stock row for every item, empty and at the item's cost price; the add
// is all or nothing.
void TestRegisters::warehouses()
{
    QFETCH(QString, connection);
    RegisterFixture f(connection);
    // Taken before the first add as the baseline. There are no items yet, so adding 一号库 must leave
    // the count as it was.
    const int before = f.count("select count(*) from 物料仓库明细");
    QString reply;
    QVERIFY(f.process(
        call(Storehouses, 200401, {{Warehouse::Name, "一号库"}, {Warehouse::Remark, "东"}}),
        &reply));
    QCOMPARE(f.count("select count(*) from 物料仓库明细"), before);

    // The three items cover a normal cost price, an item that will already have a stock row under
    // the new name, and a missing price. They must be in place before 二号库 is added, because the
    // add is what creates the stock rows.
    f.db().exec("insert into 物料仓库主表(物料编号,类型,货价) values(20001,'原材料',0.032),"
                "(20002,'原材料',0.5),(20003,'原材料',NULL)");
    // A stock row left under a name that has no warehouse row does not block the add.
    f.db().exec("insert into 物料仓库明细(仓库,物料编号,单价,仓存量,初始库存) "
                "values('二号库',20002,1,5,0)");
    QVERIFY(f.process(call(Storehouses, 200401, {{Warehouse::Name, "二号库"}}), &reply));
    // 20001 takes its cost price of 0.032. 20002 keeps the price 1 and stock 5 of the row left
    // behind instead of being reset to 0.5 and 0. 20003 has a NULL cost price, which becomes 0.
    QCOMPARE(rows(f,
                  "select 物料编号,单价,仓存量,初始库存 from 物料仓库明细 where 仓库='二号库' "
                  "order by 物料编号"),
             (QStringList{"20001 0.032 0 0", "20002 1 5 0", "20003 0 0 0"}));

    QVERIFY(!f.process(call(Storehouses, 200401, {{Warehouse::Name, "一号库"}}), &reply));
    QCOMPARE(reply, QStringLiteral("记录已经存在！"));
    // Seventeen characters, one past the limit of 16 that the reply names.
    const QString tooLong(17, QChar(0x5e93));
    QVERIFY(!f.process(call(Storehouses, 200401, {{Warehouse::Name, tooLong}}), &reply));
    QCOMPARE(reply, QStringLiteral("仓库名不能超过16个字符!"));
    QVERIFY(!f.process(call(Storehouses, 200401, {{Warehouse::Name, ""}}), &reply));
    QCOMPARE(reply, QStringLiteral("仓库名不能为空!"));
    // Two warehouses in total: the accepted adds, with nothing left by the duplicate, the overlong
    // name or the empty one.
    QCOMPARE(f.count("select count(*) from 仓库资料"), 2);
    QCOMPARE(f.count("select count(*) from 物料仓库明细 where 仓库 not in ('一号库','二号库')"),
             before);

    // Modify changes only the note; an unknown name is refused.
    QVERIFY(f.process(
        call(Storehouses, 200402, {{Warehouse::Name, "一号库"}, {Warehouse::Remark, "西"}}),
        &reply));
    QVERIFY(!f.process(
        call(Storehouses, 200402, {{Warehouse::Name, "三号库"}, {Warehouse::Remark, "北"}}),
        &reply));
    QCOMPARE(reply, QStringLiteral("记录不存在！"));
    // 二号库 was added without a note and has not been modified, hence the trailing space in its
    // expected row.
    QCOMPARE(rows(f, "select 仓库名,备注 from 仓库资料 where 仓库名 like '%号库' order by 仓库名"),
             (QStringList{"一号库 西", "二号库 "}));
    // Refused requests leave no log entry, so three accepted changes give three lines, in the
    // order they were made.
    QCOMPARE(f.userLogs(), (QStringList{"添加仓库:一号库", "添加仓库:二号库", "修改仓库:一号库"}));

    // The default warehouse is written last and straight into the table, yet must head the list,
    // so its place can't come from the order of insertion.
    f.db().exec("insert into 仓库资料(仓库名,备注,isDefault) values('主仓库','',1)");
    const DataPacket list = f.list(call(Storehouses, 300001));
    QCOMPARE(RegisterFixture::column(list, "仓库名").first(), QStringLiteral("主仓库"));
    QCOMPARE(list.rows().size(), f.count("select count(*) from 仓库资料"));
}

void TestRegisters::warehouseDelete()
{
    QFETCH(QString, connection);
    RegisterFixture f(connection);
    // The item has to exist before 甲库 and 乙库 are added, so that each gets one stock row. The
    // counts after the delete rely on this.
    f.db().exec("insert into 物料仓库主表(物料编号,类型) values(20001,'原材料')");
    // The defaults are written directly because the add request used here carries no isDefault
    // value.
    f.db().exec("insert into 仓库资料(仓库名,备注,isDefault) values('默认库','',1)");
    f.db().exec("insert into 仓库资料(仓库名,备注,isDefault) values('默认库2','',1)");
    QString reply;
    for (const char *name : {"甲库", "乙库"})
        QVERIFY(f.process(call(Storehouses, 200401, {{Warehouse::Name, name}}), &reply));
    // Movements of a warehouse, of a default one and of a name without a warehouse row.
    for (const char *name : {"甲库", "默认库2", "丁库"}) {
        SqlQuery(f.db(),
                 "insert into 库存变动(物料编号,数量,仓库,日期) values(20001,1,:w,'2024-01-01')")
            .bind(":w", name)
            .exec();
    }
    // 乙库 gets a stocktake but no movement, which is what lets its delete succeed further down.
    f.db().exec("insert into 库存盘点(物料编号,盘点数量,盘点仓库) values(20001,3,'乙库')");

    const QString missingOrDefault = QStringLiteral("记录不存在或者该记录是系统默认仓库！");
    struct Case
    {
        const char *name;
        QString message;
    };
    const QString inUse = QStringLiteral("该仓库已经在使用中不能删除！");
    // The cases fix which refusal wins. 默认库2 is a default with movements and 丁库 has movements but
    // no warehouse row, and both are answered as in use. The missing-or-default text is left for
    // names without movements: 默认库, which is a default, and 丙库, which does not exist.
    for (const Case &c : {Case{"默认库", missingOrDefault},
                          Case{"丙库", missingOrDefault},
                          Case{"甲库", inUse},
                          Case{"默认库2", inUse},
                          Case{"丁库", inUse}}) {
        QVERIFY(!f.process(call(Storehouses, 200403, {{Warehouse::Name, c.name}}), &reply));
        QCOMPARE(reply, c.message);
    }
    // A warehouse counted only by stocktakes goes with its stock rows; the counts stay.
    QVERIFY(f.process(call(Storehouses, 200403, {{Warehouse::Name, "乙库"}}), &reply));
    QCOMPARE(f.count("select count(*) from 仓库资料 where 仓库名='乙库'"), 0);
    QCOMPARE(f.count("select count(*) from 物料仓库明细 where 仓库='乙库'"), 0);
    // The other warehouse keeps its stock row, which shows that the delete is limited to the given
    // name.
    QCOMPARE(f.count("select count(*) from 物料仓库明细 where 仓库='甲库'"), 1);
    QCOMPARE(f.count("select count(*) from 库存盘点"), 1);
    QCOMPARE(f.userLogs().last(), QStringLiteral("删除仓库:乙库"));
}

// Walks one unit, 斤, through add, modify and delete, with refused requests in between. The counts
// are relative to the number of units the database starts with, so units already present do not
// disturb them.
void TestRegisters::units()
{
    QFETCH(QString, connection);
    RegisterFixture f(connection);
    const QString reserved = QStringLiteral("份是配方的默认单位不能添加！");
    const QString missingOrFixed = QStringLiteral("记录不存在或者该记录是系统默认单位！");
    const int before = f.count("select count(*) from 计量单位");
    QString reply;

    // The unit 份 is reserved by name: the modify is answered with the same text as the add, not
    // with the missing-or-fixed one.
    QVERIFY(!f.process(call(Units, 200401, {{Unit::Name, "份"}, {Unit::Ratio, "1"}}), &reply));
    QCOMPARE(reply, reserved);
    QVERIFY(!f.process(call(Units, 200402, {{Unit::Name, "份"}, {Unit::Remark, "x"}}), &reply));
    QCOMPARE(reply, reserved);

    QVERIFY(f.process(
        call(Units, 200401, {{Unit::Name, "斤"}, {Unit::Ratio, "0.5"}, {Unit::Remark, "市制"}}),
        &reply));
    QCOMPARE(SqlQuery(f.db(), "select 比率 from 计量单位 where 名称='斤'").scalar().toDouble(),
             0.5);
    // The second add carries ratio 2. The refusal must not overwrite the stored 0.5, which is read
    // again after the modify below.
    QVERIFY(!f.process(call(Units, 200401, {{Unit::Name, "斤"}, {Unit::Ratio, "2"}}), &reply));
    QCOMPARE(reply, QStringLiteral("记录已经存在！"));

    // A ratio that is not a finite number, and a name too long for its column, leave nothing.
    for (const char *ratio : {"abc", "1,5", "nan", "inf", "1e999", "0x10"}) {
        // The values fail in different ways: plain text, a decimal comma, two words that number
        // parsers commonly accept as doubles, a value beyond the range of a double, and a
        // hexadecimal form. All must get the same text, and the ratio is passed to QVERIFY2 so
        // that a failure names its case.
        QVERIFY(
            !f.process(call(Units, 200401, {{Unit::Name, "担"}, {Unit::Ratio, ratio}}), &reply));
        QVERIFY2(reply == QStringLiteral("比率不是有效的数字!"), ratio);
    }
    // An empty ratio has a message of its own and is not reported as an invalid number.
    QVERIFY(!f.process(call(Units, 200401, {{Unit::Name, "担"}, {Unit::Ratio, ""}}), &reply));
    QCOMPARE(reply, QStringLiteral("比率不能为空!"));
    // A line in a unit converts by its ratio: one of 0 or below would leave its lines no weight.
    for (const char *ratio : {"0", "-5"}) {
        QVERIFY(
            !f.process(call(Units, 200401, {{Unit::Name, "担"}, {Unit::Ratio, ratio}}), &reply));
        QVERIFY2(reply == QStringLiteral("比率必须大于0!"), ratio);
    }
    QVERIFY(!f.process(call(Units, 200401, {{Unit::Name, ""}, {Unit::Ratio, "1"}}), &reply));
    QCOMPARE(reply, QStringLiteral("名称不能为空!"));
    QVERIFY(!f.process(call(Units, 200401, {{Unit::Name, QString(17, 'u')}, {Unit::Ratio, "1"}}),
                       &reply));
    QCOMPARE(reply, QStringLiteral("名称不能超过16个字符!"));
    // Of all the adds so far just 斤 was stored, so the table has grown by one.
    QCOMPARE(f.count("select count(*) from 计量单位"), before + 1);

    // Modify writes the note only; fixed and unknown units are refused.
    QVERIFY(f.process(
        call(Units, 200402, {{Unit::Name, "斤"}, {Unit::Ratio, "9"}, {Unit::Remark, "新"}}),
        &reply));
    // The modify request sent ratio 9, and the stored 0.5 stays.
    QCOMPARE(rows(f, "select 比率,备注 from 计量单位 where 名称='斤'"), QStringList{"0.5 新"});
    // 吨 exists but is flagged as a default, while 两 has no row at all. Modify and delete answer
    // both with the same text, so the reply does not tell the two apart.
    f.db().exec("insert into 计量单位(名称,比率,备注,isDefault) values('吨',1000000,'',1)");
    for (const char *name : {"吨", "两"}) {
        QVERIFY(!f.process(call(Units, 200402, {{Unit::Name, name}, {Unit::Remark, "x"}}), &reply));
        QCOMPARE(reply, missingOrFixed);
        QVERIFY(!f.process(call(Units, 200403, {{Unit::Name, name}}), &reply));
        QCOMPARE(reply, missingOrFixed);
    }
    QVERIFY(f.process(call(Units, 200403, {{Unit::Name, "斤"}}), &reply));
    QCOMPARE(f.userLogs(), (QStringList{"添加计量单位:斤", "修改计量单位:斤", "删除计量单位:斤"}));

    const DataPacket list = f.list(call(Units, 300001));
    // 斤 was added and deleted again, and 吨 was inserted directly: before + 1 - 1 + 1 gives before
    // + 1.
    QCOMPARE(list.rows().size(), before + 1);
    // Pins column positions as well as names, so reordering the columns of the list's query breaks
    // this check.
    QVERIFY(list.fieldIndex("比率") == 1 && list.fieldIndex("isDefault") == 3);
}

// Lines of eight document tables keep a unit; returns to suppliers and supplier quotes do not.
void TestRegisters::unitInUse()
{
    QFETCH(QString, connection);
    RegisterFixture f(connection);
    QString reply;
    QVERIFY(f.process(call(Units, 200401, {{Unit::Name, "桶"}, {Unit::Ratio, "25000"}}), &reply));
    // These seven tables accept the same short insert. The eighth, 生产主表, is given an order number
    // too, so its statement is appended separately.
    const QStringList users{"物料报损明细",
                            "物料进仓明细",
                            "物料转移明细",
                            "报损明细",
                            "报价明细",
                            "送货明细",
                            "退货明细"};
    QStringList inserts;
    for (const QString &table : users)
        inserts << QStringLiteral("insert into %1(单位) values('桶')").arg(table);
    inserts << "insert into 生产主表(生产单号,单位) values('SC1','桶')";
    for (const QString &insert : std::as_const(inserts)) {
        f.db().exec(insert);
        // In the first round a second table also holds the unit, to show that use in two places
        // still gives a single refusal with the same text.
        if (insert == inserts.first())
            f.db().exec("insert into 送货明细(单位) values('桶')"); // used twice: one refusal
        QVERIFY2(!f.process(call(Units, 200403, {{Unit::Name, "桶"}}), &reply), qPrintable(insert));
        QCOMPARE(reply, QStringLiteral("该单位币种已经在使用中不能删除！"));
        // Cuts the table name out of the insert: the third word of "insert into 报价明细(单位)
        // values('桶')" is "报价明细(单位)", and the part before the bracket is "报价明细". The table must be
        // emptied before the next round, or that round would be refused because of this row and
        // prove nothing about its own table.
        f.db().exec(
            QStringLiteral("delete from %1").arg(insert.section(' ', 2, 2).section('(', 0, 0)));
        // Removes the extra row of the first round, which would otherwise keep the unit in use for
        // the following tables. In later rounds there is nothing left to delete.
        f.db().exec("delete from 送货明细");
    }
    // The eight tables are empty of this unit by now, so these two rows are its remaining uses in
    // the test, and the delete must still go through.
    f.db().exec("insert into 物料退货明细(退货单号,进仓单号,单位) values('TH1','JH1','桶')");
    f.db().exec("insert into 供应商报价明细(报价单号,单位) values('BJ1','桶')");
    QVERIFY(f.process(call(Units, 200403, {{Unit::Name, "桶"}}), &reply));
    QCOMPARE(f.count("select count(*) from 计量单位 where 名称='桶'"), 0);
}

void TestRegisters::reportHeaders()
{
    QFETCH(QString, connection);
    RegisterFixture f(connection);
    QString reply;
    // Two headers share one title and both are accepted, so a header is identified by its number
    // and not by its title. The apostrophe in the second content has to come back unchanged.
    QVERIFY(f.process(call(ReportSet,
                           200401,
                           {{ReportHeader::Title, "抬头"}, {ReportHeader::Content, "{\\rtf1 甲}"}}),
                      &reply));
    QVERIFY(f.process(
        call(ReportSet, 200401, {{ReportHeader::Title, "抬头"}, {ReportHeader::Content, "乙's"}}),
        &reply));
    // A title of 25 characters is refused with the general update error, not with a text about its
    // length as warehouses and units have.
    QVERIFY(!f.process(call(ReportSet, 200401, {{ReportHeader::Title, QString(25, 'x')}}), &reply));
    QCOMPARE(reply, QStringLiteral("资料建立时更新错误！"));

    DataPacket list = f.list(call(ReportSet, 300001));
    // The header added last comes first, and the next line depends on that order to get the newest
    // number.
    QCOMPARE(RegisterFixture::column(list, "内容"), (QStringList{"乙's", "{\\rtf1 甲}"}));
    const int newest = list.value(list.rows().first(), "序号").toInt();

    // An unused number, text that is no number and an empty value all end as a missing record, for
    // modify and delete alike.
    for (const char *number : {"99999", "abc", ""}) {
        QVERIFY(!f.process(
            call(ReportSet, 200402, {{ReportHeader::Id, number}, {ReportHeader::Title, "新"}}),
            &reply));
        QCOMPARE(reply, QStringLiteral("记录不存在！"));
        QVERIFY(!f.process(
            call(ReportSet, 200403, {{ReportHeader::Id, number}, {ReportHeader::Title, "新"}}),
            &reply));
        QCOMPARE(reply, QStringLiteral("记录不存在！"));
    }
    QVERIFY(f.process(call(ReportSet,
                           200402,
                           {{ReportHeader::Id, newest},
                            {ReportHeader::Title, "新"},
                            {ReportHeader::Content, "丙"}}),
                      &reply));
    // The older header is taken to have the number just before the newest, which holds because the
    // two accepted adds followed each other directly. The title sent here differs from the stored
    // 抬头 on purpose: the log below shows 旧, so the entry takes its title from the request.
    QVERIFY(f.process(
        call(ReportSet, 200403, {{ReportHeader::Id, newest - 1}, {ReportHeader::Title, "旧"}}),
        &reply));
    list = f.list(call(ReportSet, 300001));
    QCOMPARE(RegisterFixture::column(list, "标题"), QStringList{"新"});
    QCOMPARE(RegisterFixture::column(list, "内容"), QStringList{"丙"});
    QCOMPARE(f.userLogs(),
             (QStringList{"添加自定义表头:抬头",
                          "添加自定义表头:抬头",
                          "修改自定义表头:新",
                          "删除自定义表头:旧"}));
}

// Three registers per database kind, each row on its own fresh connection. The add request is
// built here so that rights() can stay the same for all registers.
void TestRegisters::rights_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("otherModule"); // rights of another register that must not help
    QTest::addColumn<QString>("addDocument");
    for (const QString &db : TestDatabases::kinds()) {
        const QByteArray d = db.toUtf8();
        QTest::newRow(d + " warehouses")
            << TestDatabases::fresh(db) << Storehouses << "仓库管理"
            << "计量单位管理" << call(Storehouses, 200401, {{Warehouse::Name, "甲"}});
        QTest::newRow(d + " units")
            << TestDatabases::fresh(db) << Units << "计量单位管理"
            << "仓库管理" << call(Units, 200401, {{Unit::Name, "甲"}, {Unit::Ratio, "1"}});
        QTest::newRow(d + " report headers")
            << TestDatabases::fresh(db) << ReportSet << "系统设置"
            << "客户管理" << call(ReportSet, 200401, {{ReportHeader::Title, "甲"}});
    }
}

// These registers answer the no-permission text with a full-width mark.
void TestRegisters::rights()
{
    QFETCH(QString, connection);
    QFETCH(int, function);
    QFETCH(QString, module);
    QFETCH(QString, otherModule);
    QFETCH(QString, addDocument);
    QString reply;
    SessionFixture anonymous(connection);
    // Just the beginning of the text is compared, so this check does not depend on the mark that
    // ends it.
    QVERIFY(!anonymous.process(addDocument, &reply));
    QVERIFY(reply.startsWith(QStringLiteral("您没有使用这项功能的权限")));

    RegisterFixture f(connection);
    // Add and view rights on another register must open neither the add nor the list.
    f.grantOnly({{otherModule, "新增"}, {otherModule, "查看"}});
    QVERIFY(!f.process(addDocument, &reply));
    QCOMPARE(reply, Model::NoPermissionWide);
    // A refused list still comes back as a packet, and the refusal is the name of its first field.
    QCOMPARE(f.list(call(function, 300001)).fields().first().name,
             QStringLiteral("没有权限查看该列表"));

    // With the add right alone, an operation the register does not know gets the no-permission
    // text, and so does the list code.
    f.grantOnly({{module, "新增"}});
    QVERIFY(!f.process(call(function, 200404), &reply));
    QCOMPARE(reply, Model::NoPermissionWide);
    QVERIFY(!f.process(call(function, 300001), &reply));
    QCOMPARE(reply, Model::NoPermissionWide);
    QVERIFY(f.process(addDocument, &reply));

    // With the view right, the list code sent through process() is an unknown operation, while the
    // same document sent through list() returns the rows. Lists and changes are thus told apart by
    // how the request is sent as well as by its code.
    f.grantOnly({{module, "查看"}});
    QVERIFY(!f.process(call(function, 300001), &reply));
    QCOMPARE(reply, Model::UnknownOperation);
    QCOMPARE(f.list(call(function, 300001)).rows().size(),
             f.count(QStringLiteral("select count(*) from %1")
                         .arg(function == Storehouses ? "仓库资料"
                              : function == Units     ? "计量单位"
                                                      : "自定义表头")));
    // The name added above already exists for warehouses and units, yet the reply is about
    // permission, so the right is checked before the duplicate. Viewing does not include adding.
    QVERIFY(!f.process(addDocument, &reply));
    QCOMPARE(reply, Model::NoPermissionWide);
}

void TestRegisters::settingsWrites_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("name"); // a Company row the write sets
    QTest::addColumn<QString>("value");
    for (const QString &db : TestDatabases::kinds()) {
        const QByteArray d = db.toUtf8();
        QTest::newRow(d + " company")
            << TestDatabases::fresh(db)
            << call(Other, 200203, {{Company::Name, "岚泽"}, {Company::Phone, "1"}}) << "name"
            << "岚泽";
        QTest::newRow(d + " numbering")
            << TestDatabases::fresh(db) << call(Other, 200204, {{Option::AutoNumber, "10000000"}})
            << "AutoNumber"
            << "10000000";
        QTest::newRow(d + " report head")
            << TestDatabases::fresh(db) << call(Other, 200207, {{Option::ReportHead, "抬头"}})
            << "ReportHead"
            << "抬头";
        QTest::newRow(d + " options")
            << TestDatabases::fresh(db) << call(Other, 200208, {{Option::TenPrefix, "T"}})
            << "TenPrefix"
            << "T";
    }
}

// Company data, numbering and options change only with the settings screens' right (系统设置,
// 修改), and a saved change is not answered with the failure text. A session that has not logged
// in is refused with the same text as an account without the right.
void TestRegisters::settingsWrites()
{
    QFETCH(QString, connection);
    QFETCH(QString, document);
    QFETCH(QString, name);
    QFETCH(QString, value);
    RegisterFixture f(connection);
    // Reads the table anew on each call, so the same lambda serves before and after the write. An
    // empty list means there is no such row, which differs from a row with an empty value.
    const auto stored = [&] {
        return rows(f, QStringLiteral("select ValText from Company where ValName='%1'").arg(name));
    };
    SessionFixture anonymous(connection);
    QString reply;
    QVERIFY(!anonymous.process(document, &reply));
    QCOMPARE(reply, Model::NoPermission);
    // Grants the three other rights of the same module, to show that none of them stands in for
    // 修改.
    f.grantOnly({{"系统设置", "查看"}, {"系统设置", "新增"}, {"系统设置", "删除"}});
    QVERIFY(!f.process(document, &reply));
    QCOMPARE(reply, Model::NoPermission);
    QCOMPARE(stored(), QStringList());

    f.grantOnly({{"系统设置", "修改"}});
    QVERIFY2(f.process(document, &reply), qPrintable(reply));
    QVERIFY2(!reply.contains(QStringLiteral("失败")), qPrintable(reply));
    QCOMPARE(stored(), QStringList{value});
}

void TestRegisters::settingsRefusals_data()
{
    // The connection column is declared first and TestDatabases::newRow() fills it, so the values
    // streamed in below start at the operation.
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    for (const QString &db : TestDatabases::kinds()) {
        TestDatabases::newRow(db, "least stock text") << 200208 << "abc"
                                                      << "默认最小库存不是有效的数字!";
        TestDatabases::newRow(db, "part of a least stock") << 200208 << "1.5"
                                                           << "默认最小库存必须是整数!";
        TestDatabases::newRow(db, "least stock text with the company data")
            << 200203 << "abc"
            << "默认最小库存不是有效的数字!";
    }
}

// The default least stock is a whole number, as the material dialogs read it: other text is
// refused by name, whichever save sends it, and neither an option nor the company data changes.
void TestRegisters::settingsRefusals()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, value);
    QFETCH(QString, message);
    RegisterFixture f(connection);
    f.grantOnly({{"系统设置", "修改"}});
    QString reply;
    // Both saves store valid values first, so that the comparison further down has company data
    // and options to protect.
    QVERIFY(
        f.process(call(Other, 200203, {{Company::Name, "岚泽"}, {Company::Phone, "1"}}), &reply));
    QVERIFY(f.process(call(Other, 200208, {{Option::LeastStock, 5}, {Option::TenPrefix, "T"}}),
                      &reply));
    // Sorted by name and text, so that the two snapshots can be compared line by line.
    const QString options = "select ValName,ValText from Company order by ValName,ValText";
    const QStringList before = rows(f, options);
    // The request mixes a bad least stock with a valid new company name and prefix. If the save
    // wrote values as it went, 澜 or U would show up in the second snapshot.
    QVERIFY(!f.process(
        call(Other,
             operation,
             {{Company::Name, "澜"}, {Option::LeastStock, value}, {Option::TenPrefix, "U"}}),
        &reply));
    QCOMPARE(reply, message);
    QCOMPARE(rows(f, options), before);
}

void TestRegisters::accounts()
{
    QFETCH(QString, connection);
    RegisterFixture f(connection);
    QString reply;
    // Requests carry the MD5 hex digest of a password and not its text.
    const QString digest = md5Hex("口令");
    QVERIFY(f.process(
        call(Accounts, 200401, {{Element::UserId, "o'neil"}, {Account::NewPassword, digest}}),
        &reply));
    // A new account starts with 128 zeros as its rights and without the administrator flag. The
    // apostrophe in the name is doubled for the SQL literal here but sent as it is in the request.
    QCOMPARE(rows(f, "select authority,super from system where uid='o''neil'"),
             QStringList{QString(128, '0') + " 0"});
    QVERIFY(!f.process(
        call(Accounts, 200401, {{Element::UserId, "o'neil"}, {Account::NewPassword, digest}}),
        &reply));
    QCOMPARE(reply, QStringLiteral("帐号已经存在!"));
    // An account name is refused by name when empty or longer than its column; none is added.
    const QStringList accounts = rows(f, "select uid from system order by uid");
    // One character over the limit of 32, a null string and a single space. The space counts as
    // empty, so blank names are refused too.
    for (const auto &[uid, refusal] :
         {std::pair(QString(33, 'a'), QStringLiteral("帐号不能超过32个字符!")),
          std::pair(QString(), QStringLiteral("帐号不能为空!")),
          std::pair(QStringLiteral(" "), QStringLiteral("帐号不能为空!"))}) {
        QVERIFY(!f.process(
            call(Accounts, 200401, {{Element::UserId, uid}, {Account::NewPassword, digest}}),
            &reply));
        QCOMPARE(reply, refusal);
        QCOMPARE(rows(f, "select uid from system order by uid"), accounts);
    }

    // 128 ones in total, written as 4 + 124 because the login check below expects the first four
    // to be cleared.
    const QString rights = QStringLiteral("1111") + QString(124, '1');
    QVERIFY(f.process(
        call(Accounts, 200402, {{Element::UserId, "o'neil"}, {Account::Rights, rights}}), &reply));
    QVERIFY(f.process(call(Accounts,
                           200104,
                           {{Element::UserId, "o'neil"}, {Element::Password, md5Hex("新口令")}}),
                      &reply));
    // Modify, password reset and delete share one answer for an unknown name. The request carries
    // no password, and the reset still reports the missing account.
    for (int operation : {200402, 200104, 200403}) {
        QVERIFY(!f.process(
            call(Accounts, operation, {{Element::UserId, "nobody"}, {Account::Rights, "1"}}),
            &reply));
        QCOMPARE(reply, QStringLiteral("帐号不存在!"));
    }
    // An account with the flag set can't be deleted, even though its password is empty and its
    // rights are NULL.
    f.db().exec("insert into system(uid,passwd,authority,super) values('admin2','',NULL,1)");
    QVERIFY(!f.process(call(Accounts, 200403, {{Element::UserId, "admin2"}}), &reply));
    QCOMPARE(reply, QStringLiteral("不能删除系统内置管理员帐号!"));

    // The login forces the first four rights off for an account made here.
    SessionFixture other(connection);
    // Logging in with the new password proves that the reset took effect. The login gets the plain
    // text, whereas the reset request was given its digest.
    QVERIFY(other.login("o'neil", "新口令", &reply));
    QCOMPARE(ParamDoc::getParam(reply, "sAuthority"), QStringLiteral("0000") + QString(124, '1'));

    QVERIFY(f.process(call(Accounts, 200403, {{Element::UserId, "o'neil"}}), &reply));
    QCOMPARE(f.count("select count(*) from system where uid='o''neil'"), 0);
    QCOMPARE(
        f.userLogs(),
        (QStringList{"建立帐号:o'neil", "修改帐号:o'neil", "密码重置:o'neil", "删除帐号:o'neil"}));
}

// Who may read and change accounts, before and after login, with and without the flag.
void TestRegisters::accountRights()
{
    QFETCH(QString, connection);
    // One session serves the whole test: first without a login, then as worker, then as system.
    // The order matters, since each stage relies on who is logged in at that point.
    SessionFixture anonymous(connection);
    Database &db = *anonymous.session->database();
    // The stored value is a hash over the MD5 digest, not over the plain password. It has to be
    // built in these two steps for the login as worker to succeed.
    SqlQuery(db, "insert into system(uid,passwd,authority,super) values('worker',:p,:a,0)")
        .bind(":p", PasswordHash::hash(md5Hex("pw")))
        .bind(":a", QString(128, '1'))
        .exec();
    SqlQuery(db, "insert into system(uid,passwd,authority,super) values('admin2','',:a,1)")
        .bind(":a", QString(128, '1'))
        .exec();
    QString reply;

    // Before login: the account names for the login box, built-in administrators first; nothing else.
    QVERIFY(anonymous.request(call(Accounts, 300001), &reply));
    DataPacket names;
    names.fromXml(reply);
    QStringList uids = RegisterFixture::column(names, "uid");
    // The two accounts inserted above and the system account that the database already has.
    QCOMPARE(uids.size(), 3);
    QCOMPARE(uids.last(), QStringLiteral("worker"));
    // request() succeeds even for these refusals. The refusal is found in the packet, as the name
    // of its first field.
    for (int operation : {300002, 200101}) {
        QVERIFY(
            anonymous.request(call(Accounts, operation, {{Element::UserId, "system"}}), &reply));
        DataPacket refused;
        refused.fromXml(reply);
        QCOMPARE(refused.fields().first().name, QStringLiteral("没有权限查看该列表"));
    }
    QVERIFY(!anonymous.process(
        call(Accounts, 200104, {{Element::UserId, "system"}, {Element::Password, ""}}), &reply));
    QCOMPARE(reply, Model::NoPermission);

    // Logged in without the administrator flag: lists yes, changes no, unknown codes refused.
    QVERIFY(anonymous.login("worker", "pw"));
    // All 128 rights are stored as ones, but the session holds the first four as zeros.
    QCOMPARE(anonymous.session->userInfo().authority.left(4), QStringLiteral("0000"));
    QVERIFY(anonymous.request(call(Accounts, 300002, {{Element::UserId, "admin2"}}), &reply));
    DataPacket rights;
    rights.fromXml(reply);
    // Reading another account's rights returns the stored string, with its first four ones in
    // place.
    QCOMPARE(RegisterFixture::column(rights, "authority"), QStringList{QString(128, '1')});
    QVERIFY(anonymous.request(call(Accounts, 200101), &reply));
    DataPacket catalogue;
    catalogue.fromXml(reply);
    QCOMPARE(catalogue.rows().size(),
             SqlQuery(db, "select count(*) from authority").scalar().toInt());
    QVERIFY(catalogue.fieldIndex("ModuleName") >= 0 && catalogue.fieldIndex("FunctionName") >= 0);
    // The account x does not exist, but the reply is about permission, so the right is checked
    // before the account is looked up. The list code 300001 is refused here because it is sent
    // through process().
    for (int operation : {200401, 200402, 200403, 200104, 200405, 300001}) {
        QVERIFY(!anonymous.process(
            call(Accounts, operation, {{Element::UserId, "x"}, {Account::Rights, "1"}}), &reply));
        QCOMPARE(reply, Model::NoPermission);
    }
    // Still the same three accounts: none of the refused requests added or removed one.
    QCOMPARE(SqlQuery(db, "select count(*) from system").scalar().toInt(), 3);

    // The administrator flag: an unknown code is still the no-permission text.
    QVERIFY(anonymous.login("system", "system"));
    QVERIFY(!anonymous.process(call(Accounts, 200405), &reply));
    QCOMPARE(reply, Model::NoPermission);
    QVERIFY(anonymous.process(call(Accounts, 200403, {{Element::UserId, "worker"}}), &reply));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestRegisters)
#include "tst_registers.moc"

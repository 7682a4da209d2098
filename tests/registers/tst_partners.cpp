#include "fulltext.h"
#include "paramdoc.h"
#include "postgresplan.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerfixture.h"
#include "schemadefs.h"
#include "sqliteinstructions.h"
#include "testdatabase.h"
#include "transaction.h"
#include "transactionlockscope.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSqlDriver>
#include <QThread>

#include <algorithm>
#include <array>
#include <sqlite3.h>

using namespace Common;
using namespace Common::Registers;
using namespace Common::Protocol;
using namespace Server;

// Suppliers, customers and invoice data: numbered registers with a unique name.
namespace {

struct Kind
{
    int function;
    QString table;
    QString module;
    QString noun;
    QString duplicateOnModify;
    QString inUse;
    int nameWidth;
    // The request fields the tests write; the three registers name them alike.
    Field number;
    Field name;
    Field phone;
    Field address;
    Field contact;
};

const QList<Kind> &kinds()
{
    static const QList<Kind> all{
        {100005,
         "客户资料",
         "客户管理",
         "客户",
         "该客户名称已经存在！",
         "该客户名称已经在使用中不能删除!",
         64,
         Customer::Number,
         Customer::Name,
         Customer::Phone,
         Customer::Address,
         Customer::Contact},
        {100006,
         "供应商",
         "供应商管理",
         "供应商",
         "有相同供应商名称已经存在!",
         "该供应商名称已经在使用中不能删除!",
         64,
         Supplier::Number,
         Supplier::Name,
         Supplier::Phone,
         Supplier::Address,
         Supplier::Contact},
        {100026,
         "开票资料",
         "客户管理",
         "开票资料",
         "该开票资料名称已经存在！",
         QString(),
         32,
         InvoiceData::Number,
         InvoiceData::Name,
         InvoiceData::Phone,
         InvoiceData::Address,
         InvoiceData::Contact},
    };
    return all;
}

const QString Exists = QStringLiteral("记录已经存在!");
const QString Missing = QStringLiteral("记录不存在!");

// One row per register and database.
void addKindRows()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("kind");
    for (const QString &db : TestDatabases::kinds()) {
        for (int k = 0; k < kinds().size(); ++k) {
            QTest::newRow(qPrintable(db + QLatin1Char(' ') + kinds().at(k).noun))
                << TestDatabases::fresh(db) << k;
        }
    }
}

QString
doc(const Kind &kind, int operation, std::initializer_list<std::pair<QString, QVariant>> values)
{
    QString text = SessionFixture::doc({{"function", kind.function}, {"operation", operation}});
    for (const auto &[name, value] : values)
        ParamDoc::setParam(text, name, value);
    return text;
}

QStringList numbersAndNames(RegisterFixture &f, const Kind &kind)
{
    QStringList rows;
    SqlQuery query(f.db(),
                   QStringLiteral("select 编号,名称 from %1 order by 编号").arg(kind.table));
    query.exec();
    while (query.next())
        rows << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
    return rows;
}

// The statements run while the recorder is set.
QStringList &ranStatements()
{
    static QStringList statements;
    return statements;
}

// The values of the statements in ranStatements(), one map each.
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

// The statements in ranStatements() that read a page: a count reads up to a limit, not a page.
QStringList pageStatements()
{
    QStringList pages;
    for (const QString &sql : std::as_const(ranStatements())) {
        if (sql.contains(" LIMIT ") && !sql.startsWith("SELECT count(*)"))
            pages << sql;
    }
    return pages;
}

// The names on the page at start of plain LIKE: "select 名称 <from> order by 名称", with key bound
// as :k.
QStringList likePage(RegisterFixture &f, const QString &from, const QString &key, int start)
{
    SqlQuery plain(
        f.db(),
        QStringLiteral("select 名称 %1 order by 名称 limit 24 offset %2").arg(from).arg(start));
    plain.bind(":k", key).exec();
    QStringList names;
    while (plain.next())
        names << plain.value(0).toString();
    return names;
}

// 12,000 customers named by city: 1,500 from 佛山, the rest from 青岛, each a 有限公司.
void addCityNames(RegisterFixture &f, const Kind &k)
{
    f.db().exec("insert into " + k.table
                + "(编号,名称,地址) with recursive n(i) as (select 0 union all select i+1 from n "
                  "where i<11999) select 1+i,case when i<1500 then '佛山' else '青岛' end||"
                  "CAST(100000+i AS varchar(8))||'有限公司','' from n");
}

} // namespace

class TestPartners : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbering_data() { addKindRows(); }
    void numbering();
    void addRefusals_data() { addKindRows(); }
    void addRefusals();
    void modify_data() { addKindRows(); }
    void modify();
    void remove_data() { addKindRows(); }
    void remove();
    void list_data() { addKindRows(); }
    void list();
    void searchFollowsChanges_data() { addKindRows(); }
    void searchFollowsChanges();
    void searchOfManyRowsWalksTheNameIndex_data() { addKindRows(); }
    void searchOfManyRowsWalksTheNameIndex();
    void searchFindsWhatLikeFinds_data() { addKindRows(); }
    void searchFindsWhatLikeFinds();
    void searchOfOnePairPagesAsLike_data() { addKindRows(); }
    void searchOfOnePairPagesAsLike();
    void searchOfAnyLengthPagesAsLike_data() { addKindRows(); }
    void searchOfAnyLengthPagesAsLike();
    void searchOfMoreMatchesThanCountedPagesAsLike_data();
    void searchOfMoreMatchesThanCountedPagesAsLike();
    void searchOfSeveralRunsPagesAsLike_data();
    void searchOfSeveralRunsPagesAsLike();
    void searchOfACommonRunReadsFewOfItsRows();
    void deepPagesOfTiedNamesPageAsLike_data() { addKindRows(); }
    void deepPagesOfTiedNamesPageAsLike();
    void searchSortsUnderTheDatabasesCollation_data();
    void searchSortsUnderTheDatabasesCollation();
    void sessionsSearchingAtOnceReadTheOrderOnce();
    void keptCountLastsAcrossOtherTables_data();
    void keptCountLastsAcrossOtherTables();
    void rights_data() { addKindRows(); }
    void rights();
    void concurrentAdds_data();
    void concurrentAdds();
    void writesWaitOnlyForTheirName_data() { addKindRows(); }
    void writesWaitOnlyForTheirName();
};

// 10000 first, then the largest plus one: a gap is not reused, the largest number is.
void TestPartners::numbering()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    QString reply;
    for (const char *name : {"甲", "乙", "丙"})
        QVERIFY(f.process(doc(k, 200401, {{k.name, name}}), &reply));
    QVERIFY(f.process(doc(k, 200403, {{k.number, 10001}, {k.name, "乙"}}), &reply));
    QVERIFY(f.process(doc(k, 200401, {{k.name, "丁"}}), &reply));
    QCOMPARE(numbersAndNames(f, k), (QStringList{"10000 甲", "10002 丙", "10003 丁"}));
    QVERIFY(f.process(doc(k, 200403, {{k.number, 10003}, {k.name, "丁"}}), &reply));
    QVERIFY(f.process(doc(k, 200401, {{k.name, "戊"}}), &reply));
    QCOMPARE(numbersAndNames(f, k), (QStringList{"10000 甲", "10002 丙", "10003 戊"}));
    QCOMPARE(f.userLogs().first(), "添加" + k.noun + ":甲");
    QCOMPARE(f.userLogs().at(3), "删除" + k.noun + ":乙");
}

void TestPartners::addRefusals()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    QString reply;
    QVERIFY(f.process(doc(k, 200401, {{k.name, "甲"}, {k.phone, "0571-1"}, {k.address, "杭州"}}),
                      &reply));

    QVERIFY(!f.process(doc(k, 200401, {{k.name, "甲"}, {k.phone, "2"}}), &reply));
    QCOMPARE(reply, Exists);
    // A value longer than its column is refused by its name on both databases; nothing remains.
    QVERIFY(
        !f.process(doc(k, 200401, {{k.name, QString(k.nameWidth + 1, QChar(0x4e59))}}), &reply));
    QCOMPARE(reply, QStringLiteral("名称不能超过%1个字符!").arg(k.nameWidth));
    QCOMPARE(numbersAndNames(f, k), QStringList{"10000 甲"});
    QCOMPARE(f.userLogs().size(), 1);

    SqlQuery row(f.db(), QStringLiteral("select * from %1").arg(k.table));
    row.exec();
    QVERIFY(row.next());
    QCOMPARE(row.value("电话").toString(), QStringLiteral("0571-1"));
    QCOMPARE(row.value("联系人").toString(), QString()); // absent element: empty text
    if (k.function == 100005)
        QVERIFY(row.value("更新日期")
                    .toString()
                    .startsWith(QDate::currentDate().toString(Qt::ISODate)));
}

// Refusals in order of precedence: a taken name wins over a missing record.
void TestPartners::modify()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    QString reply;
    QVERIFY(f.process(doc(k, 200401, {{k.name, "甲"}}), &reply));
    QVERIFY(f.process(doc(k, 200401, {{k.name, "乙"}}), &reply));
    if (k.function == 100005)
        f.db().exec("update 客户资料 set 更新日期='2020-01-02 03:04:05'");

    struct Case
    {
        const char *number;
        const char *name;
        QString message;
    };
    const QList<Case> refused{
        {"10000", "乙", k.duplicateOnModify},
        {"10099", "丙", Missing},
        {"10099", "乙", k.duplicateOnModify},
        {"abc", "丙", Missing},
        {"abc", "乙", k.duplicateOnModify},
        {"", "丙", Missing},
    };
    for (const Case &c : refused) {
        QVERIFY(!f.process(doc(k, 200402, {{k.number, c.number}, {k.name, c.name}}), &reply));
        QCOMPARE(reply, c.message);
    }
    QCOMPARE(numbersAndNames(f, k), (QStringList{"10000 甲", "10001 乙"}));

    // Keeping its own name is no twin; every column is written, an absent one as empty text.
    QVERIFY(
        f.process(doc(k, 200402, {{k.number, "10000"}, {k.name, "甲"}, {k.phone, "9"}}), &reply));
    QVERIFY(f.process(doc(k, 200402, {{k.number, "10001"}, {k.name, "丙"}, {k.contact, "王"}}),
                      &reply));
    QCOMPARE(numbersAndNames(f, k), (QStringList{"10000 甲", "10001 丙"}));
    QCOMPARE(f.count(QStringLiteral("select count(*) from %1 where 电话='9'").arg(k.table)), 1);
    QCOMPARE(
        f.count(
            QStringLiteral("select count(*) from %1 where 联系人='王' and 电话=''").arg(k.table)),
        1);
    if (k.function == 100005)
        QCOMPARE(f.count("select count(*) from 客户资料 where 更新日期='2020-01-02 03:04:05'"), 2);
    QCOMPARE(f.userLogs().last(), "修改" + k.noun + ":丙");

    QVERIFY(!f.process(
        doc(k, 200402, {{k.number, "10000"}, {k.name, QString(k.nameWidth + 1, 'x')}}), &reply));
    QCOMPARE(reply, QStringLiteral("名称不能超过%1个字符!").arg(k.nameWidth));
    QCOMPARE(numbersAndNames(f, k), (QStringList{"10000 甲", "10001 丙"}));
}

void TestPartners::remove()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    QString reply;
    QVERIFY(f.process(doc(k, 200401, {{k.name, "甲"}}), &reply));
    QVERIFY(f.process(doc(k, 200401, {{k.name, "乙"}}), &reply));

    for (const char *number : {"10099", "abc", "", "10000.5"}) {
        QVERIFY(!f.process(doc(k, 200403, {{k.number, number}, {k.name, "甲"}}), &reply));
        QCOMPARE(reply, Missing);
    }

    // Each document table that refers to the row keeps it; the in-use text wins over a missing row.
    QStringList references;
    if (k.function == 100005) {
        references = {"insert into 报价主表(报价单号,客户) values('BJ1',%1)",
                      "insert into 副本主表(序号,客户) values(1,%1)",
                      "insert into 配方主表(物料编号,客户) values(1,%1)",
                      "insert into 送货主表(送货单号,客户) values('SH1',%1)",
                      "insert into 退货主表(退货单号,客户) values('TH1',%1)"};
    } else if (k.function == 100006) {
        references = {"insert into 物料进仓主表(进仓单号,供应商) values('JH1',%1)"};
    }
    for (const QString &reference : std::as_const(references)) {
        const QString table = reference.section(' ', 2, 2).section('(', 0, 0);
        for (int number : {10000, 10099}) {
            f.db().exec(reference.arg(number));
            QVERIFY2(!f.process(doc(k, 200403, {{k.number, number}, {k.name, "甲"}}), &reply),
                     qPrintable(table));
            QCOMPARE(reply, k.inUse);
            f.db().exec(QStringLiteral("delete from %1").arg(table));
        }
    }
    QCOMPARE(numbersAndNames(f, k), (QStringList{"10000 甲", "10001 乙"}));

    // Returns, quotes and payments of a supplier do not keep it.
    if (k.function == 100006) {
        f.db().exec("insert into 物料退货主表(退货单号,供应商) values('TH1',10000)");
        f.db().exec("insert into 付款主表(付款编号,供应商) values('FK1',10000)");
    }
    QVERIFY(f.process(doc(k, 200403, {{k.number, 10000}}), &reply));
    QCOMPARE(numbersAndNames(f, k), QStringList{"10001 乙"});
    QCOMPARE(f.userLogs().last(), "删除" + k.noun + ":");
}

void TestPartners::list()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    QString reply;
    for (int i = 1; i <= 27; ++i)
        QVERIFY(f.process(
            doc(k, 200401, {{k.name, QStringLiteral("客%1").arg(i, 2, 10, QChar('0'))}}), &reply));
    for (const char *name : {"O'Brien", "纯度100%", "纯度1000", "C:\\料"})
        QVERIFY(f.process(doc(k, 200401, {{k.name, name}, {k.address, "某地"}}), &reply));

    // Paging: exact counts, except one page more after a full page that the database cut
    // (PostgreSQL).
    const bool offset = f.db().offsetPaging();
    int count = 0;
    DataPacket page
        = f.list(doc(k, 300001, {{Element::SearchKey, "客%"}, {Element::RecordOffset, 0}}), &count);
    QCOMPARE(page.rows().size(), 24);
    QCOMPARE(count, offset ? 25 : 27);
    QCOMPARE(RegisterFixture::column(page, "名称").first(), QStringLiteral("客01"));
    page = f.list(doc(k, 300001, {{Element::SearchKey, "客%"}, {Element::RecordOffset, 24}}),
                  &count);
    QCOMPARE(RegisterFixture::column(page, "名称"), (QStringList{"客25", "客26", "客27"}));
    QCOMPARE(count, 27);
    page = f.list(doc(k, 300001, {{Element::SearchKey, "客%"}, {Element::RecordOffset, -5}}),
                  &count);
    QCOMPARE(RegisterFixture::column(page, "名称").first(), QStringLiteral("客01"));

    // The key is the client's pattern, bound as a value: quotes, SQL and backslashes are plain
    // text; "%" and "_" are the client's wildcards.
    struct Search
    {
        QString key;
        QStringList names;
    };
    const QList<Search> searches{
        {"%O'Brien%", {"O'Brien"}},
        {"%o'brien%", {"O'Brien"}},
        {"%'; delete from " + k.table + "; --%", {}},
        {"' or '1'='1", {}},
        {"%100%", {"纯度100%", "纯度1000"}},
        {"%100_", {"纯度100%", "纯度1000"}},
        {"纯度100%", {"纯度100%", "纯度1000"}},
        {"%C:\\料%", {"C:\\料"}},
        {"某地", {"C:\\料", "O'Brien", "纯度1000", "纯度100%"}},
        {"", {}},
    };
    for (const Search &s : searches) {
        QStringList names = RegisterFixture::column(
            f.list(doc(k, 300001, {{Element::SearchKey, s.key}})), "名称");
        names.sort();
        QStringList expected = s.names;
        expected.sort();
        QVERIFY2(names == expected, qPrintable(s.key + " -> " + names.join(',')));
    }
    QCOMPARE(f.count("select count(*) from " + k.table), 31);

    // Records with empty columns (null, as an import leaves them): "%" lists one whose searched
    // columns are all empty, and a search finds one by any column that holds text.
    // (Invoice data requires a name.)
    const QString noName = k.function == 100026 ? "''" : "null";
    f.db().exec("insert into " + k.table + "(编号,名称) values(20000," + noName + ")");
    f.db().exec("insert into " + k.table + "(编号,名称,地址) values(20001,'','华东路')");
    QStringList numbers;
    for (const int recNo : {0, 24}) {
        page = f.list(doc(k, 300001, {{Element::SearchKey, "%"}, {Element::RecordOffset, recNo}}),
                      &count);
        numbers << RegisterFixture::column(page, "编号");
    }
    QCOMPARE(count, 33);
    QCOMPARE(numbers.size(), 33);
    QVERIFY(numbers.contains("20000") && numbers.contains("20001"));
    page = f.list(doc(k, 300001, {{Element::SearchKey, "%华东%"}, {Element::RecordOffset, 0}}),
                  &count);
    QCOMPARE(RegisterFixture::column(page, "编号"), QStringList{"20001"});
    QCOMPARE(count, 1);

    // Columns under their own names.
    page = f.list(doc(k, 300001, {{Element::SearchKey, "%"}, {Element::RecordOffset, 0}}), &count);
    QVERIFY(page.fieldIndex("编号") == 0 && page.fieldIndex("名称") == 1);
    if (k.function == 100026)
        QCOMPARE(page.fields().at(7).name, QStringLiteral("联系人"));
    if (k.function == 100005)
        QVERIFY(page.fieldIndex("更新日期") >= 0);
}

// A search finds what LIKE finds after records are added, changed, removed and renumbered: on
// SQLite a pattern with three or more characters between its wildcards is looked up in the
// register's full-text table first, which its triggers keep current; LIKE's own rules (ASCII case,
// "_", the order of the parts around an inner "%") still decide.
void TestPartners::searchFollowsChanges()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    QString reply;
    const QList<std::pair<const char *, const char *>> added{
        {"华东颜料厂", "浙江华东路12号"},
        {"Acme Pigments", "Harbour Road"},
        {"色粉😀😀厂", "某地"},
        {"Say \"Hi\" Ltd", "某地"},
        {"旧颜料厂", "某地"},
    };
    for (const auto &[name, address] : added)
        QVERIFY(f.process(doc(k, 200401, {{k.name, name}, {k.address, address}}), &reply));
    QVERIFY(f.process(
        doc(k, 200402, {{k.number, 10000}, {k.name, "华南颜料厂"}, {k.address, "广东华南路"}}),
        &reply));
    QVERIFY(f.process(doc(k, 200403, {{k.number, 10004}}), &reply));
    f.db().exec("update " + k.table + " set 编号=20001 where 编号=10001");

    const QList<std::pair<const char *, QStringList>> searches{
        {"%华东路%", {}},
        {"%华南路%", {"华南颜料厂"}},
        {"%颜料厂%", {"华南颜料厂"}},
        {"%ACME PIG%", {"Acme Pigments"}},
        {"%Acm_ Pig%", {"Acme Pigments"}},
        {"%Pig%Acme%", {}},
        {"%harbour%road%", {"Acme Pigments"}},
        {"%😀😀厂%", {"色粉😀😀厂"}},
        {"%😀厂%", {"色粉😀😀厂"}},
        {"%\"Hi\"%", {"Say \"Hi\" Ltd"}},
        {"%旧颜料%", {}},
        // Two characters: on SQLite the pairs of the changed, renumbered and removed rows went
        // with them, as the count, which the pairs answer alone, shows.
        {"%华东%", {}},
        {"%华南%", {"华南颜料厂"}},
        {"%旧颜%", {}},
        {"%ac%", {"Acme Pigments"}},
    };
    for (const auto &[key, expected] : searches) {
        int count = -1;
        QStringList names = RegisterFixture::column(
            f.list(doc(k, 300001, {{Element::SearchKey, key}, {Element::RecordOffset, 0}}), &count),
            "名称");
        names.sort();
        QVERIFY2(names == expected, qPrintable(QString::fromUtf8(key) + " -> " + names.join(',')));
        QCOMPARE(count, expected.size());
    }
    if (f.db().isSQLite()) {
        QCOMPARE(f.count("select count(*) from " + k.table + "_trgm"),
                 f.count("select count(*) from " + k.table));
        f.db().exec("insert into " + k.table + "_trgm(" + k.table
                    + "_trgm, rank) values('integrity-check', 0)");
    }
}

// On SQLite a search that most rows match walks the name index with its condition alone, deep
// pages too (its page statement leaves the full-text narrowing out, which would read every
// match); one that matches few keeps it. Either way the page holds the same rows.
void TestPartners::searchOfManyRowsWalksTheNameIndex()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    f.db().exec("insert into " + k.table
                + "(编号,名称,地址) with recursive n(i) as (select 0 union all select i+1 from n "
                  "where i<2999) select 1+i,'客'||CAST(100000+i AS varchar(8)),"
                  "case when i<5 then '华东路' else '华南路' end from n");
    struct Search
    {
        const char *key;
        int recNo;
        bool narrowed;
    };
    for (const Search &search : {Search{"%华南路%", 0, false},
                                 Search{"%华南路%", 2976, false},
                                 Search{"%华东路%", 0, true}}) {
        ranStatements().clear();
        SqlQuery::setObserver(recordStatement);
        int count = 0;
        const DataPacket page
            = f.list(doc(k,
                         300001,
                         {{Element::SearchKey, search.key}, {Element::RecordOffset, search.recNo}}),
                     &count);
        SqlQuery::setObserver(nullptr);
        QStringList expected;
        SqlQuery plain(f.db(),
                       QStringLiteral("select 名称 from %1 where 地址 like :k order by 名称 "
                                      "limit 24 offset %2")
                           .arg(k.table)
                           .arg(search.recNo));
        plain.bind(":k", search.key).exec();
        while (plain.next())
            expected << plain.value(0).toString();
        QCOMPARE(RegisterFixture::column(page, "名称"), expected);
        QCOMPARE(count,
                 TestDatabases::pageCount(search.recNo,
                                          expected.size(),
                                          QString(search.key).contains("华东") ? 5 : 2995));
        if (!f.db().isSQLite())
            continue;
        const QStringList pages = pageStatements();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.constFirst().contains(" MATCH "), search.narrowed);
    }
    if (!f.db().isSQLite())
        return;
    // A list over an alias (the formula lists) loses the alias with the narrowing when its
    // search matches most rows (a search that the trigram table does not find exactly: a letter
    // beyond ASCII that it folds and LIKE does not).
    f.db().exec("insert into 配方主表(物料编号,色粉编号) values(900000,'PÄ-001')");
    QVariantMap values;
    const QString condition = "a.色粉编号 like :k0";
    const QString search
        = FullText::narrowed(f.db(), "配方主表", {"a.色粉编号"}, "%PÄ-001%", condition, values);
    QVERIFY(values.contains(":ktext"));
    const QString list = "select a.色粉编号 from 配方主表 as a where %1";
    QCOMPARE(FullText::pageStatement(f.db(), list.arg(search), values, 100000, 0),
             list.arg("(" + condition + ")"));
    QVERIFY(!values.contains(":ktext"));
}

// A search of one pair pages as plain LIKE does, with its count: on SQLite, once the order of the
// names is kept, a search that fewer than a fifth of the rows match is placed by it. Before, when
// a tenth of the rows or more match, a walk of the name index is filtered by the pairs (matches
// gathered at the end of the order, or a page deep in them) or by the search's condition alone
// (matches spread over the order, a page near its start); fewer matches are read and sorted,
// unless a sample of them shows the walk reaching the page's end soon.
void TestPartners::searchOfOnePairPagesAsLike()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    f.db().exec("insert into " + k.table
                + "(编号,名称,地址) with recursive n(i) as (select 0 union all select i+1 from n "
                  "where i<2999) select 1+i,case when i>=2700 then '青岛' else '客' end||"
                  "CAST(100000+i AS varchar(8)),case when i%8=0 then '东莞大道' when i%50=1 then "
                  "'华南大道' when i%12=5 then '华北大道' when i>=2790 then '西湖大道' when i%18=7 "
                  "then '华中大道' else '大道' end from n");
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    const bool nameIndexed = std::any_of(
        Schema::indexes().cbegin(), Schema::indexes().cend(), [&k](const Schema::IndexDef &index) {
            return index.table == k.table && index.columns.constFirst() == "名称";
        });
    const bool keysIndexed
        = std::any_of(Schema::sortKeyIndexes().cbegin(),
                      Schema::sortKeyIndexes().cend(),
                      [&k](const Schema::IndexDef &index) { return index.table == k.table; });
    // A register sorted through an index of its names has the index of its numbers and names.
    QCOMPARE(keysIndexed, nameIndexed);
    struct Search
    {
        const char *key;
        int count;
        bool walked;
    };
    for (const Search &search : {Search{"%东莞%", 375, true},
                                 Search{"%青岛%", 300, true},
                                 Search{"%华南%", 60, false},
                                 Search{"%华北%", 240, true},
                                 Search{"%西湖%", 164, false}}) {
        for (const int recNo : {0, 24, 264, 5000}) {
            // A change of the table: the first search after it does not read the order of the
            // names again, the next one does and is placed by it.
            f.db().exec("update " + k.table + " set 地址=地址 where 编号=1");
            for (const bool settled : {false, true}) {
                ranStatements().clear();
                SqlQuery::setObserver(recordStatement);
                int count = 0;
                const DataPacket page = f.list(
                    doc(k,
                        300001,
                        {{Element::SearchKey, search.key}, {Element::RecordOffset, recNo}}),
                    &count);
                SqlQuery::setObserver(nullptr);
                // A RecNo past the last page shows the last page.
                const int start = qMin(search.count / 24 * 24, recNo);
                const QStringList expected
                    = likePage(f,
                               "from " + k.table + " where 名称 " + like + " or 地址 " + like,
                               search.key,
                               start);
                QVERIFY2(RegisterFixture::column(page, "名称") == expected,
                         qPrintable(QStringLiteral("%1 at %2").arg(search.key).arg(recNo)));
                QCOMPARE(count, TestDatabases::pageCount(recNo, expected.size(), search.count));
                if (!f.db().isSQLite())
                    continue;
                const QStringList pages = pageStatements();
                QCOMPARE(pages.size(), recNo >= search.count ? 2 : 1);
                // Fewer matches than a fifth of the rows are placed by the kept order of the
                // names once it is read, before they are counted (a city's 375 customers spread
                // over the order as well: the walk passed 192 rows for the first page). Without
                // it, deep pages of the spread matches are read and sorted, and so are all of
                // them in a register without an index of its names; with an index of its numbers
                // and names, the matches' names are read from that.
                const bool placed = settled && nameIndexed;
                QVERIFY2(pages.constFirst().contains("json_each") == placed,
                         qPrintable(QStringLiteral("%1 at %2").arg(search.key).arg(recNo)));
                if (placed)
                    continue;
                // From a tenth of the rows, the walk is filtered by the matches' rowids, or by
                // the search's condition alone where a sample says that it reaches the page's end
                // before it has passed as many rows as match: 东莞's first page, spread over the
                // order, and not 青岛's, gathered at its end.
                const QString where = QStringLiteral("%1 at %2").arg(search.key).arg(recNo);
                if (search.count >= 300 && nameIndexed && recNo == 0) {
                    const bool byCondition = QString(search.key) == "%东莞%";
                    QVERIFY2(pages.constFirst().contains(" MATCH ") != byCondition,
                             qPrintable(where));
                }
                if (search.count >= 300) {
                    QVERIFY2(pages.constFirst().contains("+rowid IN")
                                 || !pages.constFirst().contains(" MATCH "),
                             qPrintable(where));
                    continue;
                }
                const bool walked = search.walked && recNo <= 24 && nameIndexed;
                QVERIFY2(pages.constFirst().contains("+rowid IN") == walked, qPrintable(where));
                QVERIFY2(pages.constFirst().contains(" INDEXED BY ") == (!walked && keysIndexed),
                         qPrintable(QStringLiteral("%1 at %2").arg(search.key).arg(recNo)));
            }
        }
    }
    // PostgreSQL: a search walks the name index through five pages' worth of rows (the names of
    // 青岛 gather at the end of their order, where a walk passed every row), and then reads its
    // matches through the pairs; a search that every row matches finds its page in that walk and
    // reads no match through the pairs, nor the table whole computing each row's pairs; one that
    // a twelfth of the rows match, spread over the order, walks on to its page; and so does one
    // whose first five pages' worth of rows hold its page, though by few more matches (26 of 480
    // rows: they were all read through the pairs).
    struct Walk
    {
        const char *key;
        bool sorted;
        int pages;
    };
    if (f.db().isPostgres() && nameIndexed) {
        f.db().exec("analyze " + k.table);
        for (const auto &[key, sorted, pages] : {Walk{"%青岛%", true, 5},
                                                 Walk{"%大道%", false, 5},
                                                 Walk{"%华北%", false, 25},
                                                 Walk{"%华中%", false, 20}}) {
            ranStatements().clear();
            ranValues().clear();
            SqlQuery::setObserver(recordStatement);
            f.list(doc(k, 300001, {{Element::SearchKey, key}, {Element::RecordOffset, 0}}));
            SqlQuery::setObserver(nullptr);
            const qsizetype page
                = std::find_if(ranStatements().cbegin(),
                               ranStatements().cend(),
                               [](const QString &sql) { return sql.contains("walked"); })
                  - ranStatements().cbegin();
            QVERIFY(page < ranStatements().size());
            const QString plan
                = postgresPlanOf(f.db(), ranStatements().at(page), ranValues().at(page));
            const QByteArray shown = (key + QLatin1Char('\n') + plan).toUtf8();
            QVERIFY2(!plan.contains("Seq Scan"), shown);
            const auto byName = std::find_if(Schema::indexes().cbegin(),
                                             Schema::indexes().cend(),
                                             [&k](const Schema::IndexDef &index) {
                                                 return index.table == k.table
                                                        && index.columns.constFirst() == "名称";
                                             });
            const QRegularExpression walk(
                QStringLiteral("Index Scan using \"%1\".* rows=(\\d+) loops").arg(byName->name()));
            // The names' ties are sorted by number as the walk goes, 32 rows at a time.
            int walks = 0;
            for (auto it = walk.globalMatch(plan); it.hasNext(); ++walks)
                QVERIFY2(it.next().captured(1).toInt() <= pages * 24 + 32, shown);
            QVERIFY2(walks > 0 || !sorted, shown);
            const QRegularExpression pairs(
                QStringLiteral("Bitmap Index Scan on \"%1_column_pairs\"[^\n]*never executed")
                    .arg(k.table));
            QVERIFY2(plan.contains(pairs) != sorted, shown);
        }
    }
    if (!f.db().isSQLite() || !nameIndexed)
        return;
    // A page placed by the order reads every match when the table changes after the order was
    // read: a match added since, whose name comes first, is on the first page.
    QVariantMap values;
    const QString condition = "(名称 like :k0 or 地址 like :k0)";
    const QString list
        = "select 名称 from " + k.table + " where "
          + FullText::narrowed(f.db(), k.table, {"名称", "地址"}, "%华南%", condition, values)
          + " order by 名称";
    values.insert(":k0", "%华南%");
    QVariantMap pageValues = values;
    const QString page = FullText::pageStatement(f.db(), list, pageValues, 60, 0);
    QVERIFY(page.contains("json_each"));
    f.db().exec("insert into " + k.table + "(编号,名称,地址) values(3001,'0华南','')");
    SqlQuery placed(f.db(), page + " limit 24");
    placed.bind(pageValues).exec();
    QStringList names;
    while (placed.next())
        names << placed.value(0).toString();
    QCOMPARE(names.size(), 24);
    QCOMPARE(names.constFirst(), QStringLiteral("0华南"));
}

// Every kind of search pages as plain LIKE does, with its count, whichever path it
// takes: one character, rare or in every row, at the end of a column or alone in it; two; three
// and more, exactly through the trigram table or not; a word that every row holds; a city whose
// names gather at the end of the order; several runs, rare or held by most rows of the text table
// (%0%号%, whose matches are fewer); a prefix of a column's text, or of none. Each at the first
// page, a later one and past the last, before and after the order of the names is kept.
void TestPartners::searchOfAnyLengthPagesAsLike()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    f.db().exec("insert into " + k.table
                + "(编号,名称,地址) with recursive n(i) as (select 0 union all select i+1 from n "
                  "where i<2999) select 1+i,case when i>=2600 then '青岛市' when i%9=0 then "
                  "'佛山市' else '' end||'华'||CAST(100000+i AS varchar(8))||case when i%5=0 "
                  "then '色母' else '' end||'有限公司',case when i%7=0 then '厂' else '路'||"
                  "CAST(i%40 AS varchar(4))||'号' end from n");
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    const QString matches = QStringLiteral("from %1 where 名称 %2 or 地址 %2").arg(k.table, like);
    for (const char *key : {"%厂%",
                            "%司%",
                            "%母%",
                            "%公司%",
                            "%色母%",
                            "%青岛市%",
                            "%佛山市华%",
                            "%有限公司%",
                            "%限公%",
                            "%路3号%",
                            "%1000%",
                            "%华1002%",
                            "%岛%有限%",
                            "%0%号%",
                            "华1%",
                            "路3%",
                            "1%"}) {
        SqlQuery counted(f.db(), "select count(*) " + matches);
        const int count = counted.bind(":k", key).scalar().toInt();
        for (const int recNo : {0, 48, 5000}) {
            f.db().exec("update " + k.table + " set 地址=地址 where 编号=1");
            for (int turn = 0; turn < 2; ++turn) {
                int found = 0;
                const DataPacket page = f.list(
                    doc(k, 300001, {{Element::SearchKey, key}, {Element::RecordOffset, recNo}}),
                    &found);
                const int start = qMin(count / 24 * 24, recNo);
                const QStringList expected = likePage(f, matches, key, start);
                const QString where = QStringLiteral("%1 at %2").arg(key).arg(recNo);
                QVERIFY2(RegisterFixture::column(page, "名称") == expected, qPrintable(where));
                QVERIFY2(found == TestDatabases::pageCount(recNo, expected.size(), count),
                         qPrintable(where));
            }
        }
    }
}

void TestPartners::searchOfMoreMatchesThanCountedPagesAsLike_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// A search with more matches than SQLite counts for its page (10,000 for the first pages) pages as
// plain LIKE does: a word in every name from a walk of the name order with its condition alone, a
// city gathered at the end of that order through its matches' rowids. A full page says only that
// the list goes on; a page from 10,000 rows on, and one past the last, count exactly.
void TestPartners::searchOfMoreMatchesThanCountedPagesAsLike()
{
    QFETCH(QString, connection);
    const Kind &k = kinds().constFirst();
    RegisterFixture f(connection);
    addCityNames(f, k);
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    for (const auto &[key, walkedAlone] : {std::pair{"%公司%", true}, std::pair{"%青岛%", false}}) {
        const int count
            = f.scalar("select count(*) from " + k.table + " where 名称 " + like, {{":k", key}})
                  .toInt();
        for (const int recNo : {0, 9984, 12000}) {
            const QString where = QStringLiteral("%1 at %2").arg(key).arg(recNo);
            ranStatements().clear();
            SqlQuery::setObserver(recordStatement);
            QString reply;
            QVERIFY(f.request(
                doc(k, 300001, {{Element::SearchKey, key}, {Element::RecordOffset, recNo}}),
                &reply));
            SqlQuery::setObserver(nullptr);
            const int start = qMin(count / 24 * 24, recNo);
            const QStringList expected
                = likePage(f, "from " + k.table + " where 名称 " + like, key, start);
            DataPacket page;
            page.fromXml(ParamDoc::getParam(reply, "RecordDetia"));
            QVERIFY2(RegisterFixture::column(page, "名称") == expected, qPrintable(where));
            const int answered = TestDatabases::pageCount(recNo, expected.size(), count);
            QCOMPARE(ParamDoc::getParam(reply, "RecordCount").toInt(), answered);
            QCOMPARE(ParamDoc::hasParam(reply, Element::RecordCountExact), answered != count);
            if (!f.db().isSQLite())
                continue;
            const QStringList pages = pageStatements();
            // A page past the end reads its statement twice: cut, and then as the last page.
            QVERIFY2(pages.size() == (recNo >= count ? 2 : 1), qPrintable(where));
            if (recNo == 0) {
                QVERIFY2(pages.constFirst().contains(" MATCH ") != walkedAlone, qPrintable(where));
                QVERIFY2(pages.constFirst().contains("+rowid IN") != walkedAlone,
                         qPrintable(where));
            }
        }
    }
}

void TestPartners::searchOfSeveralRunsPagesAsLike_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("narrowedBy"); // the runs that SQLite's text table looks up
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "one rare character, one in every row")
            << QStringLiteral("%佛%司%") << QStringList{"佛"};
        TestDatabases::newRow(kind, "a rare run of three, one in every row")
            << QStringLiteral("%山100%限公司%") << QStringList{"山100"};
        TestDatabases::newRow(kind, "every run in every row")
            << QStringLiteral("%有%司%") << QStringList{"有", "司"};
        TestDatabases::newRow(kind, "no row matches")
            << QStringLiteral("%佛%岛%") << QStringList{"佛"};
    }
}

// A search of several runs pages as plain LIKE does, with its count, where SQLite's
// text table looks up only the runs that fewer than a quarter of the rows hold (3,000 of
// 12,000): a run in every name narrows little and reading its rows cost most of the search. When
// every run is that common, all of them are looked up.
void TestPartners::searchOfSeveralRunsPagesAsLike()
{
    QFETCH(QString, connection);
    QFETCH(QString, key);
    QFETCH(QStringList, narrowedBy);
    const Kind &k = kinds().constFirst();
    RegisterFixture f(connection);
    addCityNames(f, k);
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    const int count
        = f.scalar("select count(*) from " + k.table + " where 名称 " + like, {{":k", key}})
              .toInt();
    bool lookedUpOnce = false;
    for (const int recNo : {0, 48, 12000}) {
        const QString where = QStringLiteral("%1 at %2").arg(key).arg(recNo);
        ranStatements().clear();
        ranValues().clear();
        SqlQuery::setObserver(recordStatement);
        int found = 0;
        const DataPacket page = f.list(
            doc(k, 300001, {{Element::SearchKey, key}, {Element::RecordOffset, recNo}}), &found);
        SqlQuery::setObserver(nullptr);
        const int start = qMin(count / 24 * 24, recNo);
        const QStringList expected
            = likePage(f, "from " + k.table + " where 名称 " + like, key, start);
        QVERIFY2(RegisterFixture::column(page, "名称") == expected, qPrintable(where));
        QCOMPARE(found, TestDatabases::pageCount(recNo, expected.size(), count));
        if (!f.db().isSQLite())
            continue;
        // The text table's query of the list's statements: each run as it is (a phrase of the
        // trigram table) or as the hex of its UTF-8 bytes (a token of the table of pairs). A page
        // whose first rows of the name order hold it walks that order without the text table.
        QString query;
        for (const QVariantMap &values : std::as_const(ranValues())) {
            if (values.contains(":ktext"))
                query = values.value(":ktext").toString();
        }
        if (query.isEmpty())
            continue;
        lookedUpOnce = true;
        for (const QString &run : key.split('%', Qt::SkipEmptyParts)) {
            const bool lookedUp = query.contains('"' + run + '"')
                                  || query.contains('"' + run.toUtf8().toHex() + '"');
            QVERIFY2(lookedUp == narrowedBy.contains(run), qPrintable(where + ": " + query));
        }
    }
    QVERIFY(lookedUpOnce || !f.db().isSQLite());
}

// Names repeat (an import does not check them) and the list orders by name and then number: a
// deep page, a page in the back half (read from the list's end) and the last page of the list
// and of its searches hold the rows plain LIKE gives in that order, nameless rows where the
// database sorts them, each search twice (SQLite places the second by the kept order of the
// names). The numbers fall as the rows are written, so the rows of one name lie in the table
// against the order of their numbers.
// On SQLite a search of several runs, one of which every name holds (有限公 of 12,000 customers),
// tells that run common from the text table's rows of the last 1,024 rowids at most: SQLite runs
// fewer instructions for the page than reading a quarter of the last quarter's entries of that
// run (750, about six instructions each; 26,100 for the page when every row's were counted, 11,900
// for the last quarter's, 7,500 now).
void TestPartners::searchOfACommonRunReadsFewOfItsRows()
{
    const Kind &k = kinds().constFirst();
    RegisterFixture f(TestDatabases::fresh(QStringLiteral("sqlite")));
    addCityNames(f, k);
    // The call runs on the connection the session holds now.
    SqliteInstructions instructions(f.session->database()->handle());
    const DataPacket page = f.list(
        doc(k, 300001, {{Element::SearchKey, "%佛山100001%有限公%"}, {Element::RecordOffset, 0}}));
    const qint64 run = instructions.stop();
    QCOMPARE(RegisterFixture::column(page, "名称"), QStringList{"佛山100001有限公司"});
    QVERIFY2(run < 9000, qPrintable(QString::number(run)));
}

void TestPartners::deepPagesOfTiedNamesPageAsLike()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    constexpr int Rows = 10100;
    f.db().exec(QStringLiteral(
                    "insert into %1(编号,名称,地址) with recursive n(i) as (select 0 union all "
                    "select i+1 from n where i<%2) select %3-i,case when i%20=7 then '佛山' else "
                    "'青岛' end||CAST(100000+i/4 AS varchar(8)),'' from n")
                    .arg(k.table)
                    .arg(Rows - 1)
                    .arg(Rows));
    // Invoice data requires a name.
    if (k.function != 100026)
        f.db().exec("insert into " + k.table + "(编号,名称,地址) values(20001,null,'青岛'),"
                    + "(20000,null,'佛山')");
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    struct Search
    {
        QString key;
        QString where;
    };
    const QList<Search> searches{{"%", QString()},
                                 {"%青岛%", " where 名称 " + like + " or 地址 " + like},
                                 {"%佛山%", " where 名称 " + like + " or 地址 " + like}};
    for (const Search &search : searches) {
        const QVariantMap values
            = search.where.isEmpty() ? QVariantMap() : QVariantMap{{":k", search.key}};
        const int total
            = f.scalar("select count(*) from " + k.table + search.where, values).toInt();
        const int last = (total - 1) / 24 * 24;
        for (const int recNo : {total / 4 / 24 * 24, total * 3 / 4 / 24 * 24, last, 100000000}) {
            for (int time = 0; time < 2; ++time) {
                int count = 0;
                const DataPacket page = f.list(
                    doc(k,
                        300001,
                        {{Element::SearchKey, search.key}, {Element::RecordOffset, recNo}}),
                    &count);
                SqlQuery plain(f.db(),
                               QStringLiteral("select 编号 from %1%2 order by 名称,编号 limit 24 "
                                              "offset %3")
                                   .arg(k.table, search.where)
                                   .arg(qMin(recNo, last)));
                plain.bind(values).exec();
                QStringList expected;
                while (plain.next())
                    expected << plain.value(0).toString();
                const QString where = QStringLiteral("%1 at %2").arg(search.key).arg(recNo);
                QVERIFY2(RegisterFixture::column(page, "编号") == expected, qPrintable(where));
                if (recNo >= last)
                    QVERIFY2(count == total, qPrintable(where));
            }
        }
    }
}

void TestPartners::searchSortsUnderTheDatabasesCollation_data()
{
    QTest::addColumn<QString>("clause");
    QTest::addColumn<bool>("bytewise");
    QTest::newRow("C.UTF-8") << "LOCALE 'C.UTF-8'" << true;
    QTest::newRow("ICU") << "LOCALE_PROVIDER icu ICU_LOCALE 'und' LOCALE 'C.UTF-8'" << false;
}

// PostgreSQL sorts the matches of a search it gathers byte by byte when the database's collation
// orders text so (C.UTF-8, compared through the C library's strcoll() otherwise), and under the
// database's collation when it does not (ICU puts "a" before "B", bytes "B" before "a"): the page
// holds the same names as plain LIKE in both. The city's 600 matches gather after 3,000 other
// names, beyond the walks of the name order.
void TestPartners::searchSortsUnderTheDatabasesCollation()
{
    QFETCH(QString, clause);
    QFETCH(bool, bytewise);
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL's collations only");
    const Kind &k = kinds().constFirst();
    RegisterFixture f(TestDatabases::freshPostgres(clause));
    QCOMPARE(f.db().collationIsBytewise(), bytewise);
    f.db().exec("insert into " + k.table
                + "(编号,名称,地址) select i,case when i<3000 then '0' when i%2=0 then 'a佛山市' "
                  "else 'B佛山市' end||CAST(100000+i AS varchar(8)),'' from "
                  "generate_series(0,3599) as n(i)");
    f.db().exec("analyze " + k.table);
    ranStatements().clear();
    ranValues().clear();
    SqlQuery::setObserver(recordStatement);
    const DataPacket page
        = f.list(doc(k, 300001, {{Element::SearchKey, "%佛山市%"}, {Element::RecordOffset, 0}}));
    SqlQuery::setObserver(nullptr);
    QStringList expected;
    SqlQuery plain(f.db(),
                   "select 名称 from " + k.table
                       + " where 名称 ILIKE '%佛山市%' ESCAPE '' order by 名称 limit 24");
    plain.exec();
    while (plain.next())
        expected << plain.value(0).toString();
    QCOMPARE(expected.constFirst().startsWith("a"), !bytewise);
    QCOMPARE(RegisterFixture::column(page, "名称"), expected);
    const QStringList pages = pageStatements();
    QCOMPARE(pages.size(), 1);
    const QString statement = pages.constFirst();
    const QString plan
        = postgresPlanOf(f.db(), statement, ranValues().at(ranStatements().indexOf(statement)));
    const QRegularExpression bytewiseSort(QStringLiteral("Sort Key: .*COLLATE \"C\""));
    QVERIFY2(plan.contains(bytewiseSort) == bytewise, qPrintable(statement + "\n" + plan));
}

// The order of the list's sort column that SQLite's searches are placed by is read by one
// session at a time: eight sessions searching at once read it once (each read it, eight copies
// of it at once), and each finds its page.
void TestPartners::sessionsSearchingAtOnceReadTheOrderOnce()
{
    RegisterFixture f(TestDatabases::fresh(QStringLiteral("sqlite")));
    const Kind &k = kinds().constFirst();
    f.db().exec("insert into " + k.table
                + "(编号,名称,地址) with recursive n(i) as (select 0 union all select i+1 from n "
                  "where i<29999) select 1+i,'客'||CAST(100000+i AS varchar(8)),case when "
                  "i%50=1 then '华南大道' else '大道' end from n");
    const QString search
        = doc(k, 300001, {{Element::SearchKey, "%华南%"}, {Element::RecordOffset, 0}});
    const QStringList expected = RegisterFixture::column(f.list(search), "名称");
    QCOMPARE(expected.size(), 24);
    static std::atomic<int> orderReads;
    orderReads = 0;
    SqlQuery::setObserver([](Database &, const QString &sql, const QVariantMap &) {
        if (sql.contains(" ORDER BY 名称,编号"))
            ++orderReads;
    });
    constexpr int Sessions = 8;
    QSemaphore loggedIn;
    QSemaphore go;
    QList<QStringList> pages(Sessions);
    QList<QThread *> threads;
    for (int t = 0; t < Sessions; ++t) {
        threads << QThread::create([&, t] {
            DataModule session;
            QString reply;
            const bool in
                = session.process(Envelope::pack(SessionFixture::doc({{"function", 100001},
                                                                      {"operation", 200103},
                                                                      {"Ver", "7.5"},
                                                                      {"uid", "system"},
                                                                      {"pwd", md5Hex("system")}})),
                                  reply);
            loggedIn.release();
            go.acquire();
            if (in && session.request(Envelope::pack(search), reply)) {
                DataPacket page;
                page.fromXml(ParamDoc::getParam(Envelope::unpack(reply), "RecordDetia"));
                pages[t] = RegisterFixture::column(page, "名称");
            }
        });
        threads.last()->start();
    }
    loggedIn.acquire(Sessions);
    go.release(Sessions);
    for (QThread *thread : std::as_const(threads)) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    SqlQuery::setObserver(nullptr);
    QCOMPARE(orderReads.load(), 1);
    for (const QStringList &page : std::as_const(pages))
        QCOMPARE(page, expected);
}

// No login, no right, the right; codes outside the rights map; the list's no-permission packet.
// A search finds exactly what plain LIKE (ILIKE on PostgreSQL) finds, with or without the indexes
// of its runs of two or three characters: ASCII case (other letters keep theirs on SQLite), "_",
// runs around an inner "%", a pattern anchored at either end, characters LIKE takes literally
// there (backslash, quote), characters beyond 16 bits, and pairs that only form across two
// columns, a character at the end of a column or alone in it, runs of three characters and more
// of Chinese and digits (which SQLite's trigram table finds exactly) or with letters whose case
// the trigram table folds and LIKE does not (the Kelvin sign, the long s: ASCII letters are found
// through the trigrams alone only where no row holds them), and letters beyond ASCII whose case
// PostgreSQL folds (full-width, Greek; a pattern of uncased characters alone is compared there
// with LIKE, any other with ILIKE). A pattern whose longest run has
// one or two characters is looked up through the pairs, one with a longer run through the
// trigram table (SQLite) or indexes (PostgreSQL).
void TestPartners::searchFindsWhatLikeFinds()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    const QList<std::array<const char *, 3>> rows{
        {"华东颜料厂", "浙江华东路12号", nullptr},
        {"Acme Pigments", "harbour road", "AB test"},
        {"ab", nullptr, nullptr},
        {"xa", "bx", "a"},
        {"Äbc Ltd", "äb", nullptr},
        {"C:\\料", "50%_off", nullptr},
        {"化工原料", "佛山", "塑料"},
        {"Say \"Hi\"", "东华", nullptr},
        {"色粉😀😀厂", nullptr, "Ab"},
        {"\u212Aelvin 华", "路12号", "厂"},
        {"ＡＢ色粉", "Σ街", nullptr},
        {"Po\u017Ft Inks", "Poly Road", nullptr},
    };
    for (int i = 0; i < rows.size(); ++i) {
        SqlQuery(f.db(), "insert into " + k.table + "(编号,名称,地址,联系人) values(:n,:a,:b,:c)")
            .bind(":n", 20000 + i)
            .bind(":a", QString::fromUtf8(rows.at(i)[0]))
            .bind(":b", rows.at(i)[1] ? QVariant(QString::fromUtf8(rows.at(i)[1])) : QVariant())
            .bind(":c", rows.at(i)[2] ? QVariant(QString::fromUtf8(rows.at(i)[2])) : QVariant())
            .exec();
    }
    const QString like = TestDatabases::likeKey(f.db().isPostgres());
    const QString plain
        = QStringLiteral("select 名称 from %1 where 名称 %2 or 地址 %2 or 联系人 %2 "
                         "order by 名称")
              .arg(k.table, like);
    for (const char *key :
         {"%ab%",       "%AB%",         "%aB%",    "ab",         "Ab",        "%ab",
          "ab%",        "%化工%",       "%佛山%",  "%塑料%",     "%华东%",    "%东华%",
          "%华%东%",    "%东%华%",      "华东%",   "%料厂",      "%华东_料%", "%华东__料%",
          "%äb%",       "%ÄB%",         "%Äb%",    "%:\\%",      "%\\料%",    "%0%_o%",
          "%\"H%",      "%😀厂%",        "%😀😀%",    "%a%b%",      "%ba%",      "%xab%",
          "%ax%",       "%bx%",         "%r r%",   "%rbour ro%", "%华%",      "%A%",
          "_b%",        "%ä_",          "%😀%",     "%\\%",       "%厂%",      "%华东颜%",
          "%颜料厂%",   "%华东颜料厂%", "%12号%",  "%路12%",     "%kel%",     "%KELVIN%",
          "%elvin 华%", "%x%",          "%华%厂%", "%😀😀厂%",     "%Ä%",       "%ä%",
          "%华东路1%",  "%东颜料%",     "%ａｂ%",  "%σ街%",      "%Ｂ色粉%",  "%post%",
          "%POST I%",   "%inks%",       "%ink%",   "%poly%",     "%POLY R%"}) {
        const QString pattern = QString::fromUtf8(key);
        QStringList expected;
        SqlQuery query(f.db(), plain);
        query.bind(":k", pattern).exec();
        while (query.next())
            expected << query.value(0).toString();
        ranStatements().clear();
        SqlQuery::setObserver(recordStatement);
        const QStringList found = RegisterFixture::column(
            f.list(doc(k, 300001, {{Element::SearchKey, pattern}})), "名称");
        SqlQuery::setObserver(nullptr);
        QVERIFY2(found == expected,
                 qPrintable(pattern + " -> " + found.join(',') + " | " + expected.join(',')));
        // PostgreSQL folds the case of the columns only for a pattern with a cased letter.
        if (f.db().isPostgres()) {
            QVERIFY2(ranStatements().join('\n').contains(" ILIKE ") == !Database::uncased(pattern),
                     qPrintable(pattern));
        }
        // SQLite counts a paged list, from the pairs or trigrams alone when they find exactly the
        // rows that the pattern matches.
        int count = 0;
        f.list(doc(k, 300001, {{Element::SearchKey, pattern}, {Element::RecordOffset, 0}}), &count);
        if (f.db().isSQLite())
            QVERIFY2(count == expected.size(), qPrintable(pattern));
        qsizetype longest = 0;
        for (const QString &run : pattern.split(QRegularExpression("[%_]")))
            longest = qMax(longest, run.toUcs4().size());
        const QString ran = ranStatements().join('\n');
        // (A look-up of single characters that the trigram table folds reads the pairs too.)
        // PostgreSQL finds a pattern that begins with a letter or digit through the trigrams,
        // from the words that begin with it.
        const QString bigram = k.table + "_bigram";
        const bool pairs = ran.contains(bigram + " WHERE " + bigram + " MATCH :k")
                           || ran.contains("column_pairs(");
        const bool wordStart = f.db().isPostgres() && pattern.front().isLetterOrNumber();
        QVERIFY2(pairs == ((longest == 1 || longest == 2) && !wordStart), qPrintable(pattern));
        // PostgreSQL: the pairs find exactly the matches of one run of one or two characters
        // between "%" wildcards, and the columns are not compared: the search's condition rides
        // along only in the first arm, which PostgreSQL folds away.
        static const QRegularExpression loneRun("^%+[^%_]+%+$");
        if (f.db().isPostgres() && longest <= 2 && loneRun.match(pattern).hasMatch()) {
            QVERIFY2(ran.contains(" union all ")
                         && !ran.section(QStringLiteral(" union all "), 1).contains("LIKE "),
                     qPrintable(pattern + '\n' + ran));
        }
    }
    // A column of the table's index of pairs that the list does not search (the customers'
    // mobile numbers) finds nothing; the suppliers' list searches it, the invoice data have none.
    if (k.table == "开票资料")
        return;
    f.db().exec("update " + k.table + " set 手机='qz' where 名称='ab'");
    for (const char *key : {"%qz%", "%q%", "%Q%z%"}) {
        QCOMPARE(
            RegisterFixture::column(f.list(doc(k, 300001, {{Element::SearchKey, key}})), "名称"),
            k.table == "供应商" ? QStringList{"ab"} : QStringList{});
    }
}

void TestPartners::keptCountLastsAcrossOtherTables_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("counted");
    QTest::newRow("none") << QString() << 30 << false;
    QTest::newRow("a supplier added")
        << "insert into 供应商(编号,名称) values(1,'华东')" << 30 << false;
    QTest::newRow("a receipt added")
        << "insert into 物料进仓主表(进仓单号,备注) values('R1','华东')" << 30 << false;
    QTest::newRow("a customer added")
        << "insert into 客户资料(编号,名称) values(1,'华东')" << 31 << true;
    QTest::newRow("a customer changed")
        << "update 客户资料 set 地址='华南' where 编号=10000" << 29 << true;
    QTest::newRow("a customer's other column changed")
        << "update 客户资料 set 备注='x' where 编号=10000" << 30 << true;
}

// SQLite counts a searched list whole for a page past its end; that count serves the next such
// page until a table the list reads changes. Commits of other connections to other tables keep it.
void TestPartners::keptCountLastsAcrossOtherTables()
{
    QFETCH(QString, statement);
    QFETCH(int, count);
    QFETCH(bool, counted);
    const QString connection = TestDatabases::fresh("sqlite");
    RegisterFixture f(connection);
    f.db().exec("insert into 客户资料(编号,名称,地址) with recursive n(i) as (select 0 union all "
                "select i+1 from n where i<59) select 10000+i,'客'||i,"
                "case when i%2=0 then '华东' else '华南' end from n");
    const Kind &k = kinds().at(0);
    const auto page = [&](int recNo, bool *countedAgain) {
        ranStatements().clear();
        SqlQuery::setObserver(recordStatement);
        int found = 0;
        f.list(doc(k, 300001, {{Element::SearchKey, "%华东%"}, {Element::RecordOffset, recNo}}),
               &found);
        SqlQuery::setObserver(nullptr);
        // A count, not the probe of the first rows of a walk ("... AS hit ...").
        *countedAgain
            = !ranStatements()
                   .filter(QRegularExpression("^select count\\(\\*\\)(?!.* AS hit )",
                                              QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::DotMatchesEverythingOption))
                   .isEmpty();
        return found;
    };
    bool countedAgain = false;
    QCOMPARE(page(48, &countedAgain), 30);
    QVERIFY(countedAgain);
    if (!statement.isEmpty()) {
        Database other(connection);
        other.exec(statement);
    }
    QCOMPARE(page(72, &countedAgain), count);
    QCOMPARE(countedAgain, counted);
    QCOMPARE(page(48, &countedAgain), count);
    QVERIFY(!countedAgain);
}

void TestPartners::rights()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    const Kind &k = kinds().at(kind);
    SessionFixture anonymous(connection);
    QString reply;
    QVERIFY(!anonymous.process(doc(k, 200401, {{k.name, "甲"}}), &reply));
    QCOMPARE(reply, Model::NoPermission);

    RegisterFixture f(connection);
    f.grantOnly({});
    const QString add = doc(k, 200401, {{k.name, "甲"}});
    QVERIFY(!f.process(add, &reply));
    QCOMPARE(reply, Model::NoPermission);
    DataPacket packet = f.list(doc(k, 300001, {{Element::SearchKey, "%"}}));
    QCOMPARE(packet.fields().first().name, QStringLiteral("没有权限查看该列表"));

    f.grantOnly({{k.module, "新增"}});
    QVERIFY(f.process(add, &reply));
    QVERIFY(!f.process(doc(k, 200402, {{k.number, 10000}, {k.name, "乙"}}), &reply));
    QCOMPARE(reply, Model::NoPermission);
    QVERIFY(!f.process(doc(k, 200404, {}), &reply));
    QCOMPARE(reply, Model::NoPermission);
    QVERIFY(!f.process(doc(k, 300001, {}), &reply));
    QCOMPARE(reply, Model::NoPermission);

    f.grantOnly({{k.module, "查看"}, {k.module, "修改"}, {k.module, "删除"}});
    QVERIFY(!f.process(doc(k, 300001, {}), &reply));
    QCOMPARE(reply, Model::UnknownOperation);
    QVERIFY(f.process(doc(k, 200402, {{k.number, 10000}, {k.name, "乙"}}), &reply));
    packet = f.list(doc(k, 300001, {{Element::SearchKey, "%"}}));
    QCOMPARE(RegisterFixture::column(packet, "名称"), QStringList{"乙"});
    QVERIFY(f.process(doc(k, 200403, {{k.number, 10000}}), &reply));
}

void TestPartners::concurrentAdds_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// Two sessions on two threads adding customers at once: distinct numbers, and a name offered by
// both is stored once.
void TestPartners::concurrentAdds()
{
    QFETCH(QString, connection);
    RegisterFixture f(connection);
    constexpr int PerSession = 25;
    QList<int> accepted(2, 0);
    QList<int> sharedAccepted(2, 0);
    QList<QThread *> threads;
    for (int t = 0; t < 2; ++t) {
        threads << QThread::create([&, t] {
            // A session of its own on this thread, as the server gives each connection.
            DataModule session;
            const auto call = [&](const QString &document) {
                QString reply;
                return session.process(Envelope::pack(document), reply);
            };
            if (!call(SessionFixture::doc({{"function", 100001},
                                           {"operation", 200103},
                                           {"Ver", "7.5"},
                                           {"uid", "system"},
                                           {"pwd", md5Hex("system")}}))) {
                return;
            }
            for (int i = 0; i < PerSession; ++i) {
                accepted[t] += call(SessionFixture::doc(
                    {{"function", 100005},
                     {"operation", 200401},
                     {Customer::Name, QStringLiteral("客户%1-%2").arg(t).arg(i)}}));
                sharedAccepted[t] += call(
                    SessionFixture::doc({{"function", 100005},
                                         {"operation", 200401},
                                         {Customer::Name, QStringLiteral("共同%1").arg(i)}}));
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : std::as_const(threads)) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QCOMPARE(accepted, QList<int>({PerSession, PerSession}));
    QCOMPARE(sharedAccepted.at(0) + sharedAccepted.at(1), PerSession);
    QCOMPARE(f.count("select count(*) from 客户资料"), 3 * PerSession);
    QCOMPARE(f.count("select count(distinct 编号) from 客户资料"), 3 * PerSession);
    QCOMPARE(f.count("select max(编号) from 客户资料"), 10000 + 3 * PerSession - 1);
}

// On PostgreSQL an add or a modify waits for the writes of its own name (and for the numbers of
// other adds, from its number's look-up to its commit), not for every write of the register on
// every server: a write of the register's function code open elsewhere holds neither.
void TestPartners::writesWaitOnlyForTheirName()
{
    QFETCH(QString, connection);
    QFETCH(int, kind);
    if (!connection.contains("PostgreSQL"))
        QSKIP("SQLite has one writer");
    const Kind &k = kinds().at(kind);
    RegisterFixture f(connection);
    QString reply;
    QVERIFY(f.process(doc(k, 200401, {{k.name, "甲"}}), &reply));
    QSemaphore held;
    QSemaphore done;
    QThread *other = QThread::create([&] {
        Database db(connection);
        const TransactionLockScope function(db, "function", QString::number(k.function));
        Transaction open(db);
        held.release();
        done.tryAcquire(1, 10000);
    });
    other->start();
    QVERIFY(held.tryAcquire(1, 10000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.process(doc(k, 200401, {{k.name, "乙"}}), &reply));
    QVERIFY(f.process(doc(k, 200402, {{k.number, 10000}, {k.name, "丙"}}), &reply));
    const qint64 elapsed = clock.elapsed();
    done.release();
    QVERIFY(other->wait(20000));
    delete other;
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QCOMPARE(numbersAndNames(f, k), (QStringList{"10000 丙", "10001 乙"}));
}

QTEST_GUILESS_MAIN(TestPartners)
#include "tst_partners.moc"

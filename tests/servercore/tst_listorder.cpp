// Every list and query of every model on one fixture whose rows tie in every order key but the
// last: documents of one day and one party, lines of one document, an item twice in a document.
// Each list runs on SQLite and PostgreSQL, with the fixture's rows written in their order and in
// reverse, and must answer the same rows in the same order every time: ties that fell to an
// engine's scan or join order show up as a difference.
#include "datapacket.h"
#include "modelregistry.h"
#include "sessionfixture.h"

#include <QTest>

using namespace Common;
using namespace Server;

namespace {

// Every date in the fixture is this day or the moment below, and one table uses only one of the
// two, so a date never separates two rows of a table. It lies within the range that
// requestValues() sends, 2000-01-01 to 2100-01-01.
const char *const Day = "2026-12-01";
// The hour is not midnight on purpose of the comparison: rowText() drops a midnight time but
// writes this one in full.
const char *const Moment = "2026-12-01 08:00:00";

// The rows of one table, in the order they are written forward.
struct TableRows
{
    const char *table;
    // Comma-separated without spaces, as writeFixture() splits at the bare comma. It needs as many
    // names as each row has values: the placeholders are counted from here, the bound values from
    // the row.
    const char *columns;
    // Values stand by position: the first belongs to the first name in columns, and so on.
    QList<QVariantList> rows;
};

// Builds the whole fixture anew at each call. Heads of documents stand before their lines, and
// this order of the tables holds in a reversed run too. Where an item comes twice in a document
// the quantity may tell the lines apart, as with item 1 in JC2 (1 and 2) or item 5 in SH2, so that
// a swap shows. The two lines of SC2 are alike in every value, and a swap of them cannot show.
QList<TableRows> fixture()
{
    const QString day = QString::fromLatin1(Day);
    const QString moment = QString::fromLatin1(Moment);
    // Must be spelled as in the unit table below, where its ratio is 1000: a goods-in line of
    // quantity 1 has the net weight 1000, one of quantity 2 has 2000.
    const QString kg = QStringLiteral("公斤");
    // Both documents of a kind carry the same state, here and for the deliveries, so that it
    // breaks no tie.
    const QString unpaid = QStringLiteral("未付款");
    const QString open = QStringLiteral("未收款");
    // A white PP formula for customer 1, of number item and article code, earlier version or not.
    const auto formula = [&day](int item, const char *code, const char *history) {
        // Sixteen values in the order of the columns of 配方主表. Two formulas differ only in the
        // number, the code and the last value, which is 是 for F001@V1 and 否 for the others.
        return QVariantList{item,
                            code,
                            "白",
                            "PP",
                            1,
                            1000,
                            1000,
                            day,
                            "通用",
                            "色粉",
                            "ROHS",
                            "1:50",
                            "",
                            "",
                            "",
                            history};
    };
    // Items 1 to 3 are raw materials whose numbers run against their article numbers, 4 a
    // premix, 5 a formula and 6 its earlier version.
    return {
        {"仓库资料",
         "仓库名,备注,isDefault",
         {{"主仓库", "", 1}, {"二仓库", "", 0}, {"三仓库", "", 0}}},
        {"计量单位", "名称,比率,备注,isDefault", {{kg, 1000, "", 1}, {"克", 1, "", 0}}},
        {"客户资料",
         "编号,名称,联系人,电话,币别,付款,业务员,更新日期",
         {{1, "甲客户", "张", "1", "RMB", "月结", "王", moment},
          {2, "乙客户", "张", "1", "RMB", "月结", "王", moment},
          {3, "丙客户", "张", "1", "RMB", "月结", "王", moment}}},
        {"供应商",
         "编号,名称,联系人,电话,币别",
         {{1, "甲供应商", "李", "1", "RMB"}, {2, "乙供应商", "李", "1", "RMB"}}},
        {"开票资料", "编号,名称,联系人,电话", {{1, "甲公司", "赵", "1"}, {2, "乙公司", "赵", "1"}}},
        {"物料仓库主表",
         "物料编号,货号,颜色,类型,适用范围,分类,环保,原货号,最小库存,货价,备注",
         {{1, "R003", "白", "原材料", "通用", "颜料", "ROHS", "", 99999, 0.1, ""},
          {2, "R001", "白", "原材料", "通用", "颜料", "ROHS", "", 99999, 0.1, ""},
          {3, "R002", "白", "原材料", "通用", "颜料", "ROHS", "", 99999, 0.1, ""},
          {4, "P001", "白", "配粉", "通用", "颜料", "ROHS", "", 99999, 0.1, ""},
          {5, "F001", "白", "配方", "通用", "色粉", "ROHS", "", 0, 0.1, ""},
          {6, "F001@V1", "白", "配方", "通用", "色粉", "ROHS", "", 0, 0.1, ""},
          {7, "F002", "白", "配方", "通用", "色粉", "ROHS", "", 0, 0.1, ""},
          {8, "P002", "白", "配粉", "通用", "颜料", "ROHS", "", 99999, 0.1, ""}}},
        {"物料仓库明细",
         "仓库,物料编号,仓存量,单价,初始库存",
         {{"主仓库", 1, 100, 0.1, 0},
          {"主仓库", 2, 100, 0.1, 0},
          {"主仓库", 3, 100, 0.1, 0},
          {"主仓库", 4, 100, 0.1, 0},
          {"主仓库", 5, 100, 0.1, 0},
          {"主仓库", 7, 100, 0.1, 0},
          {"主仓库", 8, 100, 0.1, 0},
          {"二仓库", 1, 100, 0.1, 0},
          {"二仓库", 2, 100, 0.1, 0}}},
        {"库存变动",
         "物料编号,数量,仓库,日期",
         {{1, 10, "主仓库", day}, {2, 10, "主仓库", day}, {1, 10, "主仓库", day}}},
        {"库存盘点",
         "序号,物料编号,盘点数量,盘点日期,盘点仓库,备注",
         {{1, 1, 5, day, "主仓库", ""},
          {2, 1, 5, day, "主仓库", ""},
          {3, 2, 5, day, "主仓库", ""}}},
        {"配粉主表",
         "物料编号,原粉编号,附粉编号,比例,比值",
         {{4, 1, 2, "1:1", 0.5}, {8, 1, 2, "1:1", 0.5}}},
        {"配粉明细",
         "序号,物料编号,原粉单价,附粉单价,净重,单价,仓库,备注,配粉日期",
         {{1, 4, 0.1, 0.1, 10, 0.1, "主仓库", "", day},
          {2, 4, 0.1, 0.1, 10, 0.1, "主仓库", "", day}}},
        {"物料进仓主表",
         "进仓单号,仓库,供应商,进仓日期,备注,收款",
         {{"JC1", "主仓库", 1, day, "", unpaid}, {"JC2", "主仓库", 1, day, "", unpaid}}},
        {"物料进仓明细",
         "进仓单号,物料编号,单价,数量,单位,净重,金额,已付金额",
         {{"JC1", 1, 0.1, 1, kg, 1000, 100, 0},
          {"JC1", 2, 0.1, 1, kg, 1000, 100, 0},
          {"JC1", 3, 0.1, 1, kg, 1000, 100, 0},
          {"JC2", 1, 0.1, 1, kg, 1000, 100, 0},
          {"JC2", 1, 0.1, 2, kg, 2000, 200, 0}}},
        {"物料退货主表",
         "退货单号,供应商,退货日期,备注",
         {{"TH1", 1, moment, ""}, {"TH2", 1, moment, ""}}},
        {"物料退货明细",
         "退货单号,物料编号,数量,单位,净重,单价,进仓单号",
         {{"TH1", 1, 0.1, kg, 100, 0.1, "JC1"},
          {"TH1", 2, 0.1, kg, 100, 0.1, "JC1"},
          {"TH2", 1, 0.1, kg, 100, 0.1, "JC2"}}},
        {"物料转移主表",
         "转移单号,原仓库,目标仓库,转移日期,备注",
         {{"ZY1", "主仓库", "二仓库", day, ""}, {"ZY2", "主仓库", "二仓库", day, ""}}},
        {"物料转移明细",
         "转移单号,物料编号,单价,数量,单位,净重",
         {{"ZY1", 1, 0.1, 1, kg, 1000},
          {"ZY1", 2, 0.1, 1, kg, 1000},
          {"ZY2", 1, 0.1, 1, kg, 1000}}},
        {"物料报损主表",
         "报损单号,仓库,报损日期,备注",
         {{"BS1", "主仓库", day, ""}, {"BS2", "主仓库", day, ""}}},
        {"物料报损明细",
         "报损单号,物料编号,单价,数量,单位,净重",
         {{"BS1", 1, 0.1, 1, kg, 1000},
          {"BS1", 2, 0.1, 1, kg, 1000},
          {"BS2", 1, 0.1, 1, kg, 1000}}},
        {"供应商报价主表",
         "报价单号,供应商,fm,attn,报价日期,备注",
         {{"BJ1", 1, "", "", moment, ""}, {"BJ2", 1, "", "", moment, ""}}},
        {"供应商报价明细",
         "报价单号,物料编号,单价,单位",
         {{"BJ1", 1, 0.1, kg}, {"BJ1", 2, 0.1, kg}, {"BJ2", 1, 0.1, kg}}},
        {"付款主表",
         "付款编号,供应商,付款金额,付款人,付款日期,备注",
         {{"FK1", 1, 100, "system", moment, ""}, {"FK2", 1, 100, "system", moment, ""}}},
        {"付款明细",
         "付款编号,进仓单号,物料编号,金额,备注",
         {{"FK1", "JC1", 1, 50, ""}, {"FK1", "JC1", 2, 50, ""}, {"FK2", "JC2", 1, 100, ""}}},
        {"配方主表",
         "物料编号,色粉编号,颜色,用料,客户,份重,实际称重,配方日期,类别,分类,环保,配料比例,"
         "配色师傅,配色场地,备注,历史",
         {formula(5, "F001", "否"), formula(6, "F001@V1", "是"), formula(7, "F002", "否")}},
        {"配方明细",
         "序号,物料编号,重量,方式,说明,行号",
         {{5, 1, 500, "代料", "", 1},
          {5, 2, 500, "代料", "", 2},
          {6, 1, 500, "代料", "", 1},
          {6, 3, 500, "代料", "", 2},
          {7, 1, 1000, "代料", "", 1}}},
        {"副本主表",
         "序号,色粉编号,颜色,用料,客户,份重,实际称重,配方日期,类别,分类,环保",
         {{1, "F001", "白", "PP", 1, 1000, 1000, day, "通用", "色粉", "ROHS"},
          {2, "F001", "白", "PP", 1, 1000, 1000, day, "通用", "色粉", "ROHS"}}},
        {"副本明细",
         "序号,物料编号,重量,说明,行号,方式",
         {{1, 1, 500, "", 1, "代料"}, {1, 2, 500, "", 2, "代料"}, {2, 1, 500, "", 1, "代料"}}},
        {"生产主表",
         "生产单号,物料编号,数量,单位,净重,单价,打粉次数,仓库,客户,生产日期,包装规格,备注",
         {{"SC1", 5, 1, kg, 1000, 0.1, 1, "主仓库", 1, day, 25, ""},
          {"SC2", 5, 1, kg, 1000, 0.1, 1, "主仓库", 1, day, 25, ""}}},
        {"生产明细",
         "生产单号,物料编号,重量,单价,净重,方式",
         {{"SC1", 1, 500, 0.1, 500, "代料"},
          {"SC1", 2, 500, 0.1, 500, "代料"},
          {"SC2", 1, 500, 0.1, 500, "代料"},
          {"SC2", 1, 500, 0.1, 500, "代料"}}},
        {"报损主表", "报损单号,报损日期,备注", {{"BS1", day, ""}, {"BS2", day, ""}}},
        {"报损明细",
         "报损单号,生产单号,数量,单位,净重,单价",
         {{"BS1", "SC1", 1, kg, 100, 0.1},
          {"BS1", "SC2", 1, kg, 100, 0.1},
          {"BS2", "SC1", 1, kg, 100, 0.1}}},
        {"报价主表",
         "报价单号,客户,attn,fm,报价日期,备注",
         {{"BJ1", 1, "", "", day, ""}, {"BJ2", 1, "", "", day, ""}}},
        {"报价明细",
         "报价单号,物料编号,单价,单位,备注",
         {{"BJ1", 5, 100, kg, ""}, {"BJ1", 4, 100, kg, ""}, {"BJ2", 5, 100, kg, ""}}},
        {"送货主表",
         "送货单号,仓库,客户,PoNo,送货日期,备注,收款,运输费,包装费,结帐日",
         {{"SH1", "主仓库", 1, "", day, "", open, 0, 0, 31},
          {"SH2", "主仓库", 1, "", day, "", open, 0, 0, 31}}},
        {"送货明细",
         "送货单号,物料编号,报价单位,报价,Price,单价,数量,单位,净重,备注,返利价,金额,已收金额",
         {{"SH1", 5, kg, 100, 1000, 0.1, 1, kg, 1000, "", 0, 100, 0},
          {"SH1", 4, kg, 100, 1000, 0.1, 1, kg, 1000, "", 0, 100, 0},
          {"SH2", 5, kg, 100, 1000, 0.1, 1, kg, 1000, "", 0, 100, 0},
          {"SH2", 5, kg, 100, 1000, 0.1, 2, kg, 2000, "", 0, 200, 0}}},
        {"退货主表", "退货单号,客户,退货日期,备注", {{"TH1", 1, day, ""}, {"TH2", 1, day, ""}}},
        {"退货明细",
         "退货单号,物料编号,送货单号,数量,单位,净重,单价,操作",
         {{"TH1", 5, "SH1", 0.1, kg, 100, 0.1, "入库"},
          {"TH1", 4, "SH1", 0.1, kg, 100, 0.1, "入库"},
          {"TH2", 5, "SH2", 0.1, kg, 100, 0.1, "入库"}}},
        {"收款主表",
         "收款编号,客户,收款金额,收款人,收款日期,备注",
         {{"SK1", 1, 100, "system", moment, ""}, {"SK2", 1, 100, "system", moment, ""}}},
        {"收款明细",
         "收款编号,送货单号,物料编号,金额,备注",
         {{"SK1", "SH1", 5, 50, ""}, {"SK1", "SH1", 4, 50, ""}, {"SK2", "SH2", 5, 100, ""}}},
        {"自定义表头", "序号,标题,内容", {{1, "表头", ""}, {2, "表头", ""}}},
    };
}

// Names the values by position, so a count of 3 gives ":v0,:v1,:v2" and 0 gives an empty text.
// writeFixture() binds by the same names, so the two must change together.
QString placeholders(qsizetype count)
{
    QStringList names;
    for (qsizetype i = 0; i < count; ++i)
        names << QStringLiteral(":v%1").arg(i);
    return names.join(QLatin1Char(','));
}

// Empties each table and writes its rows one statement at a time, since the order of writing is
// what the test varies. Reversing turns the rows within a table, not the tables.
void writeFixture(Database &db, bool reversed)
{
    for (const TableRows &table : fixture()) {
        const QStringList columns = QString::fromUtf8(table.columns).split(QLatin1Char(','));
        // For 自定义表头 this gives "insert into 自定义表头(序号,标题,内容) values(:v0,:v1,:v2)". The values are
        // bound and not written into the text, so numbers and texts need no quoting.
        const QString sql = QStringLiteral("insert into %1(%2) values(%3)")
                                .arg(QString::fromUtf8(table.table),
                                     columns.join(QLatin1Char(',')),
                                     placeholders(columns.size()));
        // What a new database holds of its own (a warehouse, units) makes way for the fixture.
        db.exec(QStringLiteral("delete from %1").arg(QString::fromUtf8(table.table)));
        // The table is const in this loop, so the rows are reversed in a copy.
        QList<QVariantList> rows = table.rows;
        // With the rows stored the other way round, a list that leaves tied rows as the scan finds
        // them tends to answer them the other way round too, and then differs from the forward
        // run.
        if (reversed)
            std::reverse(rows.begin(), rows.end());
        for (const QVariantList &row : std::as_const(rows)) {
            SqlQuery insert(db, sql);
            QVariantMap values;
            // Position i in the row becomes :v followed by i, which matches the column at position
            // i.
            for (int i = 0; i < row.size(); ++i)
                values.insert(QStringLiteral(":v%1").arg(i), row.at(i));
            insert.bind(values);
            insert.exec();
        }
    }
}

// The elements a list may read, as a client fills them: patterns that match everything, no
// date range, and the fixture's documents. Lists that take a party or an item by its number
// read the second set.
QList<QList<std::pair<QString, QVariant>>> requestValues()
{
    // Each document number here names a document with at least two lines, so that a list of its
    // lines has something to order. JC2, SC2 and SH2 are the ones that hold an item twice. TH1,
    // BS1 and BJ1 each exist in two kinds of document and serve both.
    const QList<std::pair<QString, QVariant>> shared = {
        {"sKey", "%"},
        {"日期范围", "False"},
        {"开始日期", "2000-01-01"},
        {"结束日期", "2100-01-01"},
        {"分类", "%"},
        {"收款", "%"},
        {"业务员", "%"},
        {"类型", "原材料"},
        {"结帐日", "%"},
        {"进仓单号", "JC2"},
        {"退货单号", "TH1"},
        {"转移单号", "ZY1"},
        {"报损单号", "BS1"},
        {"生产单号", "SC2"},
        {"报价单号", "BJ1"},
        {"送货单号", "SH2"},
        {"收款编号", "SK1"},
        {"付款编号", "FK1"},
        {"uid", "system"},
    };
    // Parties and warehouse as patterns. The 序号 5 is a formula with two lines, so a list of
    // formula lines gets more than one row.
    auto patterns = shared;
    patterns << std::pair<QString, QVariant>{"客户", "%"}
             << std::pair<QString, QVariant>{"供应商", "%"}
             << std::pair<QString, QVariant>{"仓库", "%"}
             << std::pair<QString, QVariant>{"货号", "R001"}
             << std::pair<QString, QVariant>{"序号", "5"};
    // Party 1 is the one that all documents of the fixture name; a number without documents would
    // give empty lists. The 序号 1 fits the copy in 副本主表 that has two lines.
    auto numbers = shared;
    numbers << std::pair<QString, QVariant>{"客户", "1"}
            << std::pair<QString, QVariant>{"供应商", "1"}
            << std::pair<QString, QVariant>{"仓库", "%"}
            << std::pair<QString, QVariant>{"物料编号", "1"}
            << std::pair<QString, QVariant>{"货号", "F001"}
            << std::pair<QString, QVariant>{"序号", "1"};
    // The names belong to party 1 of each kind, and R003 is the article code of item 1, so this
    // set reaches the same documents as the numbers do.
    auto names = shared;
    names << std::pair<QString, QVariant>{"客户", "甲客户"}
          << std::pair<QString, QVariant>{"供应商", "甲供应商"}
          << std::pair<QString, QVariant>{"仓库", "主仓库"}
          << std::pair<QString, QVariant>{"货号", "R003"}
          << std::pair<QString, QVariant>{"序号", "5"};
    auto numbersInWarehouse = numbers;
    // The pattern for the warehouse is taken out before the name is added, so that the element
    // stands only once in the set.
    numbersInWarehouse.removeIf([](const auto &value) { return value.first == u"仓库"; });
    numbersInWarehouse << std::pair<QString, QVariant>{"仓库", "主仓库"};
    // The position in this list is the last part of a result's key, as in "function/operation/2"
    // for the names. It must be the same for all runs, or different requests would be compared.
    return {patterns, numbers, names, numbersInWarehouse};
}

// A row as text, numbers written alike whatever type the engine gave them.
QString rowText(const DataPacket &packet, const DataPacket::Row &row)
{
    // Goes by the packet's fields and not by the row's own length, so each row of a packet gives
    // the same number of parts; a missing value becomes empty text.
    QStringList values;
    for (int i = 0; i < packet.fields().size(); ++i) {
        const QVariant value = row.values.value(i);
        // A union of a date and a time column is text on SQLite and a time on PostgreSQL.
        if (value.typeId() == QMetaType::QDateTime) {
            // At midnight only the date is written, so 2026-12-01 00:00:00 reads "2026-12-01" like
            // a plain date, while 08:00:00 stays in the text.
            const QDateTime time = value.toDateTime();
            values << time.toString(time.time() == QTime(0, 0)
                                        ? QStringLiteral("yyyy-MM-dd")
                                        : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            continue;
        }
        // Written in the same form as a midnight time above, so a date column and a time column
        // holding the same day compare equal.
        if (value.typeId() == QMetaType::QDate) {
            values << value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            continue;
        }
        bool number = false;
        // The text is tried as a number, whatever the type: "0.10" and 0.1 both become "0.1".
        // Twelve significant digits hide the rounding of sums, as 0.30000000000000004 becomes
        // "0.3". Texts such as "1:50" or "R001" do not parse and stay as they are.
        const double d = value.toString().toDouble(&number);
        values << (number ? QString::number(d, 'g', 12) : value.toString());
    }
    return values.join(QLatin1Char('|'));
}

} // namespace

// The class is declared in a .cpp file, so the .moc file of the same name has to be included at
// the end.
class TestListOrder : public QObject
{
    Q_OBJECT

private slots:
    void everyListOrdersItsRowsCompletely();
};

// Collects the answers of all runs as text first and compares them afterwards, each run against
// the first. With a single kind of database the forward and the reversed run are still compared.
void TestListOrder::everyListOrdersItsRowsCompletely()
{
    struct Run
    {
        // The kind, with " reversed" added for the second order of writing; it only labels the
        // messages.
        QString name;
        QHash<QString, QStringList> lists; // "function/operation/values" -> rows
    };
    QList<Run> runs;
    for (const QString &kind : TestDatabases::kinds()) {
        // Forward comes first, so the run that the others are measured against has the fixture's
        // own order.
        for (const bool reversed : {false, true}) {
            // A new database for each run, so nothing written by an earlier run can affect the
            // order. The session ends with this pass of the loop, which is why the rows are kept
            // as text.
            SessionFixture f(TestDatabases::fresh(kind));
            QVERIFY(f.login());
            writeFixture(*f.session->database(), reversed);
            // Without sorts PostgreSQL groups by hashing, which keeps no order of its own.
            if (reversed && f.session->database()->isPostgres())
                f.session->database()->exec(QStringLiteral("SET enable_sort TO off"));
            Run run{kind + (reversed ? QStringLiteral(" reversed") : QString()), {}};
            for (const int function : ModelRegistry::functionCodes()) {
                // The model is created only to ask which operations are queries; the lists
                // themselves are read by requests through the session.
                const std::unique_ptr<Model> model = ModelRegistry::create(function);
                const QList<QList<std::pair<QString, QVariant>>> valueSets = requestValues();
                for (const int operation : model->queryOperations()) {
                    for (int set = 0; set < valueSets.size(); ++set) {
                        QString document;
                        ParamDoc::setParam(document, QStringLiteral("function"), function);
                        ParamDoc::setParam(document, QStringLiteral("operation"), operation);
                        // All values of the set are sent to every list, whether or not it reads
                        // them, so no table of parameters per list is needed here.
                        for (const auto &[name, value] : valueSets.at(set))
                            ParamDoc::setParam(document, name, value);
                        QString reply;
                        // Not every set suits every list, so a refused request is passed over. If
                        // the first run answered the same request with rows, the missing entry
                        // still counts as a difference below.
                        if (!f.request(document, &reply))
                            continue;
                        DataPacket packet;
                        if (!packet.fromXml(reply))
                            continue;
                        QStringList rows;
                        for (const DataPacket::Row &row : packet.rows())
                            rows << rowText(packet, row);
                        // The key holds no trace of the database or the order of writing, so the
                        // same request has the same key in each run.
                        run.lists.insert(
                            QStringLiteral("%1/%2/%3").arg(function).arg(operation).arg(set), rows);
                    }
                }
            }
            runs.append(run);
        }
    }

    // Lists of two rows and more are where an order shows; most lists must have them here.
    const Run &first = runs.constFirst();
    // Holds the key without its last part, so a list that answers rows for several value sets
    // counts once: "f/o/0" and "f/o/2" both give "f/o".
    QSet<QString> ordered;
    // Differences are gathered and not failed at once, so one execution names all lists at fault.
    QStringList faults;
    for (auto list = first.lists.cbegin(); list != first.lists.cend(); ++list) {
        if (list.value().size() >= 2)
            ordered.insert(list.key().section(QLatin1Char('/'), 0, 1));
        // The first run is among these and equals itself. A run without the key gives an empty
        // list here, which differs from any answer with rows.
        for (const Run &other : std::as_const(runs)) {
            if (other.lists.value(list.key()) == list.value())
                continue;
            faults << list.key() + QStringLiteral(" on ") + other.name;
            // Printed unquoted so that the line breaks separate the rows, with both answers in
            // full: the message of the failed check names only the lists.
            qInfo().noquote()
                << QStringLiteral("%1 on %2:\n  %3\nagainst %4:\n  %5")
                       .arg(list.key(),
                            first.name,
                            list.value().join(QStringLiteral("\n  ")),
                            other.name,
                            other.lists.value(list.key()).join(QStringLiteral("\n  ")));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Empty answers are equal in every run and would pass the check above. This one fails when
    // fewer than 70 lists of the first run had two rows or more, as when the fixture or the
    // request values no longer fit the lists.
    QVERIFY2(ordered.size() >= 70, qPrintable(QString::number(ordered.size())));
}

QTEST_GUILESS_MAIN(TestListOrder)
#include "tst_listorder.moc"

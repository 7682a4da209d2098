/*
 * Runs a supplier's price quote through the server calls of module 100025 on the connection each
 * data row names. One test adds, modifies, lists, searches and deletes a single quote, each step
 * relying on the rows the step before it left. The other stores one quote, makes a call that must
 * be refused, and checks both the message and that the stored quote is unchanged. Both send their
 * quotes through the same helper, so a case varies only the operation, number and lines, and at
 * times the supplier.
 */
#include "documentfields.h"
#include "documentrefusals.h"
#include "purchasingfixture.h"
#include "testdatabase.h"

#include <QTest>

using namespace Common;

using namespace Qt::Literals::StringLiterals;

using F = PurchasingFixture;

namespace {

QString quoteLines(const QList<QVariantList> &rows) // item, price, unit
{
    // Values are matched to the field names by position, so each row must keep the order of the
    // Lines fields.
    return F::packet(Common::fieldNames(Common::Docs::SupplierQuote::Lines), rows);
}

// Returns whether the call succeeded; msg receives the server's text. The date ranges in
// lifecycle() are built around the default date.
bool quote(F &f,
           int operation,
           const QString &number,
           const QString &lines,
           QString *msg = nullptr,
           int supplier = F::Supplier,
           const QString &date = QStringLiteral("2026-03-31"))
{
    namespace Doc = Common::Docs::SupplierQuote;
    // The contact holds an apostrophe, which has to survive storing and is searched for later.
    return f.call(100025,
                  operation,
                  {{Doc::Number, number},
                   {Doc::Supplier, supplier},
                   {Doc::Attn, "王'先生"},
                   {Doc::From, "采购"},
                   {Doc::Date, date},
                   {Doc::Remark, "q"},
                   {Doc::LinesElement, lines}},
                  msg);
}

} // namespace

class SupplierQuotesTest : public QObject
{
    Q_OBJECT

private slots:
    void lifecycle_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void lifecycle()
    {
        QFETCH(QString, connection);
        F f(connection);
        // A customer quote of the same number does not stand in the way.
        f.exec("insert into 报价主表(报价单号,客户) values('BJ1',1)");
        QString msg;
        QVERIFY2(quote(f, 200401, "BJ1", quoteLines({{F::A, 2.5, "kg"}, {F::B, 3, "kg"}}), &msg),
                 qPrintable(msg));
        // Modify replaces the lines and keeps the supplier.
        QVERIFY2(quote(f,
                       200402,
                       "BJ1",
                       quoteLines({{F::B, 4, "g"}, {F::A, 2, "kg"}}),
                       &msg,
                       F::OtherSupplier),
                 qPrintable(msg));
        QCOMPARE(f.scalar("select 供应商 from 供应商报价主表").toInt(), int(F::Supplier));
        const DataPacket lines = f.list(100025, 300002, {{"报价单号", "BJ1"}});
        // Two lines, not four: the first pair is gone.
        QCOMPARE(lines.rows().size(), 2);
        // Price 4 was sent for F::B, so this also ties F::B to item 10001, the one deleted next.
        QCOMPARE(f.count("select count(*) from 供应商报价明细 where 物料编号=10001 and 单价=4"), 1);

        // A line whose item is gone: kept by the statistics (found by the supplier's name), left
        // out of the lines.
        f.exec("delete from 物料仓库主表 where 物料编号=10001");
        QCOMPARE(f.list(100025, 300002, {{"报价单号", "BJ1"}}).rows().size(), 1);
        // Only the search key and the end date vary; the quote's date, 2026-03-31, lies on the
        // last day of the longer range.
        const auto statistics = [&](const char *key, const char *end) {
            return f.list(
                100025,
                300401,
                {{"开始日期", "2026-03-01"}, {"结束日期", end}, {"供应商", "%"}, {"sKey", key}});
        };
        const DataPacket all = statistics("华'%", "2026-03-31");
        QCOMPARE(all.rows().size(), 2);
        // The line without its item has an empty code.
        QCOMPARE(F::column(all, u"货号"_s).count(QString()), 1);
        // Only F::A's line still has a code to match.
        QCOMPARE(statistics("A-%", "2026-03-31").rows().size(), 1);
        // Ending one day before the quote's date leaves nothing.
        QCOMPARE(statistics("%", "2026-03-30").rows().size(), 0);

        // The range is the quote's single day, so both its ends must be inclusive.
        const auto listed = [&](const char *supplier, const char *key) {
            return F::column(f.list(100025,
                                    300001,
                                    {{"RecNo", 0},
                                     {"日期范围", "True"},
                                     {"开始日期", "2026-03-31"},
                                     {"结束日期", "2026-03-31"},
                                     {"供应商", supplier},
                                     {"sKey", key}}),
                             u"报价单号"_s);
        };
        QCOMPARE(listed("%", "王'%"), QStringList{"BJ1"});
        QCOMPARE(listed("%", "A-1"), QStringList{"BJ1"});
        QCOMPARE(listed("蓝%", "%"), QStringList());
        // Spliced into the SQL as text, this key would hold for every row; an empty list shows it
        // is compared as a plain value.
        QCOMPARE(listed("%", "x' or 'a'='a"), QStringList());

        QVERIFY2(f.call(100025, 200403, {{"报价单号", "BJ1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.count("select count(*) from 供应商报价明细"), 0);
        // The customer quote with the same number must outlive the delete.
        QCOMPARE(f.count("select count(*) from 报价主表"), 1);
    }

    void refusals_data()
    {
        const QString one = quoteLines({{F::A, 1, "kg"}});
        // BJ1 exists in each case because refusals() adds it first, while BJ2 never does.
        DocumentRefusals::addRows(
            QList<DocumentRefusal>{
                {"add existing", 200401, "BJ1", one, "记录已经存在!"},
                {"add without lines", 200401, "BJ2", quoteLines({}), "没有明细记录!"},
                {"add unit too long",
                 200401,
                 "BJ2",
                 quoteLines({{F::A, 1, "kilogram"}}),
                 "货号[A-1]的单位不能超过4个字符!"},
                {"modify missing", 200402, "BJ2", one, "记录不存在!"},
                {"modify price no number",
                 200402,
                 "BJ1",
                 quoteLines({{F::A, "贵", "kg"}}),
                 "货号[A-1]的单价不是有效的数字!"},
                {"delete missing", 200403, "BJ2", QString(), "记录不存在!"},
            }
            + DocumentRefusals::BadLines::common(
                {quoteLines({{F::A, 1, "kg"}}), "BJ2", "货号[A-1]", "单价", "物料编号", true})
            + DocumentRefusals::badNumbers(quoteLines({{F::A, 1, "kg"}}), u"报价单号"_s));
    }
    void refusals()
    {
        const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
        F f(connection);
        // Price 2 marks the stored line, as the refused calls send other prices.
        QVERIFY(quote(f, 200401, "BJ1", quoteLines({{F::A, 2, "kg"}})));
        QString msg;
        QVERIFY(!quote(f, operation, number, lines, &msg));
        QCOMPARE(msg, message);
        QCOMPARE(f.count("select count(*) from 供应商报价主表"), 1);
        // A modify that removed the old lines before failing would give 0 here.
        QCOMPARE(f.count("select count(*) from 供应商报价明细 where 单价=2"), 1);
        // A refused call that still inserted a line would give 2.
        QCOMPARE(f.count("select count(*) from 供应商报价明细"), 1);
    }
};

QTEST_GUILESS_MAIN(SupplierQuotesTest)
#include "tst_supplierquotes.moc"

/*
 * Sends one add request per document kind with a single element spoiled, and checks that it is
 * refused with the exact message and leaves the database as it was. writes() holds a good request
 * for each kind, with() swaps one element in a copy of it, and state() is taken before and after
 * the call to show that nothing changed. fixedFields() does the same for a modify, after an add
 * and an unchanged modify have passed. goodWrites() sends the requests unspoiled, which shows that
 * a refusal comes from the swapped element, and declaredLengths() compares declared text lengths
 * with the schema's columns.
 */
#include "documentfields.h"
#include "protocol.h"
#include "salesfixture.h"
#include "schemadefs.h"
#include "testdatabase.h"

#include <QTest>

using namespace Common;
using namespace Common::Protocol;

using F = SalesFixture;

using namespace Qt::Literals::StringLiterals;

namespace {

// A good add of each document kind: its function and request elements. A refusal row replaces
// one element of it.
struct Write
{
    int function;
    // Element names and values as they are sent. with() finds an element by its name, so one that
    // a refusal row is to replace has to be listed here.
    LoggedInFixture::Values values;
};

QString packetOf(const FieldList &fields, const QList<QVariantList> &rows)
{
    return F::packet(fieldNames(fields), rows);
}

// One line of item A, shared by the receipt, the transfer and the write-off, which all take the
// same line fields.
QString stockLines()
{
    return packetOf(Docs::StockLine::Lines, {{F::A, 2, 10, "kg", 10}});
}

// Receipts and payments share out an amount over documents and differ only in the name of the
// number column, so the caller passes it. X1 is a document the fixture does not hold: the header
// passes, and the line is what goodWrites() sees refused.
QString sharesOf(const QString &document)
{
    return F::packet({document, u"物料编号"_s, u"金额"_s, u"备注"_s}, {{"X1", F::A, 1, ""}});
}

// The keys are the kinds named in the data tables below, so a new kind needs an entry here before
// a row can use it.
const QHash<QString, Write> &writes()
{
    namespace Doc = Docs;
    // Built on the first call and kept for the whole run, not during static initialisation, when
    // the field declarations and fixture constants it reads might not be ready yet.
    static const QHash<QString, Write> all{
        {"receipt",
         {Function::PurchaseReceipts,
          {{Doc::PurchaseReceipt::Number, "R9"},
           {Doc::PurchaseReceipt::Warehouse, F::W1},
           {Doc::PurchaseReceipt::Supplier, F::Supplier},
           {Doc::PurchaseReceipt::Date, "2026-03-10"},
           {Doc::PurchaseReceipt::Remark, "r"},
           {Doc::PurchaseReceipt::Paid, "未付款"},
           {Doc::PurchaseReceipt::LinesElement, stockLines()}}}},
        {"transfer",
         {Function::StockTransfers,
          {{Doc::StockTransfer::Number, "Z9"},
           {Doc::StockTransfer::Source, F::W1},
           {Doc::StockTransfer::Target, F::W2},
           {Doc::StockTransfer::Date, "2026-03-10"},
           {Doc::StockTransfer::Remark, "z"},
           {Doc::StockTransfer::LinesElement, stockLines()}}}},
        {"write-off",
         {Function::StockWriteOffs,
          {{Doc::StockLoss::Number, "BS9"},
           {Doc::StockLoss::Warehouse, F::W1},
           {Doc::StockLoss::Date, "2026-03-10"},
           {Doc::StockLoss::Remark, "b"},
           {Doc::StockLoss::LinesElement, stockLines()}}}},
        {"supplier return",
         {Function::SupplierReturns,
          {{Doc::SupplierReturn::Number, "T9"},
           {Doc::SupplierReturn::Supplier, F::Supplier},
           {Doc::SupplierReturn::Date, "2026-03-10"},
           {Doc::SupplierReturn::Remark, "t"},
           {Doc::SupplierReturn::LinesElement,
            packetOf(Doc::SupplierReturn::Lines, {{F::A, "R1", 1, "kg", 1, 2}})}}}},
        {"supplier quote",
         {Function::SupplierQuotes,
          {{Doc::SupplierQuote::Number, "BJ9"},
           {Doc::SupplierQuote::Supplier, F::Supplier},
           {Doc::SupplierQuote::Date, "2026-03-10"},
           {Doc::SupplierQuote::LinesElement,
            packetOf(Doc::SupplierQuote::Lines, {{F::A, 2, "kg"}})}}}},
        {"quote",
         {Function::CustomerQuotes,
          {{Doc::Quote::Number, "BJ9"},
           {Doc::Quote::Customer, F::Customer},
           {Doc::Quote::Date, "2026-03-10"},
           {Doc::Quote::LinesElement, packetOf(Doc::Quote::Lines, {{F::A, 2, "kg", ""}})}}}},
        {"delivery",
         {Function::Deliveries,
          {{Doc::Delivery::Number, "SH9"},
           {Doc::Delivery::Warehouse, F::W1},
           {Doc::Delivery::Customer, F::Customer},
           {Doc::Delivery::Order, "PO-1"},
           {Doc::Delivery::Date, "2026-03-10"},
           {Doc::Delivery::Remark, "d"},
           {Doc::Delivery::Paid, "未收款"},
           {Doc::Delivery::Transport, 5},
           {Doc::Delivery::Packing, 0},
           {Doc::Delivery::LinesElement, F::deliveryLines({F::kgLine(F::A, 5, 1000)})}}}},
        {"customer return",
         {Function::CustomerReturns,
          {{Doc::CustomerReturn::Number, "TH9"},
           {Doc::CustomerReturn::Customer, F::Customer},
           {Doc::CustomerReturn::Date, "2026-03-10"},
           {Doc::CustomerReturn::LinesElement,
            F::returnLines({{"SH1", F::A, 1, "kg", 1, 2, "退回仓库"}})}}}},
        {"customer receipt",
         {Function::CustomerReceipts,
          {{Doc::CustomerReceipt::Number, "SK9"},
           {Doc::CustomerReceipt::Person, "张"},
           {Doc::CustomerReceipt::Amount, 1},
           {Doc::CustomerReceipt::Customer, F::Customer},
           {Doc::CustomerReceipt::Date, "2026-03-10"},
           {Doc::CustomerReceipt::LinesElement, sharesOf(u"送货单号"_s)}}}},
        {"payment",
         {Function::SupplierPayments,
          {{Doc::SupplierPayment::Number, "FK9"},
           {Doc::SupplierPayment::Person, "张"},
           {Doc::SupplierPayment::Amount, 1},
           {Doc::SupplierPayment::Supplier, F::Supplier},
           {Doc::SupplierPayment::Date, "2026-03-10"},
           {Doc::SupplierPayment::LinesElement, sharesOf(u"进仓单号"_s)}}}},
        {"customer",
         {Function::Customers, {{u"名称"_s, "新客户"}, {u"联系人"_s, "李"}, {u"地址"_s, "路"}}}},
    };
    return all;
}

LoggedInFixture::Values
with(LoggedInFixture::Values values, const QString &element, const QVariant &value)
{
    // The list was passed by value, so the shared request in writes() stays untouched. A name that
    // is not in the list changes nothing: the request would go out in its good form, and the test
    // would fail on the missing refusal.
    for (auto &[name, old] : values) {
        if (name == element)
            old = value;
    }
    return values;
}

// What the writes can change: the rows of every document table, stock and its journal.
QStringList state(F &f)
{
    // The result is a list of texts, one count per table and the stock total last, so a failed
    // comparison reports the index of the first entry that differs.
    QStringList rows;
    for (const char *table : {"物料进仓主表",
                              "物料进仓明细",
                              "物料转移主表",
                              "物料报损主表",
                              "物料退货主表",
                              "供应商报价主表",
                              "报价主表",
                              "送货主表",
                              "送货明细",
                              "退货主表",
                              "收款主表",
                              "收款明细",
                              "付款主表",
                              "付款明细",
                              "库存变动",
                              "仓库资料",
                              "客户资料",
                              "物料仓库明细"}) {
        // Counts show rows added or removed, such as a header left behind after its lines were
        // refused. The table names are fixed literals, so they can be joined into the statement.
        rows << QString::number(f.count(u"select count(*) from "_s + QString::fromUtf8(table)));
    }
    // Stock can change without a new row, by an update of 仓存量, which the counts would miss. A
    // transfer between two warehouses leaves this sum alone and shows in the count of its header
    // table instead.
    rows << f.scalar("select sum(仓存量) from 物料仓库明细").toString();
    return rows;
}

} // namespace

// The header of a write is checked before anything is written, on both databases alike: its
// date converts, the warehouses and parties it names exist, its figures are in range and its
// texts fit their columns. A refusal names the field and changes nothing.
class WriteChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data()
    {
        // The connection column has to come first, because newRow() starts each row with the
        // connection and the values streamed after it fill the columns in the order they were
        // added.
        TestDatabases::addColumn();
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("element");
        // A QVariant column lets a row send a number such as 99 or -5 as well as a text such as
        // abc or 1e308 through the same element.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        // One character more than the limit in the message: 17 against 16 here and 251 against 250
        // below. The characters are Chinese and take several bytes each in UTF-8, so the messages
        // count characters and not bytes.
        const QString person17(17, u'张');
        const QString remark251(251, u'备');
        // For kinds whose lines name a document that does not exist, the rows still expect the
        // message about the header, as with supplier 99 in a supplier return. The header check
        // therefore has to come before the check of the lines.
        const struct
        {
            const char *name;
            const char *kind;
            const char *element;
            QVariant value;
            QString message;
        } cases[] = {
            {"receipt on no leap day",
             "receipt",
             "进仓日期",
             "2026-02-29",
             "进仓日期不是有效的日期!"},
            {"receipt month 13", "receipt", "进仓日期", "2026-13-45", "进仓日期不是有效的日期!"},
            {"receipt date text", "receipt", "进仓日期", "abc", "进仓日期不是有效的日期!"},
            {"receipt unknown warehouse",
             "receipt",
             "仓库",
             "不存在的仓库",
             "仓库[不存在的仓库]不存在!"},
            {"receipt unknown supplier", "receipt", "供应商", 99, "供应商[99]不存在!"},
            {"receipt supplier text", "receipt", "供应商", "甲", "供应商不是有效的数字!"},
            {"receipt remark too long", "receipt", "备注", remark251, "备注不能超过250个字符!"},
            {"transfer from abc", "transfer", "原仓库", "abc", "原仓库[abc]不存在!"},
            {"transfer into nowhere", "transfer", "目标仓库", "", "目标仓库不能为空!"},
            {"transfer into no warehouse",
             "transfer",
             "目标仓库",
             "不存在的仓库",
             "目标仓库[不存在的仓库]不存在!"},
            {"transfer date text", "transfer", "转移日期", "abc", "转移日期不是有效的日期!"},
            {"write-off of abc", "write-off", "仓库", "abc", "仓库[abc]不存在!"},
            {"write-off of no warehouse", "write-off", "仓库", "", "仓库不能为空!"},
            {"write-off date", "write-off", "报损日期", "2026-02-29", "报损日期不是有效的日期!"},
            {"supplier return unknown supplier",
             "supplier return",
             "供应商",
             99,
             "供应商[99]不存在!"},
            {"supplier quote unknown supplier",
             "supplier quote",
             "供应商",
             99,
             "供应商[99]不存在!"},
            {"quote unknown customer", "quote", "客户", 99, "客户[99]不存在!"},
            {"quote date", "quote", "报价日期", "abc", "报价日期不是有效的日期!"},
            {"delivery negative freight", "delivery", "运输费", -5, "运输费不能为负数!"},
            {"delivery freight text", "delivery", "运输费", "五", "运输费不是有效的数字!"},
            {"delivery freight beyond its column",
             "delivery",
             "运输费",
             "1000000",
             "运输费超出范围!"},
            {"delivery negative packing", "delivery", "包装费", -1, "包装费不能为负数!"},
            {"delivery packing beyond", "delivery", "包装费", "1e308", "包装费超出范围!"},
            {"delivery unknown customer", "delivery", "客户", 99, "客户[99]不存在!"},
            {"delivery unknown warehouse", "delivery", "仓库", "abc", "仓库[abc]不存在!"},
            {"delivery date", "delivery", "送货日期", "2026-13-45", "送货日期不是有效的日期!"},
            {"delivery order too long",
             "delivery",
             "PoNo",
             QString(33, u'P'),
             "PoNo不能超过32个字符!"},
            {"customer return unknown customer", "customer return", "客户", 99, "客户[99]不存在!"},
            {"receipt person too long",
             "customer receipt",
             "收款人",
             person17,
             "收款人不能超过16个字符!"},
            {"receipt of no customer", "customer receipt", "客户", 99, "客户[99]不存在!"},
            {"receipt date", "customer receipt", "收款日期", "abc", "收款日期不是有效的日期!"},
            {"receipt amount beyond", "customer receipt", "收款金额", "1e15", "收款金额超出范围!"},
            {"payment person too long", "payment", "付款人", person17, "付款人不能超过16个字符!"},
            {"payment of no supplier", "payment", "供应商", 99, "供应商[99]不存在!"},
            {"customer contact too long",
             "customer",
             "联系人",
             QString(33, u'李'),
             "联系人不能超过32个字符!"},
            {"customer address too long",
             "customer",
             "地址",
             QString(129, u'路'),
             "地址不能超过128个字符!"},
        };
        // Every case runs on each kind of database, since both have to refuse with the same text
        // even where their own column checks differ.
        for (const QString &connection : TestDatabases::kinds()) {
            for (const auto &c : cases) {
                TestDatabases::newRow(connection, c.name)
                    << QString::fromUtf8(c.kind) << QString::fromUtf8(c.element) << c.value
                    << c.message;
            }
        }
    }
    void refusals()
    {
        QFETCH(QString, connection);
        QFETCH(QString, kind);
        QFETCH(QString, element);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        F f(connection);
        // Taken after the fixture has filled the database, so its own rows are part of both
        // snapshots and cancel out.
        const QStringList before = state(f);
        // value() returns a copy; binding it to a const reference keeps that copy alive until the
        // end of the function.
        const Write &write = writes().value(kind);
        QString msg;
        QVERIFY(!f.call(write.function, Op::Add, with(write.values, element, value), &msg));
        QCOMPARE(msg, message);
        QCOMPARE(state(f), before);
    }

    // A modify that sends a field a modify keeps with another value is refused by the field's
    // name: it would answer true and keep the stored value.
    void fixedFields_data()
    {
        // There is no message column: the expected text is built in fixedFields() from the
        // element's name.
        TestDatabases::addColumn();
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QVariant>("value");
        const struct
        {
            const char *kind;
            const char *element;
            // Must differ from what writes() sends for the same element. The transfer goes from W1
            // to W2, for example, so its source is changed to W2 and its target to W1.
            QVariant value;
        } cases[] = {
            {"receipt", "仓库", F::W2},
            {"transfer", "原仓库", F::W2},
            {"transfer", "目标仓库", F::W1},
            {"write-off", "仓库", F::W2},
            {"delivery", "仓库", F::W2},
            {"supplier quote", "供应商", int(F::OtherSupplier)},
            {"quote", "客户", int(F::NoSalesman)},
        };
        for (const QString &connection : TestDatabases::kinds()) {
            for (const auto &c : cases) {
                // Kind and element together make the row name, such as "transfer 原仓库", because a
                // kind can occur more than once. The joined array is a temporary that lives until
                // the end of this statement, long enough for newRow() to read it.
                TestDatabases::newRow(connection,
                                      (QByteArray(c.kind) + ' ' + c.element).constData())
                    << QString::fromUtf8(c.kind) << QString::fromUtf8(c.element) << c.value;
            }
        }
    }
    void fixedFields()
    {
        QFETCH(QString, connection);
        QFETCH(QString, kind);
        QFETCH(QString, element);
        QFETCH(QVariant, value);
        F f(connection);
        const Write &write = writes().value(kind);
        QString msg;
        QVERIFY2(f.call(write.function, Op::Add, write.values, &msg), qPrintable(msg));
        // The same values sent as a modify have to pass first. This shows that naming a fixed
        // field is allowed as long as its value stays the same, and that the next refusal is due
        // to the changed value alone.
        QVERIFY2(f.call(write.function, Op::Modify, write.values, &msg), qPrintable(msg));
        // Taken only now, because the add and the modify above have changed the tables themselves.
        const QStringList before = state(f);
        QVERIFY(!f.call(write.function, Op::Modify, with(write.values, element, value), &msg));
        QCOMPARE(msg, element + u"不能修改!"_s);
        QCOMPARE(state(f), before);
    }

    // The writes the refusals start from are good ones, up to what they do not check before
    // the write (a return's document, a share's line).
    // The texts whose boxes the client sizes from their declarations hold what their columns hold.
    void declaredLengths()
    {
        // Needs no database and has no data function, so it runs once. Both sides are
        // declarations: the document field and the schema's column of the same name.
        for (const auto &[field, table] : {std::pair{Docs::CustomerReceipt::Person, "收款主表"},
                                           std::pair{Docs::SupplierPayment::Person, "付款主表"}}) {
            const Server::Schema::ColumnDef *column
                = Server::Schema::table(QString::fromUtf8(table)).column(field);
            // Ends the test if the table has no such column, before the pointer is used in the
            // comparison.
            QVERIFY(column);
            QCOMPARE(field.length, column->length);
        }
    }

    void goodWrites_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        for (const QString &connection : TestDatabases::kinds()) {
            // An empty message means the add has to succeed. The other four kinds name a receipt
            // or delivery that does not exist, and their refusal concerns that document, so the
            // header before it was accepted. The first pair fixes the element type, to which the
            // plain braces after it are converted.
            for (const auto &[kind, message] : {std::pair{"receipt", ""},
                                                {"transfer", ""},
                                                {"write-off", ""},
                                                {"supplier return", "进仓单号不存在!"},
                                                {"supplier quote", ""},
                                                {"quote", ""},
                                                {"delivery", ""},
                                                {"customer return", "送货单号不存在!"},
                                                {"customer receipt", "送货单明细不存在!"},
                                                {"payment", "进仓单明细不存在!"},
                                                {"customer", ""}}) {
                TestDatabases::newRow(connection, kind)
                    << QString::fromUtf8(kind) << QString::fromUtf8(message);
            }
        }
    }
    void goodWrites()
    {
        QFETCH(QString, connection);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        F f(connection);
        const Write &write = writes().value(kind);
        QString msg;
        const bool written = f.call(write.function, Op::Add, write.values, &msg);
        // Success and an empty expected message have to go together, so an unexpected refusal and
        // an unexpected success both fail here. The reply text is printed with the failure.
        QVERIFY2(written == message.isEmpty(), qPrintable(msg));
        if (!written)
            QCOMPARE(msg, message);
    }
};

QTEST_GUILESS_MAIN(WriteChecksTest)
#include "tst_writechecks.moc"

/*
 * Books supplier returns, stock transfers, stocktakes and opening stock through the server's
 * document calls and compares the stock, the journal, the stored rows and the refusal texts with
 * values worked out by hand. The free helpers build the line packets and send the requests; the
 * test slots chain several requests on one fixture, so a later expectation rests on the steps
 * before it. For returns and transfers, operation 200401 creates, 200402 modifies and 200403
 * deletes. For inventory the same numbers book a count, set the opening stock and delete a count.
 */
#include "documentfields.h"
#include "documentrefusals.h"
#include "purchasingfixture.h"
#include "testdatabase.h"

#include <QDate>
#include <QTest>

using namespace Common;
using namespace Server;

using namespace Qt::Literals::StringLiterals;

using F = PurchasingFixture;

namespace {

namespace Count = Common::Docs::Stocktake;

// Values pair with the field names by position, so a row has to keep the order of
// SupplierReturn::Lines. An empty list gives a packet without rows, which the "without lines" case
// sends.
QString returnLines(const QList<QVariantList> &rows) // item, receipt, qty, unit, net, price
{
    return F::packet(Common::fieldNames(Common::Docs::SupplierReturn::Lines), rows);
}

// The price stands second here but last in returnLines, so rows cannot be moved from one helper to
// the other unchanged.
QString transferLines(const QList<QVariantList> &rows) // item, price, qty, unit, net
{
    return F::packet(Common::fieldNames(Common::Docs::StockTransfer::Lines), rows);
}

// Sends the full document whatever the operation, always for F::Supplier, so a receipt belonging
// to another supplier is enough to provoke the supplier refusal. The quote in the remark has to
// survive storing: returns() later searches for it.
bool stockReturn(
    F &f, int operation, const QString &number, const QString &lines, QString *msg = nullptr)
{
    namespace Doc = Common::Docs::SupplierReturn;
    return f.call(100023,
                  operation,
                  {{Doc::Number, number},
                   {Doc::Supplier, F::Supplier},
                   {Doc::Date, "2026-03-15"},
                   {Doc::Remark, "坏'货"},
                   {Doc::LinesElement, lines}},
                  msg);
}

// Source and target come last with defaults so that a test can reverse them or make them equal.
// The fixed date is the single day that transfers() asks for in its list.
bool transfer(F &f,
              int operation,
              const QString &number,
              const QString &lines,
              QString *msg = nullptr,
              const QString &source = F::W1,
              const QString &target = F::W2)
{
    namespace Doc = Common::Docs::StockTransfer;
    return f.call(100013,
                  operation,
                  {{Doc::Number, number},
                   {Doc::Source, source},
                   {Doc::Target, target},
                   {Doc::Date, "2026-03-16"},
                   {Doc::Remark, "移"},
                   {Doc::LinesElement, lines}},
                  msg);
}

// The caller supplies the fields because the operations need different ones: a counted quantity,
// an opening quantity, or the number of a stored count.
bool inventory(F &f,
               int operation,
               std::initializer_list<std::pair<QString, QVariant>> values,
               QString *msg = nullptr)
{
    return f.call(100014, operation, values, msg);
}

// Returns the signed quantities of the whole journal, so a test can check the order of postings
// and rows of 0, which a stock total would hide. Physical order stands for insertion order only
// while journal rows are not rewritten: on PostgreSQL an updated row gets a new ctid and would
// move.
QList<double> journal(F &f)
{
    QList<double> rows;
    // Insertion order: the table has no key of its own.
    SqlQuery q(f.db(),
               f.db().isPostgres() ? "select 数量 from 库存变动 order by ctid"
                                   : "select 数量 from 库存变动 order by rowid");
    q.exec();
    while (q.next())
        rows << q.value(0).toDouble();
    return rows;
}

} // namespace

// Qt Test runs a slot once for each row of its _data partner, and each run builds its own fixture
// from the connection in that row. Steps can therefore rely on earlier ones in the same slot, but
// not on another slot.
class StockDocumentsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each return line leaves the warehouse of its own receipt; modify and delete put the stored
    // lines back there. The receipt stays while the return names it.
    void returns_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void returns()
    {
        QFETCH(QString, connection);
        F f(connection);
        // Two receipts of 10 kg of the same item in different warehouses: only the receipt number
        // on a return line can tell which stock must drop.
        QVERIFY(f.receipt(200401, "R1", F::receiptLines({{F::A, 2, 10, "kg", 10}})));
        QVERIFY(
            f.receipt(200401, "R2", F::receiptLines({{F::A, 2, 10, "kg", 10}}), nullptr, F::W2));
        QString msg;
        QVERIFY2(
            stockReturn(f,
                        200401,
                        "T1",
                        returnLines({{F::A, "R1", 4, "kg", 4, 2}, {F::A, "R2", 3, "kg", 3, 2}}),
                        &msg),
            qPrintable(msg));
        // R1 lies in W1 and R2 in W2, so 10 - 4 = 6 and 10 - 3 = 7.
        QCOMPARE(f.stock(F::A, F::W1), 6.0);
        QCOMPARE(f.stock(F::A, F::W2), 7.0);
        QCOMPARE(f.journalMismatches(), 0);

        QVERIFY(!f.call(100011, 200403, {{"进仓单号", "R1"}}, &msg));
        QCOMPARE(msg, u"该进仓单号已经被使用不能删除！"_s);
        // The receipt may change, but keeps a line of the returned item.
        QVERIFY(!f.receipt(200402, "R1", F::receiptLines({{F::B, 2, 10, "kg", 10}}), &msg));
        QCOMPARE(msg, u"该进仓单已经退货，明细必须保留已退货的物料!"_s);
        // Nor may it hold less than was returned, or change to another supplier.
        QVERIFY(!f.receipt(200402, "R1", F::receiptLines({{F::A, 2, 3.5, "kg", 3.5}}), &msg));
        // T1 returned 4 kg of R1, so a receipt of 3.5 kg would fall below it.
        QCOMPARE(msg, u"该进仓单已经退货，明细数量不能少于已退货数量!"_s);
        // Goes through f.call to name another supplier. The lines are those R1 already holds, so
        // the supplier alone causes the refusal.
        QVERIFY(!f.call(100011,
                        200402,
                        {{"进仓单号", "R1"},
                         {"供应商", F::OtherSupplier},
                         {"进仓日期", "2026-03-10"},
                         {"收款", "未付款"},
                         {"进仓明细", F::receiptLines({{F::A, 2, 10, "kg", 10}})}},
                        &msg));
        QCOMPARE(msg, u"该进仓单已经退货，不能更改供应商!"_s);
        // The refused changes must not have posted anything: W1 still holds 6 of A, and the B line
        // tried above never arrived.
        QCOMPARE(f.stock(F::A, F::W1), 6.0);
        QCOMPARE(f.stock(F::B, F::W1), 0.0);
        // A returned receipt is not locked: saving it with its full 10 kg is accepted, and the
        // stock of 6 that the next step starts from stays as it was.
        QVERIFY2(f.receipt(200402, "R1", F::receiptLines({{F::A, 2, 10, "kg", 10}}), &msg),
                 qPrintable(msg));

        QVERIFY2(stockReturn(f, 200402, "T1", returnLines({{F::A, "R1", 2, "kg", 2, 2}}), &msg),
                 qPrintable(msg));
        // The stored lines go back before the new one is taken: W1 is 6 + 4 - 2 = 8. W2 is 7 + 3 =
        // 10, because the new version has no line for R2.
        QCOMPARE(f.stock(F::A, F::W1), 8.0);
        QCOMPARE(f.stock(F::A, F::W2), 10.0);
        QCOMPARE(f.journalMismatches(), 0);
        // The request never names a warehouse for a return line; the one listed comes from the
        // receipt R1.
        const DataPacket lines = f.list(100023, 300002, {{"退货单号", "T1"}});
        QCOMPARE(F::column(lines, u"仓库"_s), QStringList{F::W1});

        // The range ends on the date of T1, which shows that the last day counts. Both patterns
        // carry a quote that has to be matched as plain text.
        const DataPacket list = f.list(100023,
                                       300001,
                                       {{"RecNo", 0},
                                        {"日期范围", "True"},
                                        {"开始日期", "2026-03-01"},
                                        {"结束日期", "2026-03-15"},
                                        {"供应商", "华'%"},
                                        {"sKey", "坏'%"}});
        QCOMPARE(F::column(list, u"退货单号"_s), QStringList{"T1"});

        // Deleting T1 puts its last 2 kg back, 8 + 2 = 10. It must come before deleting R1, which
        // was refused above while T1 still named that receipt.
        QVERIFY2(f.call(100023, 200403, {{"退货单号", "T1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 10.0);
        QCOMPARE(f.journalMismatches(), 0);
        QVERIFY2(f.call(100011, 200403, {{"进仓单号", "R1"}}, &msg), qPrintable(msg));
    }

    // A line moves into the target first, then out of the source; modify and delete use the
    // transfer's stored warehouses whatever the request names.
    void transfers_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void transfers()
    {
        QFETCH(QString, connection);
        F f(connection);
        QString msg;
        QVERIFY2(transfer(f, 200401, "Z1", transferLines({{F::A, 1, 7, "kg", 7}}), &msg),
                 qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W2), 7.0);
        // Nothing was received beforehand, so the source goes below zero: a transfer does not
        // depend on stock being there.
        QCOMPARE(f.stock(F::A, F::W1), -7.0);
        QCOMPARE(journal(f), (QList<double>{7, -7}));

        // The request swaps the warehouses on purpose. Had they been taken over, W1 would end at 5
        // and W2 at -5.
        QVERIFY2(
            transfer(f, 200402, "Z1", transferLines({{F::A, 1, 5, "kg", 5}}), &msg, F::W2, F::W1),
            qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W2), 5.0);
        QCOMPARE(f.stock(F::A, F::W1), -5.0);
        // The modification first undoes the old line, -7 from the target and 7 to the source, then
        // posts the new one as 5 and -5.
        QCOMPARE(journal(f), (QList<double>{7, -7, -7, 7, 5, -5}));
        QCOMPARE(f.journalMismatches(), 0);

        // One warehouse on both sides: accepted, stock unchanged.
        QVERIFY(
            transfer(f, 200401, "Z2", transferLines({{F::B, 1, 2, "kg", 2}}), &msg, F::W1, F::W1));
        // The 2 kg go in and out of the same warehouse, so the two postings cancel.
        QCOMPARE(f.stock(F::B, F::W1), 0.0);

        // Both transfers carry the one date asked for, so the warehouse and the key alone decide
        // which numbers come back.
        const auto listed = [&](const QString &warehouse, const char *key) {
            return F::column(f.list(100013,
                                    300001,
                                    {{"RecNo", 0},
                                     {"日期范围", "True"},
                                     {"开始日期", "2026-03-16"},
                                     {"结束日期", "2026-03-16"},
                                     {"仓库", warehouse},
                                     {"sKey", key}}),
                             u"转移单号"_s);
        };
        // Z1 is still stored as W1 to W2 despite the swapped request, and Z2 has W1 on both sides,
        // so W2 matches Z1 alone.
        QCOMPARE(listed(F::W2, "%"), QStringList{"Z1"});
        // The key also matches the item code on a transfer's lines: B-2 appears only in Z2.
        QCOMPARE(listed("%", "B-%"), QStringList{"Z2"});
        // The whole key has to be treated as text, which matches nothing. Read as part of the SQL
        // condition, it would list the transfers.
        QCOMPARE(listed("%", "%' or 1=1 or '"), QStringList());

        // Undoes the modified quantity, not the first one: 5 - 5 = 0 in the target and -5 + 5 = 0
        // in the source.
        QVERIFY2(f.call(100013, 200403, {{"转移单号", "Z1"}}, &msg), qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W2), 0.0);
        QCOMPARE(f.stock(F::A, F::W1), 0.0);
        QCOMPARE(f.journalMismatches(), 0);
    }

    // Refusals of returns and transfers leave documents, lines and stock as they were.
    void refusals_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("message");
        // Both packets are acceptable in themselves, so rows using them are refused for the
        // document number alone.
        const QString ret = returnLines({{F::A, "R1", 1, "kg", 1, 2}});
        const QString move = transferLines({{F::A, 1, 1, "kg", 1}});
        // The quantities depend on what refusals() stores first: R1 with 10 kg of A, of which T1
        // returned 4. A new return of 6.5 makes 10.5 and is too much. The modification of T1 to 6
        // and 4.5 also makes 10.5, though either line alone would fit, so the lines of one receipt
        // must be summed. In the first case a good line precedes the bad one, so nothing of the
        // document may be kept.
        const struct
        {
            const char *name;
            int function, operation;
            const char *number;
            QString lines;
            const char *message;
        } cases[] = {
            {"return of no receipt",
             100023,
             200401,
             "T2",
             returnLines({{F::A, "R1", 1, "kg", 1, 2}, {F::A, "R9", 1, "kg", 1, 2}}),
             "进仓单号不存在!"},
            {"return of an item not received",
             100023,
             200401,
             "T2",
             returnLines({{F::B, "R1", 1, "kg", 1, 2}}),
             "进仓单明细不存在!"},
            {"return changed to no receipt",
             100023,
             200402,
             "T1",
             returnLines({{F::A, "R9", 1, "kg", 1, 2}}),
             "进仓单号不存在!"},
            {"return of another supplier's receipt",
             100023,
             200401,
             "T2",
             returnLines({{F::B, "R2", 1, "kg", 1, 2}}),
             "进仓单不属于该供应商!"},
            {"return of more than received",
             100023,
             200401,
             "T2",
             returnLines({{F::A, "R1", 6.5, "kg", 6.5, 2}}),
             "退货数量超过进仓数量!"},
            {"return modified to more than received",
             100023,
             200402,
             "T1",
             returnLines({{F::A, "R1", 6, "kg", 6, 2}, {F::A, "R1", 4.5, "kg", 4.5, 2}}),
             "退货数量超过进仓数量!"},
            {"return existing", 100023, 200401, "T1", ret, "记录已经存在!"},
            {"return without lines", 100023, 200401, "T2", returnLines({}), "没有明细记录!"},
            {"return modify missing", 100023, 200402, "T2", ret, "记录不存在!"},
            {"return delete missing", 100023, 200403, "T2", QString(), "记录不存在!"},
            {"return weight no number",
             100023,
             200401,
             "T2",
             returnLines({{F::A, "R1", 1, "kg", "一", 2}}),
             "货号[A-1]的净重不是有效的数字!"},
            {"return negative slips no cap",
             100023,
             200402,
             "T1",
             returnLines({{F::A, "R1", -2, "kg", -2, 2}}),
             "货号[A-1]的数量必须大于0!"},
            {"return unit too long",
             100023,
             200402,
             "T1",
             returnLines({{F::A, "R1", 1, "kilogram", 1, 2}}),
             "货号[A-1]的单位不能超过4个字符!"},
            {"transfer existing", 100013, 200401, "Z1", move, "记录已经存在!"},
            {"transfer without lines", 100013, 200402, "Z1", transferLines({}), "没有明细记录!"},
            {"transfer delete missing", 100013, 200403, "Z2", QString(), "记录不存在!"},
            {"transfer weight no number",
             100013,
             200402,
             "Z1",
             transferLines({{F::A, 1, 1, "kg", "1,5"}}),
             "货号[A-1]的净重不是有效的数字!"},
        };
        for (const QString &kind : TestDatabases::kinds()) {
            for (const auto &c : cases) {
                TestDatabases::newRow(kind, c.name)
                    << c.function << c.operation << QString::fromUtf8(c.number) << c.lines
                    << QString::fromUtf8(c.message);
            }
            // Runs the shared bad-line and bad-number cases against both documents, starting from
            // a valid line. T2 and Z2 are numbers that refusals() does not store beforehand.
            for (const auto &[function, good] :
                 {std::pair{100023, returnLines({{F::A, "R1", 1, "kg", 1, 2}})},
                  std::pair{100013, transferLines({{F::A, 1, 1, "kg", 1}})}}) {
                for (const DocumentRefusal &c :
                     DocumentRefusals::BadLines::common(
                         {good, function == 100023 ? "T2" : "Z2", "货号[A-1]"})
                         + DocumentRefusals::badNumbers(
                             good, function == 100023 ? u"退货单号"_s : u"转移单号"_s)) {
                    // The function number keeps the row names of the two documents apart. The
                    // temporary byte array behind constData() lives until the end of this full
                    // statement, so the name must not be pulled out into a pointer variable.
                    TestDatabases::newRow(
                        kind, (QString::number(function) + u' ' + c.name).toUtf8().constData())
                        << function << c.operation << c.number << c.lines << c.message;
                }
            }
        }
    }
    void refusals()
    {
        QFETCH(QString, connection);
        QFETCH(int, function);
        QFETCH(int, operation);
        QFETCH(QString, number);
        QFETCH(QString, lines);
        QFETCH(QString, message);
        F f(connection);
        QVERIFY(f.receipt(200401, "R1", F::receiptLines({{F::A, 2, 10, "kg", 10}})));
        QVERIFY(f.receipt(200401, "R2", F::receiptLines({{F::B, 2, 10, "kg", 10}})));
        // Hands R2 to the other supplier directly in the table, since stockReturn always sends
        // F::Supplier. R2 does hold item B, so a return of it fails on the supplier and not on a
        // missing line.
        f.exec("update 物料进仓主表 set 供应商=:s where 进仓单号='R2'", {{":s", F::OtherSupplier}});
        QVERIFY(stockReturn(f, 200401, "T1", returnLines({{F::A, "R1", 4, "kg", 4, 2}})));
        QVERIFY(transfer(f, 200401, "Z1", transferLines({{F::A, 1, 3, "kg", 3}})));
        // Counted after the setup has posted its own rows, so the comparison at the end sees only
        // what the refused request might add.
        const int journalRows = f.journalRows();
        QString msg;
        if (function == 100023)
            QVERIFY(!stockReturn(f, operation, number, lines, &msg));
        else
            QVERIFY(!transfer(f, operation, number, lines, &msg));
        QCOMPARE(msg, message);
        QCOMPARE(f.count("select count(*) from 物料退货主表"), 1);
        // The net weights 4 and 3 identify the lines of T1 and Z1 from the setup. A refused
        // modification that had already replaced them would show here even if the headers were
        // intact.
        QCOMPARE(f.count("select count(*) from 物料退货明细 where 净重=4"), 1);
        QCOMPARE(f.count("select count(*) from 物料转移主表"), 1);
        QCOMPARE(f.count("select count(*) from 物料转移明细 where 净重=3"), 1);
        // W1 is 10 - 4 returned - 3 transferred = 3, and W2 holds the 3 transferred.
        QCOMPARE(f.stock(F::A, F::W1), 3.0);
        QCOMPARE(f.stock(F::A, F::W2), 3.0);
        QCOMPARE(f.journalRows(), journalRows);
    }

    // Opening stock posts its change into stock and the journal (a change of 0 too); a stocktake
    // and its deletion move stock without a journal row.
    void stocktake_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    void stocktake()
    {
        QFETCH(QString, connection);
        F f(connection);
        QString msg;
        QVERIFY(f.receipt(200401, "R1", F::receiptLines({{F::A, 2, 30, "kg", 30}})));
        // Sets the opening stock of A-1 in W1. The quantity travels as text, as in the refusal
        // cases that send words or nothing.
        const auto opening = [&](const char *quantity) {
            return inventory(
                f,
                200402,
                {{Count::Code, "A-1"}, {Count::Warehouse, F::W1}, {Count::Opening, quantity}},
                &msg);
        };
        QVERIFY2(opening("100"), qPrintable(msg));
        // Opening stock adds to what is there and does not replace it: 30 received + 100 = 130.
        QCOMPARE(f.stock(F::A, F::W1), 130.0);
        QVERIFY2(opening("80"), qPrintable(msg));
        // Only the difference from the stored opening stock is posted: 80 - 100 = -20, so 130
        // becomes 110.
        QCOMPARE(f.stock(F::A, F::W1), 110.0);
        QVERIFY2(opening("80"), qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 110.0);
        // The column keeps the last value given, not the sum of the changes; the next difference
        // is taken from it.
        QCOMPARE(f.scalar("select 初始库存 from 物料仓库明细 where 物料编号=10000 and 仓库=:w",
                          {{":w", F::W1}})
                     .toDouble(),
                 80.0);
        // The receipt, then the three opening changes; the repeated 80 leaves its row of 0.
        QCOMPARE(journal(f), (QList<double>{30, 100, -20, 0}));

        QVERIFY2(inventory(f,
                           200401,
                           {{Count::Code, "A-1"},
                            {Count::Warehouse, F::W1},
                            {Count::Counted, "95"},
                            {Count::Remark, "盘'点"}},
                           &msg),
                 qPrintable(msg));
        // A count sets the stock to the counted figure. The record keeps the difference, 95 - 110
        // = -15, which its deletion needs later, and the journal stays at four rows.
        QCOMPARE(f.stock(F::A, F::W1), 95.0);
        QCOMPARE(f.scalar("select 盘点数量 from 库存盘点").toDouble(), -15.0);
        QCOMPARE(f.journalRows(), 4);

        // The request for the count carried no date, so it is looked up under the current day.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const DataPacket listed = f.list(100014,
                                         300001,
                                         {{"RecNo", 0},
                                          {"日期范围", "True"},
                                          {"开始日期", today},
                                          {"结束日期", today},
                                          {"仓库", "%"},
                                          {"sKey", "盘'%"}});
        QCOMPARE(F::column(listed, u"货号"_s), QStringList{"A-1"});
        // The caller did not choose the number of the count, so it is read back from the list.
        // value(0) gives an empty string if the list is empty.
        const QString number = F::column(listed, u"序号"_s).value(0);

        // A later receipt of 10, then the stocktake deleted: its -15 comes back out.
        QVERIFY(f.receipt(200401, "R2", F::receiptLines({{F::A, 2, 10, "kg", 10}})));
        QVERIFY2(inventory(f, 200403, {{Count::Number, number}, {Count::Code, "A-1"}}, &msg),
                 qPrintable(msg));
        // Deletion reverses the stored difference and does not restore the old stock: 95 + 10 + 15
        // = 120. The fifth journal row below belongs to receipt R2.
        QCOMPARE(f.stock(F::A, F::W1), 120.0);
        QCOMPARE(f.journalRows(), 5);
        // The record is gone, so a second deletion is refused and the 15 is not added twice.
        QVERIFY(!inventory(f, 200403, {{Count::Number, number}, {Count::Code, "A-1"}}, &msg));
        QCOMPARE(msg, u"记录不存在!"_s);
        QCOMPARE(f.stock(F::A, F::W1), 120.0);
    }

    // Opening stock is a movement: the warehouse and the item that hold it are in use. A count
    // alone is none, so a warehouse whose stock was only counted is deleted with its stock rows.
    void openingStockInUse_data() { TestDatabases::addColumn(), TestDatabases::addRows(); }
    // Gives A-1 opening stock in W2 and B-2 a mere count in W1, so each warehouse has stock but
    // only W2 has a movement.
    void openingStockInUse()
    {
        QFETCH(QString, connection);
        F f(connection);
        QString msg;
        QVERIFY2(
            inventory(f,
                      200402,
                      {{Count::Code, "A-1"}, {Count::Warehouse, F::W2}, {Count::Opening, "50"}},
                      &msg),
            qPrintable(msg));
        QVERIFY2(
            inventory(f,
                      200401,
                      {{Count::Code, "B-2"}, {Count::Warehouse, F::W1}, {Count::Counted, "10"}},
                      &msg),
            qPrintable(msg));

        QVERIFY(!f.call(100004, 200403, {{"仓库名", F::W2}}, &msg));
        QCOMPARE(msg, u"该仓库已经在使用中不能删除！"_s);
        QVERIFY(!f.call(100007, 200403, {{"物料编号", F::A}, {"货号", "A-1"}}, &msg));
        QCOMPARE(msg, u"该货号已经在使用中不能删除！"_s);
        // The refused deletions must leave both the opening stock and the item's master row in
        // place.
        QCOMPARE(f.stock(F::A, F::W2), 50.0);
        QCOMPARE(f.count("select count(*) from 物料仓库主表 where 物料编号=10000"), 1);

        QVERIFY2(f.call(100004, 200403, {{"仓库名", F::W1}}, &msg), qPrintable(msg));
        QCOMPARE(f.count("select count(*) from 物料仓库明细 where 仓库='一仓'"), 0);
        // The count itself outlives its warehouse: only the stock rows go with it.
        QCOMPARE(f.count("select count(*) from 库存盘点"), 1);
    }

    void inventoryRefusals_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("warehouse");
        // Kept as text so that a row can send something that is no number, or nothing at all.
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        // An unknown code and a known item without a stock row in the warehouse get the same
        // message. The code is compared exactly: "A-%" would find A-1 if it were used as a
        // pattern. The quantity messages name the field the operation reads, the counted stock for
        // 200401 and the opening stock for 200402.
        const struct
        {
            const char *name;
            int operation;
            const char *code, *warehouse, *quantity, *message;
        } cases[] = {
            {"formula", 200401, "F-3", "一仓", "1", "货号不存在!"},
            {"unknown code", 200402, "Z-9", "一仓", "1", "货号不存在!"},
            {"no stock row", 200401, "A-1", "三仓", "1", "货号不存在!"},
            {"pattern is no code", 200402, "A-%", "一仓", "1", "货号不存在!"},
            {"count no number", 200401, "A-1", "一仓", "9斤", "货号[A-1]的实际库存不是有效的数字!"},
            {"count negative", 200401, "A-1", "一仓", "-1", "货号[A-1]的实际库存不能为负数!"},
            {"opening no number", 200402, "B-2", "一仓", "", "货号[B-2]的初始库存不能为空!"},
            {"opening negative", 200402, "B-2", "一仓", "-3", "货号[B-2]的初始库存不能为负数!"},
            {"delete missing", 200403, "A-1", "一仓", "1", "记录不存在!"},
        };
        for (const QString &kind : TestDatabases::kinds()) {
            for (const auto &c : cases) {
                TestDatabases::newRow(kind, c.name)
                    << c.operation << QString::fromUtf8(c.code) << QString::fromUtf8(c.warehouse)
                    << QString::fromUtf8(c.quantity) << QString::fromUtf8(c.message);
            }
        }
    }
    void inventoryRefusals()
    {
        QFETCH(QString, connection);
        QFETCH(int, operation);
        QFETCH(QString, code);
        QFETCH(QString, warehouse);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        F f(connection);
        QString msg;
        // Sends the fields of all three operations at once, with the same quantity as count and as
        // opening stock, so one call serves every row. No count has been stored, so number 1 does
        // not exist for the deletion.
        QVERIFY(!inventory(f,
                           operation,
                           {{Count::Code, code},
                            {Count::Warehouse, warehouse},
                            {Count::Counted, quantity},
                            {Count::Opening, quantity},
                            {Count::Number, "1"}},
                           &msg));
        QCOMPARE(msg, message);
        QCOMPARE(f.count("select count(*) from 库存盘点"), 0);
        // This test posts no receipt, so stock and opening stock are 0 throughout, and a row with
        // another value could only come from the refused request.
        QCOMPARE(f.count("select count(*) from 物料仓库明细 where 仓存量<>0 or 初始库存<>0"), 0);
        QCOMPARE(f.journalRows(), 0);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StockDocumentsTest)
#include "tst_stockdocuments.moc"

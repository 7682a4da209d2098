/*
 * Checks that a stock posting moves the quantity in its stock row and adds a journal line, and
 * that the two still agree afterwards. Apart from the packet test at the end, each test runs once
 * per database kind, on a StockFixture that holds the data, with a bare model doing the posting.
 * Fixture order matters: adding an item makes stock rows just for the warehouses that exist by
 * then. Postings run inside an explicit Transaction or through runWrite, which adds the user log,
 * the checks, the rollback and the answer text.
 */
#include "linespacket.h"
#include "paramdoc.h"
#include "stockfixture.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace Common;
using namespace Server;

namespace {

// The model base alone, to call its stock posting.
class PostingModel : public Model
{
public:
    // The base is handed a pointer to m_user, so the user record has to live as long as the model;
    // as a member it does, and it is constructed before this body runs.
    explicit PostingModel(Database &db) { setContext(&m_user, &db, nullptr); }
    bool checkRight(const QString &) override { return true; }
    void query(const Params &, int &) override {}
    bool execute(const Params &, QString &) override { return false; }

private:
    UserLoginInfo m_user;
};

// Both names are two characters long, and postingsOfAWriteComeLast relies on that when it splits
// its row labels with left(2) and mid(2).
const QString W1 = QStringLiteral("一仓");
const QString W2 = QStringLiteral("二仓");
// Unscoped on purpose of use: the values convert to plain integers in bind values, in
// QString::number and in the updateStock calls.
enum { Item = 10000, Other = 10001 };

} // namespace

class StockPostingTest : public QObject
{
    Q_OBJECT

private slots:
    void posting_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("out");
        QTest::addColumn<bool>("rounded");
        QTest::addColumn<double>("after");
        QTest::addColumn<double>("journal");
        // Stock may go negative: 3 less 5 gives -2, with -5 in the journal. Rounding applies to
        // the stock and not to the movement: 10 + 0.1234567 is stored as 10.123457, while the
        // journal keeps 0.1234567.
        const struct
        {
            const char *name;
            double before, quantity;
            bool out, rounded;
            double after, journal;
        } cases[] = {
            {"in", 0, 2.5, false, false, 2.5, 2.5},
            {"out below zero", 3, 5, true, false, -2, -5},
            {"zero", 4, 0, false, false, 4, 0},
            {"plain keeps decimals", 10, 0.1234567, false, false, 10.1234567, 0.1234567},
            {"rounded to six", 10, 0.1234567, false, true, 10.123457, 0.1234567},
        };
        // The values are streamed in the order the columns were added above, after the connection
        // that newRow supplies; a new column has to go into the same place in both lists.
        for (const QString &kind : TestDatabases::kinds()) {
            for (const auto &c : cases) {
                TestDatabases::newRow(kind, c.name)
                    << c.before << c.quantity << c.out << c.rounded << c.after << c.journal;
            }
        }
    }
    void posting()
    {
        QFETCH(QString, connection);
        QFETCH(double, before);
        QFETCH(double, quantity);
        QFETCH(bool, out);
        QFETCH(bool, rounded);
        QFETCH(double, after);
        QFETCH(double, journal);
        StockFixture f(connection);
        f.addWarehouse(W1);
        f.addWarehouse(W2);
        f.addItem(Item, QStringLiteral("A"), QStringLiteral("原材料"), 3);
        // There is no where clause, so the W2 row gets the start value too and can show later that
        // a posting to W1 left it alone. Stock and opening stock are set alike, so the start value
        // needs no journal line to explain it.
        f.exec(QStringLiteral("update 物料仓库明细 set 仓存量=:q,初始库存=:q2"),
               {{":q", before}, {":q2", before}});
        PostingModel model(*f.db);

        Transaction transaction(*f.db);
        // The item goes in as text on the rounded path and as a number on the plain one, so both
        // forms are exercised.
        if (rounded)
            model.updateStockRounded(QString::number(Item), W1, quantity, out);
        else
            model.updateStock(Item, W1, quantity, out);
        transaction.commit();

        // QCOMPARE on doubles allows a relative difference of about 1e-12, far less than the gap
        // between 10.1234567 and 10.123457, so the plain and rounded results can't pass for each
        // other.
        QCOMPARE(f.stock(Item, W1), after);
        QCOMPARE(f.stock(Item, W2), before);
        // The query has no filter because the test expects a single journal line. For the zero
        // case a null value would also read as 0 here; the date check that follows is what demands
        // a real line.
        QCOMPARE(f.scalar(QStringLiteral("select 数量 from 库存变动")).toDouble(), journal);
        QCOMPARE(f.scalar(QStringLiteral("select 日期 from 库存变动")).toDate(),
                 QDate::currentDate());
        // The price given to addItem must survive the posting, which changes the quantity alone.
        QCOMPARE(
            f.scalar(QStringLiteral("select 单价 from 物料仓库明细 where 仓库=:w"), {{":w", W1}})
                .toDouble(),
            3.0);
        // In the rounded case stock and journal differ by 0.0000003, and that must not count as a
        // mismatch.
        QCOMPARE(f.journalMismatches(), 0);
    }

    // A posting where the item has no stock row creates the row, so stock and journal agree.
    void postingCreatesMissingRow_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void postingCreatesMissingRow()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        f.addItem(Item, QStringLiteral("A"), QStringLiteral("原材料"), 7.5); // no warehouse yet
        PostingModel model(*f.db);

        Transaction transaction(*f.db);
        // W1 starts without a row, goes to -4 and then back up to -3, so the third posting has to
        // find the row the first one made. In W2, 1.00000049 rounds to 1 at six decimals.
        model.updateStock(Item, W1, 4, true);
        model.updateStockRounded(Item, W2, 1.00000049, false);
        model.updateStock(Item, W1, 1, false);
        transaction.commit();

        QCOMPARE(f.stock(Item, W1), -3.0);
        QCOMPARE(f.stock(Item, W2), 1.0);
        // Both new rows take the item's price, and their opening stock is 0, so the journal alone
        // accounts for what they hold.
        QCOMPARE(f.scalar(QStringLiteral(
                              "select count(*) from 物料仓库明细 where 单价=7.5 and 初始库存=0"))
                     .toInt(),
                 2);
        QCOMPARE(f.journalMismatches(), 0);
    }

    // Sessions posting to the same row at once lose no movement.
    void concurrentPostings_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void concurrentPostings()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        f.addWarehouse(W1);
        f.addItem(Item, QStringLiteral("A"), QStringLiteral("原材料"), 1);
        constexpr int PerSession = 40;
        QList<QThread *> threads;
        // Test macros in a worker would merely return from its lambda, so the workers count their
        // failures atomically and the main thread checks the total.
        QAtomicInt failures;
        for (int t = 0; t < 3; ++t) {
            // t is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference, so the threads must have ended before this function's
            // locals go.
            threads << QThread::create([&, t] {
                try {
                    // Each thread opens its own Database, which makes the three separate sessions
                    // competing for one row. The catch keeps exceptions inside the thread, since
                    // one that left it would end the program.
                    Database db(connection);
                    PostingModel model(db);
                    for (int i = 0; i < PerSession; ++i) {
                        Transaction transaction(db);
                        model.updateStock(Item, W1, 0.5, t == 2); // two sessions in, one out
                        transaction.commit();
                    }
                } catch (const std::exception &error) {
                    qWarning("%s", error.what());
                    failures.ref();
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : std::as_const(threads)) {
            // A QThread may not be destroyed while it runs, so the delete comes after a successful
            // wait.
            QVERIFY(thread->wait(120000));
            delete thread;
        }
        QCOMPARE(failures.loadRelaxed(), 0);
        // Two sessions add and one takes away, which leaves the amount of one session: 40 + 40 -
        // 40 postings of 0.5 make 20. The steps of 0.5 are exact in binary, so no error builds up.
        QCOMPARE(f.stock(Item, W1), PerSession * 0.5);
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from 库存变动")).toInt(), 3 * PerSession);
        QCOMPARE(f.journalMismatches(), 0);
    }

    void postingFailsOnBadItem_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void postingFailsOnBadItem()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        PostingModel model(*f.db);
        Transaction transaction(*f.db);
        // Text that is no item number must raise DbError; the transaction ends without a commit.
        QVERIFY_THROWS_EXCEPTION(DbError, model.updateStock(QStringLiteral("x1"), W1, 1, false));
    }

    // Reversal takes the warehouse and items stored with the document.
    void reverseStoredLines_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void reverseStoredLines()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        f.addWarehouse(W1);
        f.addWarehouse(W2);
        f.addItem(Item, QStringLiteral("A"), QStringLiteral("原材料"), 1);
        f.addItem(Other, QStringLiteral("B"), QStringLiteral("原材料"), 1);
        f.exec(QStringLiteral("insert into 物料进仓主表(进仓单号,仓库) values('JH1',:w)"),
               {{":w", W2}});
        // The JH2 line uses the same item with a quantity of 100, so a reversal that ignored the
        // document number would show at once in the stock of Item.
        f.exec(
            QStringLiteral("insert into 物料进仓明细(进仓单号,物料编号,净重) values('JH1',:a,2.5),"
                           "('JH1',:b,4),('JH2',:a2,100)"),
            {{":a", Item}, {":b", Other}, {":a2", Item}});
        PostingModel model(*f.db);
        Transaction transaction(*f.db);
        // These postings stand for the original booking of JH1, so that a correct reversal brings
        // both rows back to exactly 0.
        model.updateStock(Item, W2, 2.5, false);
        model.updateStock(Other, W2, 4, false);
        // The key column picks the document's lines, and the header table supplies the warehouse,
        // here W2. The call below needs the leading :: because this slot has the same name and
        // would hide the free function.
        StoredLines lines;
        lines.table = QStringLiteral("物料进仓明细");
        lines.keyColumn = QStringLiteral("进仓单号");
        lines.headerTable = QStringLiteral("物料进仓主表");
        lines.rounded = true;
        ::reverseStoredLines(model, *f.db, lines, QStringLiteral("JH1"));
        transaction.commit();

        // W1 must stay at 0 as well: it has rows for both items, but the header names W2.
        QCOMPARE(f.stock(Item, W2), 0.0);
        QCOMPARE(f.stock(Other, W2), 0.0);
        QCOMPARE(f.stock(Item, W1), 0.0);
        // A reversal adds lines and removes none: two for the booking and two for its undoing.
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from 库存变动")).toInt(), 4);
        QCOMPARE(f.journalMismatches(), 0);
    }

    // A write's user-log line comes first and its postings wait for the rest of it, their journal
    // lines included: then the stock rows are changed in the order of their locks, each row once
    // per kind of posting (on PostgreSQL the rows of a kind in one statement), so that a row every
    // writer posts to is held only for the end of the transaction. The journal keeps a line per
    // posting.
    void postingsOfAWriteComeLast_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void postingsOfAWriteComeLast()
    {
        QFETCH(QString, connection);
        StockFixture f(connection);
        f.addWarehouse(W1);
        f.addItem(Item, QStringLiteral("A"), QStringLiteral("原材料"), 1);
        f.addItem(Other, QStringLiteral("B"), QStringLiteral("原材料"), 1);
        // No stock rows in W2 yet: its first posting makes the row, the next one changes it.
        f.addWarehouse(W2);
        PostingModel model(*f.db);
        static QStringList ran;
        static int updates;
        // The statics outlive a data row, so what the previous database kind recorded has to be
        // cleared.
        ran.clear();
        updates = 0;
        SqlQuery::setObserver([](Database &, const QString &sql, const QVariantMap &values) {
            if (sql.startsWith(QStringLiteral("update 物料仓库明细"))) {
                ++updates;
                // An update without :rows changes a single row, named by :w and :id. Otherwise
                // :rows holds a JSON array, and its entries are recorded in array order, so one
                // batched statement can be checked for lock order like several single ones.
                if (!values.contains(":rows")) {
                    ran << values.value(":w").toString() + values.value(":id").toString();
                    return;
                }
                const QJsonArray rows
                    = QJsonDocument::fromJson(values.value(":rows").toString().toUtf8()).array();
                for (const QJsonValue &row : rows) {
                    ran << row[QStringLiteral("w")].toString()
                               + QString::number(row[QStringLiteral("id")].toInteger());
                }
            } else if (sql.contains(QStringLiteral("计量单位"))) {
                ran << QStringLiteral("unit");
            } else if (sql.contains(QStringLiteral("库存变动"))) {
                ran << QStringLiteral("journal");
            } else if (sql.contains(QStringLiteral("UserLogs"))) {
                ran << QStringLiteral("log");
            }
        });
        QString msg;
        const bool ok
            = model.runWrite(msg, {QStringLiteral("error"), QStringLiteral("log"), {}}, [&] {
                  // Postings of one kind to one row merge: Other in W1 gets 1 - 0.5 plainly and 3
                  // rounded, so 3.5 in all; Item in W2 gets -1 and 0.25, so -0.75. The unit insert
                  // is called last but must run before any stock row changes.
                  model.updateStock(Other, W1, 1, false);
                  model.updateStock(Item, W1, 2, false);
                  model.updateStockRounded(Other, W1, 3, false);
                  model.updateStock(Other, W1, 0.5, true);
                  model.updateStock(Item, W2, 1, true);
                  model.updateStockRounded(Item, W2, 0.25, false);
                  execSql(*f.db, QStringLiteral("insert into 计量单位(名称,比率) values('x',1)"));
              });
        // Removed before the first check, which could leave the function early, and before the
        // queries below, whose SQL names the journal table and would be recorded too.
        SqlQuery::setObserver(nullptr);
        QVERIFY2(ok, qPrintable(msg));
        QStringList rows{
            W1 + QString::number(Item), W1 + QString::number(Other), W2 + QString::number(Item)};
        // The expected order comes from stockRowKey itself, so the test follows the lock order
        // without spelling it out.
        std::sort(rows.begin(), rows.end(), [](const QString &a, const QString &b) {
            return stockRowKey(a.left(2), a.mid(2).toLongLong())
                   < stockRowKey(b.left(2), b.mid(2).toLongLong());
        });
        // Other in W1 and Item in W2 are posted once plainly and once rounded.
        const QStringList beforeLocks = QStringList{QStringLiteral("log"), QStringLiteral("unit")}
                                        + QStringList(6, QStringLiteral("journal"));
        QCOMPARE(ran.mid(0, 8), beforeLocks);
        // Eight entries before the locks, then five row changes: three rows for the plain kind and
        // two for the rounded kind.
        QCOMPARE(ran.size(), 13);
        // removeDuplicates keeps the first of equal entries, so this compares the order in which
        // the rows are first touched.
        QStringList posted = ran.mid(8);
        posted.removeDuplicates();
        QCOMPARE(posted, rows);
        // PostgreSQL needs one statement per kind, hence 2; otherwise there is one per row and
        // kind, hence 5.
        QCOMPARE(updates, f.db->isPostgres() ? 2 : 5);
        QCOMPARE(f.scalar(QStringLiteral(
                              "select 仓存量 from 物料仓库明细 where 仓库=:w and 物料编号=:i"),
                          {{":w", W1}, {":i", Other}})
                     .toDouble(),
                 3.5);
        QCOMPARE(f.scalar(QStringLiteral(
                              "select 仓存量 from 物料仓库明细 where 仓库=:w and 物料编号=:i"),
                          {{":w", W2}, {":i", Item}})
                     .toDouble(),
                 -0.75);
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from 库存变动")).toInt(), 6);
    }

    // The one write helper: a refusal from the checks or the write rolls back and is the answer;
    // a failed write rolls back and answers the error text; a failed check reaches the caller;
    // only a write that went through leaves its user-log line.
    void runWrite_data()
    {
        TestDatabases::addColumn();
        QTest::addColumn<QString>("fails");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        // fails names a step and how it ends, and an empty text lets the write through. "kept" is
        // the text msg holds beforehand, so a successful write must leave msg alone. The last case
        // has no message because the error is thrown to the caller.
        const struct
        {
            const char *name, *fails, *message;
            bool ok;
        } cases[] = {
            {"written", "", "kept", true},
            {"refused by the check", "check refuses", "已经存在!", false},
            {"refused by the write", "write refuses", "不能为0!", false},
            {"write fails", "write fails", "建立时更新错误!", false},
            {"check fails", "check fails", "", false},
        };
        for (const QString &kind : TestDatabases::kinds()) {
            for (const auto &c : cases) {
                TestDatabases::newRow(kind, c.name)
                    << QString::fromUtf8(c.fails) << c.ok << QString::fromUtf8(c.message);
            }
        }
    }
    void runWrite()
    {
        QFETCH(QString, connection);
        QFETCH(QString, fails);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        StockFixture f(connection);
        PostingModel model(*f.db);
        const auto written = [&] {
            return f.scalar(QStringLiteral("select count(*) from 计量单位 where 名称='x'")).toInt();
        };
        // Ends the named step as the case asks: a Refusal carries the expected answer, while the
        // unknown column provokes a real database error.
        const auto step = [&](const QString &name) {
            if (fails == name + QStringLiteral(" refuses"))
                throw Refusal(message);
            if (fails == name + QStringLiteral(" fails"))
                execSql(*f.db, QStringLiteral("select no_such_column from 计量单位"));
        };
        const auto write = [&] {
            // The insert comes before the step, so a refused or failed write has a row to roll
            // back.
            execSql(*f.db,
                    QStringLiteral(
                        "insert into 计量单位(名称,比率,备注,isDefault) values('x',1,'',0)"));
            step(QStringLiteral("write"));
        };
        const WriteSteps steps(QStringLiteral("建立时更新错误!"), QStringLiteral("log"), [&] {
            step(QStringLiteral("check"));
        });
        // Logs are compared with this starting count, so entries already in the table don't
        // matter.
        const int logs = f.scalar(QStringLiteral("select count(*) from UserLogs")).toInt();
        QString msg = QStringLiteral("kept");
        if (fails == QStringLiteral("check fails")) {
            QVERIFY_THROWS_EXCEPTION(DbError, model.runWrite(msg, steps, write));
            QCOMPARE(msg, QStringLiteral("kept"));
        } else {
            QCOMPARE(model.runWrite(msg, steps, write), ok);
            QCOMPARE(msg, message);
        }
        QCOMPARE(written(), ok ? 1 : 0);
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from UserLogs")).toInt(),
                 logs + (ok ? 1 : 0));
    }

    void linesPacket()
    {
        DataPacket packet;
        packet.addField(QStringLiteral("物料编号"), DataPacket::FieldType::Int32);
        packet.addField(QStringLiteral("Weight"), DataPacket::FieldType::Double);
        packet.addField(QStringLiteral("数量"), DataPacket::FieldType::String, 20);
        packet.appendRow({10000, 2.5, QStringLiteral("3")});
        // A null weight and a text that is no number, for the two ways of reading a bad value
        // below.
        packet.appendRow({10001, QVariant(), QStringLiteral("x")});
        packet.appendRow({10002, 1.0, QStringLiteral("1")});
        // The deleted row must drop out of count(), though the packet still carries a change log.
        packet.deleteRow(2);
        QString params;
        ParamDoc::setParam(params, QStringLiteral("进仓明细"), packet.toXml());

        const LinesPacket lines(Params(params), QStringLiteral("进仓明细"));
        QCOMPARE(lines.count(), 2);
        QVERIFY(lines.hasChangeLog());
        // Field names match regardless of case, and text fields are read as numbers where they
        // hold one.
        QCOMPARE(lines.number(0, QStringLiteral("weight")), 2.5);
        QCOMPARE(lines.number(0, QStringLiteral("数量")), 3.0);
        QCOMPARE(lines.integer(1, QStringLiteral("物料编号")), 10001);
        QCOMPARE(lines.number(1, QStringLiteral("WEIGHT")), 0.0); // null reads as 0
        // Text that is no number throws instead of reading as 0 like null, and 2.5 is refused as
        // an integer instead of being cut to 2.
        QVERIFY_THROWS_EXCEPTION(DbError, lines.number(1, QStringLiteral("数量")));
        QVERIFY_THROWS_EXCEPTION(DbError, lines.integer(0, QStringLiteral("weight")));

        // A missing parameter and a malformed one are both empty; isWellFormed() is what tells
        // them apart, being false just for the second.
        const LinesPacket missing(Params(params), QStringLiteral("missing"));
        QVERIFY(missing.isEmpty());
        QVERIFY(missing.isWellFormed());
        QVERIFY(lines.isWellFormed());
        QString bad;
        ParamDoc::setParam(bad, QStringLiteral("进仓明细"), QStringLiteral("<x/>"));
        const LinesPacket notPacket(Params(bad), QStringLiteral("进仓明细"));
        QVERIFY(notPacket.isEmpty());
        QVERIFY(!notPacket.isWellFormed());
    }
};

QTEST_GUILESS_MAIN(StockPostingTest)
#include "tst_stockposting.moc"

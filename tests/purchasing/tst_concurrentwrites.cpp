#include "purchasingfixture.h"
#include "stockchecks.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <optional>

using namespace Common;
using namespace Server;

using F = PurchasingFixture;

namespace {

constexpr int Writers = 8;
constexpr int Rounds = 4;

// Five lines over both items, in an order that differs between writers, so that their stock
// updates cross.
QString crossingLines(int writer)
{
    QList<QVariantList> rows;
    for (int line = 0; line < 5; ++line) {
        const int item = (line + writer) % 2 == 0 ? F::A : F::B;
        rows << QVariantList{item, 2, 1, "kg", 1 + line};
    }
    return F::receiptLines(rows);
}

// A writer in the middle of its transaction: it has posted stock and not committed yet.
class OpenPosting : public Model
{
public:
    explicit OpenPosting(const QString &connection)
        : m_db(connection)
    {
        setContext(&m_user, &m_db, nullptr);
        m_transaction.emplace(m_db);
    }
    bool checkRight(const QString &) override { return true; }
    void query(const Params &, int &) override {}
    bool execute(const Params &, QString &) override { return false; }

    void post(int item, double quantity) { updateStock(item, F::W1, quantity, false); }
    void commit() { m_transaction->commit(); }

private:
    UserLoginInfo m_user;
    Database m_db;
    std::optional<Transaction> m_transaction;
};

// Waits until a session of the database waits for a lock another one holds.
bool someoneWaits(F &f)
{
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (f.count("select count(*) from pg_stat_activity where wait_event_type='Lock'") > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

// Writers of several kinds at once on one database, each a session on its own thread as the
// server runs them: receipts whose stock updates cross, payments settling the same receipt lines,
// and customers numbered "largest plus one". Every write succeeds, and stock, allocation and
// numbers come out as if the writes had run one after another.
class ConcurrentWritesTest : public QObject
{
    Q_OBJECT

private slots:
    void eightWriters_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void eightWriters()
    {
        QFETCH(QString, connection);
        F f(connection);
        QVERIFY(f.receipt(200401, "R0", F::receiptLines({{F::A, 100, 10, "kg", 10}})));
        const int logsBefore = f.count("select count(*) from UserLogs");

        QAtomicInt failures;
        QList<QThread *> threads;
        for (int t = 0; t < Writers; ++t) {
            threads << QThread::create([&, t] {
                LoggedInFixture session(connection);
                const auto failed = [&](bool ok, const QString &msg) {
                    if (!ok) {
                        qWarning("writer %d: %s", t, qPrintable(msg));
                        failures.ref();
                    }
                };
                for (int i = 0; i < Rounds; ++i) {
                    QString msg;
                    const QString suffix = QStringLiteral("%1-%2").arg(t).arg(i);
                    failed(session.call(100011,
                                        200401,
                                        {{"进仓单号", QStringLiteral("T") + suffix},
                                         {"仓库", F::W1},
                                         {"供应商", F::Supplier},
                                         {"进仓日期", "2026-03-10"},
                                         {"收款", "未付款"},
                                         {"进仓明细", crossingLines(t)}},
                                        &msg),
                           msg);
                    failed(session.call(100028,
                                        200401,
                                        {{"付款编号", QStringLiteral("P") + suffix},
                                         {"付款金额", 1},
                                         {"供应商", F::Supplier},
                                         {"付款日期", "2026-03-31"},
                                         {"付款明细",
                                          F::packet({"进仓单号", "物料编号", "金额", "备注"},
                                                    {{"R0", F::A, 1, ""}})}},
                                        &msg),
                           msg);
                    failed(session.call(100005,
                                        200401,
                                        {{"名称", QStringLiteral("客户") + suffix}},
                                        &msg),
                           msg);
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : std::as_const(threads)) {
            QVERIFY(thread->wait(300000));
            delete thread;
        }

        QCOMPARE(failures.loadRelaxed(), 0);
        constexpr int Writes = Writers * Rounds;
        QCOMPARE(StockChecks::journalMismatches(f.db()), 0);
        // Each receipt books 1+2+3+4+5 = 15 over both items.
        QCOMPARE(f.scalar("select sum(仓存量) from 物料仓库明细 where 仓库=:w", {{":w", F::W1}})
                     .toDouble(),
                 10.0 + 15.0 * Writes);
        QCOMPARE(f.paidMismatches(), 0);
        QCOMPARE(f.paidOn("R0", F::A), Money::fromMilli(Writes * 1000));
        QCOMPARE(f.count("select count(distinct 编号) from 客户资料"), Writes);
        QCOMPARE(f.count("select count(*) from 客户资料"), Writes);
        // One user-log line per write, each committed with its write.
        QCOMPARE(f.count("select count(*) from UserLogs") - logsBefore, 3 * Writes);
    }

    // Stock postings hold the rows they post, not the whole stock: a receipt of another item
    // commits while a writer holds its row. (SQLite has one writer at a time.)
    void otherRowsDoNotWait()
    {
        if (!TestDatabases::postgresAvailable())
            QSKIP("needs PostgreSQL (concurrent write transactions)");
        const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
        F f(connection);
        OpenPosting holder(connection);
        holder.post(F::A, 5);

        bool ok = false;
        QString msg;
        QThread *other = QThread::create([&] {
            LoggedInFixture session(connection);
            ok = session.call(100011,
                              200401,
                              {{"进仓单号", "R1"},
                               {"仓库", F::W1},
                               {"供应商", F::Supplier},
                               {"进仓日期", "2026-03-10"},
                               {"收款", "未付款"},
                               {"进仓明细", F::receiptLines({{F::B, 2, 1, "kg", 3}})}},
                              &msg);
        });
        other->start();
        const bool finished = other->wait(60000);
        holder.commit();
        other->wait();
        delete other;
        QVERIFY2(finished, "the receipt of another item waited for the open posting");
        QVERIFY2(ok, qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 5.0);
        QCOMPARE(f.stock(F::B, F::W1), 3.0);
    }

    // A stocktake replaces the stock it reads: it waits for a posting of its row that has not
    // committed, and keeps the difference to the stock with that posting in it.
    void stocktakeWaitsForPosting()
    {
        if (!TestDatabases::postgresAvailable())
            QSKIP("needs PostgreSQL (concurrent write transactions)");
        const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
        F f(connection);
        OpenPosting holder(connection);
        holder.post(F::A, 5);

        bool ok = false;
        QString msg;
        QThread *stocktake = QThread::create([&] {
            LoggedInFixture session(connection);
            ok = session.call(100014,
                              200401,
                              {{"货号", "A-1"}, {"仓库", F::W1}, {"实际库存", "100"}},
                              &msg);
        });
        stocktake->start();
        const bool waited = someoneWaits(f);
        holder.commit();
        stocktake->wait();
        delete stocktake;
        QVERIFY(waited);
        QVERIFY2(ok, qPrintable(msg));
        QCOMPARE(f.stock(F::A, F::W1), 100.0);
        QCOMPARE(f.scalar("select 盘点数量 from 库存盘点").toDouble(), 95.0);
    }

    // The user-log line commits with the write it records: when the line cannot commit, neither
    // does the write, and the call answers false.
    void userLogInWriteTransaction()
    {
        if (!TestDatabases::postgresAvailable())
            QSKIP("needs PostgreSQL (a constraint checked at commit)");
        F f(TestDatabases::fresh(QStringLiteral("postgres")));
        f.db().exec("create table guard_parent(id integer primary key)");
        f.db().exec("create table guard_child(id integer references guard_parent(id) "
               "deferrable initially deferred)");
        f.db().exec("create function guard_log() returns trigger language plpgsql as "
               "$$ begin insert into guard_child values(1); return new; end $$");
        f.db().exec("create trigger userlogs_guard after insert on UserLogs for each row "
               "execute function guard_log()");
        QVERIFY(!f.receipt(200401, "R1", F::receiptLines({{F::A, 1, 1, "kg", 1}})));
        QCOMPARE(f.count("select count(*) from 物料进仓主表"), 0);
        QCOMPARE(f.count("select count(*) from 库存变动"), 0);
        QCOMPARE(f.count("select count(*) from UserLogs"), 0);
    }
};

QTEST_GUILESS_MAIN(ConcurrentWritesTest)
#include "tst_concurrentwrites.moc"

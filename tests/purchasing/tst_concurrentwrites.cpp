#include "purchasingfixture.h"
#include "stockchecks.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <memory>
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

// A new PostgreSQL database of the fixture on which another writer has posted 5 of A to W1 and
// not committed yet.
struct HeldPosting
{
    HeldPosting() { holder.post(F::A, 5); }

    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    F f{connection};
    OpenPosting holder{connection};
};

// A call of a session of its own on another thread, as the server runs a second client: it starts
// at once and the thread ends with the call.
class CallOnOtherThread
{
public:
    CallOnOtherThread(const QString &connection,
                      int function,
                      int operation,
                      const ClientRequest::Values &values)
        : m_thread(QThread::create([=, this] {
            LoggedInFixture session(connection);
            m_ok = session.call(function, operation, values, &m_msg);
        }))
    {
        m_thread->start();
    }
    ~CallOnOtherThread() { m_thread->wait(); }

    bool finishesWithin(int milliseconds) { return m_thread->wait(milliseconds); }
    // Waits for the end of the call; true when it succeeded.
    bool succeeded()
    {
        m_thread->wait();
        return m_ok;
    }
    QString message() const { return m_msg; }

private:
    bool m_ok = false;
    QString m_msg;
    std::unique_ptr<QThread> m_thread;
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
                    failed(session.call(
                               100005, 200401, {{"名称", QStringLiteral("客户") + suffix}}, &msg),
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
        HeldPosting held;
        CallOnOtherThread other(held.connection,
                                100011,
                                200401,
                                {{"进仓单号", "R1"},
                                 {"仓库", F::W1},
                                 {"供应商", F::Supplier},
                                 {"进仓日期", "2026-03-10"},
                                 {"收款", "未付款"},
                                 {"进仓明细", F::receiptLines({{F::B, 2, 1, "kg", 3}})}});
        const bool finished = other.finishesWithin(60000);
        held.holder.commit();
        QVERIFY2(finished, "the receipt of another item waited for the open posting");
        QVERIFY2(other.succeeded(), qPrintable(other.message()));
        QCOMPARE(held.f.stock(F::A, F::W1), 5.0);
        QCOMPARE(held.f.stock(F::B, F::W1), 3.0);
    }

    // A stocktake replaces the stock it reads: it waits for a posting of its row that has not
    // committed, and keeps the difference to the stock with that posting in it.
    void stocktakeWaitsForPosting()
    {
        if (!TestDatabases::postgresAvailable())
            QSKIP("needs PostgreSQL (concurrent write transactions)");
        HeldPosting held;
        CallOnOtherThread stocktake(held.connection,
                                    100014,
                                    200401,
                                    {{"货号", "A-1"}, {"仓库", F::W1}, {"实际库存", "100"}});
        const bool waited = someoneWaits(held.f);
        held.holder.commit();
        QVERIFY(waited);
        QVERIFY2(stocktake.succeeded(), qPrintable(stocktake.message()));
        QCOMPARE(held.f.stock(F::A, F::W1), 100.0);
        QCOMPARE(held.f.scalar("select 盘点数量 from 库存盘点").toDouble(), 95.0);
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

/*
 * Runs real threads against ReadTurns to check that it admits no more callers than it has places
 * and serves the waiting ones in order of arrival. Both tests poll waiting() until the expected
 * threads are queued before giving a place back, so the result does not depend on scheduling.
 * Threads are joined before the final comparisons.
 */
#include "readturns.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Server;

class TestReadTurns : public QObject
{
    Q_OBJECT

private slots:
    void placesLimitTheReadsAtOnce_data();
    void placesLimitTheReadsAtOnce();
    void readsGetPlacesInTheOrderTheyCame();
};

void TestReadTurns::placesLimitTheReadsAtOnce_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<int>("reads");
    QTest::newRow("one place") << 1 << 5;
    QTest::newRow("three places") << 3 << 12;
    QTest::newRow("more places than reads") << 8 << 4;
}

// The reads that hold a place stay inside until let go: exactly as many as there are places get
// in, the others wait, and every one of them gets in once places are given back.
void TestReadTurns::placesLimitTheReadsAtOnce()
{
    QFETCH(int, places);
    QFETCH(int, reads);
    ReadTurns turns(places);
    std::atomic<int> inside{0};
    std::atomic<int> done{0};
    std::atomic<bool> letGo{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < reads; ++i) {
        threads.emplace_back([&] {
            turns.acquire();
            ++inside;
            while (!letGo)
                std::this_thread::yield();
            --inside;
            ++done;
            turns.release();
        });
    }
    // Three places and 12 reads admit 3 and leave 9 waiting; eight places and 4 reads admit all 4
    // and leave 0.
    const int admitted = qMin(places, reads);
    QTRY_COMPARE(inside.load(), admitted);
    QTRY_COMPARE(turns.waiting(), reads - admitted);
    // Gives a read admitted beyond the limit time to show up in the count.
    QTest::qWait(20);
    QCOMPARE(inside.load(), admitted);
    letGo = true;
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(done.load(), reads);
    QCOMPARE(turns.waiting(), 0);
}

void TestReadTurns::readsGetPlacesInTheOrderTheyCame()
{
    ReadTurns turns(1);
    // Holding the only place makes every thread started below queue.
    turns.acquire();
    std::mutex lock;
    QList<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            turns.acquire();
            {
                // Keeps the list intact even if two threads were let in at once.
                const std::lock_guard guard(lock);
                order.append(i);
            }
            turns.release();
        });
        // Thread i must be queued before the next starts, which fixes the arrival order.
        QTRY_COMPARE(turns.waiting(), i + 1);
    }
    turns.release();
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(order, QList<int>({0, 1, 2, 3, 4}));
}

QTEST_GUILESS_MAIN(TestReadTurns)
#include "tst_readturns.moc"

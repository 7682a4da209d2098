#include "extensionpath.h"
#include "workerpool.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Isapi;
using Common::Precedence;

namespace {

// Holds the jobs that wait on it until opened.
class Gate
{
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

} // namespace

// The order in which the web host's threads serve waiting requests, and the extension whose
// standing of the client's address decides it.
class RequestOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void extensionOfRequest_data();
    void extensionOfRequest();
    void waitingJobsTakeTurnsByAddress();
    void failingAddressesHoldAtMostHalf();
};

void RequestOrderTest::extensionOfRequest_data()
{
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QString>("extension");
    const QString web = QStringLiteral("TintoraWeb");
    QTest::newRow("SOAP") << QByteArray("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1")
                          << web;
    QTest::newRow("letter case, query")
        << QByteArray("GET /webservice/TintoraWeb.DLL?wsdl HTTP/1.1") << web;
    // Forms the server library serves as the same path: a guess sent so must not pass as
    // another's request.
    QTest::newRow("spaces around the target")
        << QByteArray("POST   /WebService/TintoraWeb.dll/soap HTTP/1.1") << web;
    QTest::newRow("encoded dot") << QByteArray("POST /WebService/TintoraWeb%2Edll/soap HTTP/1.1")
                                 << web;
    QTest::newRow("encoded name") << QByteArray("POST /WebService/%54intoraWeb.dll HTTP/1.1")
                                  << web;
    QTest::newRow("other folder") << QByteArray("GET /Other/TintoraWeb.dll HTTP/1.1") << QString();
    QTest::newRow("no suffix") << QByteArray("GET /WebService/TintoraWeb HTTP/1.1") << QString();
    QTest::newRow("no target") << QByteArray("GET") << QString();
}

void RequestOrderTest::extensionOfRequest()
{
    QFETCH(QByteArray, requestLine);
    QFETCH(QString, extension);
    QCOMPARE(Isapi::extensionOfRequest((requestLine + "\r\nHost: x\r\n\r\n").toStdString()),
             extension);
}

// With the only thread busy, the waiting jobs run usual first, then new, then failing, each kind
// one address after another and each address's jobs in their order.
void RequestOrderTest::waitingJobsTakeTurnsByAddress()
{
    WorkerPool pool(1);
    Gate gate;
    std::atomic<bool> started{false};
    pool.enqueue([&] {
        started = true;
        gate.wait();
    });
    QVERIFY(QTest::qWaitFor([&] { return started.load(); }, 5000));
    std::mutex mutex;
    QStringList order;
    const auto job = [&](const QString &name) {
        return [&, name] {
            const std::lock_guard lock(mutex);
            order << name;
        };
    };
    pool.enqueue(job("failing a"), "10.0.0.1", Precedence::Failing);
    pool.enqueue(job("new b1"), "10.0.0.2", Precedence::New);
    pool.enqueue(job("new b2"), "10.0.0.2", Precedence::New);
    pool.enqueue(job("new c"), "10.0.0.3", Precedence::New);
    pool.enqueue(job("usual d"), "10.0.0.4", Precedence::Usual);
    pool.enqueue(job("failing e"), "10.0.0.5", Precedence::Failing);
    gate.open();
    pool.shutdown();
    QCOMPARE(order,
             QStringList({"usual d", "new b1", "new c", "new b2", "failing a", "failing e"}));
}

// Jobs of failing addresses take at most half of the threads, however many wait: the others
// serve a newcomer at once; the rest of the failing ones run as places free up.
void RequestOrderTest::failingAddressesHoldAtMostHalf()
{
    constexpr int Failing = 10;
    WorkerPool pool(4);
    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    for (int i = 0; i < Failing; ++i) {
        pool.enqueue(
            [&] {
                const int now = ++running;
                int seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                gate.wait();
                --running;
                ++done;
            },
            QStringLiteral("10.0.1.%1").arg(i + 1),
            Precedence::Failing);
    }
    QVERIFY(QTest::qWaitFor([&] { return running == 2; }, 5000));
    std::atomic<bool> served{false};
    pool.enqueue([&] { served = true; }, "10.0.2.1", Precedence::New);
    QVERIFY(QTest::qWaitFor([&] { return served.load(); }, 5000));
    QCOMPARE(running.load(), 2);
    gate.open();
    QVERIFY(QTest::qWaitFor([&] { return done == Failing; }, 5000));
    QCOMPARE(most.load(), 2);
}

QTEST_GUILESS_MAIN(RequestOrderTest)
#include "tst_requestorder.moc"

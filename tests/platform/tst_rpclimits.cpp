#include "listenbacklog.h"
#include "rawpeer.h"
#include "requirement.h"
#include "rpcclient.h"
#include "rpcserver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace Rpc;

// The allocator's trim, counted instead of run: the server's calls resolve to this definition.
namespace {
std::atomic<int> trims{0};
}
extern "C" int malloc_trim(size_t)
{
    ++trims;
    return 0;
}

namespace {

constexpr int SlowCallMs = 900;

// Logs in with "login" and "slow login"; echoes every other text. A text that begins with "slow"
// is answered after SlowCallMs, as a login waits for its password check on a busy server.
class EchoSession : public RpcSession
{
public:
    bool process(const QString &params, QString &result) override
    {
        if (params.startsWith(QLatin1String("slow")))
            QThread::msleep(SlowCallMs);
        m_loggedIn = m_loggedIn || params == QLatin1String("login")
                     || params == QLatin1String("slow login");
        result = QStringLiteral("echo:%1").arg(params.size());
        return true;
    }
    bool request(const QString &, QString &) override { return false; }
    bool dataSynch(const QString &, const QString &) override { return false; }
    bool sendAttachment(const QString &, const QByteArray &) override { return false; }
    bool getAttachment(const QString &, QByteArray &) override { return false; }
    bool acceptsLargeFrames(const QString &) const override { return m_loggedIn; }

private:
    bool m_loggedIn = false;
};

bool connects(RawPeer &peer, int id = 1)
{
    return peer.call(id, "Connect", kConnectParams).value("result").toObject().value("bRet")
           == QJsonValue(true);
}

bool echoes(RawPeer &peer, int id)
{
    return peer.call(id, "Process", QJsonObject{{"Params", "x"}})
               .value("result")
               .toObject()
               .value("sResult")
           == QLatin1String("echo:1");
}

bool logsIn(RawPeer &peer, int id)
{
    return peer.call(id, "Process", QJsonObject{{"Params", "login"}}).contains("result");
}

// Opened and connected peers, each one call made.
std::vector<std::unique_ptr<RawPeer>> connectedPeers(quint16 port, int count)
{
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < count; ++i) {
        auto peer = std::make_unique<RawPeer>();
        if (!peer->open(port) || !connects(*peer) || !echoes(*peer, 2))
            return {};
        peers.push_back(std::move(peer));
    }
    return peers;
}

} // namespace

// The limits that keep the server usable before logins and under many connections.
class TestRpcLimits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void smallFramesUntilLogin_data();
    void smallFramesUntilLogin();
    void connectionsOverALimitAreClosed_data();
    void connectionsOverALimitAreClosed();
    void connectionWithoutConnectIsClosed();
    void sessionsHoldThreadsOnlyOnceLoggedIn();
    void connectionsBeforeLoginAreCapped_data();
    void connectionsBeforeLoginAreCapped();
    void connectionNotLoggedInByTheDeadlineIsClosed();
    void callUnderWayAtTheLoginDeadlineIsAnswered_data();
    void callUnderWayAtTheLoginDeadlineIsAnswered();
    void sessionEndsShareOnePeriodicTrim();
    void framesUnderWayShareOneBudget();
    void longFrameLeavesNoRoomBehind_data();
    void longFrameLeavesNoRoomBehind();
    void listensWithTheSystemBacklog();

private:
    RpcServer *m_server = nullptr;
};

void TestRpcLimits::init()
{
    m_server = new RpcServer([](const QString &) { return std::make_unique<EchoSession>(); });
    m_server->setWorkerCount(2);
}

void TestRpcLimits::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

void TestRpcLimits::smallFramesUntilLogin_data()
{
    QTest::addColumn<bool>("connectFirst");
    QTest::newRow("before Connect") << false;
    QTest::newRow("after Connect, before login") << true;
}

// A large frame from a client that has not logged in is answered and the connection closed,
// before its body is read; once logged in, the same frame is read and answered.
void TestRpcLimits::smallFramesUntilLogin()
{
    QFETCH(bool, connectFirst);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    const QByteArray params(1400 * 1000, 'p');
    const QByteArray large
        = frame(callBody(2, "Process", QJsonObject{{"Params", QString(params)}}));

    RawPeer stranger;
    QVERIFY(stranger.open(m_server->port()));
    if (connectFirst)
        QVERIFY(connects(stranger));
    stranger.send(large.left(64 * 1024));
    const QJsonObject refused = stranger.reply();
    QCOMPARE(errorCode(refused), int(Rpc::FrameTooLarge));
    QVERIFY(refused.value("error").toObject().value("message").toString().contains("login"));
    QVERIFY(stranger.waitClosed());

    RawPeer user;
    QVERIFY(user.open(m_server->port()));
    QVERIFY(connects(user));
    QVERIFY(user.call(3, "Process", QJsonObject{{"Params", "login"}}).contains("result"));
    user.send(large);
    QCOMPARE(user.reply(10000).value("result").toObject().value("sResult").toString(),
             QStringLiteral("echo:%1").arg(params.size()));
}

void TestRpcLimits::connectionsOverALimitAreClosed_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perAddress");
    QTest::newRow("per address") << 100 << 3;
    QTest::newRow("in total") << 3 << 100;
}

// The connection over the limit is closed at once; those within it go on working, and a closed
// one makes room for a new one.
void TestRpcLimits::connectionsOverALimitAreClosed()
{
    QFETCH(int, total);
    QFETCH(int, perAddress);
    m_server->setConnectionLimits(total, perAddress);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    QCOMPARE(m_server->maxConnections(), total);

    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        QVERIFY(peers.back()->open(m_server->port()));
        QVERIFY(connects(*peers.back()));
    }
    RawPeer over;
    QVERIFY(over.open(m_server->port()));
    QVERIFY(over.waitClosed(3000));
    for (size_t i = 0; i < peers.size(); ++i)
        QVERIFY(echoes(*peers[i], int(i) + 10));
    QCOMPARE(m_server->connectionCount(), 3);

    peers.pop_back();
    QTRY_COMPARE(m_server->connectionCount(), 2);
    RawPeer again;
    QVERIFY(again.open(m_server->port()));
    QVERIFY(connects(again));
    QVERIFY(echoes(again, 20));
}

void TestRpcLimits::connectionWithoutConnectIsClosed()
{
    m_server->setConnectTimeout(300);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    RawPeer silent;
    QVERIFY(silent.open(m_server->port()));
    RawPeer client;
    QVERIFY(client.open(m_server->port()));
    QVERIFY(connects(client));

    QVERIFY(silent.waitClosed(3000));
    QVERIFY(!client.waitClosed(300));
    QVERIFY(echoes(client, 2));
    QTRY_COMPARE(m_server->connectionCount(), 1);
}

// Sessions that have not logged in borrow a thread for each call and keep none; a login keeps
// the thread of its call for the session.
void TestRpcLimits::sessionsHoldThreadsOnlyOnceLoggedIn()
{
    m_server->setConnectionLimitsBeforeLogin(100, 100);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    const auto peers = connectedPeers(m_server->port(), 40);
    QCOMPARE(peers.size(), size_t(40));
    QCOMPARE(m_server->sessionCount(), 40);
    QTRY_COMPARE(m_server->sessionThreadCount(), 0);

    for (int i = 0; i < 3; ++i)
        QVERIFY(logsIn(*peers[size_t(i)], 3));
    QTRY_COMPARE(m_server->sessionThreadCount(), 3);
    for (size_t i = 0; i < peers.size(); ++i)
        QVERIFY(echoes(*peers[i], 4));
    QCOMPARE(m_server->sessionThreadCount(), 3);
}

void TestRpcLimits::connectionsBeforeLoginAreCapped_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perAddress");
    QTest::newRow("per address") << 100 << 3;
    QTest::newRow("in total") << 3 << 100;
}

// Beyond the cap of connections not logged in, a new one is closed at once; a login makes room.
void TestRpcLimits::connectionsBeforeLoginAreCapped()
{
    QFETCH(int, total);
    QFETCH(int, perAddress);
    m_server->setConnectionLimitsBeforeLogin(total, perAddress);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    const auto peers = connectedPeers(m_server->port(), 3);
    QCOMPARE(peers.size(), size_t(3));
    RawPeer over;
    QVERIFY(over.open(m_server->port()));
    QVERIFY(over.waitClosed(3000));

    QVERIFY(logsIn(*peers.front(), 3));
    RawPeer room;
    QVERIFY(room.open(m_server->port()));
    QVERIFY(connects(room));
    QVERIFY(echoes(room, 2));
    QCOMPARE(m_server->connectionCount(), 4);
}

// A connection busy with calls but not logged in is closed at the login deadline; a logged-in one
// stays.
void TestRpcLimits::connectionNotLoggedInByTheDeadlineIsClosed()
{
    m_server->setLoginTimeout(600);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    RawPeer user;
    QVERIFY(user.open(m_server->port()));
    QVERIFY(connects(user));
    QVERIFY(logsIn(user, 2));
    RawPeer stranger;
    QVERIFY(stranger.open(m_server->port()));
    QVERIFY(connects(stranger));

    QDeadlineTimer deadline(5000);
    int id = 10;
    while (echoes(stranger, ++id) && !deadline.hasExpired())
        QTest::qWait(50);
    QVERIFY(stranger.waitClosed(3000));
    QVERIFY(!deadline.hasExpired());
    QVERIFY(echoes(user, 3));
    QTRY_COMPARE(m_server->sessionCount(), 1);
}

void TestRpcLimits::callUnderWayAtTheLoginDeadlineIsAnswered_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("login") << QStringLiteral("slow login") << true;
    QTest::newRow("other call") << QStringLiteral("slow echo") << false;
}

// A call that runs past the login deadline gets its reply; a login made by it keeps the
// connection, any other call closes it after the reply.
void TestRpcLimits::callUnderWayAtTheLoginDeadlineIsAnswered()
{
    QFETCH(QString, params);
    QFETCH(bool, staysOpen);
    m_server->setLoginTimeout(SlowCallMs / 3);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    RawPeer peer;
    QVERIFY(peer.open(m_server->port()));
    QVERIFY(connects(peer));
    const QJsonObject reply = peer.call(2, "Process", QJsonObject{{"Params", params}});
    QCOMPARE(reply.value("result").toObject().value("sResult").toString(),
             QStringLiteral("echo:%1").arg(params.size()));
    if (staysOpen) {
        QTest::qWait(SlowCallMs);
        QVERIFY(echoes(peer, 3));
        QCOMPARE(m_server->sessionCount(), 1);
    } else {
        QVERIFY(peer.waitClosed(3000));
        QTRY_COMPARE(m_server->sessionCount(), 0);
    }
}

// Many sessions ending together hand their memory back by one periodic trim, not one each.
void TestRpcLimits::sessionEndsShareOnePeriodicTrim()
{
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    auto peers = connectedPeers(m_server->port(), 30);
    QCOMPARE(peers.size(), size_t(30));
    for (auto &peer : peers)
        QVERIFY(logsIn(*peer, 3));
    QElapsedTimer clock;
    clock.start();
    trims = 0;
    peers.clear();
    QTRY_COMPARE(m_server->sessionCount(), 0);
    QTest::qWait(RpcServer::TrimIntervalMs + 200);
    QVERIFY(trims >= 1);
    QVERIFY2(trims <= clock.elapsed() / RpcServer::TrimIntervalMs + 1,
             qPrintable(QStringLiteral("%1 trims").arg(trims.load())));
}

// Two readers on one budget: a frame that would pass it is skipped as too large, and the budget
// comes back as frames complete.
void TestRpcLimits::framesUnderWayShareOneBudget()
{
    Rpc::BufferBudget budget(100);
    Rpc::FrameReader first(1000, &budget);
    Rpc::FrameReader second(1000, &budget);
    QByteArray body;
    qint64 announced = 0;

    first.append("Content-Length: 80\r\n\r\n" + QByteArray(10, 'a'));
    QCOMPARE(first.next(body, &announced), Rpc::FrameReader::Event::NeedMore);
    QCOMPARE(budget.used(), 80);

    second.append(frame(QByteArray(30, 'b')) + frame(QByteArray(20, 'c')));
    QCOMPARE(second.next(body, &announced), Rpc::FrameReader::Event::TooLarge);
    QCOMPARE(announced, 30);
    QCOMPARE(second.next(body, &announced), Rpc::FrameReader::Event::Frame);
    QCOMPARE(body, QByteArray(20, 'c'));
    QCOMPARE(budget.used(), 80);

    first.append(QByteArray(70, 'a'));
    QCOMPARE(first.next(body, &announced), Rpc::FrameReader::Event::Frame);
    QCOMPARE(body.size(), 80);
    QCOMPARE(budget.used(), 0);

    // A reader that goes with a frame half read gives its share back.
    {
        Rpc::FrameReader gone(1000, &budget);
        gone.append("Content-Length: 60\r\n\r\nxx");
        QCOMPARE(gone.next(body, &announced), Rpc::FrameReader::Event::NeedMore);
        QCOMPARE(budget.used(), 60);
    }
    QCOMPARE(budget.used(), 0);
}

void TestRpcLimits::longFrameLeavesNoRoomBehind_data()
{
    QTest::addColumn<qint64>("maxFrameSize");
    QTest::addColumn<Rpc::FrameReader::Event>("event");
    QTest::newRow("taken") << qint64(Rpc::MaxFrameSize) << Rpc::FrameReader::Event::Frame;
    QTest::newRow("refused") << qint64(1000) << Rpc::FrameReader::Event::TooLarge;
}

// A long frame that arrived with the start of the next one leaves only that start held: the reader
// of a client lives as long as its connection.
void TestRpcLimits::longFrameLeavesNoRoomBehind()
{
    QFETCH(qint64, maxFrameSize);
    QFETCH(Rpc::FrameReader::Event, event);
    Rpc::FrameReader reader(maxFrameSize);
    const QByteArray next = "Content-Length: 5\r\n\r\nab";
    reader.append(frame(QByteArray(2 * 1024 * 1024, 'a')) + next);
    QByteArray body;
    QCOMPARE(reader.next(body), event);
    QCOMPARE(reader.bufferedSize(), next.size());
    QVERIFY2(reader.bufferedRoom() < 64 * 1024,
             qPrintable(QStringLiteral("%1 bytes held").arg(reader.bufferedRoom())));
    reader.append("cde");
    QCOMPARE(reader.next(body), Rpc::FrameReader::Event::Frame);
    QCOMPARE(body, QByteArray("abcde"));
}

// Hundreds of clients connecting at once wait in the kernel's queue, not for a retried connect.
void TestRpcLimits::listensWithTheSystemBacklog()
{
    TINTORA_REQUIRE(ListenBacklog::toolAvailable(), "ss (iproute2)");
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    QCOMPARE(ListenBacklog::ofPort(m_server->port()), ListenBacklog::systemMaximum());
}

QTEST_GUILESS_MAIN(TestRpcLimits)
#include "tst_rpclimits.moc"

#include "listenbacklog.h"
#include "rawpeer.h"
#include "requirement.h"
#include "rpcclient.h"
#include "rpcserver.h"
#include "rpcsessionthreads.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

using namespace Rpc;
using Common::Precedence;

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

// Slow calls answered so far.
std::atomic<int> slowCallsDone{0};

// Logs in with "login" and "slow login"; answers "peer" with the peer it was created for; echoes
// every other text. A text that begins with "slow" is answered after SlowCallMs, as a login waits
// for its password check on a busy server; every other call is quick.
class EchoSession : public RpcSession
{
public:
    explicit EchoSession(const QString &peer)
        : m_peer(peer)
    {}

    bool process(const QString &params, QString &result) override
    {
        if (params == QLatin1String("peer")) {
            result = m_peer;
            return true;
        }
        if (params.startsWith(QLatin1String("slow"))) {
            QThread::msleep(SlowCallMs);
            ++slowCallsDone;
        }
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
    bool quickBeforeLogin(const QString &params) const override
    {
        return !params.startsWith(QLatin1String("slow"));
    }

private:
    QString m_peer;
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

QString peerOf(RawPeer &peer, int id)
{
    return peer.call(id, "Process", QJsonObject{{"Params", "peer"}})
        .value("result")
        .toObject()
        .value("sResult")
        .toString();
}

// Opened and connected peers, each one call made.
std::vector<std::unique_ptr<RawPeer>>
connectedPeers(quint16 port, int count, const QHostAddress &from = {})
{
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < count; ++i) {
        auto peer = std::make_unique<RawPeer>();
        if (!peer->open(port, from) || !connects(*peer) || !echoes(*peer, 2))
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
    void strangersGiveWayToNewcomers_data();
    void strangersGiveWayToNewcomers();
    void proxyHeaders_data();
    void proxyHeaders();
    void proxiedClientsCountByTheirOwnAddress();
    void connectionNotLoggedInByTheDeadlineIsClosed();
    void serverTimeDoesNotCountToTheLoginDeadline_data();
    void serverTimeDoesNotCountToTheLoginDeadline();
    void crowdOfSlowCallsHoldsUpNoNewcomer_data();
    void crowdOfSlowCallsHoldsUpNoNewcomer();
    void sessionEndsShareOnePeriodicTrim();
    void callsHandMemoryBackByThePeriodicTrim();
    void framesUnderWayShareOneBudget();
    void longFrameLeavesNoRoomBehind_data();
    void longFrameLeavesNoRoomBehind();
    void listensWithTheSystemBacklog();

private:
    RpcServer *m_server = nullptr;
};

void TestRpcLimits::init()
{
    m_server
        = new RpcServer([](const QString &peer) { return std::make_unique<EchoSession>(peer); });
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

// With the places taken by logged-in sessions, the connection over the limit is closed at once;
// those within it go on working, and a closed one makes room for a new one.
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
        QVERIFY(logsIn(*peers.back(), 2));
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

void TestRpcLimits::strangersGiveWayToNewcomers_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perAddress");
    QTest::addColumn<bool>("firstBusy"); // the first stranger has a call under way
    QTest::addColumn<QString>("closed");
    QTest::newRow("per address: its oldest") << 100 << 3 << false << "first";
    QTest::newRow("per address: its oldest idle") << 100 << 3 << true << "second";
    QTest::newRow("in total: the oldest of the address with most") << 4 << 100 << false << "first";
    QTest::newRow("of all connections: likewise") << -4 << 100 << false << "first";
}

// When the places of connections not logged in are full, in total or for the newcomer's address,
// the oldest idle one that makes room (of the address that holds the most places) is closed and the newcomer goes on to log in; a logged-in
// session and a call under way are never cut.
void TestRpcLimits::strangersGiveWayToNewcomers()
{
    QFETCH(int, total);
    QFETCH(int, perAddress);
    QFETCH(bool, firstBusy);
    QFETCH(QString, closed);
    if (total < 0)
        m_server->setConnectionLimits(-total + 1, perAddress);
    else
        m_server->setConnectionLimitsBeforeLogin(total, perAddress);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    RawPeer user;
    if (total < 0) {
        QVERIFY(user.open(m_server->port(), QHostAddress("127.0.0.4")));
        QVERIFY(connects(user));
        QVERIFY(logsIn(user, 2));
    }
    const auto others = connectedPeers(m_server->port(), 1, QHostAddress("127.0.0.3"));
    QTest::qWait(20);
    const auto strangers = connectedPeers(m_server->port(), 3, QHostAddress("127.0.0.2"));
    QCOMPARE(others.size() + strangers.size(), size_t(4));
    if (firstBusy) {
        strangers[0]->send(frame(callBody(5, "Process", QJsonObject{{"Params", "slow echo"}})));
        QTest::qWait(100);
    }

    RawPeer newcomer;
    QVERIFY(newcomer.open(m_server->port(), QHostAddress("127.0.0.2")));
    QVERIFY(connects(newcomer));
    QVERIFY(logsIn(newcomer, 2));

    const std::map<QString, RawPeer *> named{
        {"other", others[0].get()}, {"first", strangers[0].get()}, {"second", strangers[1].get()}};
    for (const auto &[name, peer] : named) {
        if (name == closed) {
            QVERIFY2(peer->waitClosed(3000), qPrintable(name));
        } else if (name == "first" && firstBusy) {
            QCOMPARE(peer->reply().value("result").toObject().value("sResult").toString(),
                     QStringLiteral("echo:9"));
        } else {
            QVERIFY2(echoes(*peer, 7), qPrintable(name));
        }
    }
    QVERIFY(echoes(*strangers[2], 7));
    if (total < 0)
        QVERIFY(echoes(user, 3));
    QCOMPARE(m_server->connectionCount(), total < 0 ? 5 : 4);
}

void TestRpcLimits::proxyHeaders_data()
{
    QTest::addColumn<QString>("trusted");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("peer"); // empty: closed
    const QString here = QStringLiteral("127.0.0.1");
    const QString elsewhere = QStringLiteral("10.1.1.1");
    const QByteArray v1 = "PROXY TCP4 192.0.2.1 127.0.0.1 40000 2110\r\n";
    const QByteArray signature("\r\n\r\n\0\r\nQUIT\n", 12);
    // TCP6 from 2001:db8::5, then a NOOP TLV of two bytes.
    const QByteArray v2 = signature
                          + QByteArray::fromHex("21210029"
                                                "20010db8000000000000000000000005"
                                                "00000000000000000000000000000001"
                                                "9c40083e"
                                                "0400020000");
    const QByteArray local = signature + QByteArray::fromHex("20000000");
    QTest::newRow("trusted, v1") << here << v1 << "192.0.2.1";
    QTest::newRow("trusted, v2 with a TLV") << here << v2 << "2001:db8::5";
    QTest::newRow("trusted, v2 LOCAL: the balancer itself") << here << local << here;
    QTest::newRow("trusted, no header") << here << QByteArray() << "";
    QTest::newRow("trusted, v1 with a bad address")
        << here << QByteArray("PROXY TCP4 192.0.2 127.0.0.1 1 2\r\n") << "";
    QTest::newRow("untrusted, v1") << elsewhere << v1 << "";
    QTest::newRow("untrusted, v2") << elsewhere << v2 << "";
    QTest::newRow("untrusted, no header") << elsewhere << QByteArray() << here;
}

// A trusted proxy's connection names its client in its PROXY header, and the session gets that
// address; a header from any other address, or none from a trusted proxy, closes the connection.
void TestRpcLimits::proxyHeaders()
{
    QFETCH(QString, trusted);
    QFETCH(QByteArray, header);
    QFETCH(QString, peer);
    m_server->setTrustedProxies(trusted + QStringLiteral(", 10.9.9.9"));
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    QSignalSpy refused(m_server, &RpcServer::proxyHeaderRefused);
    RawPeer client;
    QVERIFY(client.open(m_server->port()));
    client.send(header + frame(callBody(1, "Connect", kConnectParams)));
    if (peer.isEmpty()) {
        QVERIFY(client.reply(3000).isEmpty());
        QVERIFY(client.waitClosed(3000));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QTRY_COMPARE(m_server->connectionCount(), 0);
        return;
    }
    QCOMPARE(client.reply().value("result").toObject().value("bRet"), QJsonValue(true));
    QCOMPARE(peerOf(client, 2), peer);
    QVERIFY(logsIn(client, 3));
    QCOMPARE(refused.size(), 0);
}

// Behind a balancer every connection comes from its address: the caps hold per client named in
// the headers, and a newcomer makes room among its own client's connections only.
void TestRpcLimits::proxiedClientsCountByTheirOwnAddress()
{
    m_server->setTrustedProxies(QStringLiteral("127.0.0.1"));
    m_server->setConnectionLimitsBeforeLogin(100, 2);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    const auto proxied = [&](const QByteArray &client) {
        auto peer = std::make_unique<RawPeer>();
        if (peer->open(m_server->port())) {
            peer->send("PROXY TCP4 " + client + " 127.0.0.1 1000 2110\r\n");
            connects(*peer);
        }
        return peer;
    };
    auto firstA = proxied("192.0.2.1");
    QTest::qWait(20);
    auto secondA = proxied("192.0.2.1");
    auto onlyB = proxied("192.0.2.2");
    QCOMPARE(peerOf(*onlyB, 2), QStringLiteral("192.0.2.2"));
    QCOMPARE(peerOf(*secondA, 2), QStringLiteral("192.0.2.1"));
    QCOMPARE(peerOf(*firstA, 2), QStringLiteral("192.0.2.1"));
    auto thirdA = proxied("192.0.2.1");
    QCOMPARE(peerOf(*thirdA, 2), QStringLiteral("192.0.2.1"));
    QVERIFY(firstA->waitClosed(3000));
    QVERIFY(echoes(*secondA, 3));
    QVERIFY(echoes(*onlyB, 3));
    QCOMPARE(m_server->connectionCount(), 3);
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

void TestRpcLimits::serverTimeDoesNotCountToTheLoginDeadline_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("logsIn");
    QTest::newRow("login") << QStringLiteral("slow login") << true;
    QTest::newRow("other call") << QStringLiteral("slow echo") << false;
}

// A call that runs three times as long as the login deadline does not use it up: the client may
// still call after its reply. A login made by it keeps the connection; without one the connection
// is closed once the client's own time has passed the deadline.
void TestRpcLimits::serverTimeDoesNotCountToTheLoginDeadline()
{
    QFETCH(QString, params);
    QFETCH(bool, logsIn);
    m_server->setLoginTimeout(SlowCallMs / 3);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    RawPeer peer;
    QVERIFY(peer.open(m_server->port()));
    QVERIFY(connects(peer));
    const QJsonObject reply = peer.call(2, "Process", QJsonObject{{"Params", params}});
    QCOMPARE(reply.value("result").toObject().value("sResult").toString(),
             QStringLiteral("echo:%1").arg(params.size()));
    QVERIFY(echoes(peer, 3));
    if (logsIn) {
        QTest::qWait(SlowCallMs);
        QVERIFY(echoes(peer, 4));
        QCOMPARE(m_server->sessionCount(), 1);
    } else {
        QVERIFY(peer.waitClosed(3000));
        QTRY_COMPARE(m_server->sessionCount(), 0);
    }
}

void TestRpcLimits::crowdOfSlowCallsHoldsUpNoNewcomer_data()
{
    QTest::addColumn<bool>("crowdFailing");
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("mostDoneBefore");
    // Quick calls have threads of their own: none of the crowd's slow calls is done.
    QTest::newRow("quick call beside slow ones") << false << QStringLiteral("x") << 0;
    // Failing addresses hold part of the slow threads: the newcomer's slow call starts at once,
    // beside the crowd's first ones.
    QTest::newRow("slow call beside failing ones")
        << true << QStringLiteral("slow login") << int(RpcSessionThreads::MaxLentFailing);
}

// 40 addresses each send a slow call, more than the threads lent at once; then a client from a
// new address connects and calls. Its calls are answered while most of the crowd still waits.
void TestRpcLimits::crowdOfSlowCallsHoldsUpNoNewcomer()
{
    QFETCH(bool, crowdFailing);
    QFETCH(QString, params);
    QFETCH(int, mostDoneBefore);
    constexpr int Crowd = 40;
    if (crowdFailing) {
        m_server->setAddressPrecedence([](const QString &peer) {
            return peer.startsWith(QLatin1String("127.0.1.")) ? Precedence::Failing
                                                              : Precedence::New;
        });
    }
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<RawPeer>> crowd;
    for (int i = 0; i < Crowd; ++i) {
        auto peers = connectedPeers(
            m_server->port(), 1, QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)));
        QCOMPARE(peers.size(), size_t(1));
        crowd.push_back(std::move(peers.front()));
    }
    slowCallsDone = 0;
    for (auto &peer : crowd)
        peer->send(frame(callBody(3, "Process", QJsonObject{{"Params", "slow guess"}})));
    QTest::qWait(50);

    RawPeer newcomer;
    QVERIFY(newcomer.open(m_server->port(), QHostAddress(QStringLiteral("127.0.2.1"))));
    QVERIFY(connects(newcomer));
    const QJsonObject reply
        = newcomer.call(2, "Process", QJsonObject{{"Params", params}}).value("result").toObject();
    const int done = slowCallsDone - (params.startsWith(QLatin1String("slow")) ? 1 : 0);
    QCOMPARE(reply.value("sResult").toString(), QStringLiteral("echo:%1").arg(params.size()));
    QVERIFY2(done <= mostDoneBefore,
             qPrintable(QStringLiteral("%1 of the crowd's calls were done first").arg(done)));
    for (auto &peer : crowd)
        QVERIFY(!peer->reply(15000).isEmpty());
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

// Sessions that page on, with small replies and no session ending, hand back what their calls
// freed too: once an interval, not once a call.
void TestRpcLimits::callsHandMemoryBackByThePeriodicTrim()
{
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    auto peers = connectedPeers(m_server->port(), 4);
    QCOMPARE(peers.size(), size_t(4));
    for (auto &peer : peers)
        QVERIFY(logsIn(*peer, 3));
    // What the logins asked for is done before the calls are counted.
    QTest::qWait(RpcServer::TrimIntervalMs + 200);
    trims = 0;
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    for (int id = 4; clock.elapsed() < 3 * RpcServer::TrimIntervalMs; ++id) {
        for (auto &peer : peers) {
            QVERIFY(peer->call(id, "Process", QJsonObject{{"Params", "page"}}).contains("result"));
            ++calls;
        }
    }
    QVERIFY2(trims >= 2, qPrintable(QStringLiteral("%1 trims").arg(trims.load())));
    QVERIFY2(trims <= clock.elapsed() / RpcServer::TrimIntervalMs + 1 && trims < calls,
             qPrintable(QStringLiteral("%1 trims for %2 calls").arg(trims.load()).arg(calls)));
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

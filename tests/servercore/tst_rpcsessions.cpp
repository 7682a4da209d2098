#include "database.h"
#include "datapacket.h"
#include "envelope.h"
#include "paramdoc.h"
#include "passwordguesser.h"
#include "protocol.h"
#include "rpcclient.h"
#include "serverprocess.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "textcodec.h"

#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace Common;
using namespace Rpc;

// Clients of a real server over loopback: every connection is a session of its own.
class TestRpcSessions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionsAreSeparate_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void sessionsAreSeparate();
    void largeFramesAfterLoginOrFromSynchPeers_data();
    void largeFramesAfterLoginOrFromSynchPeers();
    void startGoesOnWhenItsPortIsTaken();
    void deletedAccountEndsSession_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void deletedAccountEndsSession();
    void loginsGoAheadOfGuessers_data();
    void loginsGoAheadOfGuessers();
    void nextSessionTakesTheConnectionLeft();

private:
    static QString doc(std::initializer_list<std::pair<QString, QVariant>> values)
    {
        QString text;
        for (const auto &[name, value] : values)
            ParamDoc::setParam(text, name, value);
        return text;
    }
    static bool process(RpcClient &client, const QString &document, QString *reply)
    {
        QString result;
        const bool ok = client.process(Envelope::pack(document), result);
        *reply = ok ? Envelope::unpack(result) : result;
        return ok;
    }
    static QString login(RpcClient &client,
                         const QString &uid = QStringLiteral("system"),
                         const QString &password = QStringLiteral("system"))
    {
        QString reply;
        const bool ok = process(client,
                                doc({{"function", 100001},
                                     {"operation", 200103},
                                     {"Ver", "7.5"},
                                     {"uid", uid},
                                     {"pwd", md5Hex(password)}}),
                                &reply);
        return ok ? ParamDoc::getParam(reply, "sToken") : QString();
    }
};

void TestRpcSessions::sessionsAreSeparate()
{
    QFETCH(QString, connection);
    ServerProcess server;
    QVERIFY2(server.start(connection), qPrintable(server.error()));

    RpcClient first;
    RpcClient second;
    RpcClient stranger;
    for (RpcClient *client : {&first, &second, &stranger})
        client->connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);

    const QString tokenA = login(first);
    const QString tokenB = login(second);
    QCOMPARE(tokenA.size(), 32);
    QCOMPARE(tokenB.size(), 32);
    QVERIFY(tokenA != tokenB);

    // Both logged-in sessions work; the one that never logged in gets nothing but the login.
    const QString serverDate = doc({{"function", 100001}, {"operation", 200201}});
    QString reply;
    QVERIFY(process(first, serverDate, &reply));
    QVERIFY(process(second, serverDate, &reply));
    QVERIFY(!process(stranger, serverDate, &reply));
    QCOMPARE(reply, QStringLiteral("您没有使用这项功能的权限!"));

    QString result;
    const QString customers = doc({{"function", 100005}, {"operation", 300001}, {"RecNo", 0}});
    QVERIFY(stranger.request(Envelope::pack(customers), result));
    DataPacket packet;
    QVERIFY(packet.fromXml(ParamDoc::getParam(Envelope::unpack(result), "RecordDetia")));
    QCOMPARE(packet.fields().first().name, QStringLiteral("没有权限查看该列表"));
    QVERIFY(first.request(Envelope::pack(customers), result));
    QVERIFY(packet.fromXml(ParamDoc::getParam(Envelope::unpack(result), "RecordDetia")));
    QVERIFY(packet.fieldIndex(QStringLiteral("名称")) >= 0);

    QByteArray data;
    QVERIFY(!stranger.sendAttachment(QStringLiteral("a.txt"), "x"));
    QVERIFY(!stranger.getAttachment(QStringLiteral("a.txt"), data));

    QVERIFY(!login(stranger).isEmpty());
    QVERIFY(process(stranger, serverDate, &reply));
}

void TestRpcSessions::largeFramesAfterLoginOrFromSynchPeers_data()
{
    QTest::addColumn<bool>("synchronization");
    QTest::newRow("synchronization off") << false;
    QTest::newRow("synchronization on, loopback listed") << true;
}

// A client that has not logged in may send only small frames, unless it is a peer that may call
// DataSynch; a logged-in client may send large ones.
void TestRpcSessions::largeFramesAfterLoginOrFromSynchPeers()
{
    QFETCH(bool, synchronization);
    ServerProcess server;
    server.setExtraSettings({QStringLiteral("Synchronization=%1").arg(synchronization ? 1 : 0),
                             QStringLiteral("SynchPeers=127.0.0.1")});
    QVERIFY2(server.start(TestDatabases::fresh(QStringLiteral("sqlite"))),
             qPrintable(server.error()));
    // Text that does not compress: the envelope stays far above the small-frame limit.
    QString noise;
    quint32 seed = 12345;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1103515245 + 12345;
        noise += QChar(u'A' + (seed >> 16) % 26);
    }
    const QString large
        = Envelope::pack(doc({{"function", 100026}, {"operation", 200401}, {"备注", noise}}));
    QVERIFY(large.size() > 64 * 1024);

    RpcClient stranger;
    stranger.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
    bool answered = true;
    try {
        stranger.dataSynch(large);
    } catch (const RpcError &) {
        answered = false;
    }
    QCOMPARE(answered, synchronization);

    RpcClient user;
    user.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
    QCOMPARE(login(user).size(), 32);
    QString result;
    user.process(large, result);
    QVERIFY(user.isConnected());
}

// Test programs running at once start servers on free ports: one that another program binds
// between its choice and the server's own bind is given up for another.
void TestRpcSessions::startGoesOnWhenItsPortIsTaken()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    ServerProcess server;
    server.tryPortFirst(other.serverPort());
    QVERIFY2(server.start(TestDatabases::fresh(QStringLiteral("sqlite"))),
             qPrintable(server.error()));
    QVERIFY(server.port() != other.serverPort());
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
    QCOMPARE(login(client).size(), 32);
}

// A session whose account an administrator deletes over another connection gets nothing more
// than the request to log in again.
void TestRpcSessions::deletedAccountEndsSession()
{
    QFETCH(QString, connection);
    ServerProcess server;
    QVERIFY2(server.start(connection), qPrintable(server.error()));
    RpcClient admin;
    RpcClient clerk;
    for (RpcClient *client : {&admin, &clerk})
        client->connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
    QVERIFY(!login(admin).isEmpty());
    QString reply;
    QVERIFY(process(
        admin,
        doc({{"function", 100002}, {"operation", 200401}, {"uid", "clerk"}, {"Pwd", md5Hex("pw")}}),
        &reply));
    QVERIFY(process(admin,
                    doc({{"function", 100002},
                         {"operation", 200402},
                         {"uid", "clerk"},
                         {"authority", QString(128, u'1')}}),
                    &reply));
    QVERIFY(!login(clerk, "clerk", "pw").isEmpty());

    const QString customers = doc({{"function", 100005}, {"operation", 300001}, {"RecNo", 0}});
    const auto firstField = [&] {
        QString result;
        DataPacket packet;
        if (clerk.request(Envelope::pack(customers), result))
            packet.fromXml(ParamDoc::getParam(Envelope::unpack(result), "RecordDetia"));
        return packet.fields().isEmpty() ? QString() : packet.fields().first().name;
    };
    QVERIFY(firstField() != QStringLiteral("没有权限查看该列表"));
    QVERIFY(process(
        admin, doc({{"function", 100002}, {"operation", 200403}, {"uid", "clerk"}}), &reply));
    // The deleted account's session is asked to log in again, for lists and commands alike.
    QString answer;
    QVERIFY(!clerk.request(Envelope::pack(customers), answer));
    QCOMPARE(answer, Common::Protocol::SessionLostText);
    QCOMPARE(firstField(), QString());
    const QString serverDate = doc({{"function", 100001}, {"operation", 200201}});
    QVERIFY(!process(clerk, serverDate, &reply));
    QCOMPARE(reply, Common::Protocol::SessionLostText);
}

void TestRpcSessions::loginsGoAheadOfGuessers_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("address");
    for (const QString &kind : TestDatabases::kinds()) {
        QTest::addRow("%s, usual address", qPrintable(kind))
            << TestDatabases::fresh(kind) << QStringLiteral("127.0.0.1");
        QTest::addRow("%s, new address", qPrintable(kind))
            << TestDatabases::fresh(kind) << QStringLiteral("127.0.3.1");
    }
}

// While 40 other loopback addresses send wrong passwords (each as many as its free failures), a
// login of "system" from the address that logged it in before, or from one never seen, takes its
// turn ahead of them: few guesses are checked between its call and its answer, not the crowd that
// waits before it.
void TestRpcSessions::loginsGoAheadOfGuessers()
{
    QFETCH(QString, connection);
    QFETCH(QString, address);
    ServerProcess server;
    QVERIFY2(server.start(connection), qPrintable(server.error()));
    {
        RpcClient first;
        first.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
        QVERIFY(!login(first).isEmpty());
    }
    constexpr int Addresses = 40;
    constexpr int Guesses = 5; // the free failures of one account from one address
    std::atomic<int> checked{0};
    std::vector<std::unique_ptr<PasswordGuesser>> crowd;
    for (int i = 0; i < Addresses; ++i) {
        crowd.push_back(std::make_unique<PasswordGuesser>(QStringLiteral("127.0.0.%1").arg(i + 2),
                                                          server.port(),
                                                          QStringList{QStringLiteral("system")},
                                                          Guesses,
                                                          checked));
    }
    // Every guesser had a guess refused and has the next on its way: the crowd waits, and
    // each of its addresses is one whose logins all failed.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(crowd.begin(), crowd.end(), [](const auto &g) {
                return g->refused() && g->sent();
            });
        },
        60000));

    std::atomic<bool> done{false};
    int checkedBefore = 0;
    int checkedAfter = 0;
    QString token;
    std::thread call([&, port = server.port()] {
        double ms = 0;
        QString error;
        checkedBefore = checked;
        token = loginFrom(
            address, port, QStringLiteral("system"), QStringLiteral("system"), &ms, &error);
        checkedAfter = checked;
        if (token.isEmpty())
            token = error;
        done = true;
    });
    const bool answered = QTest::qWaitFor([&] { return done.load(); }, 120000);
    call.join();
    QVERIFY(answered);
    QVERIFY2(token.size() == 32, qPrintable(token));
    const int waiting = Addresses * Guesses - checkedBefore;
    QVERIFY2(waiting >= Addresses, qPrintable(QString::number(waiting)));
    // Two hashes run at once: the user's waits for those under way, and for the call whose
    // thread it takes over.
    QVERIFY2(checkedAfter - checkedBefore <= 8,
             qPrintable(QStringLiteral("%1 guesses checked while the user waited, %2 waiting")
                            .arg(checkedAfter - checkedBefore)
                            .arg(waiting)));
}

// A session that begins after a logged-in one has ended works on the PostgreSQL connection that
// one left, not on a new server process, whose first statements read every page anew.
void TestRpcSessions::nextSessionTakesTheConnectionLeft()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL only: a new SQLite connection costs little");
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    ServerProcess server;
    QVERIFY2(server.start(connection), qPrintable(server.error()));
    Server::Database db(connection);
    const auto backends = [&db] {
        Server::SqlQuery query(
            db,
            QStringLiteral("select pid from pg_stat_activity where "
                           "datname=current_database() and pid<>pg_backend_pid()"));
        query.exec();
        QSet<int> pids;
        while (query.next())
            pids.insert(query.value(0).toInt());
        return pids;
    };
    const QString customers = doc({{"function", 100005}, {"operation", 300001}, {"RecNo", 0}});
    QString result;
    {
        RpcClient first;
        first.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
        QVERIFY(!login(first).isEmpty());
        QVERIFY(first.request(Envelope::pack(customers), result));
    }
    QTest::qWait(500);
    const QSet<int> left = backends();
    {
        RpcClient second;
        second.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
        QVERIFY(!login(second).isEmpty());
        QVERIFY(second.request(Envelope::pack(customers), result));
        const QSet<int> working = backends();
        QVERIFY(!working.isEmpty());
        QVERIFY2(left.contains(working), qPrintable(QString::number(working.size())));
    }
    // The connections left end meanwhile, as at a restart of the database: the next session's
    // login is answered on a new one.
    QTest::qWait(500);
    Server::SqlQuery(db,
                     QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                    "datname=current_database() and pid<>pg_backend_pid()"))
        .exec();
    QTRY_VERIFY(backends().isEmpty());
    RpcClient third;
    third.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
    QVERIFY(!login(third).isEmpty());
    QVERIFY(third.request(Envelope::pack(customers), result));
}

QTEST_GUILESS_MAIN(TestRpcSessions)
#include "tst_rpcsessions.moc"

#include "crowd.h"
#include "database.h"
#include "passwordguesser.h"
#include "requirement.h"
#include "rpcclient.h"
#include "rpcprotocol.h"
#include "schema.h"
#include "serverprocess.h"
#include "servicecalls.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "webhostprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

// 600 connections that never log in, 30 from each of 127.0.0.2 to 127.0.0.21: under the cap per
// address, over the cap in all.
constexpr int CrowdAddresses = 20;
constexpr int CrowdPerAddress = 30;

const QByteArray Signature("\r\n\r\n\0\r\nQUIT\n", 12);

bool rpcLogin(quint16 port, QString *reply)
{
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), port, 10000);
    return client.process(ServiceCalls::login(), *reply);
}

QByteArray soapCall(const QByteArray &operation, const QByteArray &parts)
{
    const QByteArray body = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<s:Body><t:"
                            + operation + " xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\">" + parts
                            + "</t:" + operation + "></s:Body></s:Envelope>";
    return "POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\nHost: x\r\n"
           "SOAPAction: \"urn:TintoraWebIntf-ITintoraWeb#"
           + operation + "\"\r\nContent-Type: text/xml\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What comes back on the socket until the SOAP envelope ends or the host closes.
QByteArray exchange(QTcpSocket &socket, const QByteArray &request)
{
    socket.write(request);
    QByteArray answer;
    QDeadlineTimer deadline(20000);
    while (!answer.contains("Envelope>") && !deadline.hasExpired()
           && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    return answer;
}

bool soapTest(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(10000)
           && exchange(socket, soapCall("Test", "<sInput>TintoraWeb</sInput>"))
                  .contains("<return>OK</return>");
}

// A login of "system", over RPC after a Connect, or as a SOAP Process call.
QByteArray loginCall(bool soap, const QString &password)
{
    const QString login = ServiceCalls::login(password);
    if (soap) {
        QString escaped = login;
        escaped.replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
        return soapCall("Process",
                        "<sToken></sToken><Params>" + escaped.toUtf8()
                            + "</Params><sResult></sResult>");
    }
    const auto frame = [](int id, const QString &method, const QJsonObject &params) {
        const QByteArray body = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                          {"id", id},
                                                          {"method", method},
                                                          {"params", params}})
                                    .toJson(QJsonDocument::Compact);
        return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    return frame(1,
                 "Connect",
                 {{"ProgID", "TintoraSvr.Tintora"},
                  {"CLSID", "{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}"}})
           + frame(2, "Process", {{"Params", login}});
}

// What the RPC server answers until the second reply, or until it closes.
QByteArray rpcExchange(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    FrameReader reader;
    QByteArray body;
    QByteArray replies;
    int count = 0;
    QDeadlineTimer deadline(20000);
    while (count < 2 && !deadline.hasExpired()
           && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        reader.append(socket.readAll());
        while (reader.next(body) == FrameReader::Event::Frame) {
            replies += body;
            ++count;
        }
    }
    return replies;
}

int failuresFrom(const QString &connection, const QString &address)
{
    Database db(connection);
    SqlQuery query(db, QStringLiteral("select count(*) from LoginFailures where address=:a"));
    return query.bind(QStringLiteral(":a"), address).scalar().toInt();
}

int loginsFrom(const QString &connection, const QString &address)
{
    Database db(connection);
    SqlQuery query(db, QStringLiteral("select count(*) from LoginAddresses where address=:a"));
    return query.bind(QStringLiteral(":a"), address).scalar().toInt();
}

// HAProxy on the documented configuration (docs/haproxy.cfg), changed only where the test's
// machine differs: it listens on free loopback ports, both servers of each backend are the one
// program the test started, it checks them every 100 ms instead of every 2 s (each check still
// has the 2 s to answer that it has there: a loaded machine's slow answer is no failure), and it
// answers "show stat" on a socket of its own. Without httpChecks it checks the web hosts as it
// checks the servers, by connection only.
class Balancer
{
public:
    ~Balancer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    static QString program()
    {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
        return !onPath.isEmpty() ? onPath
                                 : QStandardPaths::findExecutable(QStringLiteral("haproxy"),
                                                                  {QStringLiteral("/usr/sbin")});
    }

    // Empty when started, else what went wrong.
    QString start(quint16 corvesta, quint16 webhost, bool httpChecks)
    {
        QFile documented(qEnvironmentVariable("TINTORA_SOURCE_DIR")
                         + QStringLiteral("/docs/haproxy.cfg"));
        if (!documented.open(QIODevice::ReadOnly))
            return documented.errorString();
        QString config = QString::fromUtf8(documented.readAll());
        rpcPort = ServerProcess::freePort();
        soapPort = ServerProcess::freePort();
        QList<std::pair<QString, QString>> changes{
            {QStringLiteral("^global\\n"),
             QStringLiteral("global\n    stats socket %1\n").arg(socketPath())},
            {QStringLiteral("bind :2110\\b"), QStringLiteral("bind 127.0.0.1:%1").arg(rpcPort)},
            {QStringLiteral("bind :80\\b"), QStringLiteral("bind 127.0.0.1:%1").arg(soapPort)},
            {QStringLiteral("10\\.0\\.0\\.1[12]:2110\\b"),
             QStringLiteral("127.0.0.1:%1").arg(corvesta)},
            {QStringLiteral("10\\.0\\.0\\.1[12]:8080\\b"),
             QStringLiteral("127.0.0.1:%1").arg(webhost)},
            {QStringLiteral("\\binter 2s\\b"), QStringLiteral("inter 100ms")},
            {QStringLiteral("\\btimeout connect 5s\\b"),
             QStringLiteral("timeout connect 5s\n    timeout check 2s")},
        };
        if (!httpChecks)
            changes.append({QStringLiteral("^ *(option httpchk|http-check) .*\\n"), QString()});
        for (const auto &[pattern, replacement] : changes) {
            const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
            if (!config.contains(expression))
                return QStringLiteral("docs/haproxy.cfg has no ") + pattern;
            config.replace(expression, replacement);
        }
        const QString file = m_dir.filePath(QStringLiteral("haproxy.cfg"));
        if (!TestFiles::writeText(file, config))
            return QStringLiteral("cannot write ") + file;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), {QStringLiteral("-db"), QStringLiteral("-f"), file});
        if (!m_process.waitForStarted(10000))
            return m_process.errorString();
        QDeadlineTimer deadline(30000);
        while (!ServerProcess::listensOn(m_process.processId(), rpcPort)
               || !ServerProcess::listensOn(m_process.processId(), soapPort)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return QStringLiteral("haproxy did not start: ") + log();
            QTest::qWait(50);
        }
        return {};
    }

    // The servers of "show stat" by backend/server, each with its fields by their names.
    QMap<QString, QMap<QString, QString>> servers()
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(5000))
            return {};
        socket.write("show stat\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        const QList<QByteArray> lines = answer.split('\n');
        const QList<QByteArray> names = lines.value(0).mid(2).split(',');
        QMap<QString, QMap<QString, QString>> servers;
        for (const QByteArray &line : lines.mid(1)) {
            const QList<QByteArray> values = line.split(',');
            QMap<QString, QString> fields;
            for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
                fields[QString::fromUtf8(names[i])] = QString::fromUtf8(values[i]);
            servers[fields.value("pxname") + u'/' + fields.value("svname")] = fields;
        }
        return servers;
    }

    QString log() { return QString::fromUtf8(m_process.readAll()); }

    quint16 rpcPort = 0;
    quint16 soapPort = 0;

private:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("stats.sock")); }

    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace

// The real server and web host under a crowd of connections that never log in, and behind a load
// balancer that names its clients in PROXY headers.
class CrowdsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Crowd::raiseFileLimit(); }
    void loginGetsThroughACrowd();
    void connectsAnsweredWhileTheDatabaseIsBusy_data();
    void connectsAnsweredWhileTheDatabaseIsBusy();
    void soapTestGetsThroughACrowd();
    void soapLoginGoesBeforeGuesses_data();
    void soapLoginGoesBeforeGuesses();
    void proxyHeadersNameTheClient_data();
    void proxyHeadersNameTheClient();
    void balancerChecksLeaveNoRefusals_data();
    void balancerChecksLeaveNoRefusals();
};

// With every place before login taken by strangers that reopen what the server closes, logins
// from another address still get in, each of them.
void CrowdsTest::loginGetsThroughACrowd()
{
    ServerProcess server;
    QVERIFY2(server.start(TestDatabases::fresh(QStringLiteral("sqlite"))),
             qPrintable(server.error()));
    Crowd crowd(server.port(), CrowdAddresses, CrowdPerAddress, Crowd::connectFrame());
    crowd.start();
    QVERIFY(crowd.waitOpen(500, 30000));
    for (int i = 0; i < 5; ++i) {
        QString reply;
        QVERIFY2(rpcLogin(server.port(), &reply), qPrintable(reply));
    }
    QVERIFY(crowd.closedByServer() > 0);
}

void CrowdsTest::connectsAnsweredWhileTheDatabaseIsBusy_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// A connection's Connect does no database work, so strangers that only say Connect are answered
// at once and hold no place busy while the database waits for a long write: a newcomer still
// finds an idle place to take, and logs in once the write is done.
void CrowdsTest::connectsAnsweredWhileTheDatabaseIsBusy()
{
    QFETCH(QString, connection);
    ServerProcess server;
    server.setExtraSettings({QStringLiteral("MaxConnectionsBeforeLogin=2")});
    QVERIFY2(server.start(connection), qPrintable(server.error()));
    Database writer(connection);
    writer.exec(writer.isPostgres() ? QStringLiteral("begin") : QStringLiteral("begin immediate"));
    if (writer.isPostgres())
        writer.exec(QStringLiteral("lock table 物料货价计算表 in access exclusive mode"));
    std::vector<std::unique_ptr<RpcClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RpcClient>());
        clients.back()->setCallTimeout(5000);
        try {
            clients.back()->connectTo(QStringLiteral("127.0.0.1"), server.port(), 5000);
        } catch (const RpcError &error) {
            QFAIL(qPrintable(QStringLiteral("Connect %1: %2").arg(i + 1).arg(error.message())));
        }
    }
    writer.exec(QStringLiteral("rollback"));
    clients.back()->setCallTimeout(30000);
    QString reply;
    try {
        QVERIFY2(clients.back()->process(ServiceCalls::login(), reply), qPrintable(reply));
    } catch (const RpcError &error) {
        QFAIL(qPrintable(error.message()));
    }
}

void CrowdsTest::soapTestGetsThroughACrowd()
{
    WebHostProcess host;
    QVERIFY(host.start({"DataConnectStr=" + TestDatabases::fresh(QStringLiteral("sqlite"))}));
    QVERIFY(soapTest(host.port()));
    Crowd crowd(quint16(host.port()), CrowdAddresses, CrowdPerAddress, {});
    crowd.start();
    QVERIFY(crowd.waitOpen(500, 30000));
    for (int i = 0; i < 5; ++i)
        QVERIFY(soapTest(host.port()));
    QVERIFY(crowd.closedByServer() > 0);
}

void CrowdsTest::soapLoginGoesBeforeGuesses_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<bool>("proxied");
    for (const QString &kind : TestDatabases::kinds())
        TestDatabases::newRow(kind, "own addresses") << false;
    TestDatabases::newRow("sqlite", "named by a trusted proxy") << true;
}

// 300 addresses log in over SOAP to an account that does not exist (a failure without a password
// check), then guess the password of "system", so that about 300 password checks of failing
// addresses wait for the host's workers at once. A login from an address never seen goes before
// the guesses that came ahead of it, its password check too: it gets in while fewer than a third
// of them are checked. Through a trusted proxy the address that the PROXY header names counts.
void CrowdsTest::soapLoginGoesBeforeGuesses()
{
    QFETCH(QString, connection);
    QFETCH(bool, proxied);
    constexpr int Guessers = 300;
    {
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
    }
    WebHostProcess host;
    QVERIFY(host.start({"DataConnectStr=" + connection},
                       1000000,
                       proxied ? QStringList{QStringLiteral("TrustedProxies=127.0.0.1")}
                               : QStringList()));
    const quint16 port = quint16(host.port());
    const Wire wire = proxied ? Wire::SoapProxied : Wire::Soap;
    std::atomic<int> checked{0};
    std::vector<std::unique_ptr<PasswordGuesser>> guessers;
    for (int i = 0; i < Guessers; ++i) {
        guessers.push_back(std::make_unique<PasswordGuesser>(
            QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1),
            port,
            QStringList{QStringLiteral("nobody"), QStringLiteral("system")},
            1,
            checked,
            wire));
    }
    QVERIFY(QTest::qWaitFor([&] { return checked >= Guessers; }, 120000));
    std::atomic<int> checkedMeanwhile{-1};
    QString token;
    QString error;
    std::thread user([&] {
        const int before = checked;
        double ms = 0;
        token = loginFrom(QStringLiteral("127.2.0.1"),
                          port,
                          QStringLiteral("system"),
                          QStringLiteral("system"),
                          &ms,
                          &error,
                          wire);
        checkedMeanwhile = checked - before;
    });
    const bool answered = QTest::qWaitFor([&] { return checkedMeanwhile >= 0; }, 120000);
    user.join();
    QVERIFY(answered);
    QVERIFY2(!token.isEmpty(), qPrintable(error));
    QVERIFY2(
        checkedMeanwhile < Guessers / 3,
        qPrintable(QStringLiteral("%1 guesses checked before the login").arg(checkedMeanwhile)));
    QCOMPARE(loginsFrom(connection, QStringLiteral("127.2.0.1")), 1);
    // A host that stops serves the guesses still queued first; nothing here needs them.
    host.process().kill();
    host.process().waitForFinished();
}

void CrowdsTest::proxyHeadersNameTheClient_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<bool>("soap");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("trusted");
    // 192.0.2.7:40000 -> 127.0.0.1:80.
    const QByteArray v1 = "PROXY TCP4 192.0.2.7 127.0.0.1 40000 80\r\n";
    // The same in the binary form, with an empty TLV.
    const QByteArray v2 = Signature
                          + QByteArray::fromHex("2111000f"
                                                "c00002077f0000019c400050"
                                                "040000");
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "corvesta, v1, trusted") << false << v1 << true;
        TestDatabases::newRow(kind, "corvesta, v2, trusted") << false << v2 << true;
        TestDatabases::newRow(kind, "webhost, v1, trusted") << true << v1 << true;
        TestDatabases::newRow(kind, "webhost, v2, trusted") << true << v2 << true;
    }
    TestDatabases::newRow("sqlite", "corvesta, v2, untrusted") << false << v2 << false;
    TestDatabases::newRow("sqlite", "webhost, v1, untrusted") << true << v1 << false;
}

// A wrong password sent through a trusted balancer counts against the client it names, in the
// database's lock and in the server's log; from an address that is no trusted proxy the header
// closes the connection before anything is read.
void CrowdsTest::proxyHeadersNameTheClient()
{
    QFETCH(QString, connection);
    QFETCH(bool, soap);
    QFETCH(QByteArray, header);
    QFETCH(bool, trusted);
    const QString proxies = trusted ? QStringLiteral("TrustedProxies=10.0.0.9, 127.0.0.1")
                                    : QStringLiteral("TrustedProxies=10.0.0.9");
    ServerProcess server;
    WebHostProcess host;
    int port = 0;
    if (soap) {
        {
            Database db(connection);
            Schema::create(db, QStringLiteral("system"));
        }
        QVERIFY(host.start({"DataConnectStr=" + connection}, 1000000, {proxies}));
        port = host.port();
    } else {
        server.setExtraSettings({proxies});
        QVERIFY2(server.start(connection), qPrintable(server.error()));
        port = server.port();
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray answer
        = soap ? exchange(socket, header + loginCall(true, QStringLiteral("wrong")))
               : rpcExchange(socket, header + loginCall(false, QStringLiteral("wrong")));
    const QString refusal = QStringLiteral("帐号不存在或密码错误！");
    if (!trusted) {
        QVERIFY2(answer.isEmpty(), answer.constData());
        QTRY_VERIFY(socket.state() != QAbstractSocket::ConnectedState);
        return;
    }
    QVERIFY2(QString::fromUtf8(answer).contains(refusal), answer.constData());
    QVERIFY(failuresFrom(connection, QStringLiteral("192.0.2.7")) > 0);
    QCOMPARE(failuresFrom(connection, QStringLiteral("127.0.0.1")), 0);
    if (!soap) {
        server.stop();
        QFile log(server.folder() + QStringLiteral("/system.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("192.0.2.7")));
    }
}

void CrowdsTest::balancerChecksLeaveNoRefusals_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<bool>("httpChecks");
    for (const QString &kind : TestDatabases::kinds())
        TestDatabases::newRow(kind, "documented") << true;
    TestDatabases::newRow("sqlite", "web hosts checked by connection") << false;
}

// HAProxy checks corvesta and webhost several times a second as the documented setup does (a PROXY
// v2 LOCAL header, then a reset, or an HTTP request after it), or webhost too by connection only:
// the checks count as good, the servers write no refusal for them, and clients through the
// balancer still log in, each under its own address.
void CrowdsTest::balancerChecksLeaveNoRefusals()
{
    QFETCH(QString, connection);
    QFETCH(bool, httpChecks);
    TINTORA_REQUIRE(!Balancer::program().isEmpty(), "haproxy");
    const QString trusted = QStringLiteral("TrustedProxies=127.0.0.1");
    ServerProcess server;
    server.setExtraSettings({trusted});
    QVERIFY2(server.start(connection), qPrintable(server.error()));
    WebHostProcess host;
    host.keepErrorOutput();
    QVERIFY(host.start({"DataConnectStr=" + connection}, 1000000, {trusted}));
    Balancer balancer;
    const QString failure = balancer.start(server.port(), quint16(host.port()), httpChecks);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // About 25 checks of each server.
    QTest::qWait(2500);
    const auto servers = balancer.servers();
    for (const QString &name : {QStringLiteral("corvesta/a"), QStringLiteral("webhost/a")}) {
        const QMap<QString, QString> fields = servers.value(name);
        QVERIFY2(fields.value("status") == QLatin1String("UP")
                     && fields.value("check_status").endsWith(QLatin1String("OK"))
                     && fields.value("chkfail") == QLatin1String("0"),
                 qPrintable(name + u' ' + fields.value("status") + u' '
                            + fields.value("check_status") + u' ' + fields.value("chkfail")));
    }

    double ms = 0;
    QString error;
    QVERIFY2(!loginFrom(QStringLiteral("127.0.77.5"),
                        balancer.rpcPort,
                        QStringLiteral("system"),
                        QStringLiteral("system"),
                        &ms,
                        &error)
                  .isEmpty(),
             qPrintable(error));
    QTcpSocket socket;
    QVERIFY(socket.bind(QHostAddress(QStringLiteral("127.0.77.6"))));
    socket.connectToHost(QHostAddress::LocalHost, balancer.soapPort);
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray answer = exchange(socket, loginCall(true, QStringLiteral("system")));
    QVERIFY2(answer.contains("<return>true</return>"), answer.constData());
    QCOMPARE(loginsFrom(connection, QStringLiteral("127.0.77.5")), 1);
    QCOMPARE(loginsFrom(connection, QStringLiteral("127.0.77.6")), 1);
    QCOMPARE(loginsFrom(connection, QStringLiteral("127.0.0.1")), 0);

    server.stop();
    host.stop();
    QFile log(server.folder() + QStringLiteral("/system.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString serverLog = QString::fromUtf8(log.readAll());
    QVERIFY2(!serverLog.contains(QStringLiteral("PROXY 头不被接受")), qPrintable(serverLog));
    const QString hostLog = QString::fromUtf8(host.errorOutput());
    QVERIFY2(!hostLog.contains(QStringLiteral("PROXY header")), qPrintable(hostLog));
}

QTEST_GUILESS_MAIN(CrowdsTest)
#include "tst_crowds.moc"

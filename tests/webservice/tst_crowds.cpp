#include "crowd.h"
#include "database.h"
#include "rpcclient.h"
#include "rpcprotocol.h"
#include "schema.h"
#include "serverprocess.h"
#include "servicecalls.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "webhostprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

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

// The wrong password for "system", over RPC after a Connect, or as a SOAP Process call.
QByteArray wrongLogin(bool soap)
{
    const QString login = ServiceCalls::login(QStringLiteral("wrong"));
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
    void proxyHeadersNameTheClient_data();
    void proxyHeadersNameTheClient();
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
    const QByteArray answer = soap ? exchange(socket, header + wrongLogin(true))
                                   : rpcExchange(socket, header + wrongLogin(false));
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

QTEST_GUILESS_MAIN(CrowdsTest)
#include "tst_crowds.moc"

#include "authority.h"
#include "database.h"
#include "envelope.h"
#include "listenbacklog.h"
#include "passwordhash.h"
#include "protocol.h"
#include "requirement.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "serversettings.h"
#include "servicecalls.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "transaction.h"
#include "webhostprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

QJsonObject bytes(const QByteArray &data)
{
    return {{"base64", QString::fromLatin1(data.toBase64())}};
}

// One part of a call's answer.
QJsonValue part(const QJsonObject &reply, const char *name)
{
    return reply.value("result").toObject().value(QLatin1String(name));
}

QByteArray bytesOf(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toObject().value("base64").toString().toLatin1());
}

// A client that writes raw bytes to the host and reads what comes back.
class RawClient
{
public:
    explicit RawClient(int port) { m_socket.connectToHost(QHostAddress::LocalHost, quint16(port)); }
    bool connected() { return m_socket.waitForConnected(5000); }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(1000);
    }
    // The status code of the answer's first line; 0 when none comes within the time.
    int status(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_received.contains("\r\n") && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            m_received += m_socket.readAll();
        }
        return m_received.startsWith("HTTP/1.1 ") ? m_received.mid(9, 3).toInt() : 0;
    }
    // Whether the host has answered or closed the connection by now.
    bool answered()
    {
        m_socket.waitForReadyRead(0);
        m_received += m_socket.readAll();
        return !m_received.isEmpty() || m_socket.state() != QAbstractSocket::ConnectedState;
    }
    bool closed(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(50);
            m_received += m_socket.readAll();
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

} // namespace

// The web host with the service library, called by a SOAP client that is not ours (zeep reads
// the WSDL and calls every operation) and by plain HTTP requests that are not SOAP at all.
class WebHostTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostServesPagesAndRefusesBadRequests();
    void slowHeadersHoldNoWorker();
    void slowBodiesHoldNoWorker();
    void oversizedRequestRefusedAtOnce();
    void connectionsPerAddressAreCapped();
    void listensWithTheSystemBacklog();
    void zeepCallsEveryOperation_data();
    void zeepCallsEveryOperation();
    void attachmentsSharedWithTheServer_data();
    void attachmentsSharedWithTheServer();
    void tokenFollowsAccountOnEveryHost_data();
    void tokenFollowsAccountOnEveryHost();
    void wholeResultOverRpcAndSoap_data();
    void wholeResultOverRpcAndSoap();
};

void WebHostTest::initTestCase()
{
    TINTORA_REQUIRE(SoapDriver::available(), "python3-zeep");
}

void WebHostTest::hostServesPagesAndRefusesBadRequests()
{
    WebHostProcess host;
    QVERIFY(host.start({}, 64 * 1024));
    const QString url = host.serviceUrl();

    HttpReply reply = httpRequest(url + "/");
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains("ITintoraWeb"));
    reply = httpRequest(url + "/wsdl/ITintoraWeb");
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains(url.toUtf8() + "/soap/ITintoraWeb"));
    QCOMPARE(httpRequest(url.left(url.lastIndexOf(u'/')) + "/Missing.dll/").status, 404);

    const QString soap = url + "/soap/ITintoraWeb";
    for (const QByteArray &body :
         {QByteArray("not xml at all"),
          QByteArray("<Request><function>100001</function></Request>"),
          QByteArray(
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
              "<t:Drop xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\"/></s:Body></s:Envelope>")}) {
        reply = httpRequest(soap, body);
        QCOMPARE(reply.status, 500);
        QVERIFY(reply.body.contains("faultstring"));
    }
    QCOMPARE(httpRequest(soap, QByteArray(70 * 1024, 'x')).status, 413);
    QCOMPARE(chunkedPost(soap, QByteArray(70 * 1024, 'x')), 413);
    QCOMPARE(chunkedPost(soap, QByteArray("not xml at all")), 500);

    // The host keeps serving after all of them.
    QCOMPARE(httpRequest(url + "/").status, 200);
}

// Twenty clients that send a header line now and then, more than the host has workers, neither
// keep other callers waiting nor stay past the header time-out, whatever they keep sending.
void WebHostTest::slowHeadersHoldNoWorker()
{
    WebHostProcess host;
    QVERIFY(host.start({}, 64 * 1024, {"Threads=4", "HeaderTimeout=5"}));
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawClient>(host.port()));
        QVERIFY(slow.back()->connected());
        slow.back()->send("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\n");
    }
    // Served while every slow client still waits for its header time-out: none was dropped to
    // free a worker (a time limit here would fail on a busy machine).
    QCOMPARE(httpRequest(host.serviceUrl() + "/").status, 200);
    for (auto &client : slow)
        QVERIFY(!client->answered());

    for (int line = 0; line < 5; ++line) {
        QThread::msleep(300);
        for (auto &client : slow)
            client->send(QByteArray("X-Line-%1: x\r\n").replace("%1", QByteArray::number(line)));
    }
    for (auto &client : slow) {
        QCOMPARE(client->status(10000), 408);
        QVERIFY(client->closed(3000));
    }
}

// Twenty clients that send a whole header and then their body a byte now and then, more than the
// host has workers, neither keep other callers waiting nor stay past the request time-out. A
// client that waits for the go-ahead before its body gets it at once.
void WebHostTest::slowBodiesHoldNoWorker()
{
    WebHostProcess host;
    QVERIFY(host.start({}, 64 * 1024, {"Threads=4", "RequestTimeout=4"}));
    const QByteArray header = "POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\n"
                              "Host: x\r\nContent-Type: text/xml\r\nContent-Length: 64\r\n";
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawClient>(host.port()));
        QVERIFY(slow.back()->connected());
        slow.back()->send(header + "\r\n<s:Env");
    }
    QCOMPARE(httpRequest(host.serviceUrl() + "/").status, 200);
    for (auto &client : slow)
        QVERIFY(!client->answered());

    RawClient asking(host.port());
    QVERIFY(asking.connected());
    asking.send(header + "Expect: 100-continue\r\n\r\n");
    QCOMPARE(asking.status(5000), 100);

    for (int round = 0; round < 5; ++round) {
        QThread::msleep(300);
        for (auto &client : slow)
            client->send("x");
    }
    for (auto &client : slow) {
        QCOMPARE(client->status(10000), 408);
        QVERIFY(client->closed(3000));
    }
}

// A body announced above the limit is refused from the header alone.
void WebHostTest::oversizedRequestRefusedAtOnce()
{
    WebHostProcess host;
    QVERIFY(host.start({}, 64 * 1024));
    RawClient client(host.port());
    QVERIFY(client.connected());
    client.send("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\nHost: x\r\n"
                "Content-Type: text/xml\r\nContent-Length: 4294967296\r\n\r\n<s:Envelope");
    QCOMPARE(client.status(5000), 413);
    QVERIFY(client.closed(5000));
    QCOMPARE(httpRequest(host.serviceUrl() + "/").status, 200);
}

// At the cap of its address, a newcomer takes the place of the connection that has waited longest
// for a whole request; the others go on working.
void WebHostTest::connectionsPerAddressAreCapped()
{
    WebHostProcess host;
    QVERIFY(host.start({}, 64 * 1024, {"MaxConnectionsPerAddress=3"}));
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<RawClient>(host.port()));
        QVERIFY(open.back()->connected());
        QTest::qWait(20);
    }
    RawClient newcomer(host.port());
    QVERIFY(newcomer.connected());
    newcomer.send("GET /WebService/TintoraWeb.dll/ HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(newcomer.status(5000), 200);
    QVERIFY(open.front()->closed(3000));

    open.back()->send("GET /WebService/TintoraWeb.dll/ HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(open.back()->status(5000), 200);
    open.clear();
    QTRY_COMPARE(httpRequest(host.serviceUrl() + "/").status, 200);
}

// Hundreds of callers at once wait in the kernel's queue, not for a retried connect.
void WebHostTest::listensWithTheSystemBacklog()
{
    TINTORA_REQUIRE(ListenBacklog::toolAvailable(), "ss (iproute2)");
    WebHostProcess host;
    QVERIFY(host.start({}));
    QCOMPARE(ListenBacklog::ofPort(quint16(host.port())), ListenBacklog::systemMaximum());
}

void WebHostTest::zeepCallsEveryOperation_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void WebHostTest::zeepCallsEveryOperation()
{
    QFETCH(QString, connection);
    {
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
    }
    WebHostProcess host;
    // Synchronization on, but this caller (loopback) is not a listed peer.
    QVERIFY(
        host.start({"DataConnectStr=" + connection, "Synchronization=1", "SynchPeers=10.9.9.9"}));
    SoapDriver zeep;
    QVERIFY(zeep.start(host.serviceUrl() + "/wsdl/ITintoraWeb"));

    QJsonObject reply = zeep.call("Test", {{"sInput", "TintoraWeb"}});
    QCOMPARE(part(reply, "return").toString(), QStringLiteral("OK"));

    reply = zeep.call("Process",
                      {{"sToken", ""}, {"Params", ServiceCalls::login()}, {"sResult", ""}});
    QVERIFY(part(reply, "return").toBool());
    const QString token = ServiceCalls::tokenOf(part(reply, "sResult").toString());
    QCOMPARE(token.size(), 32);

    // 26 records added with the token, then read back a page at a time.
    constexpr int Records = 26;
    for (int i = 0; i < Records; ++i) {
        reply
            = zeep.call("Process",
                        {{"sToken", token},
                         {"Params", ServiceCalls::addInvoiceData(QStringLiteral("公司%1").arg(i))},
                         {"sResult", ""}});
        QVERIFY2(part(reply, "return").toBool(), qPrintable(part(reply, "sResult").toString()));
    }
    const bool offsetPaging = Database(connection).offsetPaging();
    for (const auto &[recNo, rows, count] :
         {std::tuple{0, 24, offsetPaging ? 25 : Records}, std::tuple{24, 2, Records}}) {
        reply = zeep.call("Request",
                          {{"sToken", token}, {"Params", ServiceCalls::listInvoiceData(recNo)}});
        QVERIFY(part(reply, "return").toBool());
        int recordCount = -1;
        DataPacket page;
        QVERIFY(ServiceCalls::readPage(part(reply, "sResult").toString(), &recordCount, &page));
        QCOMPARE(page.currentRows().size(), rows);
        QCOMPARE(recordCount, count);
    }

    // An unknown token and one of an earlier day are both asked to log in again.
    const QString old = md5Hex(QStringLiteral("old"));
    {
        Database db(connection);
        SqlQuery(
            db, QStringLiteral("insert into TokenList(sToken,uid,CreateDateTime) values(:t,:u,:d)"))
            .bind(":t", old)
            .bind(":u", QStringLiteral("system"))
            .bind(":d", QDate::currentDate().addDays(-1))
            .exec();
    }
    for (const QString &refused : {md5Hex(QStringLiteral("unknown")), old}) {
        reply = zeep.call("Process",
                          {{"sToken", refused},
                           {"Params", ServiceCalls::addInvoiceData(QStringLiteral("拒绝"))},
                           {"sResult", ""}});
        QVERIFY(!part(reply, "return").toBool());
        QCOMPARE(part(reply, "sResult").toString(), Common::Protocol::SessionLostText);
    }

    // Attachments: larger than the part of a body the host hands over at once.
    QByteArray picture(200 * 1024, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    const QJsonObject send{
        {"sFileName", "客户/照片.png"}, {"Attachment", bytes(picture)}, {"sToken", token}};
    QVERIFY(part(zeep.call("SendAttachment", send), "return").toBool());
    QVERIFY(!part(zeep.call("SendAttachment", send), "return").toBool());
    QJsonObject withoutToken = send;
    withoutToken.remove("sToken");
    withoutToken["sFileName"] = "客户/其它.png";
    QVERIFY(!part(zeep.call("SendAttachment", withoutToken), "return").toBool());
    reply = zeep.call("GetAttachment", {{"sFileName", "客户/照片.png"}, {"sToken", token}});
    QVERIFY(part(reply, "return").toBool());
    QCOMPARE(bytesOf(part(reply, "Attachment")), picture);
    QVERIFY(QFile::exists(host.folder() + "/多媒体/客户/照片.png"));

    // DataSynch from a peer that is not listed changes nothing.
    reply = zeep.call("DataSynch",
                      {{"Params", ServiceCalls::addInvoiceData(QStringLiteral("同步"))}});
    QVERIFY(reply.value("ok").toBool());
    QVERIFY(!part(reply, "return").toBool());
    Database db(connection);
    QCOMPARE(SqlQuery(db, QStringLiteral("select count(*) from 开票资料")).scalar().toInt(),
             Records);
}

void WebHostTest::attachmentsSharedWithTheServer_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// The server writes the web service's settings copy; with it, a file sent over one program is
// found over the other, both ways.
void WebHostTest::attachmentsSharedWithTheServer()
{
    QFETCH(QString, connection);
    ServerProcess server;
    QVERIFY2(server.start(connection), qPrintable(server.error()));
    QTemporaryDir install;
    QVERIFY(QDir(install.path()).mkpath("bin") && QDir(install.path()).mkpath("WebServer"));
    const QString serverFolder = server.folder() + u'/';
    const ServerSettings settings
        = ServerSettingsFile::load(serverFolder + "corvesta.ini", serverFolder);
    const QString bin = install.filePath("bin/");
    QVERIFY(ServerSettingsFile::save(settings, bin + "corvesta.ini", bin));
    QFile copy(ServerSettingsFile::webCopyPath(bin));
    QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
    QStringList lines = QString::fromUtf8(copy.readAll()).split(u'\n', Qt::SkipEmptyParts);
    lines.removeAll(QStringLiteral("[Information]"));

    WebHostProcess host;
    QVERIFY(host.start(lines));
    SoapDriver zeep;
    QVERIFY(zeep.start(host.serviceUrl() + "/wsdl/ITintoraWeb"));
    QJsonObject reply = zeep.call(
        "Process", {{"sToken", ""}, {"Params", ServiceCalls::login()}, {"sResult", ""}});
    const QString token = ServiceCalls::tokenOf(part(reply, "sResult").toString());
    QCOMPARE(token.size(), 32);
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
    QString result;
    QVERIFY(client.process(ServiceCalls::login(), result));

    QVERIFY(client.sendAttachment(QStringLiteral("共享/经RPC.txt"), "over RPC"));
    reply = zeep.call("GetAttachment", {{"sFileName", "共享/经RPC.txt"}, {"sToken", token}});
    QVERIFY(part(reply, "return").toBool());
    QCOMPARE(bytesOf(part(reply, "Attachment")), QByteArray("over RPC"));

    QVERIFY(part(zeep.call("SendAttachment",
                           {{"sFileName", "共享/经SOAP.txt"},
                            {"Attachment", bytes("over SOAP")},
                            {"sToken", token}}),
                 "return")
                .toBool());
    QByteArray fetched;
    QVERIFY(client.getAttachment(QStringLiteral("共享/经SOAP.txt"), fetched));
    QCOMPARE(fetched, QByteArray("over SOAP"));
    QVERIFY(QFile::exists(serverFolder + "多媒体/共享/经SOAP.txt"));
}

void WebHostTest::tokenFollowsAccountOnEveryHost_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("answer");
    const QString noRight = QStringLiteral("您没有使用这项功能的权限!");
    QTest::newRow("rights revoked") << 200402 << Authority::none() << noRight;
    QTest::newRow("account deleted") << 200403 << QString() << Common::Protocol::SessionLostText;
    QTest::newRow("password reset")
        << 200104 << md5Hex(QStringLiteral("new")) << Common::Protocol::SessionLostText;
}

// Two web hosts on one PostgreSQL database: the clerk's token from one of them is refused there
// at its next call after the administrator changed the account over the other; a token that the
// change ended asks for a new login.
void WebHostTest::tokenFollowsAccountOnEveryHost()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("needs PostgreSQL");
    QFETCH(int, operation);
    QFETCH(QString, value);
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    {
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
        execSql(
            db,
            QStringLiteral("insert into system(uid,passwd,authority,super) "
                           "values('clerk',:p,:a,0)"),
            {{":p", PasswordHash::hash(md5Hex(QStringLiteral("pw")))}, {":a", Authority::full()}});
    }
    WebHostProcess hosts[2];
    SoapDriver drivers[2];
    for (int i = 0; i < 2; ++i) {
        QVERIFY(hosts[i].start({"DataConnectStr=" + connection}));
        QVERIFY(drivers[i].start(hosts[i].serviceUrl() + "/wsdl/ITintoraWeb"));
    }
    const auto process = [](SoapDriver &driver, const QString &token, const QString &params) {
        return driver.call("Process", {{"sToken", token}, {"Params", params}, {"sResult", ""}});
    };
    const QString clerk = ServiceCalls::tokenOf(
        part(process(drivers[0], {}, ServiceCalls::login("pw", "clerk")), "sResult").toString());
    QCOMPARE(clerk.size(), 32);
    QVERIFY(
        part(process(drivers[0], clerk, ServiceCalls::addInvoiceData("甲")), "return").toBool());

    const QString admin = ServiceCalls::tokenOf(
        part(process(drivers[1], {}, ServiceCalls::login()), "sResult").toString());
    const QString change = ServiceCalls::envelope({{"function", 100002},
                                                   {"operation", operation},
                                                   {"uid", "clerk"},
                                                   {"authority", value},
                                                   {"pwd", value}});
    QJsonObject reply = process(drivers[1], admin, change);
    QVERIFY2(part(reply, "return").toBool(), qPrintable(part(reply, "sResult").toString()));

    reply = process(drivers[0], clerk, ServiceCalls::addInvoiceData("乙"));
    QVERIFY(!part(reply, "return").toBool());
    QFETCH(QString, answer);
    QCOMPARE(part(reply, "sResult").toString(), answer);
    Database db(connection);
    QCOMPARE(SqlQuery(db, QStringLiteral("select count(*) from 开票资料")).scalar().toInt(), 1);
}

void WebHostTest::wholeResultOverRpcAndSoap_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// A whole list of many rows, written as its rows are read back, is the same answer over RPC and
// SOAP: the envelope that its text gives through each layer on the whole buffer, around the text
// of the whole packet.
void WebHostTest::wholeResultOverRpcAndSoap()
{
    QFETCH(QString, connection);
    constexpr int Rows = 20000;
    {
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
        Transaction transaction(db);
        execSql(db,
                QStringLiteral(
                    "insert into 开票资料(编号,名称,联系人,地址,电话) with recursive n(i) as "
                    "(select 1 union all select i+1 from n where i < :rows) "
                    "select i,'公司\"甲\"<&>'||CAST(i AS varchar(8)),'张三\U00020000',"
                    "'上海市'||CAST(i*7919 AS varchar(12))||'号',"
                    "case when i%3=0 then null else '021-'||CAST(i AS varchar(8)) end from n"),
                {{":rows", Rows}});
        execSql(db,
                QStringLiteral("update 开票资料 set 地址=:address where 编号 % 1000 = 0"),
                {{":address", QStringLiteral("第一行\r\n第二行\t€")}});
        transaction.commit();
    }
    ServerProcess server;
    QVERIFY2(server.start(connection), qPrintable(server.error()));
    WebHostProcess host;
    QVERIFY(host.start({"DataConnectStr=" + connection}));
    const QString whole
        = ServiceCalls::envelope({{Protocol::Element::Function, Protocol::Function::InvoiceData},
                                  {Protocol::Element::Operation, Protocol::Op::List},
                                  {Protocol::Element::SearchKey, QStringLiteral("%")}});

    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 10000);
    QString overRpc;
    QVERIFY(client.process(ServiceCalls::login(), overRpc));
    QVERIFY2(client.request(whole, overRpc), qPrintable(overRpc.left(200)));

    SoapDriver zeep;
    QVERIFY(zeep.start(host.serviceUrl() + "/wsdl/ITintoraWeb"));
    QJsonObject reply = zeep.call(
        "Process", {{"sToken", ""}, {"Params", ServiceCalls::login()}, {"sResult", ""}});
    const QString token = ServiceCalls::tokenOf(part(reply, "sResult").toString());
    reply = zeep.call("Request", {{"sToken", token}, {"Params", whole}});
    QVERIFY(part(reply, "return").toBool());
    QCOMPARE(part(reply, "sResult").toString(), overRpc);

    const QString key = Envelope::defaultKeyText();
    const QString xml = Envelope::unpack(overRpc, key);
    QCOMPARE(overRpc, Envelope::packReply(xml));
    DataPacket packet;
    QVERIFY(packet.fromXml(xml));
    QCOMPARE(packet.rows().size(), Rows);
    QCOMPARE(packet.toXml(), xml);
    const auto thousandth
        = std::find_if(packet.rows().cbegin(), packet.rows().cend(), [&](auto &row) {
              return packet.value(row, QStringLiteral("编号")).toInt() == 1000;
          });
    QVERIFY(thousandth != packet.rows().cend());
    QCOMPARE(packet.value(*thousandth, QStringLiteral("地址")).toString(),
             QStringLiteral("第一行\r\n第二行\t€"));
    QCOMPARE(packet.value(*thousandth, QStringLiteral("联系人")).toString(),
             QStringLiteral("张三\U00020000"));
}

QTEST_GUILESS_MAIN(WebHostTest)
#include "tst_webhost.moc"

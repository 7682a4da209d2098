// Attachments through the real programs: one folder for the server and the web service in the
// layout that scripts/run.sh makes, whole files for readers while a large file is sent, and a
// program killed while it writes one, over RPC and SOAP alike.
#include "backup.h"
#include "database.h"
#include "protocol.h"
#include "requirement.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "servicecalls.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "webhostprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <thread>

using namespace Rpc;

namespace {

constexpr const char *Name = "样板/大图.png";

// Bytes whose every prefix differs from the whole in length, and whose content is not uniform.
QByteArray largeFile(int mebibytes)
{
    QByteArray data(mebibytes * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 31) ^ (i >> 12));
    return data;
}

// The text of each element of a SOAP answer by local name; empty when no answer came.
using Answer = QHash<QString, QString>;

// One SOAP call in document/literal form over a blocking socket, so that it can run on any
// thread; a host that dies during the call gives an empty answer.
Answer soapCall(int port, const QString &operation, const QString &children)
{
    const QByteArray body
        = QStringLiteral("<?xml version=\"1.0\"?><s:Envelope "
                         "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                         "<t:%1 xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\">%2</t:%1>"
                         "</s:Body></s:Envelope>")
              .arg(operation, children)
              .toUtf8();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\n"
                 "SOAPAction: \"urn:TintoraWebIntf-ITintoraWeb#"
                 + operation.toLatin1() + "\"\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n\r\n" + body);
    QByteArray received;
    const QDeadlineTimer deadline(180000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForBytesWritten(0);
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    received += socket.readAll();
    Answer answer;
    QXmlStreamReader xml(received.mid(received.indexOf("\r\n\r\n") + 4));
    QString element;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            element = xml.name().toString();
        else if (token == QXmlStreamReader::Characters)
            answer[element] += xml.text();
    }
    return answer;
}

QString soapLogin(int port)
{
    const Answer answer = soapCall(port,
                                   QStringLiteral("Process"),
                                   QStringLiteral("<sToken></sToken><Params>%1</Params><sResult/>")
                                       .arg(ServiceCalls::login()));
    return ServiceCalls::tokenOf(answer.value(QStringLiteral("sResult")));
}

bool soapSend(int port, const QString &token, const QString &name, const QByteArray &data)
{
    return soapCall(port,
                    QStringLiteral("SendAttachment"),
                    QStringLiteral("<sFileName>%1</sFileName><Attachment>%2</Attachment>"
                                   "<sToken>%3</sToken>")
                        .arg(name, QString::fromLatin1(data.toBase64()), token))
               .value(QStringLiteral("return"))
           == QLatin1String("true");
}

bool soapGet(int port, const QString &token, const QString &name, QByteArray &data)
{
    const Answer answer = soapCall(port,
                                   QStringLiteral("GetAttachment"),
                                   QStringLiteral("<sFileName>%1</sFileName><Attachment/>"
                                                  "<sToken>%2</sToken>")
                                       .arg(name, token));
    if (answer.value(QStringLiteral("return")) != QLatin1String("true"))
        return false;
    data = QByteArray::fromBase64(answer.value(QStringLiteral("Attachment")).toLatin1());
    return true;
}

// An RPC client logged in as "system"; throws RpcError.
std::unique_ptr<RpcClient> rpcLogin(quint16 port)
{
    auto client = std::make_unique<RpcClient>();
    client->setCallTimeout(180000);
    client->connectTo(QStringLiteral("127.0.0.1"), port, 10000);
    QString result;
    client->process(ServiceCalls::login(), result);
    return client;
}

// The files below a folder, hidden ones included, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The program that stores attachments for a test, over one transport: a server on a fresh
// SQLite database, or a web host serving the library on one.
class Store
{
public:
    explicit Store(bool soap)
        : m_soap(soap)
    {}

    bool start()
    {
        const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
        if (m_soap) {
            Server::Database db(connection);
            Server::Schema::create(db, QStringLiteral("system"));
            // The host's own request limit: it takes the largest attachment.
            return m_host.start({QStringLiteral("DataConnectStr=") + connection}, 0);
        }
        return m_server.start(connection);
    }
    bool restart() { return m_soap ? m_host.restart() : m_server.restart(); }
    void kill()
    {
        QProcess &process = m_soap ? m_host.process() : m_server.process();
        process.kill();
        process.waitForFinished(10000);
    }
    QString folder() const
    {
        return (m_soap ? m_host.folder() : m_server.folder()) + QStringLiteral("/多媒体");
    }

    // A client of the store on the calling thread, logged in; false when that fails.
    class Client
    {
    public:
        explicit Client(Store &store)
            : m_store(store)
        {
            if (store.m_soap) {
                m_token = soapLogin(store.m_host.port());
                m_ok = m_token.size() == 32;
                return;
            }
            try {
                m_rpc = rpcLogin(store.m_server.port());
                m_ok = true;
            } catch (const RpcError &) {
            }
        }
        bool ok() const { return m_ok; }
        bool send(const QString &name, const QByteArray &data)
        {
            if (m_store.m_soap)
                return soapSend(m_store.m_host.port(), m_token, name, data);
            try {
                return m_rpc->sendAttachment(name, data);
            } catch (const RpcError &) {
                return false;
            }
        }
        bool get(const QString &name, QByteArray &data)
        {
            if (m_store.m_soap)
                return soapGet(m_store.m_host.port(), m_token, name, data);
            try {
                return m_rpc->getAttachment(name, data);
            } catch (const RpcError &) {
                return false;
            }
        }

    private:
        Store &m_store;
        std::unique_ptr<RpcClient> m_rpc;
        QString m_token;
        bool m_ok = false;
    };

private:
    bool m_soap;
    ServerProcess m_server;
    WebHostProcess m_host;
};

} // namespace

class AttachmentsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneFolderInRunLayout();
    void readersSeeWholeFiles_data() { transports(); }
    void readersSeeWholeFiles();
    void killedWhileWriting_data() { transports(); }
    void killedWhileWriting();
    void oneSizeLimitAndLongNames_data() { transports(); }
    void oneSizeLimitAndLongNames();
    void webHostRefusesUnusableFiles_data();
    void webHostRefusesUnusableFiles();
    void webHostWarnsOfUnknownKeys();
    void restoreSeenByWebHost_data();
    void restoreSeenByWebHost();

private:
    static void transports()
    {
        QTest::addColumn<bool>("soap");
        QTest::newRow("rpc") << false;
        QTest::newRow("soap") << true;
    }
};

void AttachmentsTest::initTestCase()
{
    TINTORA_REQUIRE(QFile::exists(ServerProcess::binDir() + QStringLiteral("/corvesta")),
                    "corvesta");
}

// The layout of scripts/run.sh: the programs in bin/ with the server's settings left at their
// defaults (its own port only), the library in WebServer/ with the settings file run.sh writes,
// the web host started first. A file sent over either program is read over the other.
void AttachmentsTest::oneFolderInRunLayout()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("bin")) && dir.mkpath(QStringLiteral("WebServer")));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString web = dir.filePath(QStringLiteral("WebServer"));
    for (const char *program : {"corvesta", "webhost"}) {
        QVERIFY(QFile::copy(ServerProcess::binDir() + u'/' + QLatin1String(program),
                            bin + u'/' + QLatin1String(program)));
    }
    QVERIFY(QFile::copy(ServerProcess::binDir() + QStringLiteral("/libTintoraWeb.so"),
                        web + QStringLiteral("/libTintoraWeb.so")));
    QVERIFY(TestFiles::writeText(
        web + QStringLiteral("/TintoraSvr.ini"),
        QStringLiteral("[Information]\nDataConnectStr=Provider=SQLite;Data Source=%1/Orvane.db\n")
            .arg(bin)));
    QVERIFY(TestFiles::writeText(bin + QStringLiteral("/webhost.ini"),
                                 QStringLiteral("[WebHost]\nAddress=127.0.0.1\nPort=0\n"
                                                "Folder=../WebServer\n")));
    const quint16 rpcPort = ServerProcess::freePort();
    QVERIFY(TestFiles::writeText(bin + QStringLiteral("/corvesta.ini"),
                                 QStringLiteral("[Information]\nRpcPort=%1\n").arg(rpcPort)));

    WebHostProcess host;
    QVERIFY(host.launch(bin + QStringLiteral("/webhost.ini"), bin + QStringLiteral("/webhost")));
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    server.setProcessEnvironment(env);
    // Started from the folder above the programs, as run.sh is.
    server.setWorkingDirectory(root.path());
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server.start(bin + QStringLiteral("/corvesta"), {});
    QVERIFY(server.waitForStarted());
    const QDeadlineTimer deadline(ServerProcess::StartTimeoutMs);
    while (!ServerProcess::listensOn(server.processId(), rpcPort) && !deadline.hasExpired())
        QVERIFY(!server.waitForFinished(50));
    QVERIFY(!deadline.hasExpired());

    const std::unique_ptr<RpcClient> rpc = rpcLogin(rpcPort);
    const QString token = soapLogin(host.port());
    QCOMPARE(token.size(), 32);
    QVERIFY(soapSend(host.port(), token, QStringLiteral("共享/经SOAP.txt"), "over SOAP"));
    QByteArray data;
    QVERIFY(rpc->getAttachment(QStringLiteral("共享/经SOAP.txt"), data));
    QCOMPARE(data, QByteArray("over SOAP"));
    QVERIFY(rpc->sendAttachment(QStringLiteral("共享/经RPC.txt"), "over RPC"));
    QVERIFY(soapGet(host.port(), token, QStringLiteral("共享/经RPC.txt"), data));
    QCOMPARE(data, QByteArray("over RPC"));
    QCOMPARE(filesBelow(bin + QStringLiteral("/Backup/多媒体")),
             (QStringList{"共享/经RPC.txt", "共享/经SOAP.txt"}));
    QVERIFY(!QDir(web + QStringLiteral("/多媒体")).exists());
    server.kill();
    server.waitForFinished();
}

// While one client sends a large file, another reads it as often as it can: every read that
// answers true has the whole file.
void AttachmentsTest::readersSeeWholeFiles()
{
    QFETCH(bool, soap);
    Store store(soap);
    QVERIFY(store.start());
    const QByteArray file = largeFile(24);
    std::atomic<bool> sent{false};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        Store::Client client(store);
        sent = client.ok() && client.send(QString::fromUtf8(Name), file);
        done = true;
    });
    auto joinSender = qScopeGuard([&sender] { sender.join(); });
    Store::Client reader(store);
    QVERIFY(reader.ok());
    int partial = 0;
    while (!done) {
        QByteArray data;
        if (reader.get(QString::fromUtf8(Name), data) && data != file)
            ++partial;
    }
    joinSender.dismiss();
    sender.join();
    QVERIFY(sent);
    QCOMPARE(partial, 0);
    QByteArray data;
    QVERIFY(reader.get(QString::fromUtf8(Name), data));
    QCOMPARE(data.size(), file.size());
    QCOMPARE(filesBelow(store.folder()), QStringList{QString::fromUtf8(Name)});
}

// The program is killed as soon as anything of the file shows in the folder. After the restart
// the name reads as missing (or whole, had the file been placed), no temporary file is left, and
// the file can be sent again.
void AttachmentsTest::killedWhileWriting()
{
    QFETCH(bool, soap);
    Store store(soap);
    QVERIFY(store.start());
    const QByteArray file = largeFile(32);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        Store::Client client(store);
        if (client.ok())
            client.send(QString::fromUtf8(Name), file);
        done = true;
    });
    auto joinSender = qScopeGuard([&sender] { sender.join(); });
    const QDeadlineTimer deadline(120000);
    while (filesBelow(store.folder()).isEmpty() && !done && !deadline.hasExpired())
        QThread::usleep(200);
    store.kill();
    joinSender.dismiss();
    sender.join();
    QVERIFY(!deadline.hasExpired());
    QVERIFY(!filesBelow(store.folder()).isEmpty());

    QVERIFY(store.restart());
    // Both programs remove the temporary file as they start, before any call.
    const QStringList atStart = filesBelow(store.folder());
    QVERIFY2(std::none_of(atStart.cbegin(),
                          atStart.cend(),
                          [](const QString &file) { return file.contains(QStringLiteral(".~")); }),
             qPrintable(atStart.join(u',')));
    Store::Client client(store);
    QVERIFY(client.ok());
    QByteArray data;
    const bool placed = client.get(QString::fromUtf8(Name), data);
    if (placed)
        QCOMPARE(data.size(), file.size());
    QCOMPARE(filesBelow(store.folder()),
             placed ? QStringList{QString::fromUtf8(Name)} : QStringList());
    if (!placed) {
        QVERIFY(client.send(QString::fromUtf8(Name), file));
        QVERIFY(client.get(QString::fromUtf8(Name), data));
        QCOMPARE(data, file);
    }
}

// One limit for both transports at the programs' defaults: a file of the largest size is stored
// and read back whole, one byte more is refused; a name of 255 bytes (the file system's limit)
// is stored too.
void AttachmentsTest::oneSizeLimitAndLongNames()
{
    QFETCH(bool, soap);
    Store store(soap);
    QVERIFY(store.start());
    Store::Client client(store);
    QVERIFY(client.ok());
    const QString longName = QString(85, QChar(0x8272)); // 85 x "色", 255 bytes in UTF-8
    QCOMPARE(QFile::encodeName(longName).size(), 255);
    QByteArray largest = largeFile(32);
    QCOMPARE(largest.size(), Common::Protocol::MaxAttachmentBytes);
    QVERIFY(client.send(QStringLiteral("大/") + longName, largest));
    QByteArray data;
    QVERIFY(client.get(QStringLiteral("大/") + longName, data));
    QVERIFY(data == largest);
    largest.append('x');
    QVERIFY(!client.send(QStringLiteral("大/多一字节.bin"), largest));
    QCOMPARE(filesBelow(store.folder()), QStringList{QStringLiteral("大/") + longName});
}

void AttachmentsTest::webHostRefusesUnusableFiles_data()
{
    QTest::addColumn<QString>("file"); // the file made unusable
    QTest::addColumn<QString>("reason");
    QTest::newRow("TintoraSvr.ini of random bytes") << "TintoraSvr.ini"
                                                    << "无法解析";
    QTest::newRow("webhost.ini of random bytes") << "webhost.ini"
                                                 << "无法解析";
    QTest::newRow("TintoraSvr.ini empty") << "TintoraSvr.ini"
                                          << "为空";
    QTest::newRow("webhost.ini empty") << "webhost.ini"
                                       << "为空";
    QTest::newRow("TintoraSvr.ini is a folder") << "TintoraSvr.ini"
                                                << "不是文件";
    QTest::newRow("database not SQLite") << "Orvane.db"
                                         << "不是 SQLite 数据库";
}

// The web host does not start on settings it cannot use, or on a database file that is not
// one: it says which file and why, and ends with status 1 without listening.
void AttachmentsTest::webHostRefusesUnusableFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(QFile::copy(ServerProcess::binDir() + QStringLiteral("/libTintoraWeb.so"),
                        dir.filePath(QStringLiteral("libTintoraWeb.so"))));
    const QString database = dir.filePath(QStringLiteral("Orvane.db"));
    QVERIFY(TestFiles::writeText(
        dir.filePath(QStringLiteral("TintoraSvr.ini")),
        QStringLiteral("[Information]\nDataConnectStr=Provider=SQLite;Data Source=%1\n")
            .arg(database)));
    QVERIFY(TestFiles::writeText(
        dir.filePath(QStringLiteral("webhost.ini")),
        QStringLiteral("[WebHost]\nAddress=127.0.0.1\nPort=0\nFolder=%1\n").arg(root.path())));
    const QString target = dir.filePath(file);
    if (reason == QStringLiteral("不是文件")) {
        QFile::remove(target);
        QVERIFY(dir.mkpath(file));
    } else if (reason == QStringLiteral("为空")) {
        QVERIFY(TestFiles::write(target, QByteArray()));
    } else {
        QByteArray bytes(2048, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) ^ (i >> 3) ^ 0x5a);
        QVERIFY(TestFiles::write(target, bytes));
    }
    QProcess host;
    host.start(ServerProcess::binDir() + QStringLiteral("/webhost"),
               {dir.filePath(QStringLiteral("webhost.ini"))});
    QVERIFY(host.waitForFinished(60000));
    QCOMPARE(host.exitCode(), 1);
    const QString console = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(console.contains(target) && console.contains(reason), qPrintable(console));
    QVERIFY(!QString::fromUtf8(host.readAllStandardOutput()).contains(QStringLiteral("listening")));
    if (file != QLatin1String("webhost.ini")) {
        const QString log = TestFiles::readText(dir.filePath(QStringLiteral("system.log")));
        QVERIFY2(log.contains(target) && log.contains(reason), qPrintable(log));
    }
}

// Keys that neither the host nor the service reads are named with their file at the start; the
// host starts on the keys it knows.
void AttachmentsTest::webHostWarnsOfUnknownKeys()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(QFile::copy(ServerProcess::binDir() + QStringLiteral("/libTintoraWeb.so"),
                        dir.filePath(QStringLiteral("libTintoraWeb.so"))));
    const QString service = dir.filePath(QStringLiteral("TintoraSvr.ini"));
    const QString hostIni = dir.filePath(QStringLiteral("webhost.ini"));
    QVERIFY(TestFiles::writeText(
        service,
        QStringLiteral("[Information]\nDataConnectStr=Provider=SQLite;Data Source=%1\nRpcPrt=1\n")
            .arg(dir.filePath(QStringLiteral("Orvane.db")))));
    QVERIFY(TestFiles::writeText(
        hostIni,
        QStringLiteral("[WebHost]\nAddress=127.0.0.1\nPort=0\nThread=4\nFolder=%1\n")
            .arg(root.path())));
    QProcess host;
    host.start(ServerProcess::binDir() + QStringLiteral("/webhost"), {hostIni});
    QVERIFY(host.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&] { return host.state() != QProcess::Running || host.peek(4096).contains("listening"); },
        60000));
    QVERIFY(host.readAllStandardOutput().contains("listening"));
    host.kill();
    QVERIFY(host.waitForFinished(30000));
    const QString console = QString::fromUtf8(host.readAllStandardError());
    for (const auto &[file, key] : {std::pair{service, QStringLiteral("RpcPrt")},
                                    std::pair{hostIni, QStringLiteral("Thread")}}) {
        const QString line = QStringLiteral("设置文件 %1 中的设置 %2 无法识别").arg(file, key);
        QVERIFY2(console.count(line) == 1, qPrintable(console));
    }
}

void AttachmentsTest::restoreSeenByWebHost_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("restore by the server") << true;
    QTest::newRow("file replaced by hand") << false;
}

// A web host with several workers and the server's restore on one SQLite file: after the restore
// every write over SOAP lands in the restored file, none in the file that was there before.
// Replaced by hand (a copy renamed over it), the host opens the new file before its next call.
// The backup is older than the login: the restored file no longer knows its token, and the
// writes ask for a new login, never answer the no-right text, until the caller logs in again.
void AttachmentsTest::restoreSeenByWebHost()
{
    QFETCH(bool, inPlace);
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    {
        Server::Database db(connection);
        Server::Schema::create(db, QStringLiteral("system"));
    }
    QTemporaryDir backups;
    Server::ServerSettings settings;
    settings.dataConnectStr = connection;
    settings.backupPath = backups.path() + u'/';
    const QString backup = backups.filePath(QStringLiteral("backup.bak"));
    QString error;
    QVERIFY2(Server::DatabaseBackup(settings).writeBackup(backup, &error), qPrintable(error));

    WebHostProcess host;
    QVERIFY(host.start(
        {QStringLiteral("DataConnectStr=") + connection}, 0, {QStringLiteral("Threads=4")}));
    QString token = soapLogin(host.port());
    QCOMPARE(token.size(), 32);
    const auto add = [&](const QString &name) {
        const Answer answer
            = soapCall(host.port(),
                       QStringLiteral("Process"),
                       QStringLiteral("<sToken>%1</sToken><Params>%2</Params><sResult/>")
                           .arg(token, ServiceCalls::addInvoiceData(name)));
        return answer.value(QStringLiteral("return")) == QLatin1String("true")
                   ? QString()
                   : answer.value(QStringLiteral("sResult"), QStringLiteral("?"));
    };
    const auto count = [&](const QString &prefix) {
        Server::Database db(connection);
        return Server::SqlQuery(db,
                                QStringLiteral("select count(*) from 开票资料 where 名称 like :p"))
            .bind(":p", prefix + u'%')
            .scalar()
            .toInt();
    };
    for (int i = 0; i < 8; ++i)
        QCOMPARE(add(QStringLiteral("丢%1").arg(i)), QString());
    QCOMPARE(count(QStringLiteral("丢")), 8);

    const QString file = Server::ConnectionInfo::parse(connection).file;
    if (inPlace) {
        const Server::BackupOutcome outcome = Server::DatabaseBackup(settings).restoreFrom(backup);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
    } else {
        QVERIFY(QFile::copy(backup, file + QStringLiteral(".new")));
        QVERIFY(QFile::rename(file, file + QStringLiteral(".old")));
        QVERIFY(QFile::rename(file + QStringLiteral(".new"), file));
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
    }
    QCOMPARE(count(QStringLiteral("丢")), 0);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(add(QStringLiteral("旧%1").arg(i)), Common::Protocol::SessionLostText);
    token = soapLogin(host.port());
    QCOMPARE(token.size(), 32);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(add(QStringLiteral("后%1").arg(i)), QString());
    QCOMPARE(count(QStringLiteral("后")), 16);
    QCOMPARE(count(QStringLiteral("旧")), 0);
    QCOMPARE(count(QStringLiteral("丢")), 0);
}

QTEST_GUILESS_MAIN(AttachmentsTest)
#include "tst_attachments.moc"

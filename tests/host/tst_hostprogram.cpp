#include "database.h"
#include "envelope.h"
#include "paramdoc.h"
#include "rpcclient.h"
#include "serverprocess.h"
#include "testfiles.h"
#include "textcodec.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Common;
using namespace Rpc;
using namespace Server;

// The corvesta program itself, started as a copy in a folder of its own (its settings file and
// system.log sit beside it) with its registration going to a folder of the test.
class HostProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void consoleDoesStartupWork_data();
    void consoleDoesStartupWork();
    void registration();
    void servesLoginHeadless();
    void listensOnItsAddress();
    void startedByClientEndsWithLastSession();

private:
    void writeSettings(const QStringList &lines);
    QProcessEnvironment environment() const;
    bool start(QProcess &process, const QStringList &arguments);
    void connectClient(const QProcess &process, RpcClient &client);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_program;
    QString m_database;
    quint16 m_port = 0;
};

void HostProgramTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_bin = m_dir->path() + QStringLiteral("/bin/");
    QVERIFY(QDir().mkpath(m_bin));
    m_program = m_bin + QStringLiteral("corvesta");
    QVERIFY(QFile::copy(ServerProcess::binDir() + QStringLiteral("/corvesta"), m_program));
    m_database = m_dir->path() + QStringLiteral("/Orvane.db");
    m_port = ServerProcess::freePort();
}

void HostProgramTest::cleanup()
{
    m_dir.reset();
}

void HostProgramTest::writeSettings(const QStringList &lines)
{
    QFile file(m_bin + QStringLiteral("corvesta.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QStringList all
        = QStringList{QStringLiteral("[Information]"),
                      QStringLiteral("DataConnectStr=Provider=SQLite;Data Source=") + m_database,
                      QStringLiteral("RpcPort=%1").arg(m_port)}
          + lines;
    file.write(all.join(QLatin1Char('\n')).toUtf8());
}

QProcessEnvironment HostProgramTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path() + QStringLiteral("/config"));
    // No display and no platform chosen: the program runs headless by itself.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

bool HostProgramTest::start(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_program, arguments);
    return process.waitForStarted();
}

// Connects once the program listens on its port: its start (a new database) takes seconds on a
// busy machine, and until it has bound the port another program may hold it.
void HostProgramTest::connectClient(const QProcess &process, RpcClient &client)
{
    // The deadline only catches a program that hangs.
    const QDeadlineTimer deadline(ServerProcess::StartTimeoutMs);
    while (!ServerProcess::listensOn(process.processId(), m_port)) {
        QVERIFY2(process.state() == QProcess::Running, "the program ended before it listened");
        QVERIFY2(!deadline.hasExpired(), "the program did not listen");
        QTest::qWait(50);
    }
    client.connectTo(QStringLiteral("127.0.0.1"), m_port, 10000);
}

void HostProgramTest::consoleDoesStartupWork_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("backup folder writable") << true;
    QTest::newRow("backup folder blocked") << false;
}

void HostProgramTest::consoleDoesStartupWork()
{
    QFETCH(bool, writable);
    Database(QStringLiteral("Provider=SQLite;Data Source=") + m_database)
        .exec(QStringLiteral("CREATE TABLE system (uid varchar(32))"));
    const QString blocker = m_dir->filePath(QStringLiteral("plain"));
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString folder = writable ? m_dir->path() + QStringLiteral("/bk/") : blocker + "/bk/";
    writeSettings({QStringLiteral("BackupSet=1111111"), QStringLiteral("BackupPath=") + folder});

    QProcess process;
    QVERIFY(start(process, {QStringLiteral("-CONSOLE")}));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QString backup = folder + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                           + QStringLiteral(".db");
    QCOMPARE(QFile::exists(backup), writable);
    const QString log = TestFiles::readText(m_bin + QStringLiteral("system.log"));
    QCOMPARE(log.contains(QStringLiteral("备份文件失败")), !writable);
    // Nobody was served.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::Any, m_port));
}

void HostProgramTest::registration()
{
    writeSettings({});
    const QString file = m_dir->path() + QStringLiteral("/config/TintoraSvr.reg.ini");
    QProcess process;
    QVERIFY(start(process, {QStringLiteral("/RegServer")}));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QString registered = TestFiles::readText(file);
    QVERIFY2(registered.contains(m_program), qPrintable(registered));
    QVERIFY(registered.contains(QStringLiteral("Port=%1").arg(m_port)));
    QVERIFY(!QFile::exists(m_bin + QStringLiteral("system.log"))); // no start-up work

    QVERIFY(start(process, {QStringLiteral("-UNREGSERVER")}));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!TestFiles::readText(file).contains(m_program));
}

void HostProgramTest::servesLoginHeadless()
{
    writeSettings({});
    QProcess process;
    QVERIFY(start(process, {}));
    RpcClient client;
    connectClient(process, client);

    QString params;
    ParamDoc::setParam(params, QStringLiteral("function"), 100001);
    ParamDoc::setParam(params, QStringLiteral("operation"), 200103);
    ParamDoc::setParam(params, QStringLiteral("uid"), QStringLiteral("system"));
    ParamDoc::setParam(params, QStringLiteral("pwd"), md5Hex(QStringLiteral("system")));
    ParamDoc::setParam(params, QStringLiteral("Ver"), QStringLiteral("7.5"));
    QString reply;
    const bool ok = client.process(Envelope::pack(params), reply);
    QVERIFY2(ok, qPrintable(reply));
    QCOMPARE(ParamDoc::getParam(Envelope::unpack(reply), QStringLiteral("sToken")).size(), 32);

    // Without a window the program is stopped by a signal; it ends its sessions and writes its log.
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString log = TestFiles::readText(m_bin + QStringLiteral("system.log"));
    QVERIFY2(log.contains(QStringLiteral(":用户 system 已经连接到服务器.")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral(":用户 system已经与服务器断开.")), qPrintable(log));
}

// RpcAddress binds the port to one address; an address that is none stops the start with why.
void HostProgramTest::listensOnItsAddress()
{
    writeSettings({QStringLiteral("RpcAddress=127.0.0.2")});
    QProcess process;
    QVERIFY(start(process, {}));
    const QDeadlineTimer deadline(ServerProcess::StartTimeoutMs);
    while (!ServerProcess::listensOn(process.processId(), m_port)) {
        QVERIFY2(process.state() == QProcess::Running, "the program ended before it listened");
        QVERIFY2(!deadline.hasExpired(), "the program did not listen");
        QTest::qWait(50);
    }
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.2"), m_port, 10000);
    QVERIFY(client.isConnected());
    QVERIFY_THROWS_EXCEPTION(RpcError, RpcClient().connectTo(QStringLiteral("127.0.0.1"), m_port));
    process.terminate();
    QVERIFY(process.waitForFinished(30000));

    writeSettings({QStringLiteral("RpcAddress=server.example")});
    QProcess refused;
    QVERIFY(start(refused, {}));
    QVERIFY(refused.waitForFinished(60000));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(TestFiles::readText(m_bin + QStringLiteral("system.log"))
                .contains(QStringLiteral("RpcAddress server.example 不是 IP 地址")));
}

void HostProgramTest::startedByClientEndsWithLastSession()
{
    writeSettings({});
    QProcess process;
    QVERIFY(start(process, {QStringLiteral("-Embedding")}));
    {
        RpcClient first;
        connectClient(process, first);
        RpcClient second;
        connectClient(process, second);
        first.disconnectFromServer();
        QVERIFY(!process.waitForFinished(500)); // one session is left
    }
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFile::exists(m_bin + QStringLiteral("system.log")));
}

QTEST_GUILESS_MAIN(HostProgramTest)
#include "tst_hostprogram.moc"

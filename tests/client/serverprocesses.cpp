#include "serverprocesses.h"

#include "rpcclient.h"
#include "serverprocess.h"
#include "testfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Rpc;

namespace {

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

ServerProcesses::~ServerProcesses()
{
    stop();
}

bool ServerProcesses::available()
{
    const QDir bin(ServerProcess::binDir());
    return bin.exists("corvesta") && bin.exists("webhost") && bin.exists("libTintoraWeb.so");
}

bool ServerProcesses::startServer(const QString &connection)
{
    m_connection = connection;
    const QDir dir(m_dir.path());
    if (!dir.mkpath("server") || !dir.mkpath("config"))
        return false;
    const QString program = dir.filePath("server/corvesta");
    if (!QFile::copy(ServerProcess::binDir() + "/corvesta", program))
        return false;
    m_rpcPort = ServerProcess::freePort();
    if (!TestFiles::writeText(
            dir.filePath("server/corvesta.ini"),
            QStringLiteral("[Information]\nDataConnectStr=%1\nRpcPort=%2\nBackupPath=%3\n")
                .arg(connection)
                .arg(m_rpcPort)
                .arg(dir.filePath("server/backup/"))))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setWorkingDirectory(dir.filePath("server"));
    m_server.start(program, {});
    if (!m_server.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        // Our own server, not whatever else may listen on the port.
        if (!ServerProcess::listensOn(m_server.processId(), m_rpcPort)) {
            QTest::qWait(50);
            continue;
        }
        try {
            RpcClient client;
            client.connectTo("127.0.0.1", m_rpcPort, 2000);
            return true;
        } catch (const RpcError &) {
            QTest::qWait(100);
        }
    }
    return false;
}

bool ServerProcesses::startWebHost()
{
    const QDir dir(m_dir.path());
    if (!dir.mkpath("web")
        || !QFile::copy(ServerProcess::binDir() + "/libTintoraWeb.so",
                        dir.filePath("web/libTintoraWeb.so")))
        return false;
    if (!TestFiles::writeText(
            dir.filePath("web/TintoraSvr.ini"),
            QStringLiteral("[Information]\nDataConnectStr=%1\n").arg(m_connection)))
        return false;
    if (!TestFiles::writeText(dir.filePath("web/webhost.ini"),
                              QStringLiteral("[WebHost]\nAddress=127.0.0.1\nPort=0\nFolder=%1\n")
                                  .arg(dir.filePath("web"))))
        return false;
    m_web.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_web.setWorkingDirectory(dir.filePath("web"));
    m_web.start(ServerProcess::binDir() + "/webhost", {dir.filePath("web/webhost.ini")});
    if (!m_web.waitForStarted(10000))
        return false;
    // "webhost: listening on 127.0.0.1:<port>, ..."
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+),"));
    while (m_web.canReadLine() || m_web.waitForReadyRead(10000)) {
        const auto match = listening.match(QString::fromUtf8(m_web.readLine()));
        if (match.hasMatch()) {
            m_httpPort = match.captured(1).toInt();
            return true;
        }
    }
    return false;
}

void ServerProcesses::stop()
{
    stopProcess(m_web);
    stopProcess(m_server);
}

QString ServerProcesses::serverHost() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_rpcPort);
}

QString ServerProcesses::webHost() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_httpPort);
}

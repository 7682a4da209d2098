#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    stop();
}

QString ServerProcess::binDir()
{
    return qEnvironmentVariable("TINTORA_BIN_DIR");
}

// A port below the system's range of ephemeral ports (32768 and up): a port the system hands out
// is handed out again as the local port of any test's outgoing connection (a crowd of clients
// takes thousands), which then held it before the server bound it.
quint16 ServerProcess::freePort()
{
    constexpr int First = 20000;
    constexpr int Last = 32767;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(First, Last + 1));
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port))
            return port;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

namespace {

// The socket inodes of TCP listeners on the port, from /proc/net/tcp and tcp6.
QSet<QByteArray> listenerInodes(quint16 port)
{
    QSet<QByteArray> inodes;
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // column names
        while (!file.atEnd()) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            constexpr auto Listen = "0A";
            if (fields.size() > 9 && fields.at(1).endsWith(':' + portHex) && fields.at(3) == Listen)
                inodes.insert(fields.at(9));
        }
    }
    return inodes;
}

} // namespace

bool ServerProcess::listensOn(qint64 pid, quint16 port)
{
    const QSet<QByteArray> inodes = listenerInodes(port);
    if (inodes.isEmpty())
        return false;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t size = ::readlink(
            QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        // "socket:[12345]"
        const QByteArray link(target, size > 0 ? size : 0);
        if (link.startsWith("socket:[") && link.endsWith(']')
            && inodes.contains(link.mid(8).chopped(1)))
            return true;
    }
    return false;
}

bool ServerProcess::portTaken(quint16 port)
{
    QTcpServer probe;
    return !probe.listen(QHostAddress::Any, port)
           && probe.serverError() == QAbstractSocket::AddressInUseError;
}

bool ServerProcess::start(const QString &connectionString, int timeoutMs)
{
    const QString program = m_dir.path() + QStringLiteral("/corvesta");
    if (!QFile::exists(program) && !QFile::copy(binDir() + QStringLiteral("/corvesta"), program)) {
        m_error = QStringLiteral("corvesta not found in %1").arg(binDir());
        return false;
    }
    m_connection = connectionString;
    // A free port is free only when it is chosen: until the server binds it (after it has
    // prepared its database, seconds on a busy machine), another program may take it, and the
    // server ends at once. A restart keeps its port, which its clients know.
    constexpr int PortAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (!m_keepPort) {
            m_port = m_firstPort != 0 ? m_firstPort : freePort();
            m_firstPort = 0;
        }
        if (launch(timeoutMs))
            return true;
        if (m_keepPort || attempt == PortAttempts || m_process.state() != QProcess::NotRunning
            || !portTaken(m_port))
            return false;
    }
}

bool ServerProcess::launch(int timeoutMs)
{
    QFile ini(m_dir.path() + QStringLiteral("/corvesta.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        m_error = ini.errorString();
        return false;
    }
    QStringList lines{QStringLiteral("[Information]"),
                      QStringLiteral("DataConnectStr=") + m_connection,
                      QStringLiteral("RpcPort=%1").arg(m_port),
                      QStringLiteral("BackupSet=0000000"),
                      QStringLiteral("BackupPath=") + m_dir.path() + QStringLiteral("/")};
    lines << m_extra;
    ini.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with the test: a test that crashed must not leave it running, holding the
    // output that ctest reads until its time-out.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QDeadlineTimer deadline(timeoutMs);
    m_process.start(m_dir.path() + QStringLiteral("/corvesta"), {});
    if (!m_process.waitForStarted(int(deadline.remainingTime()))) {
        m_error = m_process.errorString();
        return false;
    }
    // Until the server listens or ends; the deadline only catches a server that hangs.
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("corvesta ended with %1").arg(m_process.exitCode());
            return false;
        }
        if (listensOn(m_process.processId(), m_port))
            return true;
        m_process.waitForFinished(50);
    }
    m_error = QStringLiteral("corvesta did not listen on port %1 within %2 s")
                  .arg(m_port)
                  .arg(timeoutMs / 1000);
    return false;
}

bool ServerProcess::restart(int timeoutMs)
{
    stop();
    m_keepPort = true;
    const bool started = start(m_connection, timeoutMs);
    m_keepPort = false;
    return started;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

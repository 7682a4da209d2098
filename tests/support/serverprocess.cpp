#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    stop();
}

QString ServerProcess::binDir()
{
    return qEnvironmentVariable("TINTORA_BIN_DIR");
}

quint16 ServerProcess::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool ServerProcess::start(const QString &connectionString, int timeoutMs)
{
    const QString program = m_dir.path() + QStringLiteral("/corvesta");
    if (!QFile::exists(program) && !QFile::copy(binDir() + QStringLiteral("/corvesta"), program)) {
        m_error = QStringLiteral("corvesta not found in %1").arg(binDir());
        return false;
    }
    m_port = freePort();
    QFile ini(m_dir.path() + QStringLiteral("/corvesta.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        m_error = ini.errorString();
        return false;
    }
    QStringList lines{QStringLiteral("[Information]"),
                      QStringLiteral("DataConnectStr=") + connectionString,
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
    m_process.start(program, {});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("corvesta ended with %1").arg(m_process.exitCode());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("corvesta did not listen on port %1").arg(m_port);
    return false;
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

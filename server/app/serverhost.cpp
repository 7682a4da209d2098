/*
 * Carries the server from its settings to serving clients and back down again. The constructor
 * puts the settings in force through Globals, and the later steps read them from there, so they
 * see what saveSettings() last stored. prepareDatabase() works on a connection of its own and is
 * meant to run before listen(), which creates the RPC server and gives each client its own
 * RpcSessionAdapter. The pause flag holds off both new sessions and new statistics passes. stop()
 * undoes listen() and also runs from the destructor.
 */
#include "serverhost.h"

#include "attachmentstore.h"
#include "backup.h"
#include "database.h"
#include "envelope.h"
#include "fulltext.h"
#include "loginaddresses.h"
#include "plannerstatistics.h"
#include "rpcserver.h"
#include "rpcsessionadapter.h"
#include "schema.h"
#include "serversettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSaveFile>
#include <QThread>

#include <functional>
#include <stdexcept>

using namespace Common;
using namespace Rpc;

namespace Server {

namespace {

// Gathers the statistics that PlannerStatistics::refresh() finds missing or outdated, and
// merges the segments of the text tables that hold many; what it did, and failures, go to the log.
void keepStatistics(Database &db)
{
    // One try covers both steps, so a failure of the first skips the second. The caller carries
    // on, as the error ends here as a log line.
    try {
        // Each step's tables, where it touched any, go to the log with the step's time.
        const auto logged = [](const QString &done, const std::function<QStringList()> &step) {
            QElapsedTimer clock;
            clock.start();
            const QStringList tables = step();
            // For 3 tables in 120 ms, %1 becomes 3 and %2 becomes 120. A step that touched no
            // table leaves no line, so idle hourly passes do not fill the log.
            if (!tables.isEmpty())
                Globals::instance().appendLog(logStamp()
                                              + done.arg(tables.size()).arg(clock.elapsed()));
        };
        logged(QStringLiteral(":已更新 %1 个表的查询统计（%2 毫秒）"),
               [&db] { return PlannerStatistics::refresh(db); });
        logged(QStringLiteral(":已合并 %1 个全文索引表（%2 毫秒）"),
               [&db] { return FullText::mergeSegments(db); });
    } catch (const std::exception &error) {
        Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ")
                                      + QString::fromStdString(error.what()));
    }
}

} // namespace

ServerHost::ServerHost(const QString &programFilePath, QObject *parent)
    : QObject(parent)
    , m_programFolder(QFileInfo(programFilePath).absolutePath() + QLatin1Char('/'))
    , m_settingsPath(ServerSettingsFile::settingsPath(programFilePath))
{
    Globals::instance().setModulePath(m_programFolder);
    m_startProblem = ServerSettingsFile::startProblem(m_settingsPath, m_programFolder);
    // After a start problem the defaults stand in, so that Globals holds settings while main()
    // reports the problem and ends.
    const ServerSettings settings = m_startProblem.isEmpty()
                                        ? ServerSettingsFile::load(m_settingsPath, m_programFolder)
                                        : ServerSettingsFile::defaults(m_programFolder);
    Globals::instance().setSettings(settings);
    if (!settings.envelopeKey.isEmpty())
        Envelope::setKeyText(settings.envelopeKey);
}

QStringList ServerHost::startWarnings() const
{
    return ServerSettingsFile::startWarnings(m_settingsPath);
}

ServerHost::~ServerHost()
{
    // Destroying a QThread that still runs aborts the program, so a running pass must be waited
    // for here. After main()'s own stop() this call finds nothing left to do.
    stop();
}

bool ServerHost::saveSettings(const ServerSettings &settings, QString *error)
{
    // The settings take effect before they are written: when the file cannot be saved, the result
    // is false but the running program uses them all the same.
    Globals::instance().setSettings(settings);
    return ServerSettingsFile::save(settings, m_settingsPath, m_programFolder, error);
}

void ServerHost::prepareFiles()
{
    const ServerSettings settings = Globals::instance().settings();
    QString error;
    // A copy that cannot be written is only logged, and the clean-up of the attachment folder
    // below still runs.
    if (!ServerSettingsFile::writeWebCopy(settings, m_programFolder, &error))
        Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ") + error);
    AttachmentStore(settings.attachmentFolder(m_programFolder)).removeLeftovers();
}

void ServerHost::prepareDatabase()
{
    const ServerSettings settings = Globals::instance().settings();
    // A file another program holds is named at once and waited for: the tables must be complete
    // before the first client.
    if (Database::fileLocked(settings.connectionString())) {
        const QString file
            = QFileInfo(ConnectionInfo::parse(settings.connectionString()).file).absoluteFilePath();
        Globals::instance().reportProblem(
            QStringLiteral("数据库文件 %1 被其他程序锁定，等待其释放……").arg(file));
        // Polls every 200 ms without a time limit and blocks the calling thread. In main() this
        // comes before listen(), so no client can connect in the meantime.
        while (Database::fileLocked(settings.connectionString()))
            QThread::msleep(200);
        Globals::instance().reportProblem(QStringLiteral("数据库文件 %1 已释放.").arg(file));
    }
    std::unique_ptr<Database> db;
    try {
        db = std::make_unique<Database>(settings.connectionString());
    } catch (const std::exception &error) {
        // Without a connection there is no schema to create and nothing to measure, so the
        // function ends here. main() still goes on to the backup and listen().
        Globals::instance().databaseFailed(QString::fromStdString(error.what()));
        return;
    }
    // An error in the schema work skips the rest of this block, including the check of the initial
    // password, but not keepStatistics() below.
    try {
        Schema::create(*db, settings.initialPassword);
        Schema::upgrade(*db);
        if (Schema::systemHasInitialPassword(*db, settings.initialPassword))
            Globals::instance().reportProblem(Schema::initialPasswordWarning());
    } catch (const std::exception &error) {
        Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ")
                                      + QString::fromStdString(error.what()));
    }
    keepStatistics(*db);
}

void ServerHost::startStatisticsPass()
{
    // Not while a restore replaces the database, nor beside a pass still running.
    if (m_paused || (m_statisticsPass && m_statisticsPass->isRunning()))
        return;
    const QString connectionString = Globals::instance().settings().connectionString();
    // Any other kind of database ends here, so the hourly pass does nothing for it.
    if (ConnectionInfo::parse(connectionString).kind != ConnectionInfo::Kind::SQLite)
        return;
    // The thread gets the connection string by value and opens its own Database, so it touches no
    // member of the host. reset() may destroy the previous QThread because the check above found
    // it no longer running.
    m_statisticsPass.reset(QThread::create([connectionString] {
        // keepStatistics() handles its own errors; this catch is for opening the database, since
        // an exception that escapes a thread ends the program.
        try {
            Database db(connectionString);
            keepStatistics(db);
        } catch (const std::exception &error) {
            Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ")
                                          + QString::fromStdString(error.what()));
        }
    }));
    m_statisticsPass->start(QThread::LowPriority);
}

void ServerHost::runScheduledBackup(const QDate &today)
{
    DatabaseBackup(Globals::instance().settings()).runScheduled(today);
}

bool ServerHost::listen(QString *error)
{
    m_server
        = std::make_unique<RpcServer>([this](const QString &peer) -> std::unique_ptr<RpcSession> {
              // Read as each session is made, not once in listen(), so a pause set while the
              // server runs applies from the next client on.
              if (m_paused)
                  throw std::runtime_error(pausedText().toStdString());
              return std::make_unique<RpcSessionAdapter>(peer);
          });
    connect(m_server.get(), &RpcServer::sessionStarted, this, &ServerHost::sessionsChanged);
    connect(m_server.get(), &RpcServer::sessionEnded, this, &ServerHost::onSessionEnded);
    // These values are taken once. A later saveSettings() does not reach the running server's
    // limits, proxies, address or port until listen() is called again.
    const ServerSettings settings = Globals::instance().settings();
    m_server->setConnectionLimits(settings.maxConnections, settings.maxConnectionsPerAddress);
    m_server->setConnectionLimitsBeforeLogin(settings.maxConnectionsBeforeLogin,
                                             settings.maxConnectionsBeforeLoginPerAddress);
    m_server->setAddressPrecedence(&LoginAddresses::precedence);
    m_server->setTrustedProxies(settings.trustedProxies);
    connect(m_server.get(), &RpcServer::proxyHeaderRefused, this, [](const QString &peer) {
        Globals::instance().appendLog(
            logStamp()
            + QStringLiteral(":来自 %1 的连接的 PROXY 头不被接受（TrustedProxies），已关闭")
                  .arg(peer));
    });
    const int port = settings.rpcPort;
    // An empty RpcAddress means every interface. A host name such as "localhost" is not parsed as
    // an address and gives a null one, which is refused below.
    const QHostAddress address = settings.rpcAddress.isEmpty() ? QHostAddress(QHostAddress::Any)
                                                               : QHostAddress(settings.rpcAddress);
    if (address.isNull()) {
        *error = QStringLiteral("RpcAddress %1 不是 IP 地址").arg(settings.rpcAddress);
        // Without the server object, port() and sessionCount() answer 0 and stop() has nothing to
        // close.
        m_server.reset();
        return false;
    }
    if (m_server->listen(address, quint16(port))) {
        // Created only once the port is open. The first pass comes a full interval later, as
        // prepareDatabase() has gathered the statistics at the start.
        m_statisticsTimer = new QTimer(this);
        connect(m_statisticsTimer, &QTimer::timeout, this, &ServerHost::startStatisticsPass);
        m_statisticsTimer->start(StatisticsIntervalMs);
        return true;
    }
    *error = QStringLiteral("端口 %1：%2").arg(port).arg(m_server->errorString());
    m_server.reset();
    return false;
}

QString ServerHost::pausedText()
{
    return QStringLiteral("服务端正在恢复数据，请稍后再试！");
}

void ServerHost::stop()
{
    // The timer goes first, so that no new pass can start while the running one is waited for.
    // Deleting a null pointer does nothing, so stop() may be called before listen() or twice.
    delete m_statisticsTimer;
    m_statisticsTimer = nullptr;
    if (m_statisticsPass)
        m_statisticsPass->wait();
    if (!m_server)
        return;
    // Cuts the server's signals to this object before closing, so that sessions ended by the
    // shutdown do not reach onSessionEnded() and emit lastSessionEnded.
    m_server->disconnect(this);
    m_server->close();
    m_server.reset();
}

quint16 ServerHost::port() const
{
    return m_server ? m_server->port() : 0;
}

int ServerHost::sessionCount() const
{
    return m_server ? m_server->sessionCount() : 0;
}

void ServerHost::onSessionEnded()
{
    emit sessionsChanged();
    // Checked only when a session ends, so a server that no client has reached yet keeps running
    // even with the flag set.
    if (m_endWithLastSession && sessionCount() == 0)
        emit lastSessionEnded();
}

bool ServerHost::saveLog(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &entry : Globals::instance().logList())
        file.write((entry + QLatin1Char('\n')).toUtf8());
    // QSaveFile writes to a temporary file and replaces the target only here. A failed write also
    // makes commit() return false, and an earlier file at that path then stays as it was.
    return file.commit();
}

bool ServerHost::openSystemLog() const
{
    return Globals::instance().setLogFile(systemLogPath());
}

QString ServerHost::localAddress()
{
    // The lookup is synchronous, so the caller waits for the resolver. A failed one has no
    // addresses and leaves the result empty.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    QString address;
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            address = candidate.toString();
    }
    return address;
}

} // namespace Server

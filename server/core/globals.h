#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace Server {

// Settings of the server process (section "Information" of its settings file). The web service
// reads the same keys from its own copy of the file.
struct ServerSettings
{
    bool connectType = false; // true: the built-in PostgreSQL connection below
    QString dataConnectStr;   // the connection string when connectType is false
    bool counterType = false; // refuse production that would make stock negative
    bool autoNumber = false;  // running document numbers without prefix
    bool protectedLists = false;
    bool synchronization = false;
    QString backupSet = QStringLiteral("0100101"); // Sunday first
    QString backupPath = QStringLiteral("./");     // ends with "/"

    // Settings of this port.
    int rpcPort = 2110;
    QString rpcAddress; // the address the RPC port listens on; empty: every interface
    QString synchPeers = QStringLiteral("127.0.0.1,::1"); // peers allowed to call DataSynch
    QString initialPassword = QStringLiteral("system");   // password of "system" in a new database
    QString builtInHost = QStringLiteral("127.0.0.1");
    int builtInPort = 5432;
    QString builtInDatabase = QStringLiteral("Orvane");
    QString builtInUser = QStringLiteral("sa");
    QString builtInPassword = QStringLiteral("zqm");
    QString envelopeKey;                 // empty: the key text built into every deliverable
    int maxConnections = 1000;           // RPC connections open at the same time
    int maxConnectionsPerAddress = 64;   // of them from one client address
    int maxConnectionsBeforeLogin = 512; // of them not logged in yet
    int maxConnectionsBeforeLoginPerAddress = 32; // of those from one client address
    QString attachmentPath;                       // empty: "多媒体/" in the backup folder
    QString trustedProxies; // load balancers whose connections begin with a PROXY header

    // The connection string in force.
    QString connectionString() const;
    bool isPostgres() const;
    // The folder that holds the attachments, ending with "/"; a relative folder lies in the
    // program's folder, whatever the current folder of the process.
    QString attachmentFolder(const QString &programFolder) const;
};

// Process-wide state shared by every session, the host window and the web service, behind one
// lock: the settings, the number of connected sessions and the log list the window shows.
class Globals
{
public:
    static Globals &instance();

    ServerSettings settings() const;
    void setSettings(const ServerSettings &settings);

    int onlineCount() const;
    int addOnline(int delta); // returns the new count

    // The log list keeps the newest LogLimit events; each new one beyond drops the oldest.
    static constexpr int LogLimit = 2000;
    // One log event (may contain a line break).
    void appendLog(const QString &entry);
    QStringList logList() const;
    void clearLog();
    // For a window that shows the list as it grows: the kept events among those appended after
    // the first `seen` ever appended, and in *appended the number ever appended.
    QStringList logSince(qint64 seen, qint64 *appended) const;

    // From now on every event is also appended to the file as it happens, so that a run that is
    // killed keeps its events. A file grown past LogFileLimit becomes "<file>.1" (replacing the one
    // before), which bounds the history to two files. False when the file cannot be opened (an
    // empty path ends the writing).
    static constexpr qint64 LogFileLimit = 4 * 1024 * 1024;
    bool setLogFile(const QString &path);
    // An event the operator must see at once: logged and written to the program's error output.
    void reportProblem(const QString &text);

    // The database cannot be reached: the first failure after a success is reported whole
    // (reportProblem), later ones are not; the next success is logged once.
    void databaseFailed(const QString &error);
    void databaseReached();
    // What a client is told while the database cannot be reached (no host, port or driver text).
    static QString databaseDownText();
    // The answer to a statement that a reachable database cannot take (read-only, damaged, full);
    // the driver's own text goes to the log.
    static QString databaseUnusableText();

    // Folder of the running program with a trailing "/": relative folders of the settings lie in it.
    QString modulePath() const;
    void setModulePath(const QString &path);

    static constexpr int PageSize = 24;
    static constexpr const char *ServerVersion = "7.5";

private:
    mutable QMutex m_mutex;
    ServerSettings m_settings;
    int m_onlineCount = 0;
    QStringList m_log;
    qint64 m_logAppended = 0;
    QString m_modulePath;
    QFile m_logFile;
    bool m_databaseDown = false;
};

// "yyyy-MM-dd HH:mm:ss" of now, the stamp of log entries.
QString logStamp();

} // namespace Server

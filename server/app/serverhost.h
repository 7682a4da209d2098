#pragma once

#include "globals.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace Rpc {
class RpcServer;
}

namespace Server {

// The server process without its window: settings file, scheduled backup, the RPC server whose
// sessions are data modules, and the log file at the end.
class ServerHost : public QObject
{
    Q_OBJECT

public:
    // Takes the program's folder as the module path and puts the settings file in force.
    explicit ServerHost(const QString &programFilePath, QObject *parent = nullptr);
    ~ServerHost() override;

    QString programFolder() const { return m_programFolder; } // ends with "/"
    QString settingsPath() const { return m_settingsPath; }

    // Writes the settings file (and the web service's copy) and puts the settings in force.
    bool saveSettings(const ServerSettings &settings, QString *error);

    // Writes the web service's copy of the settings, so that both programs share one attachment
    // folder from the first start, and removes what writers that died left in that folder.
    // Failures go to the log.
    void prepareFiles();

    // Creates the tables of a new database (the embedded file on first start) and brings an older
    // one up to date, so the database is complete before the first backup and the first client,
    // and gathers SQLite's planner statistics where they are missing or outdated
    // (PlannerStatistics). Failures go to the log; sessions retry at every connection.
    void prepareDatabase();

    // The backup of the start-up (failures go to the log).
    void runScheduledBackup(const QDate &today = QDate::currentDate());

    // Serves sessions on the address and port of the settings; false with the reason.
    bool listen(QString *error);
    // Ends every session and stops serving.
    void stop();
    quint16 port() const;
    int sessionCount() const;
    // While paused (a restore under way) new clients are refused, so that none starts to work on
    // the database that is being replaced.
    void setPaused(bool paused) { m_paused = paused; }
    static QString pausedText();

    // A server started by a client ends when its last session ends.
    void setEndWithLastSession(bool end) { m_endWithLastSession = end; }

    // The log list, one entry per line; false when the file cannot be written.
    static bool saveLog(const QString &path);
    // From now on every log event is appended to "system.log" beside the program as it happens
    // (earlier runs stay; see Globals::setLogFile for the second file).
    bool openSystemLog() const;
    QString systemLogPath() const { return m_programFolder + QStringLiteral("system.log"); }

    // Why the settings file or the database file it names stops the start (one line naming the
    // file); empty when the start may go on. Such a start reads no settings and writes nothing.
    QString startProblem() const { return m_startProblem; }
    // The settings file's keys that the server does not know, one warning line each.
    QStringList startWarnings() const;

    // The host's IPv4 address as its own name resolves (the last one); empty when it does not.
    static QString localAddress();

signals:
    void sessionsChanged();
    void lastSessionEnded();

private:
    void onSessionEnded();
    // While the server listens, SQLite's planner statistics are checked every hour on a thread
    // of their own, as the tables grow.
    void startStatisticsPass();

    // Every hour: a pass that finds nothing to do counts the rows of each table (some 30 ms at
    // 200,000 documents of four lists), and a table is analysed once its rows have doubled.
    static constexpr int StatisticsIntervalMs = 60 * 60 * 1000;

    QString m_programFolder;
    QString m_settingsPath;
    QString m_startProblem;
    std::unique_ptr<Rpc::RpcServer> m_server;
    QTimer *m_statisticsTimer = nullptr;
    std::unique_ptr<QThread> m_statisticsPass;
    bool m_endWithLastSession = false;
    std::atomic<bool> m_paused{false};
};

} // namespace Server

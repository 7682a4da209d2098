/*
 * Derives values from the settings, such as the connection string and the attachment folder, and
 * guards the state shared by the process's threads with one mutex. Readers get copies taken under
 * the lock. Events pass through appendLog to the list and, once setLogFile has opened one, to the
 * log file. The mutex is not recursive: code that holds it must not call a method that locks it.
 */
#include "globals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace Server {

QString ServerSettings::connectionString() const
{
    if (!connectType)
        return dataConnectStr;
    // The last three texts go in by one call, so a "%4" inside the database name stays as it is.
    return QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
        .arg(builtInHost)
        .arg(builtInPort)
        .arg(builtInDatabase, builtInUser, builtInPassword);
}

bool ServerSettings::isPostgres() const
{
    return connectionString().contains(QLatin1String("Provider=PostgreSQL"), Qt::CaseInsensitive);
}

QString ServerSettings::attachmentFolder(const QString &programFolder) const
{
    // With attachmentPath empty, backupPath "./" and the program in "/srv/app" the result is
    // "/srv/app/多媒体/": cleanPath drops the "./" and any end slash, so one is added after it.
    const QString folder
        = attachmentPath.isEmpty() ? backupPath + QStringLiteral("多媒体") : attachmentPath;
    return QDir::cleanPath(QDir(programFolder).absoluteFilePath(folder)) + QLatin1Char('/');
}

Globals &Globals::instance()
{
    static Globals globals;
    return globals;
}

ServerSettings Globals::settings() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

void Globals::setSettings(const ServerSettings &settings)
{
    QMutexLocker lock(&m_mutex);
    m_settings = settings;
}

int Globals::onlineCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_onlineCount;
}

int Globals::addOnline(int delta)
{
    QMutexLocker lock(&m_mutex);
    m_onlineCount += delta;
    return m_onlineCount;
}

void Globals::appendLog(const QString &entry)
{
    QMutexLocker lock(&m_mutex);
    if (m_log.size() >= LogLimit)
        m_log.removeFirst();
    m_log.append(entry);
    // Counts events later dropped or cleared too: logSince needs a number that does not fall.
    ++m_logAppended;
    if (!m_logFile.isOpen())
        return;
    if (m_logFile.size() > LogFileLimit) {
        const QString path = m_logFile.fileName();
        m_logFile.close();
        // QFile::rename does not replace an existing file, so the older one has to go first.
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
        // If reopening fails, later events go to the list alone until setLogFile opens a file
        // again.
        if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    m_logFile.write((entry + QLatin1Char('\n')).toUtf8());
    m_logFile.flush();
}

bool Globals::setLogFile(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_logFile.close();
    if (path.isEmpty())
        return false;
    m_logFile.setFileName(path);
    if (QFileInfo(path).size() > LogFileLimit) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    return m_logFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

void Globals::reportProblem(const QString &text)
{
    appendLog(logStamp() + QLatin1Char(' ') + text);
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                         : QStringLiteral("tintora");
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(text));
    std::fflush(stderr);
}

void Globals::databaseFailed(const QString &error)
{
    {
        // The flag is tested and set under one lock, so of several threads failing together one
        // reports. The block ends before reportProblem, whose appendLog takes the same mutex and
        // would otherwise wait forever.
        QMutexLocker lock(&m_mutex);
        if (m_databaseDown)
            return;
        m_databaseDown = true;
    }
    reportProblem(QStringLiteral("数据库连接失败：") + error);
}

void Globals::databaseReached()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_databaseDown)
            return;
        m_databaseDown = false;
    }
    reportProblem(QStringLiteral("数据库连接已恢复."));
}

QString Globals::databaseDownText()
{
    return QStringLiteral("数据库连接失败，请稍后再试！");
}

QString Globals::databaseUnusableText()
{
    return QStringLiteral("数据库无法写入或已损坏，请通知管理员！");
}

QStringList Globals::logList() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

void Globals::clearLog()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

QStringList Globals::logSince(qint64 seen, qint64 *appended) const
{
    QMutexLocker lock(&m_mutex);
    *appended = m_logAppended;
    // With 2500 events appended and 2000 kept, seen 2490 gives the last 10 and seen 100 all 2000.
    // After clearLog the list may hold fewer than are unseen, hence the cap at its size.
    const qint64 unseen = m_logAppended - seen;
    return unseen <= 0 ? QStringList()
                       : m_log.mid(m_log.size() - qMin<qint64>(unseen, m_log.size()));
}

QString Globals::modulePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_modulePath;
}

void Globals::setModulePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_modulePath = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString logStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace Server

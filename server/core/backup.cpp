/*
 * Decides whether a backup or restore may run, names its files, and carries out the SQLite side.
 * Scheduled and manual backups meet in writeBackup(), which makes the folder and branches on the
 * kind of database parsed from the connection string. restoreFrom() runs its refusals from cheap
 * to costly before it branches the same way. The SQLite paths work on a side file first, so the
 * backup's final name and the live database are touched only after a complete copy exists.
 */
#include "backup.h"

#include "backuptools.h"
#include "missingkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace Server {

namespace {

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

bool makeFolder(const QString &file, QString *error)
{
    const QString folder = folderOf(file);
    if (QDir().mkpath(folder))
        return true;
    *error = QStringLiteral("备份文件夹无法创建或写入：%1").arg(folder);
    return false;
}

} // namespace

DatabaseBackup::DatabaseBackup(const ServerSettings &settings)
    : m_settings(settings)
    , m_info(ConnectionInfo::parse(settings.connectionString()))
{}

QString DatabaseBackup::busyText()
{
    return QStringLiteral("数据库正在使用中，请退出前台应用系统再试！");
}

QString DatabaseBackup::notBackupText()
{
    return QStringLiteral("所选文件不是本系统的备份文件，数据库没有改变！");
}

QString DatabaseBackup::failedLogText()
{
    return QStringLiteral("备份文件失败");
}

int DatabaseBackup::weekday(const QDate &date)
{
    // The remainder moves Sunday to the front: Sunday 7 % 7 + 1 = 1, Monday 1 + 1 = 2, Saturday 6
    // + 1 = 7.
    return date.dayOfWeek() % 7 + 1; // Qt counts from Monday (1) to Sunday (7)
}

bool DatabaseBackup::scheduledOn(const QString &backupSet, const QDate &date)
{
    const int day = weekday(date);
    // Days count from 1 and string positions from 0: "0100000" has its "1" at position 1, which is
    // day 2, Monday. The size test comes first so that a short or empty string is never indexed
    // past its end.
    return backupSet.size() >= day && backupSet.at(day - 1) == QLatin1Char('1');
}

QString DatabaseBackup::fileName(const QString &folder, const QDate &date, const QString &extension)
{
    QString path = folder;
    // An empty folder gets no slash, since that would turn a relative name into one at the root.
    // "/b" on 5 March 2024 with ".bak" gives "/b/2024-03-05.bak".
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + date.toString(QStringLiteral("yyyy-MM-dd")) + extension;
}

QString DatabaseBackup::scheduledFile(const QDate &date) const
{
    return fileName(
        m_settings.backupPath, date, isPostgres() ? QStringLiteral(".bak") : QStringLiteral(".db"));
}

DatabaseBackup::Scheduled DatabaseBackup::runScheduled(const QDate &today)
{
    if (!scheduledOn(m_settings.backupSet, today))
        return Scheduled::NotToday;
    const QString file = scheduledFile(today);
    // The file's presence is the only record that the day's backup was made, so a second start on
    // the same day does nothing.
    if (QFileInfo::exists(file))
        return Scheduled::AlreadyDone;
    QString error;
    if (writeBackup(file, &error))
        return Scheduled::Done;
    Globals::instance().appendLog(failedLogText());
    Globals::instance().appendLog(logStamp() + error);
    return Scheduled::Failed;
}

BackupOutcome DatabaseBackup::backupInto(const QString &folder, const QDate &date)
{
    BackupOutcome outcome;
    if (Globals::instance().onlineCount() > 0) {
        outcome.message = busyText();
        return outcome;
    }
    // The extension is ".bak" for SQLite too, so there a manual backup does not collide with the
    // scheduled ".db" of the same day.
    outcome.file = fileName(folder, date, QStringLiteral(".bak"));
    outcome.ok = writeBackup(outcome.file, &outcome.message);
    return outcome;
}

BackupOutcome DatabaseBackup::restoreFrom(const QString &chosen)
{
    BackupOutcome outcome;
    // Absolute, so that no name can pass for an option of the restore tools.
    const QString file = QFileInfo(chosen).absoluteFilePath();
    outcome.file = file;
    if (Globals::instance().onlineCount() > 0) {
        outcome.message = busyText();
        return outcome;
    }
    if (!QFileInfo(file).isFile()) {
        outcome.message = QStringLiteral("备份文件不存在：%1").arg(file);
        return outcome;
    }
    // A backup whose bytes are not those it was written with is refused whole.
    if (!BackupChecksum::matches(file)) {
        outcome.message = notBackupText();
        return outcome;
    }
    switch (m_info.kind) {
    case ConnectionInfo::Kind::SQLite:
        outcome.ok = sqliteRestore(file, &outcome.message);
        break;
    case ConnectionInfo::Kind::PostgreSQL:
        outcome.ok = postgresRestore(file, &outcome.message);
        break;
    case ConnectionInfo::Kind::None:
        outcome.message = QStringLiteral("数据库连接字符串无效");
        break;
    }
    return outcome;
}

bool DatabaseBackup::writeBackup(const QString &file, QString *error)
{
    if (!makeFolder(file, error))
        return false;
    switch (m_info.kind) {
    case ConnectionInfo::Kind::SQLite:
        return sqliteBackup(file, error);
    case ConnectionInfo::Kind::PostgreSQL:
        return postgresBackup(file, error);
    case ConnectionInfo::Kind::None:
        break;
    }
    *error = QStringLiteral("数据库连接字符串无效");
    return false;
}

bool DatabaseBackup::sqliteBackup(const QString &file, QString *error)
{
    // SQLite creates a missing file when it opens one for writing; without this test a wrong path
    // would produce an empty database and a backup of it.
    if (!QFileInfo(m_info.file).isFile()) {
        *error = QStringLiteral("数据库文件不存在：%1").arg(m_info.file);
        return false;
    }
    // VACUUM INTO refuses a target that already has content, so a left-over of an interrupted run
    // must go first.
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    {
        SqliteFile source(m_info.file, false);
        if (!source.open(error) || !source.copyTo(part, error)) {
            QFile::remove(part);
            return false;
        }
    }
    return BackupChecksum::finish(part, file, error);
}

bool DatabaseBackup::sqliteRestore(const QString &file, QString *error)
{
    const QString target = m_info.file;
    const QString part = target + QStringLiteral(".restore");
    QFile::remove(part);
    {
        // Whatever the reason in detail, a file that cannot be opened or lacks the expected tables
        // is reported with the one text of notBackupText().
        SqliteFile source(file, true);
        QString detail;
        if (!source.open(&detail) || !source.isSystemDatabase(&detail)) {
            *error = notBackupText();
            return false;
        }
        if (!source.copyTo(part, error)) {
            QFile::remove(part);
            return false;
        }
    }
    {
        // The copy is checked as well as the source, because it is what overwrites the live
        // database.
        SqliteFile copy(part, true);
        if (!copy.open(error) || !copy.isSystemDatabase(error)) {
            QFile::remove(part);
            return false;
        }
    }
    // The database is restored in place: other programs on the file (a web host) keep their
    // connections and see the restored data at their next statement.
    const bool restored = restoreSqliteInPlace(part, target, error);
    // Both calls run after a failed restore too, so nothing remembered from before the attempt is
    // relied on afterwards.
    Database::forgetSharedCounts();
    ListShapes::forgetMissingKeys();
    QFile::remove(part);
    return restored;
}

} // namespace Server

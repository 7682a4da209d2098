#pragma once

#include "database.h"
#include "globals.h"

#include <QDate>
#include <QString>

namespace Server {

// What a backup or restore came to: done, or the text that says why not.
struct BackupOutcome
{
    bool ok = false;
    QString message;
    QString file;
};

// Backups and restores of the database in force. PostgreSQL goes through pg_dump and pg_restore
// (custom format; the connection values reach them through the environment, never the command
// line); SQLite through a consistent copy of the live file (VACUUM INTO). A backup is written
// beside its target and renamed onto it once complete, so an older file of that name survives a
// failed backup; its SHA-256 is kept beside it (see BackupChecksum), and a restore of a file that
// does not match it is refused. A restore checks the file first and replaces the database only once the new one
// is complete:
//  - SQLite: the backup is copied beside the database file and checked, then copied into the
//    database file itself through SQLite's online backup, so that other programs on the file (a
//    web host) keep working on it and see the restored data;
//  - PostgreSQL: the backup is restored into a new database, checked, and the two databases then
//    swap names; the replaced one is dropped. A failure at any step leaves the current database.
//    The account needs the right to create databases and must own the current one; while any
//    other program is connected to the current database the restore is refused at once.
class DatabaseBackup
{
public:
    explicit DatabaseBackup(const ServerSettings &settings);

    // The refusal while clients are connected.
    static QString busyText();
    // The refusal of a file that is not a backup of this system.
    static QString notBackupText();
    // The refusal of a PostgreSQL restore while other programs are connected to the database
    // (programs: "name@host" of each).
    static QString inUseText(const QStringList &programs);
    // The entry a failed scheduled backup adds to the log.
    static QString failedLogText();

    // 1 for Sunday up to 7 for Saturday.
    static int weekday(const QDate &date);
    // Character weekday(date) of backupSet is "1" (a missing character counts as "0").
    static bool scheduledOn(const QString &backupSet, const QDate &date);
    // Folder + the date as yyyy-MM-dd + extension.
    static QString fileName(const QString &folder, const QDate &date, const QString &extension);

    bool isPostgres() const { return m_info.kind == ConnectionInfo::Kind::PostgreSQL; }
    // The scheduled backup's file: ".bak" on PostgreSQL, ".db" for the copy of a SQLite file.
    QString scheduledFile(const QDate &date) const;

    enum class Scheduled { NotToday, AlreadyDone, Done, Failed };
    // The backup of the start-up: only on the weekdays of BackupSet and only when the day's file
    // does not exist yet. A failure adds failedLogText() and the reason to the log.
    Scheduled runScheduled(const QDate &today);

    // The manual backup into folder (date + ".bak"), replacing a file of that name. Refused while
    // clients are connected.
    BackupOutcome backupInto(const QString &folder, const QDate &date);
    // Restores the database from file. Refused while clients are connected, and for a file that
    // is not a backup of this system.
    BackupOutcome restoreFrom(const QString &file);

    // The copy itself, no refusal check; false with the reason in error.
    bool writeBackup(const QString &file, QString *error);

private:
    bool sqliteBackup(const QString &file, QString *error);
    bool sqliteRestore(const QString &file, QString *error);
    bool postgresBackup(const QString &file, QString *error);
    bool postgresRestore(const QString &file, QString *error);

    ServerSettings m_settings;
    ConnectionInfo m_info;
};

} // namespace Server

#pragma once

#include "database.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace Server {

// Helpers of the backup and restore code.

// Renames from onto to, replacing to in one step; false with the reason.
bool replaceFile(const QString &from, const QString &to, QString *error);

// The checksum kept beside every backup: "<backup>.sha256", one line in the form of sha256sum
// ("<64 hex digits>  <file name>"), so that `sha256sum -c` checks it as well.
namespace BackupChecksum {

QString fileOf(const QString &backup);
// The SHA-256 of the file in lower-case hex; empty when it cannot be read.
QString of(const QString &file);
// Writes the checksum of a finished backup beside it; false with the reason.
bool write(const QString &backup, QString *error);
// Puts a finished backup (part) in place under backup, with its checksum beside it. The old
// checksum goes first, so that an interruption leaves none that the new file fails. False with
// the reason; part is removed then.
bool finish(const QString &part, const QString &backup, QString *error);
// Whether file matches the checksum kept beside it. A backup without one (written before backups
// had them) passes; a damaged one, or a checksum that cannot be read, does not.
bool matches(const QString &file);

} // namespace BackupChecksum

// A SQLite file opened on a connection of its own (without changing its journal mode, so a backup
// file is never touched), closed and removed again when the object goes.
class SqliteFile
{
public:
    SqliteFile(const QString &path, bool readOnly);
    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    bool open(QString *error);
    // A sound SQLite file that holds the accounts and the rights catalogue of this system.
    bool isSystemDatabase(QString *error);
    // A consistent copy into a new file (VACUUM INTO).
    bool copyTo(const QString &file, QString *error);
    // Moves the write-ahead log into the file.
    void checkpoint();

private:
    QString m_path;
    QString m_name;
    bool m_readOnly;
};

// Copies the database file source into the database file target through SQLite's online backup,
// in one write transaction of target (waiting while another connection writes): the file stays
// the same file, so connections of other programs on it see the restored database at their next
// statement instead of working on a file that is gone. False with the reason.
bool restoreSqliteInPlace(const QString &source, const QString &target, QString *error);

// True when both tables that every database of this system has are in the list.
bool hasSystemTables(const QStringList &tables);

// The PostgreSQL client programs, their environment and their runs.
namespace PgTools {

// Full path of pg_dump or pg_restore: from PATH, else the newest PostgreSQL installation.
QString program(const QString &name);
// The environment that gives the programs host, port, user, password and database (the password
// never appears on a command line or in a log).
QProcessEnvironment environment(const ConnectionInfo &info);
// "dbname='..'" for --dbname, quoted so that the name stays one value.
QString databaseArgument(const QString &database);
// A quoted identifier for statements on databases.
QString identifier(const QString &name);
// Runs the program to its end; false with its error output when it fails.
bool run(const QString &name,
         const QStringList &arguments,
         const ConnectionInfo &info,
         QByteArray *output,
         QString *error);
// Table names that `pg_restore --list` shows for an archive.
QStringList archiveTables(const QByteArray &listing);

} // namespace PgTools

} // namespace Server

/*
 * Supplies the steps that backups and restores are built from: checksum files, SQLite copies and
 * the running of PostgreSQL's command line tools. A finished backup is renamed into place and then
 * gets its checksum, which matches() compares before a restore. SqliteFile wraps one named Qt
 * connection, and its open() has to come before its checks and copies. The in-place restore uses
 * SQLite's own C interface, since Qt's SQL classes do not offer the online backup. Failures come
 * back as false with a text in error.
 */
#include "backuptools.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace Server {

namespace {

// Gives each SqliteFile a connection name of its own; Qt replaces an existing connection when a
// name is used twice.
QAtomicInt connectionCounter;

QString sqlError(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

} // namespace

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // The system's rename replaces an existing target in one step, whereas QFile::rename refuses
    // when the target exists.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QStringLiteral("无法写入文件 %1：%2")
                 .arg(to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

namespace BackupChecksum {

QString fileOf(const QString &backup)
{
    return backup + QStringLiteral(".sha256");
}

// Reads the file through the hash as a stream, so a large backup is not loaded whole. An empty
// result means it could not be read.
QString of(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool write(const QString &backup, QString *error)
{
    const QString sum = of(backup);
    const QString target = fileOf(backup);
    // The checksum is written beside its final name and renamed, so a reader does not meet a
    // half-written one.
    const QString sumPart = target + QStringLiteral(".part");
    QFile out(sumPart);
    if (sum.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write((sum + QStringLiteral("  ") + QFileInfo(backup).fileName() + u'\n').toUtf8())
               < 0
        || !out.flush()) {
        *error = QStringLiteral("无法写入文件 %1").arg(target);
        out.remove();
        return false;
    }
    out.close();
    return replaceFile(sumPart, target, error);
}

bool finish(const QString &part, const QString &backup, QString *error)
{
    // The old checksum goes before the new backup arrives. If the program stopped between the
    // rename and write(), a stale sum would otherwise make matches() refuse a good backup.
    QFile::remove(fileOf(backup));
    if (!replaceFile(part, backup, error)) {
        QFile::remove(part);
        return false;
    }
    return write(backup, error);
}

bool matches(const QString &file)
{
    QFile kept(fileOf(file));
    // A backup with no checksum file counts as matching; only a checksum that exists can refuse
    // it.
    if (!kept.exists())
        return true;
    if (!kept.open(QIODevice::ReadOnly))
        return false;
    // Takes the text before the first space: "ab12  2024-03-05.db" gives "ab12". An empty sum is
    // refused, because of() also answers with an empty text for an unreadable file and the two
    // would compare equal.
    const QString expected = QString::fromUtf8(kept.readLine(4096)).section(u' ', 0, 0).trimmed();
    return !expected.isEmpty() && expected.compare(of(file), Qt::CaseInsensitive) == 0;
}

} // namespace BackupChecksum

bool restoreSqliteInPlace(const QString &source, const QString &target, QString *error)
{
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    // SQLite can hand out a handle even when opening fails, so both are closed on every path;
    // closing a null one does nothing.
    const auto closeBoth = [&] {
        sqlite3_close(from);
        sqlite3_close(to);
    };
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK
        || sqlite3_open_v2(QFile::encodeName(target).constData(),
                           &to,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr)
               != SQLITE_OK) {
        *error = QStringLiteral("%1：%2").arg(target,
                                              QString::fromUtf8(sqlite3_errmsg(to ? to : from)));
        closeBoth();
        return false;
    }
    sqlite3_busy_timeout(to, 30000);
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        *error = QStringLiteral("%1：%2").arg(target, QString::fromUtf8(sqlite3_errmsg(to)));
        closeBoth();
        return false;
    }
    // All pages in one step; a writer of another program may hold the file for a moment.
    const QDeadlineTimer deadline(30000);
    int step = SQLITE_OK;
    // A busy or locked database is tried again every 20 ms until the deadline passes; any other
    // error ends the loop at once, and so does success.
    do {
        step = sqlite3_backup_step(backup, -1);
        if ((step == SQLITE_BUSY || step == SQLITE_LOCKED) && !deadline.hasExpired())
            QThread::msleep(20);
        else if (step != SQLITE_OK)
            break;
    } while (step != SQLITE_DONE);
    // Must come before the connections are closed. For a copy that did not reach SQLITE_DONE it
    // also rolls back what was written to the target.
    sqlite3_backup_finish(backup);
    const bool done = step == SQLITE_DONE;
    if (!done)
        *error = QStringLiteral("%1：%2").arg(target, QString::fromUtf8(sqlite3_errstr(step)));
    closeBoth();
    return done;
}

bool hasSystemTables(const QStringList &tables)
{
    const auto has = [&](const QString &name) {
        return tables.contains(name, Qt::CaseInsensitive);
    };
    return has(QStringLiteral("system")) && has(QStringLiteral("authority"));
}

SqliteFile::SqliteFile(const QString &path, bool readOnly)
    : m_path(path)
    , m_name(QStringLiteral("tintora-backup-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
    , m_readOnly(readOnly)
{}

SqliteFile::~SqliteFile()
{
    {
        // The handle lives in an inner block because removeDatabase() requires that no
        // QSqlDatabase object still refers to the connection. The false keeps the lookup from
        // opening it.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool SqliteFile::open(QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(m_path);
    // Waits up to 30 seconds (30000 ms) for another program's lock before a statement fails as
    // busy.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
    if (m_readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (db.open())
        return true;
    *error = sqlError(db.lastError());
    return false;
}

bool SqliteFile::isSystemDatabase(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    QSqlQuery check(db);
    // quick_check answers a single row "ok" for a sound file and describes the problems otherwise.
    // A file that is not a database at all makes the statement itself fail.
    if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()
        || check.value(0).toString() != QLatin1String("ok")) {
        *error = check.lastError().isValid() ? sqlError(check.lastError())
                                             : QStringLiteral("数据库文件已损坏");
        return false;
    }
    if (!hasSystemTables(db.tables(QSql::Tables))) {
        *error = QStringLiteral("不是本系统的数据库");
        return false;
    }
    return true;
}

bool SqliteFile::copyTo(const QString &file, QString *error)
{
    // VACUUM INTO reads within one transaction, so the copy is consistent while others write, and
    // it includes changes still in the write-ahead log.
    QSqlQuery vacuum(QSqlDatabase::database(m_name, false));
    vacuum.prepare(QStringLiteral("VACUUM INTO ?"));
    vacuum.addBindValue(file);
    if (vacuum.exec())
        return true;
    *error = QStringLiteral("%1：%2").arg(file, sqlError(vacuum.lastError()));
    return false;
}

void SqliteFile::checkpoint()
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    // Moves the write-ahead log's content into the database file and cuts the log to zero length;
    // the result is not looked at.
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

namespace PgTools {

QString program(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty())
        return path;
    QDir installs(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = installs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares as numbers so that the newest version is tried first: 16 comes before 9, which text
    // order would reverse. Folder names that are not numbers count as 0 and come last.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        return a.toInt() > b.toInt();
    });
    for (const QString &version : versions) {
        path = installs.filePath(version + QStringLiteral("/bin/") + name);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QProcessEnvironment environment(const ConnectionInfo &info)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), info.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(info.port));
    env.insert(QStringLiteral("PGUSER"), info.user);
    env.insert(QStringLiteral("PGDATABASE"), info.database);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    // The environment starts as a copy of this process's own, so a PGPASSWORD inherited from it
    // must be removed when the connection has none.
    if (info.password.isEmpty())
        env.remove(QStringLiteral("PGPASSWORD"));
    else
        env.insert(QStringLiteral("PGPASSWORD"), info.password);
    return env;
}

QString databaseArgument(const QString &database)
{
    QString quoted = database;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled too. The name a'b becomes a\'b.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("--dbname=dbname='%1'").arg(quoted);
}

QString identifier(const QString &name)
{
    QString quoted = name;
    // Inside a quoted SQL identifier a double quote is written twice: a"b becomes "a""b". Quoting
    // also preserves upper case.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool run(const QString &name,
         const QStringList &arguments,
         const ConnectionInfo &info,
         QByteArray *output,
         QString *error)
{
    const QString path = program(name);
    if (path.isEmpty()) {
        *error = QStringLiteral("找不到程序 %1").arg(name);
        return false;
    }
    QProcess process;
    process.setProcessEnvironment(environment(info));
    process.start(path, arguments);
    if (!process.waitForStarted()) {
        *error = QStringLiteral("%1: %2").arg(name, process.errorString());
        return false;
    }
    // A tool that tries to read its standard input meets the end of it instead of waiting forever.
    process.closeWriteChannel();
    // There is no time limit, as a large database may take long; the calling thread is blocked
    // until the tool ends.
    process.waitForFinished(-1);
    // Filled whether or not the tool succeeded, so the result has to be checked before the output
    // is used.
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    const QString messages = QString::fromUtf8(process.readAllStandardError()).trimmed();
    *error = messages.isEmpty() ? QStringLiteral("%1 failed (%2)").arg(name).arg(process.exitCode())
                                : messages;
    return false;
}

QStringList archiveTables(const QByteArray &listing)
{
    // "215; 1259 16386 TABLE public system owner"
    static const QRegularExpression line(QStringLiteral("^\\d+; \\d+ \\d+ TABLE \\S+ (\\S+) "),
                                         QRegularExpression::MultilineOption);
    // MultilineOption lets ^ match at each line of the listing; the sample entry above yields
    // "system", without its schema.
    QStringList tables;
    auto it = line.globalMatch(QString::fromUtf8(listing));
    while (it.hasNext())
        tables << it.next().captured(1);
    return tables;
}

} // namespace PgTools

} // namespace Server

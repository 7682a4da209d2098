/*
 * Backs up a PostgreSQL database with pg_dump and restores one by building a second database and
 * swapping names. A restore first refuses when other programs are connected, then reads the
 * archive's table list, and only then creates the new database. Once that is filled and checked,
 * the current database is renamed aside, the new one takes its name, and the old one is dropped.
 * Each failure before the swap is complete drops the new database, and statements on whole
 * databases go through one maintenance connection.
 */
#include "backup.h"
#include "backuptools.h"
#include "changelistener.h"
#include "sqlquery.h"

#include <QFile>
#include <QRandomGenerator>

namespace Server {

namespace {

// A connection string for another database of the same server and account.
QString connectionTo(const ConnectionInfo &info, const QString &database)
{
    // The last three values go in through a single arg() call, so a "%1" inside a password is not
    // taken for a place to fill.
    return QStringLiteral("Provider=PostgreSQL;Host=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
        .arg(info.host)
        .arg(info.port)
        .arg(database, info.user, info.password);
}

QString uniqueName(const QString &base, const char *tag)
{
    // PostgreSQL cuts identifiers at 63 bytes. An ASCII base of 40 characters, "_replaced_" (10)
    // and 8 hex digits make 58, so the random ending that keeps names apart survives.
    return QStringLiteral("%1_%2_%3")
        .arg(base.left(40), QString::fromLatin1(tag))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Statements on whole databases run from the maintenance database.
class Maintenance
{
public:
    // PostgreSQL can neither rename nor drop the database a session is connected to, hence the
    // connection to "postgres".
    explicit Maintenance(const ConnectionInfo &info)
        : m_db(connectionTo(info, QStringLiteral("postgres")))
    {}
    void exec(const QString &sql) { m_db.exec(sql); }
    // For clean-up steps, where a second failure must not hide the error already being reported.
    bool tryExec(const QString &sql)
    {
        try {
            m_db.exec(sql);
            return true;
        } catch (const DbError &) {
            return false;
        }
    }

private:
    Database m_db;
};

// The programs other than this one that are connected to the database, by name and host
// ("corvesta@192.168.1.5 ×2"); empty when none is. An autovacuum worker is none of them: the
// rename ends it, and counted it refused a restore whenever autovacuum was at work there.
QStringList otherConnections(const ConnectionInfo &info)
{
    Database maintenance(connectionTo(info, QStringLiteral("postgres")));
    SqlQuery query(
        maintenance,
        QStringLiteral(
            "SELECT COALESCE(NULLIF(application_name,''),'?'),"
            "COALESCE(host(client_addr),'localhost'),count(*) "
            "FROM pg_stat_activity WHERE datname=:db AND backend_type<>'autovacuum worker' "
            "GROUP BY 1,2 ORDER BY 1,2"));
    // Each row stands for one program name and host, so three connections of the same program make
    // one entry ending in " ×3".
    query.bind(":db", info.database).exec();
    QStringList programs;
    while (query.next()) {
        const int count = query.value(2).toInt();
        programs << query.value(0).toString() + u'@' + query.value(1).toString()
                        + (count > 1 ? QStringLiteral(" ×%1").arg(count) : QString());
    }
    return programs;
}

} // namespace

QString DatabaseBackup::inUseText(const QStringList &programs)
{
    return QStringLiteral("数据库正被其他程序连接（%1），无法恢复。请先停止连接该数据库的其他服务器"
                          "（corvesta）和网络服务（webhost），再恢复数据。数据库没有改变！")
        .arg(programs.join(QStringLiteral("，")));
}

bool DatabaseBackup::postgresBackup(const QString &file, QString *error)
{
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    // A password prompt would have nobody to answer it, so a missing password has to fail at once.
    // The file name is joined to its option, so a leading dash cannot make it an option itself.
    const QStringList arguments{QStringLiteral("--format=custom"),
                                QStringLiteral("--no-password"),
                                QStringLiteral("--file=") + part};
    if (!PgTools::run(QStringLiteral("pg_dump"), arguments, m_info, nullptr, error)) {
        QFile::remove(part);
        return false;
    }
    return BackupChecksum::finish(part, file, error);
}

bool DatabaseBackup::postgresRestore(const QString &file, QString *error)
{
    // The current database is replaced by renaming, which PostgreSQL refuses while any other
    // connection uses it: such a restore is refused before anything is restored. The process's
    // own listening connection is closed first, and the counts it kept are dropped.
    const ChangeListener::Pause listening(m_info);
    try {
        const QStringList others = otherConnections(m_info);
        if (!others.isEmpty()) {
            *error = inUseText(others);
            return false;
        }
    } catch (const DbError &e) {
        *error = e.text();
        return false;
    }
    // With --list, pg_restore reads only the archive's table of contents, so a wrong file is
    // refused before any database is created.
    QByteArray listing;
    QString detail;
    if (!PgTools::run(QStringLiteral("pg_restore"),
                      {QStringLiteral("--list"), file},
                      m_info,
                      &listing,
                      &detail)
        || !hasSystemTables(PgTools::archiveTables(listing))) {
        *error = notBackupText();
        return false;
    }

    const QString current = m_info.database;
    const QString fresh = uniqueName(current, "restore");
    const QString replaced = uniqueName(current, "replaced");
    try {
        Maintenance maintenance(m_info);
        // template0 holds no local additions that could clash with the archive's objects, and
        // PostgreSQL lets its copies choose their encoding.
        maintenance.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                             .arg(PgTools::identifier(fresh)));
        const auto dropFresh = [&] {
            maintenance.tryExec(
                QStringLiteral("DROP DATABASE IF EXISTS %1").arg(PgTools::identifier(fresh)));
        };

        // By default pg_restore goes on after an error; these options make the first one fail the
        // run and undo its work. Without owners and privileges, the archive's roles need not exist
        // on this server.
        const QStringList arguments{QStringLiteral("--no-password"),
                                    QStringLiteral("--no-owner"),
                                    QStringLiteral("--no-privileges"),
                                    QStringLiteral("--exit-on-error"),
                                    QStringLiteral("--single-transaction"),
                                    PgTools::databaseArgument(fresh),
                                    file};
        if (!PgTools::run(QStringLiteral("pg_restore"), arguments, m_info, nullptr, error)) {
            dropFresh();
            return false;
        }
        bool complete = false;
        try {
            // This connection is confined to the block because the new database is renamed below,
            // which PostgreSQL refuses while a session uses it.
            const Database restored(connectionTo(m_info, fresh));
            complete = restored.tableExists(QStringLiteral("system"))
                       && restored.tableExists(QStringLiteral("authority"));
        } catch (const DbError &e) {
            detail = e.text();
        }
        if (!complete) {
            *error = notBackupText();
            dropFresh();
            return false;
        }

        const QString rename = QStringLiteral("ALTER DATABASE %1 RENAME TO %2");
        try {
            // For a database "shop", this step makes it "shop_replaced_" plus 8 hex digits; the
            // next gives the new database the name "shop". Between the two, no database has the
            // current name.
            maintenance.exec(
                rename.arg(PgTools::identifier(current), PgTools::identifier(replaced)));
        } catch (const DbError &e) {
            *error = e.text();
            dropFresh();
            return false;
        }
        try {
            maintenance.exec(rename.arg(PgTools::identifier(fresh), PgTools::identifier(current)));
        } catch (const DbError &e) {
            *error = e.text();
            // Puts the old database back under its own name; error keeps the reason the second
            // rename failed.
            maintenance.tryExec(
                rename.arg(PgTools::identifier(replaced), PgTools::identifier(current)));
            dropFresh();
            return false;
        }
        // The restored database is already in force here, so a failed drop is only logged, with
        // the name under which the old data remains.
        if (!maintenance.tryExec(
                QStringLiteral("DROP DATABASE %1").arg(PgTools::identifier(replaced)))) {
            Globals::instance().appendLog(
                logStamp() + QStringLiteral("恢复前的数据库保留为 %1").arg(replaced));
        }
    } catch (const DbError &e) {
        *error = e.text();
        return false;
    }
    return true;
}

} // namespace Server

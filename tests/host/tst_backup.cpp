/*
 * Checks scheduled and manual backups and the restore on live test databases, mostly once per
 * available backend. The password of the account 'system' serves as a marker: a test backs up one
 * value, writes another, restores, and reads which of the two is there. A refused or failed
 * operation must leave both the marker and the files on disk as they were. The tests share the
 * client count and the log in Globals, so they undo or clear what they depend on there.
 */
#include "backup.h"
#include "backuptools.h"
#include "database.h"
#include "globals.h"
#include "requirement.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Server;

namespace {

// A database with the two tables that every database of this system has, and one account.
void createSystemTables(const QString &connection)
{
    // The Database object ends with the helper. One still held on a PostgreSQL database makes a
    // restore refuse, as restoreKeepsDatabaseInUse shows, so the helpers here must not keep
    // theirs.
    Database db(connection);
    db.exec(QStringLiteral("CREATE TABLE system (uid varchar(32), passwd varchar(32))"));
    db.exec(QStringLiteral("CREATE TABLE authority (ID integer, ModuleName varchar(32))"));
    db.exec(QStringLiteral("INSERT INTO system VALUES ('system', 'before')"));
}

void setPassword(const QString &connection, const QString &value)
{
    Database db(connection);
    QSqlQuery query(db.handle());
    query.prepare(QStringLiteral("UPDATE system SET passwd = ? WHERE uid = 'system'"));
    query.addBindValue(value);
    QVERIFY(query.exec());
}

QString password(const QString &connection)
{
    Database db(connection);
    QSqlQuery query(db.handle());
    if (!query.exec(QStringLiteral("SELECT passwd FROM system WHERE uid = 'system'"))
        || !query.next())
        return QStringLiteral("<none>");
    return query.value(0).toString();
}

// All seven days are switched on, so a scheduled run is due on whatever date a test passes; a test
// that needs a day off changes backupSet itself.
ServerSettings settingsFor(const QString &connection, const QString &backupPath)
{
    ServerSettings settings;
    settings.dataConnectStr = connection;
    settings.backupPath = backupPath;
    settings.backupSet = QStringLiteral("1111111");
    return settings;
}

// Counts clients in for the life of the object.
struct ConnectedClient
{
    // The count belongs to the whole process. The destructor takes it back even when a failed
    // check returns early; otherwise the tests that follow would be refused as busy.
    ConnectedClient() { Globals::instance().addOnline(1); }
    ~ConnectedClient() { Globals::instance().addOnline(-1); }
};

// A fixed date keeps the weekday and the file names, such as 2026-12-14.bak, the same on every
// run.
const QDate Monday(2026, 12, 14);

} // namespace

// Qt Test calls the slot with the suffix _data first and then runs the test once for each row it
// added. Tests without such a slot run once and choose their own connection.
class BackupTest : public QObject
{
    Q_OBJECT

private slots:
    void scheduledDays_data();
    void scheduledDays();
    void scheduledRunsOncePerDay_data() { databases(); }
    void scheduledRunsOncePerDay();
    void backupThenRestore_data() { databases(); }
    void backupThenRestore();
    void refusedWhileClientsConnected_data() { databases(); }
    void refusedWhileClientsConnected();
    void foreignFileIsRefused_data() { databases(); }
    void foreignFileIsRefused();
    void failedBackupIsReported_data() { databases(); }
    void failedBackupIsReported();
    void wrongPasswordIsReportedWithoutPassword();
    void failedBackupKeepsOlderFile_data();
    void failedBackupKeepsOlderFile();
    void restoreKeepsDatabaseInUse();
    void damagedBackupIsRefused_data() { databases(); }
    void damagedBackupIsRefused();

private:
    // Supplies the "connection" column that the tests fetch, so a backend added to TestDatabases
    // reaches the tests that use this function without a change here.
    static void databases()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
};

// The set holds one character per day, starting with Sunday: "0100101" has a 1 at positions 1, 4
// and 6, which are Monday, Thursday and Saturday. Tuesday is position 2 and holds a 0.
void BackupTest::scheduledDays_data()
{
    QTest::addColumn<QString>("backupSet");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("runs");
    QTest::newRow("default set, Monday") << "0100101" << Monday << true;
    QTest::newRow("default set, Tuesday") << "0100101" << Monday.addDays(1) << false;
    QTest::newRow("default set, Thursday") << "0100101" << Monday.addDays(3) << true;
    QTest::newRow("default set, Saturday") << "0100101" << Monday.addDays(5) << true;
    QTest::newRow("Sunday first") << "1000000" << Monday.addDays(6) << true;
    QTest::newRow("Sunday only, Monday") << "1000000" << Monday << false;
    // Saturday is position 6, but the text ends after position 1; a day without a character counts
    // as switched off.
    QTest::newRow("missing character") << "01" << Monday.addDays(5) << false;
}

void BackupTest::scheduledDays()
{
    QFETCH(QString, backupSet);
    QFETCH(QDate, date);
    QFETCH(bool, runs);
    QCOMPARE(DatabaseBackup::scheduledOn(backupSet, date), runs);
}

void BackupTest::scheduledRunsOncePerDay()
{
    QFETCH(QString, connection);
    createSystemTables(connection);
    QTemporaryDir dir;
    // The temporary folder exists but its Backup subfolder does not, so the run has to create it
    // before it can write.
    ServerSettings settings = settingsFor(connection, dir.path() + QStringLiteral("/Backup/"));
    DatabaseBackup backup(settings);
    const QString file = backup.scheduledFile(Monday);
    // The scheduled name depends on the backend, .bak for PostgreSQL and .db otherwise, whereas
    // the manual backups in these tests end in .bak on both.
    QVERIFY(
        file.endsWith(backup.isPostgres() ? "/Backup/2026-12-14.bak" : "/Backup/2026-12-14.db"));

    settings.backupSet = QStringLiteral("1011111"); // every day but Monday
    // Position 1 of the changed set is 0, so Monday is skipped. The object made earlier must go on
    // using the settings it was built with, because it is expected to run on this same Monday
    // next.
    QCOMPARE(DatabaseBackup(settings).runScheduled(Monday), DatabaseBackup::Scheduled::NotToday);
    QVERIFY(!QFile::exists(file));

    QCOMPARE(backup.runScheduled(Monday), DatabaseBackup::Scheduled::Done);
    QVERIFY(QFileInfo(file).size() > 0);
    const QDateTime written = QFileInfo(file).lastModified();
    QCOMPARE(backup.runScheduled(Monday), DatabaseBackup::Scheduled::AlreadyDone);
    // The unchanged modification time shows that the second call left the file alone and did not
    // write the same content again.
    QCOMPARE(QFileInfo(file).lastModified(), written);
    // The backup and its checksum, nothing else.
    QCOMPARE(QDir(dir.path() + QStringLiteral("/Backup")).entryList(QDir::Files),
             QStringList({QFileInfo(file).fileName(), QFileInfo(file).fileName() + ".sha256"}));

    // The scheduled copy restores like a manual one.
    setPassword(connection, QStringLiteral("after"));
    const BackupOutcome restored = backup.restoreFrom(file);
    QVERIFY2(restored.ok, qPrintable(restored.message));
    QCOMPARE(password(connection), QStringLiteral("before"));
}

void BackupTest::backupThenRestore()
{
    QFETCH(QString, connection);
    createSystemTables(connection);
    QTemporaryDir dir;
    DatabaseBackup backup(settingsFor(connection, dir.path()));

    // A file of that name is replaced.
    const QString file = DatabaseBackup::fileName(dir.path(), Monday, QStringLiteral(".bak"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();

    const BackupOutcome saved = backup.backupInto(dir.path(), Monday);
    QVERIFY2(saved.ok, qPrintable(saved.message));
    QCOMPARE(saved.file, file);
    // The text written before is 13 bytes long, so a size above 20 cannot be the old file left in
    // place.
    QVERIFY(QFileInfo(file).size() > 20);

    setPassword(connection, QStringLiteral("after"));
    QCOMPARE(password(connection), QStringLiteral("after"));
    const BackupOutcome restored = backup.restoreFrom(file);
    QVERIFY2(restored.ok, qPrintable(restored.message));
    QCOMPARE(password(connection), QStringLiteral("before"));
    // The restored database takes changes like the old one.
    setPassword(connection, QStringLiteral("again"));
    QCOMPARE(password(connection), QStringLiteral("again"));
    // The restore must clear away its working files too: after it the folder holds the backup and
    // its checksum and nothing more.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({QFileInfo(file).fileName(), QFileInfo(file).fileName() + ".sha256"}));
}

void BackupTest::refusedWhileClientsConnected()
{
    QFETCH(QString, connection);
    createSystemTables(connection);
    QTemporaryDir dir;
    DatabaseBackup backup(settingsFor(connection, dir.path()));
    const BackupOutcome saved = backup.backupInto(dir.path(), Monday);
    QVERIFY2(saved.ok, qPrintable(saved.message));
    setPassword(connection, QStringLiteral("after"));

    // Declared after the first backup, which has to succeed, and alive to the end of the test, so
    // both the restore and the second backup meet a connected client.
    ConnectedClient client;
    const BackupOutcome restored = backup.restoreFrom(saved.file);
    QVERIFY(!restored.ok);
    QCOMPARE(restored.message, QStringLiteral("数据库正在使用中，请退出前台应用系统再试！"));
    QCOMPARE(password(connection), QStringLiteral("after"));

    QTemporaryDir other;
    const BackupOutcome refused = backup.backupInto(other.path(), Monday);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.message, DatabaseBackup::busyText());
    // The refusal must come before any file is created; an empty folder rules out a partial backup
    // as well as a stray checksum.
    QVERIFY(QDir(other.path()).isEmpty());
}

void BackupTest::foreignFileIsRefused()
{
    QFETCH(QString, connection);
    createSystemTables(connection);
    setPassword(connection, QStringLiteral("current"));
    QTemporaryDir dir;
    DatabaseBackup backup(settingsFor(connection, dir.path()));

    const QString junk = dir.filePath(QStringLiteral("junk.bak"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    // A sound database of another kind, and a backup of a database without this system's tables.
    const QString foreignDb = dir.filePath(QStringLiteral("foreign.db"));
    Database(QStringLiteral("Provider=SQLite;Data Source=") + foreignDb)
        .exec(QStringLiteral("CREATE TABLE notes (x integer)"));
    // The other database uses the same backend, so its backup has the right file format and only
    // its content can give it away. It has a table named system but no authority, so finding one
    // of the two tables must not be enough.
    const QString otherConnection
        = TestDatabases::fresh(backup.isPostgres() ? "postgres" : "sqlite");
    Database(otherConnection).exec(QStringLiteral("CREATE TABLE system (uid varchar(32))"));
    QTemporaryDir otherDir;
    const BackupOutcome otherBackup = DatabaseBackup(settingsFor(otherConnection, otherDir.path()))
                                          .backupInto(otherDir.path(), Monday);
    // Backing up a database without the system tables succeeds; it is the restore that has to turn
    // the file away.
    QVERIFY2(otherBackup.ok, qPrintable(otherBackup.message));

    for (const QString &path : {junk, foreignDb, otherBackup.file, dir.filePath("missing.bak")}) {
        const BackupOutcome outcome = backup.restoreFrom(path);
        QVERIFY2(!outcome.ok, qPrintable(path));
        QVERIFY(!outcome.message.isEmpty());
        // Read after each file, so a restore that damages the database is caught at the file that
        // caused it.
        QCOMPARE(password(connection), QStringLiteral("current"));
    }
}

void BackupTest::failedBackupIsReported()
{
    QFETCH(QString, connection);
    createSystemTables(connection);
    QTemporaryDir dir;
    // A folder below a plain file can be neither created nor written.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = blocker + QStringLiteral("/Backup/");

    DatabaseBackup backup(settingsFor(connection, folder));
    // The log outlives a single test. Cleared here, its first entry comes from the run below.
    Globals::instance().clearLog();
    QCOMPARE(backup.runScheduled(Monday), DatabaseBackup::Scheduled::Failed);
    const QStringList log = Globals::instance().logList();
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.first(), QStringLiteral("备份文件失败"));

    // The manual way reports through its outcome, and the message has to name the path that could
    // not be used.
    const BackupOutcome manual = backup.backupInto(folder, Monday);
    QVERIFY(!manual.ok);
    QVERIFY(manual.message.contains(blocker));
}

void BackupTest::wrongPasswordIsReportedWithoutPassword()
{
    TINTORA_REQUIRE(TestDatabases::postgresAvailable(), "PostgreSQL (TINTORA_TEST_PG)");
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    createSystemTables(connection);
    QString wrong = connection;
    const QString secret = QStringLiteral("Wr0ngSecret");
    // Replaces the value up to the next semicolon, so server, database and user stay valid and the
    // login fails on the password alone.
    wrong.replace(QRegularExpression(QStringLiteral("Password=[^;]*")),
                  QStringLiteral("Password=") + secret);
    QTemporaryDir dir;
    DatabaseBackup backup(settingsFor(wrong, dir.path() + QLatin1Char('/')));
    Globals::instance().clearLog();
    QCOMPARE(backup.runScheduled(Monday), DatabaseBackup::Scheduled::Failed);
    // The entries are joined so that the search for the password covers the whole log and not just
    // its first line.
    const QString log = Globals::instance().logList().join(QLatin1Char('\n'));
    QVERIFY(log.startsWith(QStringLiteral("备份文件失败")));
    QVERIFY(!log.contains(secret));
    QVERIFY(QDir(dir.path()).isEmpty()); // no partial file is left
}

void BackupTest::failedBackupKeepsOlderFile_data()
{
    QTest::addColumn<QString>("connection");
    // The folder of this database does not exist, so there is nothing to open and the backup fails
    // before it has any content.
    QTest::newRow("sqlite, no database file")
        << QStringLiteral("Provider=SQLite;Data Source=/nonexistent/Orvane.db");
    // The second row needs a running server; without one the SQLite row still exercises the test.
    if (TestDatabases::postgresAvailable()) {
        QString wrong = TestDatabases::fresh(QStringLiteral("postgres"));
        wrong.replace(QRegularExpression(QStringLiteral("Password=[^;]*")),
                      QStringLiteral("Password=wrong"));
        QTest::newRow("postgres, wrong password") << wrong;
    }
}

void BackupTest::failedBackupKeepsOlderFile()
{
    QFETCH(QString, connection);
    QTemporaryDir dir;
    const QString file = DatabaseBackup::fileName(dir.path(), Monday, QStringLiteral(".bak"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older backup");
    old.close();
    const BackupOutcome outcome
        = DatabaseBackup(settingsFor(connection, dir.path())).backupInto(dir.path(), Monday);
    QVERIFY(!outcome.ok);
    QVERIFY(!outcome.message.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The counterpart of backupThenRestore: an older file of the same name may be replaced only
    // once the new backup has succeeded.
    QCOMPARE(old.readAll(), QByteArray("older backup"));
    // One file means that neither a partial backup nor a checksum for the failed attempt was left
    // beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

void BackupTest::restoreKeepsDatabaseInUse()
{
    TINTORA_REQUIRE(TestDatabases::postgresAvailable(), "PostgreSQL (TINTORA_TEST_PG)");
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    createSystemTables(connection);
    QTemporaryDir dir;
    DatabaseBackup backup(settingsFor(connection, dir.path()));
    const BackupOutcome saved = backup.backupInto(dir.path(), Monday);
    QVERIFY2(saved.ok, qPrintable(saved.message));
    setPassword(connection, QStringLiteral("after"));

    // Another program still works on the database: the restore is refused before anything is
    // restored, naming the program, and the database stays as it is.
    Database other(connection);
    const BackupOutcome restored = backup.restoreFrom(saved.file);
    QVERIFY(!restored.ok);
    QVERIFY2(restored.message.startsWith(QStringLiteral("数据库正被其他程序连接")),
             qPrintable(restored.message));
    // The connection held above belongs to this test program, so the message must show its own
    // executable name followed by "@".
    QVERIFY2(restored.message.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                       + QStringLiteral("@")),
             qPrintable(restored.message));
    QCOMPARE(password(connection), QStringLiteral("after"));
    // Neither the new database nor a renamed old one is left behind.
    QSqlQuery left(other.handle());
    // In LIKE the underscore stands for any one character, so the pattern finds names that
    // continue after the database's own name, such as "x_new" for "x", but not "x" itself.
    left.prepare(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname LIKE ?"));
    left.addBindValue(ConnectionInfo::parse(connection).database + QStringLiteral("_%"));
    // This runs on the connection that was open during the refused restore, so it also shows that
    // the restore did not cut that session off.
    QVERIFY(left.exec());
    QVERIFY(left.next());
    QCOMPARE(left.value(0).toInt(), 0);
}

// A backup keeps its checksum beside it in the form of sha256sum; one changed letter in a row of
// the file, or any other changed byte, refuses the restore and leaves the database as it is.
void BackupTest::damagedBackupIsRefused()
{
    QFETCH(QString, connection);
    createSystemTables(connection);
    setPassword(connection, QStringLiteral("before"));
    QTemporaryDir dir;
    DatabaseBackup backup(settingsFor(connection, dir.path()));
    const BackupOutcome saved = backup.backupInto(dir.path(), Monday);
    QVERIFY2(saved.ok, qPrintable(saved.message));
    QFile sum(saved.file + QStringLiteral(".sha256"));
    QVERIFY(sum.open(QIODevice::ReadOnly));
    // The line is the hash, two spaces, the file name without its folder, and a newline.
    QCOMPARE(QString::fromUtf8(sum.readAll()),
             BackupChecksum::of(saved.file) + QStringLiteral("  2026-12-14.bak\n"));
    setPassword(connection, QStringLiteral("current"));

    QFile file(saved.file);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("before");
    // Where the marker cannot be found as plain bytes, one bit of the middle byte is flipped
    // instead; XOR with 0x20 changes any value. Either way the length stays the same, so a check
    // of the size would not notice.
    if (at >= 0)
        bytes[at + 2] = 'x'; // "bexore": the file stays a sound database
    else
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x20);
    // readAll leaves the position at the end; without going back, the write would append a second
    // copy instead of changing the byte in place.
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing flushes the changed bytes to disk before the restore reads the file.
    file.close();

    const BackupOutcome restored = backup.restoreFrom(saved.file);
    QVERIFY(!restored.ok);
    QCOMPARE(restored.message, DatabaseBackup::notBackupText());
    QCOMPARE(password(connection), QStringLiteral("current"));
}

// A core application is enough, as nothing here uses a GUI; restoreKeepsDatabaseInUse needs it for
// applicationFilePath.
QTEST_GUILESS_MAIN(BackupTest)
#include "tst_backup.moc"

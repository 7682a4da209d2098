/*
 * Runs the server executable as a child process and judges it from outside: by exit code, error
 * output, system.log, the registration file, the listening port and the answers to RPC calls.
 * Before a test runs, a temporary folder with a copy of the program, a database path and a port is
 * set up; the test writes the settings, starts the process and, where it needs a session, waits
 * for the port before connecting. Settings must be on disk before the start, and what the process
 * wrote is mostly read after it has ended, when the text is complete.
 */
#include "database.h"
#include "documentlists.h"
#include "envelope.h"
#include "paramdoc.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "textcodec.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Common;
using namespace Rpc;
using namespace Server;

// The corvesta program itself, started as a copy in a folder of its own (its settings file and
// system.log sit beside it) with its registration going to a folder of the test.
class HostProgramTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function and again around each data row, so
    // rows do not see each other's files or settings.
    void init();
    void cleanup();
    void consoleDoesStartupWork_data();
    void consoleDoesStartupWork();
    void startGathersPlannerStatistics();
    void registration();
    void servesLoginHeadless();
    void listensOnItsAddress();
    void startedByClientEndsWithLastSession();
    void refusesUnusableFiles_data();
    void refusesUnusableFiles();
    void failedStartLeavesRegistration();
    void unknownKeysAreWarnedOf();
    void logWrittenAsEventsHappen();
    void waitsForTheDatabase_data();
    void waitsForTheDatabase();
    void outageIsOneLineEachWay();
    void lockedDatabaseIsSaidAndWaitedFor();
    void runScriptStopsEverything_data();
    void runScriptStopsEverything();

private:
    void writeSettings(const QStringList &lines);
    QProcessEnvironment environment() const;
    bool start(QProcess &process, const QStringList &arguments);
    void connectClient(const QProcess &process, RpcClient &client);
    QString login(RpcClient &client, const QString &password, bool *ok);

    // Owns the folder that the paths below point into; destroying it deletes everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends with a slash, so file names are appended to it directly.
    QString m_bin;
    QString m_program;
    // Only a path after init: a test that needs an existing database creates it before it starts
    // the program.
    QString m_database;
    // Goes into the settings as RpcPort and is chosen anew for each run of init.
    quint16 m_port = 0;
};

// A failed check here makes Qt Test skip the test function, so tests may rely on the copy being in
// place.
void HostProgramTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_bin = m_dir->path() + QStringLiteral("/bin/");
    QVERIFY(QDir().mkpath(m_bin));
    m_program = m_bin + QStringLiteral("corvesta");
    // QFile::copy does not overwrite, which the new empty folder makes irrelevant, and it carries
    // the permissions over, so the copy can be executed.
    QVERIFY(QFile::copy(ServerProcess::binDir() + QStringLiteral("/corvesta"), m_program));
    m_database = m_dir->path() + QStringLiteral("/Orvane.db");
    m_port = ServerProcess::freePort();
}

void HostProgramTest::cleanup()
{
    // A QProcess that is local to a test is destroyed, and its program killed, before this runs,
    // so a test that stopped halfway leaves no program working in the folder being deleted.
    m_dir.reset();
}

// Replaces the settings file. The given lines follow the [Information] keys, so they belong to
// that section until one of them opens another, as unknownKeysAreWarnedOf does. A failed check
// returns from this helper only and marks the test as failed.
void HostProgramTest::writeSettings(const QStringList &lines)
{
    QFile file(m_bin + QStringLiteral("corvesta.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QStringList all
        = QStringList{QStringLiteral("[Information]"),
                      QStringLiteral("DataConnectStr=Provider=SQLite;Data Source=") + m_database,
                      QStringLiteral("RpcPort=%1").arg(m_port)}
          + lines;
    // The file is closed, and so flushed, when the function returns, which is before a caller
    // starts the program.
    file.write(all.join(QLatin1Char('\n')).toUtf8());
}

QProcessEnvironment HostProgramTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Moves the registration file to config/TintoraSvr.reg.ini under the test's folder, where the
    // tests look for it, and keeps the user's own configuration untouched.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path() + QStringLiteral("/config"));
    // No display and no platform chosen: the program runs headless by itself.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Success means only that the process exists, not that it accepted its settings or listens;
// connectClient waits for that. The error output goes straight to the test's own, so
// readAllStandardError would return nothing: tests that examine it set up their QProcess
// themselves.
bool HostProgramTest::start(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_program, arguments);
    return process.waitForStarted();
}

// Connects once the program listens on its port: its start (a new database) takes seconds on a
// busy machine, and until it has bound the port another program may hold it.
void HostProgramTest::connectClient(const QProcess &process, RpcClient &client)
{
    // The deadline only catches a program that hangs.
    const QDeadlineTimer deadline(ServerProcess::StartTimeoutMs);
    // Asks for a listener belonging to this process, so another program on the same port does not
    // end the wait.
    while (!ServerProcess::listensOn(process.processId(), m_port)) {
        QVERIFY2(process.state() == QProcess::Running, "the program ended before it listened");
        QVERIFY2(!deadline.hasExpired(), "the program did not listen");
        // qWait runs the event loop, through which QProcess learns that its program has ended;
        // with a plain sleep the state checked above would stay Running.
        QTest::qWait(50);
    }
    client.connectTo(QStringLiteral("127.0.0.1"), m_port, 10000);
}

void HostProgramTest::consoleDoesStartupWork_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("backup folder writable") << true;
    QTest::newRow("backup folder blocked") << false;
}

void HostProgramTest::consoleDoesStartupWork()
{
    QFETCH(bool, writable);
    // Gives the backup something to copy. The temporary object is gone at the end of the
    // statement, before the program opens the file.
    Database(QStringLiteral("Provider=SQLite;Data Source=") + m_database)
        .exec(QStringLiteral("CREATE TABLE system (uid varchar(32))"));
    // A plain file standing where a parent folder is needed: "plain/bk/" cannot be created by any
    // user, whereas a folder without write permission would not stop root.
    const QString blocker = m_dir->filePath(QStringLiteral("plain"));
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString folder = writable ? m_dir->path() + QStringLiteral("/bk/") : blocker + "/bk/";
    writeSettings({QStringLiteral("BackupSet=1111111"), QStringLiteral("BackupPath=") + folder});

    QProcess process;
    QVERIFY(start(process, {QStringLiteral("-CONSOLE")}));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Holds for both rows: a backup that fails is written to the log but does not fail the run.
    QCOMPARE(process.exitCode(), 0);

    // The backup file is named after the current day, in the form yyyy-MM-dd.db.
    const QString backup = folder + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                           + QStringLiteral(".db");
    QCOMPARE(QFile::exists(backup), writable);
    const QString log = TestFiles::readText(m_bin + QStringLiteral("system.log"));
    QCOMPARE(log.contains(QStringLiteral("备份文件失败")), !writable);
    // Nobody was served.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::Any, m_port));
}

// A database of documents that never had SQLite's planner statistics gets them as the server
// starts: without them the first page of the stocktakes sorted every stocktake (a temporary
// b-tree for the whole order), with them it walks the items in the order of their codes.
void HostProgramTest::startGathersPlannerStatistics()
{
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + m_database;
    // The order starts with a column of the joined table, so it comes without sorting only if that
    // table is the outer loop and is walked through an index on the column.
    const QString page = QStringLiteral(
        "explain query plan select c.序号 from 库存盘点 as c inner join 物料仓库主表 as a on "
        "a.物料编号=c.物料编号 order by a.货号,c.序号 limit 24");
    // Joins the detail column of the plan, which is number 3 after id, parent and notused, one
    // step per line. If the statement fails the error text is returned instead, so that it shows
    // up in the message of a failed check.
    const auto planOfPage = [&](Database &db) {
        QSqlQuery explain(db.handle());
        QStringList steps;
        if (!explain.exec(page))
            return explain.lastError().text();
        while (explain.next())
            steps << explain.value(3).toString();
        return steps.join(QLatin1Char('\n'));
    };
    {
        // The block ends this connection before the program works on the same file.
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
        // The stocktakes are requested with a size of 10600 against 700 materials, roughly 15 to
        // one; the sort described above appears only when the planner has no statistics about such
        // tables.
        constexpr DocumentLists::Sizes sizes{
            .customers = 300, .suppliers = 300, .materials = 700, .formulas = 100, .premixes = 100};
        DocumentLists::fillParties(db, sizes);
        for (const DocumentLists::List &list : DocumentLists::lists()) {
            if (list.name == QLatin1String("stocktakes"))
                DocumentLists::fillList(db, list, 10600, sizes);
        }
        // The starting point has to be proved: with statistics already there, or a plan that does
        // not sort, the checks after the run would show nothing.
        QVERIFY(!db.tableExists(QStringLiteral("sqlite_stat1")));
        QVERIFY(planOfPage(db).contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY")));
    }
    writeSettings({});
    QProcess process;
    // With -CONSOLE the program does its start-up work and ends by itself, so its end is the sign
    // that the statistics are written.
    QVERIFY(start(process, {QStringLiteral("-CONSOLE")}));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    // SQLite loads sqlite_stat1 together with the schema, so a new connection plans with the
    // statistics the program has just gathered.
    Database db(connection);
    QVERIFY(db.tableExists(QStringLiteral("sqlite_stat1")));
    // sqlite_stat1 has a row per index, so one table can appear several times; counting distinct
    // names gives 2 only when both tables were analysed.
    SqlQuery analysed(db,
                      QStringLiteral("select count(distinct tbl) from sqlite_stat1 where tbl in "
                                     "('库存盘点','物料仓库主表')"));
    QCOMPARE(analysed.scalar().toInt(), 2);
    const QString plan = planOfPage(db);
    QVERIFY2(!plan.contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY")), qPrintable(plan));
    QVERIFY(TestFiles::readText(m_bin + QStringLiteral("system.log"))
                .contains(QStringLiteral("查询统计")));
}

void HostProgramTest::registration()
{
    writeSettings({});
    const QString file = m_dir->path() + QStringLiteral("/config/TintoraSvr.reg.ini");
    QProcess process;
    // The two switches of this test differ in prefix and in case on purpose of coverage:
    // "/RegServer" here and "-UNREGSERVER" below must both be recognised.
    QVERIFY(start(process, {QStringLiteral("/RegServer")}));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QString registered = TestFiles::readText(file);
    QVERIFY2(registered.contains(m_program), qPrintable(registered));
    QVERIFY(registered.contains(QStringLiteral("Port=%1").arg(m_port)));
    QVERIFY(!QFile::exists(m_bin + QStringLiteral("system.log"))); // no start-up work

    // A QProcess can be started again once its program has finished; start sets the environment
    // anew.
    QVERIFY(start(process, {QStringLiteral("-UNREGSERVER")}));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // Looks for the program's path rather than for the file, so the file itself may remain.
    QVERIFY(!TestFiles::readText(file).contains(m_program));
}

void HostProgramTest::servesLoginHeadless()
{
    writeSettings({});
    QProcess process;
    QVERIFY(start(process, {}));
    RpcClient client;
    connectClient(process, client);

    // The same request that login builds; here the packed reply is kept, since the session token
    // in it is checked.
    QString params;
    ParamDoc::setParam(params, QStringLiteral("function"), 100001);
    ParamDoc::setParam(params, QStringLiteral("operation"), 200103);
    ParamDoc::setParam(params, QStringLiteral("uid"), QStringLiteral("system"));
    // The password travels as its MD5 in hex, not as text.
    ParamDoc::setParam(params, QStringLiteral("pwd"), md5Hex(QStringLiteral("system")));
    ParamDoc::setParam(params, QStringLiteral("Ver"), QStringLiteral("7.5"));
    QString reply;
    const bool ok = client.process(Envelope::pack(params), reply);
    QVERIFY2(ok, qPrintable(reply));
    QCOMPARE(ParamDoc::getParam(Envelope::unpack(reply), QStringLiteral("sToken")).size(), 32);
    // Nothing is shown, so no window is built: no font is loaded (a hidden window's menus and
    // status bar held 11 MiB of font and drawing memory).
    const QString maps
        = TestFiles::readText(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    // The maps file exists only while the process lives, so it has to be read before terminate. It
    // lists mapped files by path, so a loaded font file would show its folder here.
    QVERIFY2(!maps.contains(QStringLiteral("/fonts/")), qPrintable(maps));

    // Without a window the program is stopped by a signal; it ends its sessions and writes its log.
    process.terminate();
    // terminate sends SIGTERM, and a process that dies of a signal is reported as CrashExit;
    // NormalExit with code 0 therefore shows that the program caught it and shut down in order.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString log = TestFiles::readText(m_bin + QStringLiteral("system.log"));
    QVERIFY2(log.contains(QStringLiteral(":用户 system 已经连接到服务器.")), qPrintable(log));
    // The client object is still alive at this point, so the line about the disconnection comes
    // from the server ending its sessions, not from the client leaving.
    QVERIFY2(log.contains(QStringLiteral(":用户 system已经与服务器断开.")), qPrintable(log));
}

// RpcAddress binds the port to one address; an address that is none stops the start with why.
void HostProgramTest::listensOnItsAddress()
{
    writeSettings({QStringLiteral("RpcAddress=127.0.0.2")});
    QProcess process;
    QVERIFY(start(process, {}));
    const QDeadlineTimer deadline(ServerProcess::StartTimeoutMs);
    while (!ServerProcess::listensOn(process.processId(), m_port)) {
        QVERIFY2(process.state() == QProcess::Running, "the program ended before it listened");
        QVERIFY2(!deadline.hasExpired(), "the program did not listen");
        QTest::qWait(50);
    }
    RpcClient client;
    client.connectTo(QStringLiteral("127.0.0.2"), m_port, 10000);
    QVERIFY(client.isConnected());
    // A server bound to every address would accept this connection; the exception shows that only
    // the configured one is bound.
    QVERIFY_THROWS_EXCEPTION(RpcError, RpcClient().connectTo(QStringLiteral("127.0.0.1"), m_port));
    process.terminate();
    QVERIFY(process.waitForFinished(30000));

    writeSettings({QStringLiteral("RpcAddress=server.example")});
    QProcess refused;
    // start succeeds even for settings that are refused, since the process does come up; the
    // refusal shows in its exit code.
    QVERIFY(start(refused, {}));
    QVERIFY(refused.waitForFinished(60000));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(TestFiles::readText(m_bin + QStringLiteral("system.log"))
                .contains(QStringLiteral("RpcAddress server.example 不是 IP 地址")));
}

void HostProgramTest::startedByClientEndsWithLastSession()
{
    writeSettings({});
    QProcess process;
    // Started this way the program stays as long as it has a session. No signal is sent in this
    // test, so the end has to be the program's own decision.
    QVERIFY(start(process, {QStringLiteral("-Embedding")}));
    {
        RpcClient first;
        connectClient(process, first);
        RpcClient second;
        connectClient(process, second);
        first.disconnectFromServer();
        // waitForFinished returns false when the time runs out, so this passes if the program is
        // still running half a second after the first client left.
        QVERIFY(!process.waitForFinished(500)); // one session is left
    }
    // The second client was destroyed at the end of the block, which ends the last session.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFile::exists(m_bin + QStringLiteral("system.log")));
}

// Sends a login for the user system. On success the unpacked answer is returned, ready for
// ParamDoc::getParam; on failure the reply is returned as it came, which is the error text callers
// compare. ok tells the two apart.
QString HostProgramTest::login(RpcClient &client, const QString &password, bool *ok)
{
    QString params;
    ParamDoc::setParam(params, QStringLiteral("function"), 100001);
    ParamDoc::setParam(params, QStringLiteral("operation"), 200103);
    ParamDoc::setParam(params, QStringLiteral("uid"), QStringLiteral("system"));
    ParamDoc::setParam(params, QStringLiteral("pwd"), md5Hex(password));
    ParamDoc::setParam(params, QStringLiteral("Ver"), QStringLiteral("7.5"));
    QString reply;
    *ok = client.process(Envelope::pack(params), reply);
    return *ok ? Envelope::unpack(reply) : reply;
}

void HostProgramTest::refusesUnusableFiles_data()
{
    QTest::addColumn<QString>("broken"); // "ini" or "db"
    // Selects the branch of refusesUnusableFiles that spoils the file; "cut" has no name check
    // there and takes the last branch.
    QTest::addColumn<QString>("damage");
    // A part of the message that both the error output and the log must contain.
    QTest::addColumn<QString>("reason");
    QTest::newRow("ini of random bytes") << "ini"
                                         << "random"
                                         << "无法解析";
    QTest::newRow("ini empty") << "ini"
                               << "empty"
                               << "为空";
    // A file with a section header but no key counts as empty, so it gives the same reason as a
    // file of no bytes.
    QTest::newRow("ini of comments and blanks") << "ini"
                                                << "comments"
                                                << "为空";
    QTest::newRow("ini is a folder") << "ini"
                                     << "folder"
                                     << "不是文件";
    QTest::newRow("ini not readable") << "ini"
                                      << "unreadable"
                                      << "无法读取";
    QTest::newRow("database not SQLite") << "db"
                                         << "random"
                                         << "不是 SQLite 数据库";
    QTest::newRow("database cut short") << "db"
                                        << "cut"
                                        << "不完整";
    QTest::newRow("database read-only") << "db"
                                        << "readonly"
                                        << "无法写入";
    QTest::newRow("database's shared memory read-only") << "db"
                                                        << "readonly-shm"
                                                        << "无法写入";
    QTest::newRow("database is a folder") << "db"
                                          << "folder"
                                          << "不是文件";
}

// A settings file that cannot be used, or a database file that is not one, stops the start with
// one line naming the file and why, on the error output and in the log; no port, no database, no
// registration, no settings copy.
void HostProgramTest::refusesUnusableFiles()
{
    QFETCH(QString, broken);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    writeSettings({});
    const QString ini = m_bin + QStringLiteral("corvesta.ini");
    const QString target = broken == QLatin1String("ini") ? ini : m_database;
    if (damage == QLatin1String("random")) {
        // The bytes come from a formula, so each run sees the same file: byte 0 is 0x5a, and byte
        // 1 is the low byte 0xef of 7919 combined with 0x5a, which gives 0xb5.
        QByteArray bytes(4096, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) ^ (i >> 3) ^ 0x5a);
        QVERIFY(TestFiles::write(target, bytes));
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(TestFiles::write(target, QByteArray()));
    } else if (damage == QLatin1String("comments")) {
        QVERIFY(TestFiles::write(target, "; Information\n\n[Information]\n   \n"));
    } else if (damage == QLatin1String("folder")) {
        // writeSettings has put a file at the settings path, and no folder can be made while it is
        // there. For the database nothing exists yet and the call has no effect.
        QFile::remove(target);
        QVERIFY(QDir().mkpath(target));
    } else if (damage == QLatin1String("unreadable")) {
        // Root bypasses permission bits, so the damage would not take effect; the same goes for
        // the read-only rows.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        // Leaves the owner the right to write but not to read.
        QVERIFY(QFile::setPermissions(target, QFileDevice::WriteOwner));
    } else if (damage.startsWith(QLatin1String("readonly"))) {
        // Covers both "readonly" and "readonly-shm".
        if (::geteuid() == 0)
            QSKIP("root writes every file");
        {
            // Makes a valid database first, in a block of its own, so that the connection is gone
            // before the permissions change.
            Database db(QStringLiteral("Provider=SQLite;Data Source=") + m_database);
            db.exec(QStringLiteral("create table filler (t text)"));
        }
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser
                                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (damage == QLatin1String("readonly")) {
            QVERIFY(QFile::setPermissions(m_database, readOnly));
        } else {
            // In WAL mode SQLite keeps its shared index in a file named like the database plus
            // "-shm" and has to write to it. The database stays writable in this row; only the
            // file beside it is not.
            QVERIFY(TestFiles::write(m_database + QStringLiteral("-shm"), QByteArray()));
            QVERIFY(QFile::setPermissions(m_database + QStringLiteral("-shm"), readOnly));
        }
    } else {
        {
            Database db(QStringLiteral("Provider=SQLite;Data Source=") + m_database);
            // Without a write-ahead log the rows are in the main file itself, so cutting that file
            // really loses data.
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.exec(QStringLiteral("create table filler (t text)"));
            // 200 rows of 500 digits make about 100000 bytes, far more than the 8192 that are
            // kept.
            db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                   "from n where i < 200) "
                                   "insert into filler select printf('%0500d', i) from n"));
        }
        QFile file(m_database);
        // The header at the start survives, so the file still looks like SQLite, but the header
        // records more pages than are left. That separates this row from the one of random bytes.
        QVERIFY(file.resize(2 * 4096));
    }
    // The web service's copy of the settings must stay as it is.
    const QString webFolder = m_dir->path() + QStringLiteral("/WebServer");
    QVERIFY(QDir().mkpath(webFolder));
    QVERIFY(TestFiles::writeText(webFolder + QStringLiteral("/TintoraSvr.ini"), "untouched\n"));
    const QFileInfo before(target);

    QProcess process;
    // Set up without start, so that the error output can be read below.
    process.setProcessEnvironment(environment());
    process.start(m_program, {});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Code 1 together with NormalExit means a deliberate refusal and not a crash.
    QCOMPARE(process.exitCode(), 1);
    const QString console = QString::fromUtf8(process.readAllStandardError());
    // In the "readonly-shm" row this is still the database's path. The path of the -shm file
    // begins with it, so a message naming either of the two matches.
    const QString named = QFileInfo(target).absoluteFilePath();
    QVERIFY2(console.contains(named) && console.contains(reason), qPrintable(console));
    // Named exactly once: the start stops at the first finding and does not repeat it from later
    // steps.
    QCOMPARE(console.count(named), 1);
    const QString log = TestFiles::readText(m_bin + QStringLiteral("system.log"));
    QVERIFY2(log.contains(named) && log.contains(reason), qPrintable(log));

    QCOMPARE(TestFiles::readText(webFolder + QStringLiteral("/TintoraSvr.ini")),
             QStringLiteral("untouched\n"));
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/config/TintoraSvr.reg.ini")));
    if (broken == QLatin1String("ini")) {
        // Without usable settings the program does not know the configured path, so its own folder
        // is checked for a new database as well.
        QVERIFY(!QFile::exists(m_database) && !QFile::exists(m_bin + QStringLiteral("Orvane.db")));
    } else {
        QCOMPARE(QFileInfo(target).lastModified(), before.lastModified());
        QVERIFY(!QFile::exists(m_database + QStringLiteral("-wal")));
        // Only the row that put a -shm file there may have one; in the others it would show that
        // the database had been opened.
        QCOMPARE(QFile::exists(m_database + QStringLiteral("-shm")), damage == u"readonly-shm");
    }
}

// A key the server does not know (misspelt, or in another section) is named with its file at the
// start, on the error output and in the log; the start goes on with the keys it knows.
void HostProgramTest::unknownKeysAreWarnedOf()
{
    // The lines follow writeSettings' own keys, so RpcPrt and protected stand in [Information] and
    // AutoNumber in the misspelt section.
    writeSettings({QStringLiteral("RpcPrt=1"),
                   QStringLiteral("protected=0"),
                   QStringLiteral("[Informaton]"),
                   QStringLiteral("AutoNumber=1")});
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_program, {});
    QVERIFY(process.waitForStarted());
    RpcClient client;
    connectClient(process, client);
    QVERIFY(client.isConnected());
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    const QString console = QString::fromUtf8(process.readAllStandardError());
    const QString file = m_bin + QStringLiteral("corvesta.ini");
    for (const QString &key :
         {QStringLiteral("RpcPrt"), QStringLiteral("[Informaton] AutoNumber")}) {
        // A key under an unknown section is reported with that section in front, a key in the
        // known section by its name alone.
        const QString line = QStringLiteral("设置文件 %1 中的设置 %2 无法识别").arg(file, key);
        QVERIFY2(console.count(line) == 1, qPrintable(console));
        QVERIFY(TestFiles::readText(m_bin + QStringLiteral("system.log")).contains(line));
    }
    // Two in total: protected=0 and the keys that writeSettings adds are known and cause no
    // warning.
    QCOMPARE(console.count(QStringLiteral("无法识别")), 2);
}

// A start that cannot listen (its port is taken) ends with the reason and writes no registration;
// the earlier registration of the port stays.
void HostProgramTest::failedStartLeavesRegistration()
{
    writeSettings({});
    // Holds the port for the whole test, as it lives until the function returns.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, m_port));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_program, {});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    // The port number is enough to show the reason, without tying the test to the wording of the
    // system's error.
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QString::number(m_port)));
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/config/TintoraSvr.reg.ini")));
}

// Events reach system.log as they happen: a server killed outright keeps them. While system has
// its initial password the start and each such login leave a warning, and the login's answer says
// so to the client.
void HostProgramTest::logWrittenAsEventsHappen()
{
    writeSettings({});
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_program, {});
    QVERIFY(process.waitForStarted());
    RpcClient client;
    connectClient(process, client);
    bool ok = false;
    login(client, QStringLiteral("wrong"), &ok);
    QVERIFY(!ok);
    const QString answer = login(client, QStringLiteral("system"), &ok);
    QVERIFY2(ok, qPrintable(answer));
    QCOMPARE(ParamDoc::getParam(answer, QStringLiteral("InitialPassword")), QStringLiteral("True"));
    // SIGKILL cannot be caught, so the program has no chance to write anything more: what the log
    // holds below was there before.
    process.kill();
    QVERIFY(process.waitForFinished(30000));

    const QString warning = QStringLiteral("警告：帐号 system 仍在使用初始密码，请立即修改！");
    // QProcess has buffered the output, so it can still be read after the program is gone.
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(warning));
    const QString log = TestFiles::readText(m_bin + QStringLiteral("system.log"));
    QVERIFY2(log.contains(QStringLiteral(":用户 system 从地址 127.0.0.1 登录失败.")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral(":用户 system 已经连接到服务器.")));
    // The login with the wrong password adds no warning; otherwise there would be three.
    QCOMPARE(log.count(warning), 2); // the start and the login
}

void HostProgramTest::waitsForTheDatabase_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite folder missing") << false;
    QTest::newRow("postgres not listening") << true;
}

// A database that cannot be reached at the start: the server says so once (error output and log,
// the whole error), keeps serving and answers logins with one Chinese text that names no host,
// port or driver; once the database is there, the next login goes through.
void HostProgramTest::waitsForTheDatabase()
{
    QFETCH(bool, postgres);
    // No server of the test listens here, so the PostgreSQL row gets its connection refused.
    const quint16 closedPort = ServerProcess::freePort();
    // SQLite creates a missing file but not a missing folder, so the database cannot be opened
    // until the folder is made below.
    const QString folder = m_dir->path() + QStringLiteral("/later");
    const QString connection
        = postgres ? QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=%1;Database=Orvane;"
                                    "User ID=tintora;Password=secret")
                         .arg(closedPort)
                   : QStringLiteral("Provider=SQLite;Data Source=%1/Orvane.db").arg(folder);
    // Written directly, because writeSettings puts m_database into the connection string.
    QVERIFY(TestFiles::writeText(m_bin + QStringLiteral("corvesta.ini"),
                                 QStringLiteral("[Information]\nDataConnectStr=%1\nRpcPort=%2\n")
                                     .arg(connection)
                                     .arg(m_port)));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_program, {});
    QVERIFY(process.waitForStarted());
    RpcClient client;
    connectClient(process, client);
    const QString downText = QStringLiteral("数据库连接失败，请稍后再试！");
    // The second attempt is what gives the counts below their meaning: the failure occurs again
    // but must not be reported again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool ok = true;
        QCOMPARE(login(client, QStringLiteral("system"), &ok), downText);
        QVERIFY(!ok);
    }
    // Only the SQLite database can be made to appear, and the folder is enough: the login that
    // follows succeeds, so the program creates the database by itself.
    if (!postgres) {
        QVERIFY(QDir().mkpath(folder));
        bool ok = false;
        const QString answer = login(client, QStringLiteral("system"), &ok);
        QVERIFY2(ok, qPrintable(answer));
    }
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    const QString console = QString::fromUtf8(process.readAllStandardError());
    // The full-width colon belongs to the server's own report; the text sent to clients has a
    // comma in that place, so the two are not confused.
    QCOMPARE(console.count(QStringLiteral("数据库连接失败：")), 1);
    // The PostgreSQL connection string contains a password, which must not appear although the
    // error is given in full.
    QVERIFY(!console.contains(QStringLiteral("secret")));
    const QString log = TestFiles::readText(m_bin + QStringLiteral("system.log"));
    QCOMPARE(log.count(QStringLiteral("数据库连接失败：")), 1);
    // The log, unlike the client's answer, has to name the port that failed. In the SQLite row it
    // has to record the recovery instead.
    if (postgres)
        QVERIFY2(log.contains(QString::number(closedPort)), qPrintable(log));
    else
        QVERIFY(log.contains(QStringLiteral("数据库连接已恢复.")));
}

// PostgreSQL ends every connection (a restart): the console gets one line when the database goes
// and one when it is back, none of the driver's warnings about statements it cannot free.
void HostProgramTest::outageIsOneLineEachWay()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL is not available");
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    QVERIFY(TestFiles::writeText(m_bin + QStringLiteral("corvesta.ini"),
                                 QStringLiteral("[Information]\nDataConnectStr=%1\nRpcPort=%2\n")
                                     .arg(connection)
                                     .arg(m_port)));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_program, {});
    QVERIFY(process.waitForStarted());
    RpcClient client;
    connectClient(process, client);
    bool ok = false;
    // Lets the server run its statements over working connections before they are cut.
    for (int i = 0; i < 3; ++i) {
        const QString answer = login(client, QStringLiteral("system"), &ok);
        QVERIFY2(ok, qPrintable(answer));
    }
    // Ends the server's connections from a separate one: pg_backend_pid() spares the connection
    // that runs the query, and datname limits it to this test's database.
    Database(connection)
        .exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                             "datname=current_database() and pid<>pg_backend_pid()"));
    // The first login meets the broken connection and gets the general text; the next one finds
    // the database again. That makes one outage and one recovery, as counted below.
    QCOMPARE(login(client, QStringLiteral("system"), &ok),
             QStringLiteral("数据库连接失败，请稍后再试！"));
    const QString answer = login(client, QStringLiteral("system"), &ok);
    QVERIFY2(ok, qPrintable(answer));
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    const QString console = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(!console.contains(QStringLiteral("Unable to free statement")), qPrintable(console));
    QCOMPARE(console.count(QStringLiteral("数据库连接失败：")), 1);
    QCOMPARE(console.count(QStringLiteral("数据库连接已恢复.")), 1);
}

// Another program holds the SQLite file: the start says so at once, waits, says when the file is
// free and then serves.
void HostProgramTest::lockedDatabaseIsSaidAndWaitedFor()
{
    writeSettings({});
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + m_database;
    auto holder = std::make_unique<Database>(connection);
    // Done before the transaction, so the file already exists as a database and the table outlives
    // the rollback.
    holder->exec(QStringLiteral("create table held (t text)"));
    // EXCLUSIVE takes the lock at once and not at the first write, so the file is held before the
    // program starts.
    holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    holder->exec(QStringLiteral("insert into held values ('x')"));
    QProcess process;
    process.setProcessEnvironment(environment());
    // peek works on the current read channel, which is the standard output unless changed.
    process.setReadChannel(QProcess::StandardError);
    process.start(m_program, {});
    QVERIFY(process.waitForStarted());
    // peek leaves the text in the buffer, so readAllStandardError below still returns the first
    // message and the count of it is right.
    QVERIFY(QTest::qWaitFor(
        [&] { return QString::fromUtf8(process.peek(1 << 16)).contains(QStringLiteral("锁定")); },
        20000));
    // A locked file holds back the port, whereas in waitsForTheDatabase the server listens
    // although its database cannot be reached.
    QVERIFY(!ServerProcess::listensOn(process.processId(), m_port));
    // The rollback releases the lock, and destroying the object ends the connection, so nothing of
    // the test stands in the program's way.
    holder->exec(QStringLiteral("ROLLBACK"));
    holder.reset();
    RpcClient client;
    connectClient(process, client);
    bool ok = false;
    const QString answer = login(client, QStringLiteral("system"), &ok);
    QVERIFY2(ok, qPrintable(answer));
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    const QString console = QString::fromUtf8(process.readAllStandardError());
    // Said once however long the wait lasts.
    QCOMPARE(console.count(QStringLiteral("被其他程序锁定")), 1);
    QCOMPARE(console.count(QStringLiteral("已释放")), 1);
}

void HostProgramTest::runScriptStopsEverything_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// scripts/run.sh without a display, on a built tree of its own: a signal to the script alone
// ends both servers it started.
void HostProgramTest::runScriptStopsEverything()
{
    QFETCH(int, signal);
    // The web host and its library have to stand beside the copied server, since the script is
    // pointed at this folder as its build tree.
    for (const char *file : {"webhost", "libTintoraWeb.so"}) {
        QVERIFY(QFile::copy(ServerProcess::binDir() + u'/' + QLatin1String(file),
                            m_bin + QLatin1String(file)));
    }
    writeSettings({});
    // Port 0 lets the system pick a free port; the test learns it from the web host's output.
    QVERIFY(TestFiles::writeText(m_bin + QStringLiteral("webhost.ini"),
                                 QStringLiteral("[WebHost]\nAddress=127.0.0.1\nPort=0\n"
                                                "Folder=../WebServer\n")));
    QProcess script;
    QProcessEnvironment env = environment();
    // The folder above bin, so that the script finds the copies in m_bin.
    env.insert(QStringLiteral("TINTORA_BUILD_DIR"), m_dir->path());
    env.insert(QStringLiteral("TINTORA_NO_BUILD"), QStringLiteral("1"));
    script.setProcessEnvironment(env);
    // Puts both channels into one stream, so the line searched for is found whichever of them it
    // is written to.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"),
                 {QStringLiteral(TINTORA_SOURCE_DIR) + QStringLiteral("/scripts/run.sh")});
    QVERIFY(script.waitForStarted());

    // Both servers up: the web host says where it listens, the server answers on its port.
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+),"));
    // Collected over all reads, because the line may arrive in pieces; it also serves as the
    // message when a check fails.
    QString output;
    int webPort = 0;
    const QDeadlineTimer deadline(ServerProcess::StartTimeoutMs);
    // True if something accepts a connection on the port; the socket closes when the function
    // returns. It is used for "up" here and for "down" at the end.
    const auto answers = [](quint16 port) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(1000);
    };
    // The server's port is tried only once the web host's port is known, as the condition stops at
    // its first half until then.
    while (webPort == 0 || !answers(m_port)) {
        QVERIFY2(script.state() == QProcess::Running, qPrintable(output));
        QVERIFY2(!deadline.hasExpired(), qPrintable(output));
        // Paces the loop at up to 100 ms a turn and lets QProcess take in output and notice an
        // ended script.
        script.waitForReadyRead(100);
        output += QString::fromUtf8(script.readAll());
        const auto match = listening.match(output);
        if (match.hasMatch())
            webPort = match.captured(1).toInt();
    }

    // Reaches the script's process alone, unlike Ctrl+C in a terminal, which goes to the whole
    // foreground group; the script has to end its servers itself.
    QCOMPARE(::kill(pid_t(script.processId()), signal), 0);
    QVERIFY(script.waitForFinished(30000));
    // Checked right after the script has ended, so the script must not return before both servers
    // are down.
    QVERIFY(!answers(m_port));
    QVERIFY(!answers(quint16(webPort)));
}

// Builds main around a QCoreApplication, so the test needs no display either.
QTEST_GUILESS_MAIN(HostProgramTest)
#include "tst_hostprogram.moc"

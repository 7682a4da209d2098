/*
 * Qt Test cases that drive the server's host window, its dialogs and its tray icon, and that also
 * check start switch parsing and the peer rule for data synchronisation. Before each run init()
 * builds a ServerHost on a program path in a temporary folder and resets a ScriptedPrompts, which
 * stands in for message boxes and file choosers, so a command runs through without a user and the
 * test compares the recorded texts. The modal settings and connection dialogs are the real ones,
 * operated by a timer callback queued before the command starts. Globals is a singleton shared by
 * window, host and tests: they set settings, log entries and the online count there and read them
 * back.
 */
#include "backup.h"
#include "connectiondialog.h"
#include "database.h"
#include "envelope.h"
#include "globals.h"
#include "hostprompts.h"
#include "hostwindow.h"
#include "paramdoc.h"
#include "passwordhash.h"
#include "qtdialogs.h"
#include "rpcclient.h"
#include "rpcsessionadapter.h"
#include "schema.h"
#include "serverhost.h"
#include "serverprocess.h"
#include "serversettings.h"
#include "settingsdialog.h"
#include "startswitches.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "trayicon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

// Answers the window's questions from a script and records what it was told.
class ScriptedPrompts : public HostPrompts
{
public:
    // One entry per call, in call order, as a kind prefix and the text, such as "info:" plus the
    // message. Tests compare the list or its size, so an extra or missing question fails as well
    // as a wrong one.
    QStringList said;
    // False declines, so by default a restore goes on without making a backup first.
    bool answerQuestion = false;
    bool answerQuit = false;
    QStringList folders; // answers of chooseFolder, in turn
    QString openAnswer;
    QString saveAnswer;
    // Runs inside openFile(), which puts it in the middle of restoreDatabase(), before a file has
    // been chosen.
    std::function<void()> whileOpening;

    void information(QWidget *, const QString &text) override { said << "info:" + text; }
    void message(QWidget *, const QString &text) override { said << "message:" + text; }
    bool question(QWidget *, const QString &text) override
    {
        said << "question:" + text;
        return answerQuestion;
    }
    bool confirmQuit(QWidget *, const QString &) override
    {
        // The text is left out here, so tests see only that the question was asked.
        said << QStringLiteral("confirmQuit");
        return answerQuit;
    }
    QString chooseFolder(QWidget *, const QString &caption) override
    {
        said << "folder:" + caption;
        // An exhausted script returns an empty string, which is how a cancelled folder dialog
        // looks to the caller.
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QString openFile(QWidget *, const QString &title, const QString &) override
    {
        said << "open:" + title;
        // Calling an empty std::function throws, so the hook is tested first; most tests leave it
        // unset.
        if (whileOpening)
            whileOpening();
        return openAnswer;
    }
    QString saveFile(QWidget *, const QString &title, const QString &) override
    {
        said << "save:" + title;
        return saveAnswer;
    }
};

// Runs action on the next modal dialog that opens.
template <typename Dialog, typename Action> void onNextDialog(Action action)
{
    // The zero timer fires only once an event loop runs, and that is the loop of the modal dialog
    // the command opens. So this must be called before the command, and the action must end with
    // accept() or reject(), or the command would not return.
    QTimer::singleShot(0, [action] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        action(dialog);
    });
}

// Raises the online count for the length of a scope, without a socket. The destructor lowers it
// again even when a failed QVERIFY or QCOMPARE returns early from the test, so later tests do not
// start with a client left over.
struct ConnectedClient
{
    ConnectedClient() { Globals::instance().addOnline(1); }
    ~ConnectedClient() { Globals::instance().addOnline(-1); }
};

// Reads the first row of system. The result is empty both when there is no row and when the query
// fails, so compare it with a value that is not empty.
QString accountPassword(const QString &connection)
{
    Database db(connection);
    QSqlQuery query(db.handle());
    query.exec(QStringLiteral("SELECT passwd FROM system"));
    return query.next() ? query.value(0).toString() : QString();
}

// Stores value in each row of system, as the UPDATE has no WHERE. The QVERIFY at the end returns
// from this helper only: the test is marked as failed but its caller goes on.
void setAccountPassword(const QString &connection, const QString &value)
{
    Database db(connection);
    QSqlQuery query(db.handle());
    // An UPDATE on an empty table would change nothing and still succeed, so a row is inserted
    // first if there is none.
    query.exec(QStringLiteral("INSERT INTO system(uid) SELECT 'system' WHERE NOT EXISTS "
                              "(SELECT 1 FROM system)"));
    query.prepare(QStringLiteral("UPDATE system SET passwd = ?"));
    query.addBindValue(value);
    QVERIFY(query.exec());
}

} // namespace

class HostWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row. A slot whose name ends in _data supplies the rows for the slot of the same name.
    void init();
    void cleanup();

    void switches_data();
    void switches();
    void synchPeers_data();
    void synchPeers();
    void dataSynchNeedsSettingAndPeer();

    void settingsDialogDays_data();
    void settingsDialogDays();
    void settingsDialogPath();
    void connectionDialog_data();
    void connectionDialog();

    void trayHintAndClicks();
    void trayMenu();

    void settingsCommandSavesAndTells();
    void settingsCommandFailureIsLogged();
    void connectionCommand();
    void backupAndRestoreCommands();
    void restoreStopsWhenAskedBackupFails();
    void commandsRefusedWhileClientsConnected();
    void logCommands();
    void logKeepsNewest();
    void systemLogKeepsEarlierRuns();
    void quitAsksWhileClientsConnected();
    void dialogsSpeakChinese();

private:
    // Declared before m_host, so that the folder is destroyed after the host whose files lie in
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServerHost> m_host;
    // Windows and dialogs get a pointer to this member. init() resets it by assignment, so its
    // address stays the same.
    ScriptedPrompts m_prompts;
    QString m_program;
};

void HostWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Only the bin folder is created. No file exists at m_program; the path just fixes where the
    // host looks for its own files.
    QDir(m_dir->path()).mkpath(QStringLiteral("bin"));
    m_program = m_dir->path() + QStringLiteral("/bin/corvesta");
    m_host = std::make_unique<ServerHost>(m_program);
    m_prompts = ScriptedPrompts();
    // The log outlives a test because Globals does. Tests that count entries, such as
    // settingsCommandFailureIsLogged(), need it empty; clearing it last also drops anything logged
    // while the host was set up.
    Globals::instance().clearLog();
}

void HostWindowTest::cleanup()
{
    // The host goes first, while the folder its paths point into still exists.
    m_host.reset();
    m_dir.reset();
}

void HostWindowTest::switches_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected"); // console, embedding, reg, unreg as "1"/"0"
    QTest::newRow("console") << "-CONSOLE"
                             << "1000";
    QTest::newRow("slash, any case") << "/console"
                                     << "1000";
    QTest::newRow("backslash console") << "\\Console"
                                       << "1000";
    QTest::newRow("embedding") << "-Embedding"
                               << "0100";
    QTest::newRow("automation") << "/AUTOMATION"
                                << "0100";
    QTest::newRow("register") << "-regserver"
                              << "0010";
    QTest::newRow("unregister") << "/UNREGSERVER"
                                << "0001";
    QTest::newRow("no lead") << "CONSOLE"
                             << "0000";
    QTest::newRow("longer word") << "-CONSOLEX"
                                 << "0000";
    QTest::newRow("backslash only for console") << "\\EMBEDDING"
                                                << "0000";
}

void HostWindowTest::switches()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    // The list has the form of argv: element 0 is the program name and the switches follow.
    const StartSwitches s = StartSwitches::parse({QStringLiteral("corvesta"), argument});
    // Each flag prints as 1 or 0 in a fixed order, so "-Embedding" gives "0100". Comparing all
    // four at once also shows that a switch sets no flag but its own.
    const QString got = QString::number(s.console) + QString::number(s.embedding)
                        + QString::number(s.regServer) + QString::number(s.unregServer);
    QCOMPARE(got, expected);
    // The program's own name is no switch.
    QVERIFY(!StartSwitches::parse({QStringLiteral("-CONSOLE")}).console);
}

void HostWindowTest::synchPeers_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("peers");
    QTest::addColumn<bool>("allowed");
    // The default list itself is under test: it has to admit the local machine in its IPv4 and
    // IPv6 forms and nobody else.
    const QString loopback = ServerSettings().synchPeers;
    QTest::newRow("loopback") << "127.0.0.1" << loopback << true;
    // A socket that serves IPv6 and IPv4 together reports an IPv4 client in this mapped form, so
    // it must match the plain address.
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << loopback << true;
    QTest::newRow("ipv6 loopback") << "::1" << loopback << true;
    QTest::newRow("other host") << "10.0.0.5" << loopback << false;
    // Entries are separated by commas, and the space after a comma must not spoil the match.
    QTest::newRow("listed host") << "10.0.0.5"
                                 << "10.0.0.4, 10.0.0.5" << true;
    QTest::newRow("no peer") << "" << loopback << false;
    QTest::newRow("not an address") << "127.0.0.1x" << loopback << false;
    // An empty list admits no one, not even loopback.
    QTest::newRow("empty list") << "127.0.0.1"
                                << "" << false;
}

void HostWindowTest::synchPeers()
{
    QFETCH(QString, peer);
    QFETCH(QString, peers);
    QFETCH(bool, allowed);
    QCOMPARE(RpcSessionAdapter::peerAllowed(peer, peers), allowed);
}

void HostWindowTest::dataSynchNeedsSettingAndPeer()
{
    ServerSettings settings;
    settings.dataConnectStr = TestDatabases::fresh(QStringLiteral("sqlite"));
    settings.synchronization = false;
    Globals::instance().setSettings(settings);
    {
        Database db(settings.dataConnectStr);
        Schema::create(db, QStringLiteral("system"));
    }
    // Created while synchronisation is still off. The last call below succeeds on this same
    // session, so the setting has to be looked up at the call and not kept from construction.
    RpcSessionAdapter session(QStringLiteral("127.0.0.1"));

    QString params;
    ParamDoc::setParam(params, QStringLiteral("function"), 100005);
    ParamDoc::setParam(params, QStringLiteral("operation"), 200401);
    ParamDoc::setParam(params, QStringLiteral("名称"), QStringLiteral("甲客户"));
    // Packed once and sent three times, so the calls differ only in the setting and the peer.
    const QString envelope = Envelope::pack(params);
    // Counts through its own Database object, apart from the session. -1 means the query gave no
    // row, which keeps a failed query from passing as an empty table.
    const auto customers = [&] {
        Database db(settings.dataConnectStr);
        QSqlQuery query(db.handle());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM 客户资料"));
        return query.next() ? query.value(0).toInt() : -1;
    };

    // Setting off, peer allowed: refused.
    QVERIFY(!session.dataSynch(envelope, QStringLiteral("127.0.0.1")));
    settings.synchronization = true;
    Globals::instance().setSettings(settings);
    // Setting on, peer not in the default list: refused. The count of 0 after it proves that
    // neither refused call wrote anything.
    QVERIFY(!session.dataSynch(envelope, QStringLiteral("192.0.2.1")));
    QCOMPARE(customers(), 0);
    QVERIFY(session.dataSynch(envelope, QStringLiteral("::ffff:127.0.0.1")));
    QCOMPARE(customers(), 1);
}

void HostWindowTest::settingsDialogDays_data()
{
    QTest::addColumn<QString>("backupSet");
    QTest::addColumn<QStringList>("checked");
    // One character per day, Sunday first. "0100101" has its ones at positions 2, 5 and 7, which
    // are Monday, Thursday and Saturday. Positions missing from a short set count as off, so "01"
    // is Monday alone.
    QTest::newRow("Sunday only") << "1000000" << QStringList{"星期天"};
    QTest::newRow("default") << "0100101" << QStringList{"星期一", "星期四", "星期六"};
    QTest::newRow("short set") << "01" << QStringList{"星期一"};
}

void HostWindowTest::settingsDialogDays()
{
    QFETCH(QString, backupSet);
    QFETCH(QStringList, checked);
    SettingsDialog dialog(&m_prompts);
    dialog.setValues(true, false, backupSet, QStringLiteral("./"));
    QStringList shown;
    for (int day = 1; day <= 7; ++day) {
        if (dialog.dayBox(day)->isChecked())
            shown << dialog.dayBox(day)->text();
    }
    QCOMPARE(shown, checked);

    // Day boxes are numbered from 1 with Sunday first, so checking box 2 alone must read back as
    // "0100000". The two flags given to setValues() must come back unchanged too.
    for (int day = 1; day <= 7; ++day)
        dialog.dayBox(day)->setChecked(day == 2);
    QCOMPARE(dialog.dayBox(2)->text(), QStringLiteral("星期一"));
    QCOMPARE(dialog.backupSet(), QStringLiteral("0100000"));
    QVERIFY(dialog.counterType());
    QVERIFY(!dialog.autoNumber());
}

void HostWindowTest::settingsDialogPath()
{
    SettingsDialog dialog(&m_prompts);
    dialog.setValues(false, false, QStringLiteral("0100101"), QStringLiteral("./"));
    // No folder is scripted yet, so chooseFolder() returns an empty string and the old path has to
    // stay.
    dialog.selectPath(); // cancelled
    QCOMPARE(dialog.backupPath(), QStringLiteral("./"));
    m_prompts.folders << QStringLiteral("/srv/backup/");
    dialog.selectPath();
    QCOMPARE(dialog.backupPath(), QStringLiteral("/srv/backup/"));
    QCOMPARE(m_prompts.said.last(), QStringLiteral("folder:选择系统保存自动备份文件的路径："));
}

void HostWindowTest::connectionDialog_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("field"); // -1: none changed
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // empty: refused

    const QString pg = QStringLiteral(
        "Provider=PostgreSQL;Host=db.local;Port=5433;Database=Orvane;User ID=sa;Password=zqm");
    // The unchanged rows check a round trip: the string taken apart into fields must be put
    // together again character for character.
    QTest::newRow("postgres unchanged") << pg << -1 << "" << pg;
    QTest::newRow("sqlite unchanged") << "Provider=SQLite;Data Source=/d/Orvane.db" << -1 << ""
                                      << "Provider=SQLite;Data Source=/d/Orvane.db";
    // An equals sign inside a value is allowed and written as it is.
    QTest::newRow("new password")
        << pg << int(ConnectionDialog::Field::Password) << "p=w"
        << "Provider=PostgreSQL;Host=db.local;Port=5433;Database=Orvane;User ID=sa;Password=p=w";
    // A semicolon ends a key and value pair, so this password would add a second Host to the
    // string. Such input is refused rather than quoted.
    QTest::newRow("semicolon in password")
        << pg << int(ConnectionDialog::Field::Password) << "x;Host=elsewhere"
        << "";
    QTest::newRow("semicolon in file") << "Provider=SQLite;Data Source=/d/a.db"
                                       << int(ConnectionDialog::Field::File) << "/d/a.db;x=1"
                                       << "";
    // A lone space counts as no database name.
    QTest::newRow("no database") << pg << int(ConnectionDialog::Field::Database) << " "
                                 << "";
}

void HostWindowTest::connectionDialog()
{
    QFETCH(QString, start);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    ConnectionDialog dialog;
    dialog.setConnectionString(start);
    QCOMPARE(dialog.field(ConnectionDialog::Field::Password)->echoMode(), QLineEdit::Password);
    if (field >= 0)
        dialog.field(ConnectionDialog::Field(field))->setText(value);
    QString error;
    QCOMPARE(dialog.connectionString(&error), expected);
    // The error text is set exactly when the returned string is empty, so a caller can rely on
    // either one.
    QCOMPARE(error.isEmpty(), !expected.isEmpty());
    dialog.show();
    // Accepting must follow the same rule as connectionString(): with refused input the dialog
    // does not end as Accepted.
    dialog.accept();
    QCOMPARE(dialog.result() == QDialog::Accepted, !expected.isEmpty());
}

void HostWindowTest::trayHintAndClicks()
{
    HostWindow window(m_host.get(), &m_prompts);
    TrayIcon *tray = window.tray();
    QCOMPARE(tray->hint(), HostWindow::caption());
    // The hint is cut to 63 characters: 70 go in, the first 63 come back.
    tray->setHint(QString(70, QLatin1Char('x')));
    QCOMPARE(tray->hint(), QString(63, QLatin1Char('x')));

    // The spies record only what is emitted after they are made, so they come before the first
    // activate().
    QSignalSpy down(tray, &TrayIcon::iconMouseDown);
    QSignalSpy twice(tray, &TrayIcon::iconDoubleClick);
    // Trigger is reported as the left button and Context as the right one, each with the position
    // that was passed in.
    tray->activate(QSystemTrayIcon::Trigger, QPoint(5, 6));
    tray->activate(QSystemTrayIcon::Context, QPoint(7, 8));
    QCOMPARE(down.size(), 2);
    QCOMPARE(down.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    QCOMPARE(down.at(0).at(1).toPoint(), QPoint(5, 6));
    QCOMPARE(down.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    QVERIFY(!window.isVisible()); // the host's clicks open nothing

    tray->activate(QSystemTrayIcon::DoubleClick, QPoint(1, 1));
    QCOMPARE(twice.size(), 1);
    QVERIFY(window.isVisible());
    tray->hideMainForm();
    QVERIFY(!window.isVisible());
}

void HostWindowTest::trayMenu()
{
    // Uses a TrayIcon of its own, so the popup mode is the class's default and not one set by the
    // host window.
    QWidget owner;
    TrayIcon tray(&owner);
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    tray.setPopupMenu(&menu);
    tray.activate(QSystemTrayIcon::Trigger, QPoint(10, 10)); // default: right click only
    QVERIFY(!menu.isVisible());
    tray.activate(QSystemTrayIcon::Context, QPoint(10, 10));
    QVERIFY(menu.isVisible());
    // Hidden again so that the next check can only pass if the left click opened the menu.
    menu.hide();
    tray.setPopupMode(TrayIcon::LeftClick);
    tray.activate(QSystemTrayIcon::Trigger, QPoint(10, 10));
    QVERIFY(menu.isVisible());
}

void HostWindowTest::settingsCommandSavesAndTells()
{
    HostWindow window(m_host.get(), &m_prompts);
    // Queued before editSettings(), which does not return until the dialog is closed. Only day 1
    // stays checked, which gives "1000000".
    onNextDialog<SettingsDialog>([](SettingsDialog *dialog) {
        for (int day = 1; day <= 7; ++day)
            dialog->dayBox(day)->setChecked(day == 1);
        dialog->accept();
    });
    window.editSettings();
    QCOMPARE(m_prompts.said, QStringList{"info:数据库设置已经改变，请退出后重新运行。"});
    QCOMPARE(Globals::instance().settings().backupSet, QStringLiteral("1000000"));
    // The change has to reach the file as well as Globals, or it would be lost at the next start.
    QVERIFY(
        TestFiles::readText(m_host->settingsPath()).contains(QLatin1String("BackupSet=1000000")));

    // A box is changed and the dialog cancelled: the settings stay and no second message appears,
    // so the recorded list keeps its one entry.
    onNextDialog<SettingsDialog>([](SettingsDialog *dialog) {
        dialog->dayBox(2)->setChecked(true);
        dialog->reject();
    });
    window.editSettings();
    QCOMPARE(Globals::instance().settings().backupSet, QStringLiteral("1000000"));
    QCOMPARE(m_prompts.said.size(), 1);
}

void HostWindowTest::settingsCommandFailureIsLogged()
{
    QVERIFY(QDir().mkpath(m_host->settingsPath())); // a folder where the file should be
    HostWindow window(m_host.get(), &m_prompts);
    QAction *command = nullptr;
    // The command is found by its menu text and triggered as a user would do it, so that the
    // handling of a failure on that way is covered. Changing the text breaks this lookup.
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("服务端配置"))
            command = action;
    }
    QVERIFY(command);
    onNextDialog<SettingsDialog>([](SettingsDialog *dialog) { dialog->accept(); });
    command->trigger();
    QVERIFY(m_prompts.said.isEmpty());
    const QStringList log = Globals::instance().logList();
    QCOMPARE(log.size(), 1);
    // The entry starts with a time stamp of 19 characters, with the message right behind it.
    // appendLog() keeps texts as given, as logCommands() shows, so the stamp is part of what the
    // failing command hands over.
    QVERIFY(QDateTime::fromString(log.first().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                .isValid());
    QVERIFY(log.first().mid(19).startsWith(QStringLiteral("无法")));
}

void HostWindowTest::connectionCommand()
{
    HostWindow window(m_host.get(), &m_prompts);
    const QString before = Globals::instance().settings().connectionString();
    onNextDialog<ConnectionDialog>([](ConnectionDialog *dialog) {
        // It opens on the built-in server connection.
        QCOMPARE(dialog->field(ConnectionDialog::Field::Database)->text(),
                 QStringLiteral("Orvane"));
        QCOMPARE(dialog->portBox()->value(), 5432);
        dialog->reject();
    });
    window.editConnection();
    QCOMPARE(Globals::instance().settings().connectionString(), before);
    // Nothing was saved before, so the missing file proves that a cancelled dialog writes nothing.
    QVERIFY(!QFile::exists(m_host->settingsPath()));

    const QString file = m_dir->filePath(QStringLiteral("other.db"));
    onNextDialog<ConnectionDialog>([file](ConnectionDialog *dialog) {
        // Index 0 selects SQLite, as the expected string below shows; only the file field matters
        // then.
        dialog->setProvider(0);
        dialog->field(ConnectionDialog::Field::File)->setText(file);
        dialog->accept();
    });
    window.editConnection();
    const QString chosen = QStringLiteral("Provider=SQLite;Data Source=") + file;
    QCOMPARE(Globals::instance().settings().connectionString(), chosen);
    // Loads the file afresh, to show that the saved form reads back as the same connection string.
    QCOMPARE(ServerSettingsFile::load(m_host->settingsPath(), m_host->programFolder())
                 .connectionString(),
             chosen);
    // Unlike the settings command, a changed connection is saved without a message.
    QVERIFY(m_prompts.said.isEmpty());
}

void HostWindowTest::backupAndRestoreCommands()
{
    const QString connection = TestDatabases::fresh(QStringLiteral("sqlite"));
    // The account's password tells the databases apart: stored hashes, which the upgrade of a
    // client's session keeps as they are.
    const QString first = PasswordHash::hash(QStringLiteral("first"));
    const QString second = PasswordHash::hash(QStringLiteral("second"));
    const QString third = PasswordHash::hash(QStringLiteral("third"));
    {
        Database db(connection);
        db.exec(QStringLiteral("CREATE TABLE system (uid varchar(32), passwd varchar(32))"));
        db.exec(QStringLiteral("CREATE TABLE authority (ID integer)"));
    }
    setAccountPassword(connection, first);
    ServerSettings settings = Globals::instance().settings();
    settings.dataConnectStr = connection;
    Globals::instance().setSettings(settings);
    HostWindow window(m_host.get(), &m_prompts);
    // Fixes the date, as the backup is named after the day: 2026-12-14.bak.
    window.setToday(QDate(2026, 12, 14));
    const QString folder = m_dir->path() + QStringLiteral("/manual/");
    QVERIFY(QDir().mkpath(folder));

    m_prompts.folders << folder;
    window.backupDatabase();
    QCOMPARE(m_prompts.said, QStringList({"folder:指定备份保存路径", "info:数据备份成功！"}));
    const QString file = folder + QStringLiteral("2026-12-14.bak");
    QVERIFY(QFile::exists(file));

    // Restore, declining the backup first. No client gets in while it runs.
    settings.rpcPort = ServerProcess::freePort();
    // The port must be in Globals before listen() is called. A free one keeps the test from
    // clashing with another server on the machine.
    Globals::instance().setSettings(settings);
    QString error;
    QVERIFY2(m_host->listen(&error), qPrintable(error));
    QString refusal;
    // Tries to connect while the restore waits for a file name. If the host let the client in,
    // refusal would stay empty and the comparison below would fail.
    m_prompts.whileOpening = [&] {
        RpcClient client;
        try {
            client.connectTo(QStringLiteral("127.0.0.1"), m_host->port());
        } catch (const RpcError &e) {
            refusal = e.message();
        }
    };
    // The backup holds the first password and the database now the second, so finding the first
    // one afterwards proves that the data came from the file.
    setAccountPassword(connection, second);
    m_prompts.said.clear();
    m_prompts.openAnswer = file;
    window.restoreDatabase();
    QCOMPARE(refusal, ServerHost::pausedText());
    // The second restore below needs no connection attempt.
    m_prompts.whileOpening = nullptr;
    RpcClient after;
    // The pause has to end with the restore: connectTo() would throw if the host still refused
    // clients.
    after.connectTo(QStringLiteral("127.0.0.1"), m_host->port());
    after.disconnectFromServer();
    // The host notices the disconnect only while events are processed, so this waits for it. With
    // a client still counted, the next restore would be refused as in use.
    QTRY_COMPARE(Globals::instance().onlineCount(), 0);
    QCOMPARE(m_prompts.said,
             QStringList({"question:数据恢复前是否还需要备份现有数据！",
                          "open:选择要恢复的备份文件",
                          "info:数据恢复成功！"}));
    QCOMPARE(accountPassword(connection), first);

    // A file that is no backup: its refusal is shown and the database stays.
    setAccountPassword(connection, third);
    m_prompts.said.clear();
    // This file does not exist. The question and the file choice still come first, so the refusal
    // is the third entry.
    m_prompts.openAnswer = m_host->programFolder() + QStringLiteral("missing.bak");
    window.restoreDatabase();
    QCOMPARE(m_prompts.said.size(), 3);
    QVERIFY(m_prompts.said.last().startsWith(QLatin1String("message:")));
    QCOMPARE(accountPassword(connection), third);
}

void HostWindowTest::restoreStopsWhenAskedBackupFails()
{
    // A plain file used as a parent folder: nothing can be created below it, so the backup is
    // certain to fail whatever rights the user has.
    QFile blocker(m_dir->filePath(QStringLiteral("plain")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HostWindow window(m_host.get(), &m_prompts);
    // Asks for a backup before the restore, which leads to the folder question and then to the
    // failure.
    m_prompts.answerQuestion = true;
    m_prompts.folders << blocker.fileName() + QStringLiteral("/below/");
    m_prompts.openAnswer = QStringLiteral("/never/asked.bak");
    window.restoreDatabase();
    // Question, folder and error message, then the command stops. Going on to the file choice
    // would risk overwriting data that the user wanted to keep a copy of.
    QCOMPARE(m_prompts.said.size(), 3);
    QVERIFY(m_prompts.said.at(2).startsWith(QLatin1String("message:")));
    QVERIFY(!m_prompts.said.join(' ').contains(QLatin1String("open:")));
}

void HostWindowTest::commandsRefusedWhileClientsConnected()
{
    HostWindow window(m_host.get(), &m_prompts);
    ConnectedClient client;
    window.backupDatabase();
    window.restoreDatabase();
    const QString refusal = QStringLiteral("info:数据库正在使用中，请退出前台应用系统再试！");
    // The exact list shows that both commands stop at the refusal, before a folder or file is
    // asked for.
    QCOMPARE(m_prompts.said, QStringList({refusal, refusal}));
}

void HostWindowTest::logCommands()
{
    HostWindow window(m_host.get(), &m_prompts);
    // Logged before the window is shown, so showing it has to fill the view with earlier events.
    Globals::instance().appendLog(QStringLiteral("first"));
    window.show();
    QCOMPARE(window.logText(), QStringLiteral("first"));
    Globals::instance().appendLog(QStringLiteral("second\r\n line"));
    window.refresh();
    // The view shows line breaks as a bare newline, while the log keeps "\r\n". The saved file
    // below has the text as logged, with a newline after each event.
    QVERIFY(window.logText().startsWith(QLatin1String("first\nsecond")));
    QCOMPARE(window.onlineText(), QStringLiteral("0"));
    {
        ConnectedClient client;
        window.refresh();
        QCOMPARE(window.onlineText(), QStringLiteral("1"));
    }

    m_prompts.saveAnswer = m_dir->filePath(QStringLiteral("saved.log"));
    window.saveLog();
    QCOMPARE(TestFiles::readText(m_prompts.saveAnswer), QStringLiteral("first\nsecond\r\n line\n"));

    // Clears the log and the view together. The event that follows must then appear alone, without
    // a leading blank line.
    window.clearLog();
    QVERIFY(Globals::instance().logList().isEmpty());
    QCOMPARE(window.logText(), QString());
    Globals::instance().appendLog(QStringLiteral("third"));
    window.refresh();
    QCOMPARE(window.logText(), QStringLiteral("third"));
}

void HostWindowTest::logKeepsNewest()
{
    const int limit = Globals::LogLimit;
    const auto entry = [](int i) {
        return QStringLiteral("entry %1").arg(i);
    };
    HostWindow window(m_host.get(), &m_prompts);
    window.show();
    // With L for the limit, this loop adds entries 0 to L-2 and the two-line event fills place
    // L-1. The list is now exactly full, and the view has one line more than the log has events,
    // so events cannot be dropped by counting lines.
    for (int i = 0; i < limit - 1; ++i)
        Globals::instance().appendLog(entry(i));
    Globals::instance().appendLog(QStringLiteral("two\nlines"));
    window.refresh();
    // Ten more events push out entries 0 to 9, so the list runs from entry 10 to entry L+9.
    for (int i = limit; i < limit + 10; ++i)
        Globals::instance().appendLog(entry(i));
    window.refresh();
    QStringList kept = Globals::instance().logList();
    QCOMPARE(kept.size(), limit);
    QCOMPARE(kept.first(), entry(10));
    QCOMPARE(kept.last(), entry(limit + 9));
    QCOMPARE(window.logText(), kept.join(QLatin1Char('\n')));

    // A flood between two looks at the list: the view drops the two-line event too.
    for (int i = limit + 10; i < 3 * limit; ++i)
        Globals::instance().appendLog(entry(i));
    window.refresh();
    kept = Globals::instance().logList();
    QCOMPARE(kept.size(), limit);
    // 3L events were logged in all, numbered 0 to 3L-1 with the two-line one at L-1. The newest L
    // of them start at 2L.
    QCOMPARE(kept.first(), entry(2 * limit));
    QCOMPARE(window.logText(), kept.join(QLatin1Char('\n')));
}

// Each run appends its events to system.log as they happen; a file past the limit, at the start
// or while the run goes on, is kept as system.log.1 and a new one begins.
void HostWindowTest::systemLogKeepsEarlierRuns()
{
    const QString path = m_host->systemLogPath();
    // Globals lives on after the temporary folder is gone, so the log file must be unset on every
    // way out, including a failed check that returns early.
    const auto stopLogging = qScopeGuard([] { Globals::instance().setLogFile(QString()); });
    QVERIFY(TestFiles::writeText(path, QStringLiteral("earlier run\n")));
    // Opening keeps what an earlier run wrote: new events go behind it.
    QVERIFY(m_host->openSystemLog());
    Globals::instance().appendLog(QStringLiteral("this run"));
    QCOMPARE(TestFiles::readText(path), QStringLiteral("earlier run\nthis run\n"));

    // One character over the limit, the smallest size that must be set aside on opening.
    const QString large(int(Globals::LogFileLimit) + 1, QLatin1Char('x'));
    QVERIFY(TestFiles::writeText(path, large));
    QVERIFY(m_host->openSystemLog());
    Globals::instance().appendLog(QStringLiteral("next run"));
    QCOMPARE(TestFiles::readText(path), QStringLiteral("next run\n"));
    QCOMPARE(TestFiles::readText(path + QStringLiteral(".1")), large);

    // The file is still small when this event arrives, so the event goes into it behind "next run"
    // and takes it past the limit. "after" then begins a new file, and the full one replaces the
    // earlier system.log.1 instead of being added to it.
    Globals::instance().appendLog(large);
    Globals::instance().appendLog(QStringLiteral("after"));
    QCOMPARE(TestFiles::readText(path), QStringLiteral("after\n"));
    QCOMPARE(TestFiles::readText(path + QStringLiteral(".1")),
             QStringLiteral("next run\n") + large + u'\n');
}

void HostWindowTest::dialogsSpeakChinese()
{
    // The real dialogs (the restore question, the backup folder, the log file) speak the
    // program's language in Qt's own texts too.
    DialogPrompts prompts;
    QMessageBox box;
    // Qt itself supplies the texts of standard buttons, so reading them shows which language Qt's
    // own strings use.
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    // Sizes and dates too, whatever the machine's locale: the file dialogs' and the window's
    // start time.
    QTemporaryDir dir;
    // The file is never created, hence a size of 0; the date is passed in. Month and day carry no
    // leading zero, but the hour does: 2026/12/7 08:30.
    QCOMPARE(QtDialogs::fileDetails(dir.filePath(QStringLiteral("a.log")),
                                    QDateTime(QDate(2026, 12, 7), QTime(8, 30))),
             QStringList({"0 字节", "2026/12/7 08:30"}));
    HostWindow window(m_host.get(), &m_prompts);
    // Takes the last label in the status bar as the start time, so a label added behind it would
    // be read instead.
    const QString started = window.statusBar()->findChildren<QLabel *>().constLast()->text();
    // The start time differs from run to run, so only its shape is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d\\d:\\d\\d$"))
                 .match(started)
                 .hasMatch(),
             qPrintable(started));
}

void HostWindowTest::quitAsksWhileClientsConnected()
{
    HostWindow window(m_host.get(), &m_prompts);
    window.show();
    {
        ConnectedClient client;
        m_prompts.answerQuit = false;
        // close() returns false when the window declines the close event, which it must do when
        // the user answers no.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        m_prompts.answerQuit = true;
        QVERIFY(window.close());
    }
    QCOMPARE(m_prompts.said, QStringList({"confirmQuit", "confirmQuit"}));
    // The client's scope has ended, so the online count is back to 0 for this second window.
    HostWindow idle(m_host.get(), &m_prompts);
    idle.show();
    QVERIFY(idle.close()); // nobody connected: no question
    QCOMPARE(m_prompts.said.size(), 2);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(HostWindowTest)
#include "tst_hostwindow.moc"

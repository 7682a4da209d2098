// The client program as a user meets it, against a real server: the program ends with its main
// window, a lost session asks for a new login, the login box connects again whenever the link is
// gone, a slow server never freezes the windows, and a
// refused connection starts only the server registered for the port asked for. Skipped when the
// server program has not been built.
#include "basicscreens.h"
#include "callwait.h"
#include "clientapp.h"
#include "clientprogram.h"
#include "clientsession.h"
#include "clientstate.h"
#include "customerscreen.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/progressdialog.h"
#include "inifile.h"
#include "messages.h"
#include "models/accountsmodel.h"
#include "models/storagelookups.h"
#include "paramdoc.h"
#include "rpcclient.h"
#include "rpcregistration.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "slowproxy.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "transport.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Common;
using namespace Rpc;
using namespace Client;

using namespace Fixture;

namespace {

// Logs in as "system" in the login dialog that the script hands over.
void logInAsSystem(QDialog *dialog)
{
    auto *login = qobject_cast<LoginDialog *>(dialog);
    QVERIFY(login);
    QCOMPARE(login->accounts()->currentText(), QStringLiteral("system"));
    login->password()->setText(QStringLiteral("system"));
    login->login();
}

QString customerDoc(const QString &name)
{
    QString doc;
    ParamDoc::setParam(doc, QStringLiteral("名称"), name);
    return doc;
}

int customerCount(const Session &session, const QString &name)
{
    return scalar(session.connection,
                  QStringLiteral("SELECT COUNT(*) FROM 客户资料 WHERE 名称 = ?"),
                  {name})
        .toInt();
}

// Counts the event loop's turns while it lives: a frozen window makes none.
class Heartbeat
{
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_beats; });
        m_timer.start(20);
    }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    int m_beats = 0;
};

const QString InitialPasswordNotice
    = QStringLiteral("帐号 system 仍在使用初始密码，请立即在“修改密码”中修改！");

// The messages shown, but the notice that every login as "system" with its initial password gets.
QStringList withoutPasswordNotice(const MessageRecorder &messages)
{
    QStringList texts = messages.texts();
    texts.removeAll(InitialPasswordNotice);
    return texts;
}

bool isListening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(500);
}

// Waits until the server has closed the client's connection that has not logged in (its login
// deadline is some seconds).
bool closedByServer()
{
    return QTest::qWaitFor([] { return !Transport::rpc().checkConnection(); }, 30000);
}

} // namespace

class ClientSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void exitEndsTheProgramWithTheMainWindow_data() { kinds(); }
    void exitEndsTheProgramWithTheMainWindow();
    void lostSessionAsksForANewLogin_data() { kinds(); }
    void lostSessionAsksForANewLogin();
    void forgottenLoginAsksForANewLogin_data() { kinds(); }
    void forgottenLoginAsksForANewLogin();
    void loginBoxConnectsAgain_data() { kinds(); }
    void loginBoxConnectsAgain();
    void slowServerKeepsTheWindowsAlive_data() { kinds(); }
    void slowServerKeepsTheWindowsAlive();
    void refusedConnectionStartsOnlyTheRegisteredPort();

private:
    QTemporaryDir m_config;
};

void ClientSessionTest::initTestCase()
{
    if (!Fixture::serverBuilt())
        QSKIP("corvesta has not been built");
    // Server registrations of this test only, in a folder of its own.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    registerBasicScreens();
    CallWait::setGraceMs(200);
}

void ClientSessionTest::init()
{
    Transport::release();
    Transport::setCallTimeoutMs(30000);
    clientState().socketConnect = 0;
}

// 退出系统 with a screen still open ends the program at once, and the settings file and the log
// are written. Logged in with the initial password, the user is told once to change it. The first run asks for the company data in a modal dialog, after which the status
// bar names the company; the operation caption follows the screen in use.
void ClientSessionTest::exitEndsTheProgramWithTheMainWindow()
{
    QFETCH(QString, kind);
    ServerProcess server;
    QVERIFY2(server.start(TestDatabases::fresh(kind)), qPrintable(server.error()));
    QTemporaryDir program;
    const QString exe = program.filePath(QStringLiteral("palvora"));
    QVERIFY(TestFiles::writeText(
        program.filePath(QStringLiteral("palvora.ini")),
        QStringLiteral("[information]\nLastUser=system\nRemoteComputer=127.0.0.1:%1\n")
            .arg(server.port())));
    resetClientState();

    MessageRecorder messages;
    DialogScript script;
    script.add(logInAsSystem);
    script.add([](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("frmCompany"));
        type(dialog, "EDIT_Name", QStringLiteral("岚泽颜料"));
        click(dialog, "BtnOk");
    });

    QPointer<QWidget> openScreen;
    QString statusName;
    QString operation;
    bool stuck = false;
    // Runs inside the program once the main window has been shown: opens the customers, then
    // exits through the menu.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        MainWindow *window = MainWindow::instance();
        // The first showing ends with the basic-data panel.
        if (!window || !window->isVisible() || !window->currentPanel())
            return;
        user.stop();
        statusName = window->statusText(1);
        openScreen = window->openScreen(ScreenRegistry::Customers);
        operation = window->operationText();
        window->menuAction(QStringLiteral("ITEM_Exit"))->trigger();
    });
    user.start(100);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        stuck = true;
        if (openScreen)
            openScreen->close();
        QCoreApplication::quit();
    });
    watchdog.start(40000);
    const int result = ClientProgram::run(exe, registerBasicScreens);
    watchdog.stop();

    QVERIFY2(!stuck, "the program kept running after its main window closed");
    QCOMPARE(result, 0);
    // system logged in with its initial password: told once to change it.
    QCOMPARE(messages.texts().count(InitialPasswordNotice), 1);
    QCOMPARE(script.ran().value(1), QStringLiteral("Client::CompanyDialog"));
    QCOMPARE(statusName, QStringLiteral("岚泽颜料"));
    QCOMPARE(operation,
             QStringLiteral("当前操作：")
                 + ScreenRegistry::find(ScreenRegistry::Customers)->caption);
    QVERIFY(!openScreen); // closed with the program
    IniFile ini;
    QVERIFY(ini.load(program.filePath(QStringLiteral("palvora.ini"))));
    QCOMPARE(ini.value(QStringLiteral("information"), QStringLiteral("LastUser")),
             QStringLiteral("system"));
    QVERIFY(QFile::exists(program.filePath(QStringLiteral("palvora.log"))));
    ClientApp::startUp(QCoreApplication::applicationFilePath());
}

// A server restart ends the session. The next command tells the user, offers the login with the
// last account and then goes on; a command that failed while the server was away is not sent
// again. After the next restart the login is declined: the user is asked once, whatever number
// of calls follow, and the client is logged out (the main window closes) without a command sent.
void ClientSessionTest::lostSessionAsksForANewLogin()
{
    QFETCH(QString, kind);
    Session *session = use(kind, seedWarehouseAndUnits);
    QVERIFY(session);
    MessageRecorder messages;
    MainWindow window; // offers the new login
    QSignalSpy closed(&window, &MainWindow::closed);
    CustomerModel customers;
    QString reply;
    QVERIFY2(customers.add(customerDoc(QStringLiteral("甲")), reply), qPrintable(reply));

    session->server.stop();
    QVERIFY(!customers.add(customerDoc(QStringLiteral("乙")), reply));
    QVERIFY(!reply.isEmpty());
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(session->server.restart());
    messages.clear();
    {
        DialogScript script;
        script.add(logInAsSystem);
        QVERIFY2(customers.add(customerDoc(QStringLiteral("丁")), reply), qPrintable(reply));
        QCOMPARE(script.ran(), QStringList{QStringLiteral("Client::LoginDialog")});
    }
    QCOMPARE(withoutPasswordNotice(messages), QStringList{Transport::sessionLostText()});
    QVERIFY(!Transport::sessionLost());
    // Carried on in the new session without asking again.
    QVERIFY2(customers.add(customerDoc(QStringLiteral("戊")), reply), qPrintable(reply));
    QCOMPARE(withoutPasswordNotice(messages).size(), 1);

    QVERIFY(session->server.restart());
    messages.clear();
    {
        DialogScript script; // the login is cancelled, and ending the program confirmed
        QVERIFY(!customers.add(customerDoc(QStringLiteral("丙")), reply));
        QCOMPARE(reply, Transport::sessionLostText());
        // The screen's further calls, as when a screen loads several lists.
        StorageLookups lookups;
        QStringList names;
        for (int i = 0; i < 3; ++i)
            QVERIFY(!lookups.getCustomerNames(names));
        QVERIFY(!customers.add(customerDoc(QStringLiteral("丙")), reply));
        QCOMPARE(reply, Transport::sessionLostText());
        QCOMPARE(script.ran(), QStringList{QStringLiteral("Client::LoginDialog")});
    }
    QCOMPARE(messages.texts(),
             (QStringList{Transport::sessionLostText(), QStringLiteral("确定要退出系统吗？")}));
    QCOMPARE(closed.size(), 1);
    QVERIFY(!clientState().loginOK);

    QCOMPARE(customerCount(*session, QStringLiteral("甲")), 1);
    QCOMPARE(customerCount(*session, QStringLiteral("乙")), 0);
    QCOMPARE(customerCount(*session, QStringLiteral("丙")), 0);
    QCOMPARE(customerCount(*session, QStringLiteral("丁")), 1);
    QCOMPARE(customerCount(*session, QStringLiteral("戊")), 1);
}

// A session whose login the database no longer holds (its account's password is not the one it
// logged in with, as after a restore) asks for a new login, never answers the no-right text; the
// user logs in again and the command, which the server did not run, goes on once.
void ClientSessionTest::forgottenLoginAsksForANewLogin()
{
    QFETCH(QString, kind);
    Session *session = use(kind, seedWarehouseAndUnits);
    QVERIFY(session);
    MessageRecorder messages;
    MainWindow window; // offers the new login
    CustomerModel customers;
    QString reply;
    QVERIFY2(customers.add(customerDoc(QStringLiteral("庚")), reply), qPrintable(reply));

    const QString select = QStringLiteral("SELECT passwd FROM system WHERE uid = 'system'");
    const QString stored = scalar(session->connection, select).toString();
    const QString update = QStringLiteral("UPDATE system SET passwd = ? WHERE uid = 'system'");
    QVERIFY(exec(session->connection, update, {stored + QStringLiteral("x")}));
    messages.clear();
    {
        DialogScript script;
        script.add([&](QDialog *dialog) {
            QVERIFY(exec(session->connection, update, {stored}));
            logInAsSystem(dialog);
        });
        QVERIFY2(customers.add(customerDoc(QStringLiteral("辛")), reply), qPrintable(reply));
        QCOMPARE(script.ran(), QStringList{QStringLiteral("Client::LoginDialog")});
    }
    QCOMPARE(withoutPasswordNotice(messages), QStringList{Transport::sessionLostText()});
    QVERIFY(!Transport::sessionLost());
    QCOMPARE(customerCount(*session, QStringLiteral("辛")), 1);
}

// The login box connects again whenever the link is gone. Left open past the server's login
// deadline, it takes a wrong password (the server's refusal) and then the right one; a server
// that is down is named as such, and the password stays for the next try. A box opened while
// the server was down lists the accounts once it is back. After a server restart the new login,
// left open past the deadline too, gets in and the command goes on.
void ClientSessionTest::loginBoxConnectsAgain()
{
    QFETCH(QString, kind);
    Session *session = use(kind, seedWarehouseAndUnits);
    QVERIFY(session);
    Transport::closeRpc();
    clientState().loginOK = false;
    MessageRecorder messages;
    const QString refused = QStringLiteral("帐号不存在或密码错误！");
    {
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.accounts()->currentText(), QStringLiteral("system"));
        QVERIFY(closedByServer());
        screenshot(&dialog, "login-after-deadline");
        dialog.password()->setText(QStringLiteral("wrong"));
        QTest::keyClick(dialog.password(), Qt::Key_Return);
        QCOMPARE(messages.texts(), QStringList{refused});
        QVERIFY(dialog.password()->text().isEmpty());

        session->server.stop();
        dialog.password()->setText(QStringLiteral("system"));
        dialog.login();
        QCOMPARE(messages.texts(), (QStringList{refused, LoginDialog::notConnectedText()}));
        QCOMPARE(dialog.password()->text(), QStringLiteral("system"));
        QVERIFY(session->server.restart());
        QVERIFY(closedByServer());
        dialog.login();
        QVERIFY(clientState().loginOK);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(withoutPasswordNotice(messages).size(), 2);
    }

    Transport::closeRpc();
    clientState().loginOK = false;
    session->server.stop();
    {
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.accounts()->count(), 0);
        QVERIFY(session->server.restart());
        dialog.password()->setText(QStringLiteral("system"));
        dialog.login();
        QCOMPARE(dialog.accounts()->currentText(), QStringLiteral("system"));
        QVERIFY(clientState().loginOK);
    }
    QCOMPARE(withoutPasswordNotice(messages).size(), 2);

    messages.clear();
    MainWindow window; // offers the new login
    CustomerModel customers;
    QString reply;
    QVERIFY2(customers.add(customerDoc(QStringLiteral("庚")), reply), qPrintable(reply));
    QVERIFY(session->server.restart());
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QVERIFY(closedByServer());
            logInAsSystem(dialog);
        });
        QVERIFY2(customers.add(customerDoc(QStringLiteral("辛")), reply), qPrintable(reply));
        QCOMPARE(script.ran(), QStringList{QStringLiteral("Client::LoginDialog")});
    }
    QCOMPARE(withoutPasswordNotice(messages), QStringList{Transport::sessionLostText()});
    QCOMPARE(customerCount(*session, QStringLiteral("辛")), 1);
}

// Behind a server that answers slowly, the event loop keeps running and the progress dialog
// shows the wait; the user can stop waiting, and the next call still gets its own answer, also
// when a call is made while another one waits.
void ClientSessionTest::slowServerKeepsTheWindowsAlive()
{
    QFETCH(QString, kind);
    Session *session = use(kind, seedWarehouseAndUnits);
    QVERIFY(session);
    SlowProxy proxy;
    QVERIFY(proxy.start(session->server.port()));
    Transport::closeRpc();
    Transport::setRpcHost(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    OtherModel system;
    StorageLookups model;
    QString reply;
    QVERIFY2(system.login(QStringLiteral("system"), QStringLiteral("system"), reply),
             qPrintable(reply));
    MessageRecorder messages;

    // A slow list: the loop turns and the dialog appears while it waits.
    proxy.setDelay(1200);
    QStringList units;
    bool dialogShown = false;
    QTimer::singleShot(700, [&] {
        dialogShown = CallWait::currentDialog() && CallWait::currentDialog()->isVisible();
        if (dialogShown)
            screenshot(CallWait::currentDialog(), "wait-for-server");
    });
    {
        Heartbeat heartbeat;
        QVERIFY(model.getUnitNames(units));
        QVERIFY2(heartbeat.beats() > 20, qPrintable(QString::number(heartbeat.beats())));
    }
    QVERIFY(dialogShown);
    QVERIFY(!CallWait::currentDialog());
    QVERIFY(units.contains(QStringLiteral("公斤")));

    // The user stops waiting for a slow command; its late answer does not pass for the next
    // call's.
    proxy.setDelay(3000);
    QTimer::singleShot(600, [] {
        if (ProgressDialog *dialog = CallWait::currentDialog())
            dialog->stopButton()->click();
    });
    QVERIFY(!system.getStockAlarm(reply));
    QCOMPARE(reply, CallWait::stoppedText());
    proxy.setDelay(0);
    QStringList storehouses;
    QVERIFY(model.getStoreHouseNames(storehouses));
    QCOMPARE(storehouses, QStringList{QStringLiteral("主仓库")});

    // A call made while another waits: each gets its own answer.
    proxy.setDelay(800);
    QStringList nested;
    bool nestedOk = false;
    QTimer::singleShot(100, [&] { nestedOk = model.getStoreHouseNames(nested); });
    units.clear();
    QVERIFY(model.getUnitNames(units));
    QTRY_VERIFY(nestedOk);
    QCOMPARE(nested, QStringList{QStringLiteral("主仓库")});
    QVERIFY(units.contains(QStringLiteral("公斤")));
    QVERIFY(!units.contains(QStringLiteral("主仓库")));
    QVERIFY(messages.texts().isEmpty());
}

// A refused connection starts the server program only when it is registered for the port asked
// for, and the start is waited for with the progress dialog while the windows keep running.
void ClientSessionTest::refusedConnectionStartsOnlyTheRegisteredPort()
{
    ServerProcess prepared; // a server folder with settings, started once to set up its database
    QVERIFY2(prepared.start(TestDatabases::fresh(QStringLiteral("sqlite"))),
             qPrintable(prepared.error()));
    prepared.stop();
    const quint16 port = prepared.port();
    QVERIFY(RpcRegistration::write(prepared.folder() + QStringLiteral("/corvesta"), port));
    const auto cleanup = qScopeGuard([port] {
        // A server started for clients ends with its last session, also when a check failed.
        try {
            RpcClient client;
            client.connectTo(QStringLiteral("127.0.0.1"), port, 2000);
        } catch (const RpcError &) {
        }
        RpcRegistration::remove(port);
    });
    const quint16 otherPort = ServerProcess::freePort();
    AccountsModel model;

    Transport::setRpcHost(QStringLiteral("127.0.0.1:%1").arg(otherPort));
    model.connect();
    QVERIFY(!model.connected());
    QTest::qWait(1000);
    QVERIFY(!isListening(port));

    Transport::setRpcHost(QStringLiteral("127.0.0.1:%1").arg(port));
    // On an idle machine the server starts within the usual grace time, so the dialog is asked
    // for at once: the start must be waited for with it however fast it is.
    const auto graceBack
        = qScopeGuard([grace = CallWait::graceMs()] { CallWait::setGraceMs(grace); });
    CallWait::setGraceMs(0);
    bool dialogShown = false;
    Heartbeat heartbeat;
    QTimer poll;
    QObject::connect(
        &poll, &QTimer::timeout, [&] { dialogShown = dialogShown || CallWait::currentDialog(); });
    poll.start(50);
    model.connect();
    QVERIFY2(model.connected(), qPrintable(clientState().logList.join('\n')));
    QVERIFY(heartbeat.beats() > 5);
    QVERIFY(dialogShown);
    QStringList accounts;
    QVERIFY(model.getAccountNames(accounts));
    QVERIFY(accounts.contains(QStringLiteral("system")));
    // Started for clients, it ends with its last session.
    Transport::closeRpc();
    QTRY_VERIFY_WITH_TIMEOUT(!isListening(port), 15000);
}

QTEST_MAIN(ClientSessionTest)
#include "tst_clientsession.moc"

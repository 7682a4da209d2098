// The main window and the login dialog without a server: navigation, screen instances, skins,
// and the login's refusals while no server answers.
#include "clientstate.h"
#include "dialogrunner.h"
#include "messages.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "screens/navigationpanel.h"
#include "screens/screenregistry.h"
#include "transport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

class ClientShellTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstShowAsksForCompanyData();
    void everyScreenOpensOnce();
    void panelAndMenuOpenTheSameScreen();
    void skinSwitch();
    void loginWithoutServer();
    void serverSettingsDialog();

private:
    QString m_deadHost;
};

void ClientShellTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A port on which nobody listens: every request fails at once.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_deadHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    Transport::setCallTimeoutMs(2000);
}

void ClientShellTest::init()
{
    resetClientState();
    clientState().remoteComputer = m_deadHost;
    Transport::setRpcHost(m_deadHost);
}

void ClientShellTest::firstShowAsksForCompanyData()
{
    MessageRecorder messages;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("第一次运行，系统尚未初始化，请录入公司信息！")});
    QVERIFY(window.screen(ScreenRegistry::System, 1));
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：基本资料"));
    QCOMPARE(window.currentPanel()->group(), int(ScreenRegistry::Basic));
    QVERIFY(!window.stockAlarmLabel()->isVisible());
    QCOMPARE(window.minimumSize(), QSize(MainWindow::MinimumWidth, MainWindow::MinimumHeight));
}

void ClientShellTest::everyScreenOpensOnce()
{
    MessageRecorder messages;
    int made = 0;
    ScreenRegistry::add(ScreenRegistry::Formula, 1, [&made] {
        ++made;
        auto *screen = new QWidget;
        screen->setWindowTitle(QStringLiteral("配方副本管理"));
        return screen;
    });
    MainWindow window;
    for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
        QWidget *screen = window.openScreen(entry.group, entry.tag);
        QVERIFY2(screen, qPrintable(entry.caption));
        QCOMPARE(screen->windowTitle(), entry.caption);
        screen->close();
        QCOMPARE(window.openScreen(entry.group, entry.tag), screen);
        QVERIFY(screen->isVisible());
        screen->close();
    }
    QCOMPARE(made, 1);
    QVERIFY(!window.openScreen(ScreenRegistry::Basic, 9));
    ScreenRegistry::add(ScreenRegistry::Formula, 1, {});
}

void ClientShellTest::panelAndMenuOpenTheSameScreen()
{
    MessageRecorder messages;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.menuAction(QStringLiteral("ITEM_KF"))->trigger();
    QWidget *fromMenu = window.screen(ScreenRegistry::Basic, 4);
    QVERIFY(fromMenu);
    QCOMPARE(window.currentPanel()->wiredCount(ScreenRegistry::Basic), 6);
    QTest::mouseClick(window.currentPanel()->hotArea(4), Qt::LeftButton);
    QCOMPARE(window.screen(ScreenRegistry::Basic, 4), fromMenu);

    window.selectGroup(ScreenRegistry::System);
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：系统设置"));
    QVERIFY(!window.currentPanel()->hotArea(3)->isVisibleTo(window.currentPanel()));
    QTest::mouseClick(window.currentPanel()->hotArea(2), Qt::LeftButton);
    QVERIFY(window.screen(ScreenRegistry::System, 2));
}

void ClientShellTest::skinSwitch()
{
    MessageRecorder messages;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.menuAction(QStringLiteral("ITEM_Blue"))->trigger();
    QCOMPARE(clientState().skinPath, QStringLiteral("skins/blue/"));
    QVERIFY(window.menuAction(QStringLiteral("ITEM_Blue"))->isChecked());
    QVERIFY(!window.menuAction(QStringLiteral("ITEM_Green"))->isChecked());
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：基本资料"));
}

void ClientShellTest::loginWithoutServer()
{
    MessageRecorder messages;
    LoginDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.accounts()->count(), 0);
    dialog.password()->setText(QStringLiteral("x"));
    QTest::keyClick(dialog.password(), Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("服务端未连接，请连接好服务端再试！")});
    QVERIFY(dialog.isVisible());
    QVERIFY(!clientState().loginOK);
}

void ClientShellTest::serverSettingsDialog()
{
    DialogScript script;
    script.add([](QDialog *dialog) {
        auto *settings = static_cast<ServerSettingsDialog *>(dialog);
        QCOMPARE(settings->hostEdit()->text(), QStringLiteral("old"));
        QCOMPARE(settings->modeCombo()->currentIndex(), 0);
        settings->hostEdit()->setText(QStringLiteral("10.0.0.9"));
        settings->modeCombo()->setCurrentIndex(1);
        dialog->findChild<QPushButton *>(QStringLiteral("BtnClose"))->click();
    });
    script.add([](QDialog *dialog) {
        auto *settings = static_cast<ServerSettingsDialog *>(dialog);
        settings->hostEdit()->setText(QStringLiteral("10.0.0.9"));
        settings->modeCombo()->setCurrentIndex(1);
        dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
    });
    QString host = QStringLiteral("old");
    int mode = 0;
    QVERIFY(!editServerSettings(host, mode));
    QCOMPARE(host, QStringLiteral("old"));
    QCOMPARE(mode, 0);
    QVERIFY(editServerSettings(host, mode));
    QCOMPARE(host, QStringLiteral("10.0.0.9"));
    QCOMPARE(mode, 1);
}

QTEST_MAIN(ClientShellTest)
#include "tst_clientshell.moc"

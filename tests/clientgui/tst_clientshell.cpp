// The main window and the login dialog without a server: navigation, screen instances, skins,
// the status bar, the login's refusals while no server answers, and the client's look (Qt's
// texts in Chinese, "*" in password boxes, yyyy-MM-dd in date pickers).
#include "clientapplication.h"
#include "clientstate.h"
#include "dialogrunner.h"
#include "forms/basicform.h"
#include "forms/inputdialog.h"
#include "messages.h"
#include "qtdialogs.h"
#include "screens/entrydialog.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "screens/navigationpanel.h"
#include "screens/screenregistry.h"
#include "transport.h"

#include <QAction>
#include <QBackingStore>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Client;

namespace {

// A paint device that keeps the fonts of the texts drawn on it.
class TextFonts : public QPaintDevice
{
public:
    // Holds one entry for each piece of text drawn, in drawing order and with duplicates; empty
    // when nothing drew text.
    QList<QFont> fonts() const { return m_engine.fonts; }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // Reports a fixed surface of 1000 by 1000 pixels at 96 dpi, so painting has room and does not
    // depend on the screen of the machine.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        // Qt asks here for the pixel ratio multiplied by a fixed scale, so a plain ratio of 1 must
        // be answered with the scale itself and not with 1.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    // Drops every shape and picture and notes the font of each text item. Qt breaks lines and
    // rectangles down to polygons when an engine does not draw them itself, so the empty
    // drawPolygon ends them here.
    struct Engine : QPaintEngine
    {
        // A false here would make QPainter refuse to start, and no text would ever reach
        // drawTextItem.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &text) override
        {
            fonts.append(text.font());
        }
        Type type() const override { return User; }
        QList<QFont> fonts;
    };
    // Mutable because paintEngine() is const in Qt's interface yet must hand out an engine that
    // painting can change.
    mutable Engine m_engine;
};

} // namespace

// QtTest runs the private slots as tests in the order of their declaration, with initTestCase once
// before them and init before each one. State that a test leaves in the process, such as a maker
// in the ScreenRegistry, is still there for the next one.
class ClientShellTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstShowAsksForCompanyData();
    void everyScreenOpensOnce();
    void closedScreenGivesUpItsWindow();
    void panelAndMenuOpenTheSameScreen();
    void operationFollowsTheScreenInUse();
    void clockTicks();
    void skinSwitch();
    void chineseTextsPasswordsAndDates();
    void gridHeadersUseTheirOwnFont();
    void loginWithoutServer();
    void serverSettingsDialog();
    void dialogsOpenCentredOnTheirWindow();
    void entryDialogsOpenCentredWithoutFrames();

private:
    QString m_deadHost;
};

void ClientShellTest::initTestCase()
{
    // Sends Qt's standard locations to test directories, so the tests do not work in the user's
    // own; it has to come before anything that looks a location up.
    QStandardPaths::setTestModeEnabled(true);
    // A port on which nobody listens: every request fails at once.
    QTcpServer probe;
    // With no port given, the system picks a free one, so the test needs no fixed number that
    // another program might hold.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // The port must be read while the probe still listens, because a closed server reports port 0.
    m_deadHost = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    // An upper limit of two seconds for a call, should one not fail at once.
    Transport::setCallTimeoutMs(2000);
}

// Gives each test a fresh client state. The reset runs first so that the dead host is written into
// the new state, and the transport is pointed at the same address.
void ClientShellTest::init()
{
    resetClientState();
    clientState().remoteComputer = m_deadHost;
    Transport::setRpcHost(m_deadHost);
}

void ClientShellTest::firstShowAsksForCompanyData()
{
    MessageRecorder messages;
    DialogScript script;
    // A bare QDialog stands for the company screen. It is registered before the window is shown
    // because showing the window is what opens it.
    ScreenRegistry::add(ScreenRegistry::Company, [] { return new QDialog; });
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("第一次运行，系统尚未初始化，请录入公司信息！")});
    // The company dialog ran modally, made for this use only.
    QCOMPARE(script.ran(), QStringList{QStringLiteral("QDialog")});
    // The modal dialog must not be kept among the window's screens, so looking it up afterwards
    // finds nothing.
    QVERIFY(!window.screen(ScreenRegistry::Company));
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：基本资料"));
    QCOMPARE(window.currentPanel()->group(), int(ScreenRegistry::Basic));
    QVERIFY(!window.stockAlarmLabel()->isVisible());
    QCOMPARE(window.minimumSize(), QSize(MainWindow::MinimumWidth, MainWindow::MinimumHeight));
    // Takes the maker out again, since the registry outlives this test and the later ones would
    // otherwise get the bare dialog.
    ScreenRegistry::add(ScreenRegistry::Company, {});
}

// Opens, closes and reopens each registered screen. Getting the same pointer back shows that
// closing hides a screen instead of deleting it.
void ClientShellTest::everyScreenOpensOnce()
{
    MessageRecorder messages;
    int made = 0;
    // The maker counts its calls through a reference to a local variable, so it must be gone from
    // the registry before this function ends; the last line sees to that.
    ScreenRegistry::add(ScreenRegistry::FormulaCopies, [&made] {
        ++made;
        auto *screen = new QWidget;
        screen->setWindowTitle(QStringLiteral("配方副本管理"));
        return screen;
    });
    MainWindow window;
    for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
        QWidget *screen = window.openScreen({entry.group, entry.tag});
        QVERIFY2(screen, qPrintable(entry.caption));
        QCOMPARE(screen->windowTitle(), entry.caption);
        screen->close();
        QCOMPARE(window.openScreen({entry.group, entry.tag}), screen);
        QVERIFY(screen->isVisible());
        screen->close();
    }
    // The loop asked for this screen twice, yet its maker ran once.
    QCOMPARE(made, 1);
    // A group and tag without a registered screen give null, not some other screen.
    QVERIFY(!window.openScreen({ScreenRegistry::Basic, 9}));
    ScreenRegistry::add(ScreenRegistry::FormulaCopies, {});
}

// A closed screen keeps no backing store (an image of its whole size) while it
// waits to be opened again; opened again, it comes back where it was and paints.
void ClientShellTest::closedScreenGivesUpItsWindow()
{
    MessageRecorder messages;
    MainWindow window;
    QWidget *screen = window.openScreen(ScreenRegistry::Customers);
    QVERIFY(QTest::qWaitForWindowExposed(screen));
    // Moves the screen away from where it first opened; otherwise a reopening at the default place
    // would pass the geometry check below.
    screen->move(screen->pos() + QPoint(30, 20));
    const QRect place = screen->geometry();
    QVERIFY(screen->backingStore());

    screen->close();
    // Waits instead of checking at once, because the window may be given up only after close() has
    // returned and events have run.
    QTRY_VERIFY(!screen->backingStore());

    QCOMPARE(window.openScreen(ScreenRegistry::Customers), screen);
    QVERIFY(QTest::qWaitForWindowExposed(screen));
    QVERIFY(screen->backingStore());
    QCOMPARE(screen->geometry(), place);
    // Grabbing makes the screen paint itself again after its window was rebuilt.
    QVERIFY(!screen->grab().isNull());

    // Hidden and shown again at once, it keeps its backing store.
    QBackingStore *store = screen->backingStore();
    screen->hide();
    screen->show();
    // Gives a release put off by hide() the time to run; the same pointer afterwards shows that
    // showing the screen again called it off.
    QTest::qWait(50);
    QCOMPARE(screen->backingStore(), store);
    screen->close();
}

// The menu and the panel's picture areas are two ways to one screen instance: the click must find
// the screen the menu opened, not make a second.
void ClientShellTest::panelAndMenuOpenTheSameScreen()
{
    MessageRecorder messages;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.menuAction(QStringLiteral("ITEM_KF"))->trigger();
    QWidget *fromMenu = window.screen(ScreenRegistry::Customers);
    QVERIFY(fromMenu);
    QCOMPARE(window.currentPanel()->wiredCount(ScreenRegistry::Basic), 6);
    QTest::mouseClick(window.currentPanel()->hotArea(4), Qt::LeftButton);
    QCOMPARE(window.screen(ScreenRegistry::Customers), fromMenu);

    window.selectGroup(ScreenRegistry::System);
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：系统设置"));
    // isVisibleTo() asks about the area's own hidden state relative to the panel, so the answer
    // does not depend on whether the panel itself is on screen.
    QVERIFY(!window.currentPanel()->hotArea(3)->isVisibleTo(window.currentPanel()));
    QTest::mouseClick(window.currentPanel()->hotArea(2), Qt::LeftButton);
    QVERIFY(window.screen(ScreenRegistry::UserLog));
}

// "当前操作" names the screen opened or turned to last, and the group when one is chosen.
void ClientShellTest::operationFollowsTheScreenInUse()
{
    MessageRecorder messages;
    DialogScript script;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString customers = ScreenRegistry::find(ScreenRegistry::Customers)->caption;
    const QString receipts = ScreenRegistry::find(ScreenRegistry::Purchases)->caption;
    QWidget *first = window.openScreen(ScreenRegistry::Customers);
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：") + customers);
    QWidget *second = window.openScreen(ScreenRegistry::Purchases);
    // The second screen has to be active before the first is activated again, or its late
    // activation could turn the text back.
    QVERIFY(QTest::qWaitForWindowActive(second));
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：") + receipts);
    first->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(first));
    // The text follows the window activation, which arrives as an event, so the check is repeated
    // until it holds.
    QTRY_COMPARE(window.operationText(), QStringLiteral("当前操作：") + customers);
    window.selectGroup(ScreenRegistry::Finance);
    QCOMPARE(window.operationText(), QStringLiteral("当前操作：财务管理"));
    first->close();
    second->close();
}

void ClientShellTest::clockTicks()
{
    MessageRecorder messages;
    DialogScript script;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString shown = window.statusText(4);
    QVERIFY(QDateTime::fromString(shown, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    // The text has a resolution of one second, so three seconds leave room for a slow machine to
    // show the next one.
    QTRY_VERIFY_WITH_TIMEOUT(window.statusText(4) != shown, 3000);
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
    // Changing the skin opens no screen and chooses no group, so the text still names the group
    // shown at the start.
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
    // Return in the password box submits the login. The refusal must give one message, keep the
    // dialog open and leave loginOK false.
    QTest::keyClick(dialog.password(), Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("服务端未连接，请连接好服务端再试！")});
    QVERIFY(dialog.isVisible());
    QVERIFY(!clientState().loginOK);
}

void ClientShellTest::serverSettingsDialog()
{
    // 关闭 asks before the typed settings are thrown away.
    MessageRecorder messages;
    // Queued before the dialog opens, since the question comes up while the dialog is still
    // running modally.
    messages.queueAnswer(QMessageBox::Yes);
    DialogScript script;
    // The steps are used in order, one for each dialog: this one serves the first
    // editServerSettings call and leaves by BtnClose, the next serves the second call and leaves
    // by BtnOk.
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
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("输入的资料尚未保存，确定要放弃吗？")});
    QCOMPARE(host, QStringLiteral("old"));
    QCOMPARE(mode, 0);
    QVERIFY(editServerSettings(host, mode));
    QCOMPARE(host, QStringLiteral("10.0.0.9"));
    QCOMPARE(mode, 1);
}

void ClientShellTest::dialogsOpenCentredOnTheirWindow()
{
    QWidget window;
    window.setGeometry(30, 40, 560, 420);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A dialog with the window as parent and one without: both open over its centre.
    QDialog child(&window);
    QDialog parentless;
    for (QDialog *dialog : {&child, &parentless}) {
        // The size is set before the dialog is shown, so the placement works with the final size.
        dialog->resize(240, 160);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QPoint offset = dialog->frameGeometry().center() - window.frameGeometry().center();
        // Two pixels allow for rounding when the sizes or frames differ by an odd number.
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        dialog->hide();
        // Hiding a dialog can leave no window active. The window is activated again so that the
        // parentless dialog, too, opens while it is the active one.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
}

// Without window frames (no window manager, or none known yet) an entry dialog opens centred on
// its window all the same, the first time as every time after; Qt's own placement put it 40
// pixels higher.
void ClientShellTest::entryDialogsOpenCentredWithoutFrames()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 80, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    EntryField name;
    name.element = QStringLiteral("名称");
    name.object = QStringLiteral("Edit_Name");
    name.label = QStringLiteral("名称：");
    // The openings cover the first dialog, a later one, and one given its own size before it is
    // shown; each uses a new EntryDialog.
    for (int opening = 0; opening < 3; ++opening) {
        EntryDialog dialog(QStringLiteral("新建"), {name, name, name}, &window);
        if (opening == 2)
            dialog.resize(300, 120);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint offset = dialog.geometry().center() - window.geometry().center();
        // A dialog 40 pixels too high has an offset of (0,-40), whose length is 40, well over the
        // limit of 2.
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }
}

void ClientShellTest::chineseTextsPasswordsAndDates()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    // The file dialog's kind column: a folder is 文件夹 (it read "Folder").
    QTemporaryDir dir;
    // The single folder is the whole content of the directory, so the model must end up with one
    // row, and row 0 is that folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFileSystemModel files;
    const QModelIndex root = files.setRootPath(dir.path());
    QTRY_COMPARE(files.rowCount(root), 1);
    // The model reads the directory in the background, so rows and texts arrive later and are
    // waited for. Column 2 holds the kind, after name and size.
    QTRY_COMPARE(files.index(0, 2, root).data().toString(), QStringLiteral("文件夹"));
    // Its detail view gives a file's size and date in Chinese, whatever the machine's locale (it
    // read "0 bytes" and "7 Dec 2026 08:30:00").
    QCOMPARE(QtDialogs::fileDetails(dir.filePath(QStringLiteral("a.txt")),
                                    QDateTime(QDate(2026, 12, 7), QTime(8, 30))),
             QStringList({"0 字节", "2026/12/7 08:30"}));

    MessageRecorder messages;
    LoginDialog login;
    login.password()->setText(QStringLiteral("abc"));
    // displayText() is what the box shows, while text() would still give "abc".
    QCOMPARE(login.password()->displayText(), QStringLiteral("***"));
    DialogScript script;
    // Must be added before inputPassword is called, because that call returns only when its dialog
    // has ended.
    script.add([](QDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("frmEdit"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("secret"));
        QCOMPARE(edit->displayText(), QStringLiteral("******"));
    });
    QString value;
    inputPassword(QStringLiteral("密码"), QStringLiteral("新密码"), value);
    QCOMPARE(script.ran().size(), 1);

    // A date picker whose screen sets no format of its own.
    BasicFormEx form;
    auto *date = new QDateEdit(QDate(2026, 12, 7), &form);
    (new QVBoxLayout(&form))->addWidget(date);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(date->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(date->text(), QStringLiteral("2026-12-07"));
    // The calendar of a filter's picker names months and days in Chinese (December, Mon).
    date->setCalendarPopup(true);
    // Qt returns null here unless the calendar popup has been switched on.
    const QCalendarWidget *calendar = date->calendarWidget();
    // This name and the one of the day table are Qt's internal object names. If a Qt version
    // renames them the search gives null, which the QVERIFY reports before the pointer is used.
    const auto *month
        = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    QCOMPARE(month->text(), QStringLiteral("十二月"));
    const auto *days
        = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    // Row 0 of the calendar's table holds the day names and column 0 is kept for week numbers, so
    // column 1 is the first day of the week, here Monday.
    QCOMPARE(days->model()->index(0, 1).data().toString(), QStringLiteral("周一"));
}

void ClientShellTest::gridHeadersUseTheirOwnFont()
{
    // Qt measured header sections in bold and drew the captions of a selected row in bold: a
    // second font for every grid.
    QStandardItemModel model(3, 2);
    const QString caption = QStringLiteral("Amount 仓库 12345");
    // The second caption is the first one written twice, so the two sections differ in nothing but
    // the length of their text.
    model.setHorizontalHeaderLabels({caption, caption + caption});
    QTableView grid;
    grid.setModel(&model);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    // Subtracting the two size hints cancels the margins both share. What remains is the width of
    // the added text, which equals the plain font's measure only if the header measured in that
    // font; bold text would come out wider.
    QCOMPARE(header->sectionSizeHint(1) - header->sectionSizeHint(0),
             header->fontMetrics().size(0, caption + caption).width()
                 - header->fontMetrics().size(0, caption).width());

    // A selected row touches both headers: its own section in the vertical one and every column in
    // the horizontal one.
    grid.selectRow(1);
    for (QHeaderView *drawn : {header, grid.verticalHeader()}) {
        TextFonts device;
        drawn->render(&device);
        // Without this check an empty list would let the loop below pass with nothing compared.
        QVERIFY(!device.fonts().isEmpty());
        for (const QFont &font : device.fonts())
            QCOMPARE(font.weight(), drawn->font().weight());
    }
}

// Written out instead of using QTEST_MAIN because the tests need the client's own application
// object, which must exist before the first widget. The exit code is 0 when every test passed.
int main(int argc, char **argv)
{
    ClientApplication app(argc, argv);
    ClientShellTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clientshell.moc"

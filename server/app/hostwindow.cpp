/*
 * Runs the server's main window: a menu of maintenance commands, a log view, a status bar and a
 * tray icon. The menu commands, apart from quitting, run through guarded(), which turns an
 * exception into a log entry. A timer and the host's session signal both call refresh(), which
 * updates the online count and, while the window is visible, appends the new log entries.
 * Settings, log and online count come from Globals, while dialogs other than the two editors go
 * through HostPrompts.
 */
#include "hostwindow.h"

#include "backup.h"
#include "connectiondialog.h"
#include "globals.h"
#include "hostprompts.h"
#include "serverhost.h"
#include "settingsdialog.h"
#include "trayicon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <exception>
#include <stdexcept>

namespace Server {

namespace {

const QString BackupFolderCaption = QStringLiteral("指定备份保存路径");

// A round colour swatch: the program's icon in the window and the notification area.
QIcon programIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0xb5));
    painter.drawEllipse(2, 2, 28, 28);
    painter.setBrush(QColor(0xf2, 0xb1, 0x34));
    painter.drawEllipse(9, 9, 14, 14);
    return QIcon(pixmap);
}

// The status bar owns the label; the returned pointer is for panels whose text changes later.
QLabel *panel(QStatusBar *bar, const QString &text, int width)
{
    auto *label = new QLabel(text, bar);
    label->setMinimumWidth(width);
    bar->addWidget(label);
    return label;
}

} // namespace

HostWindow::HostWindow(ServerHost *host, HostPrompts *prompts, QWidget *parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_host(host)
    , m_prompts(prompts)
    , m_tray(new TrayIcon(this, this))
    , m_memo(new QPlainTextEdit(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TintoraSvr"));
    setWindowTitle(caption());
    setWindowIcon(programIcon());
    setFont(QFont(QStringLiteral("宋体")));

    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setCentralWidget(m_memo);

    QStatusBar *bar = statusBar();
    panel(bar, QStringLiteral("在线数量："), 60);
    m_online = panel(bar, QStringLiteral("0000"), 30);
    panel(bar, QStringLiteral("服务端IP："), 60);
    m_address = panel(bar, QStringLiteral("127.0.0.1"), 100);
    m_started = panel(bar, QStringLiteral("2009"), 50);
    m_address->setText(ServerHost::localAddress());
    m_started->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));

    QMenu *options = menuBar()->addMenu(QStringLiteral("选项(&O)"));
    options->addAction(
        QStringLiteral("服务端配置"), this, [this] { guarded([this] { editSettings(); }); });
    options->addAction(
        QStringLiteral("修改数据库连接"), this, [this] { guarded([this] { editConnection(); }); });
    options->addSeparator();
    options->addAction(
        QStringLiteral("数据备份"), this, [this] { guarded([this] { backupDatabase(); }); });
    options->addAction(
        QStringLiteral("数据恢复"), this, [this] { guarded([this] { restoreDatabase(); }); });
    options->addSeparator();
    options->addAction(QStringLiteral("退出"), this, &HostWindow::quit);
    QMenu *log = menuBar()->addMenu(QStringLiteral("日志(&L)"));
    log->addAction(QStringLiteral("清除日志"), this, [this] { guarded([this] { clearLog(); }); });
    log->addAction(QStringLiteral("保存日志"), this, [this] { guarded([this] { saveLog(); }); });

    // The menu bar and status bar are added to the height, so the log view keeps its 246 pixels
    // whatever their size.
    resize(436, 246 + menuBar()->sizeHint().height() + bar->sizeHint().height());

    m_tray->setIcon(programIcon());
    m_tray->setHint(caption());
    m_tray->setPopupMode(TrayIcon::LeftClick | TrayIcon::RightClick);
    connect(m_tray, &TrayIcon::iconDoubleClick, m_tray, &TrayIcon::restoreMainForm);

    connect(m_host, &ServerHost::sessionsChanged, this, &HostWindow::refresh);
    connect(m_timer, &QTimer::timeout, this, &HostWindow::refresh);
    // New log entries have no signal connected here, so they appear with the next tick, up to
    // about half a second later.
    m_timer->start(500);
}

HostWindow::~HostWindow() = default;

// Starts with the tray icon alone. The window opens by itself only where there is no tray to open
// it from, and not on the "offscreen" platform.
void HostWindow::present()
{
    m_tray->setActive(true);
    if (!TrayIcon::available() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        show();
}

// A valid m_today takes the place of the system date; it is the date handed to the backup.
QDate HostWindow::today() const
{
    return m_today.isValid() ? m_today : QDate::currentDate();
}

// Commands report failure by throwing, and the text ends up in the log with a time stamp. The
// catch also keeps exceptions from passing through Qt's event loop, which does not support that.
void HostWindow::guarded(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        Globals::instance().appendLog(logStamp() + QString::fromUtf8(e.what()));
    }
}

void HostWindow::editSettings()
{
    // A copy: nothing changes until saveSettings() receives it, so cancelling needs no undo.
    ServerSettings settings = Globals::instance().settings();
    SettingsDialog dialog(m_prompts, this);
    dialog.setValues(
        settings.counterType, settings.autoNumber, settings.backupSet, settings.backupPath);
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings.counterType = dialog.counterType();
    settings.autoNumber = dialog.autoNumber();
    settings.backupSet = dialog.backupSet();
    settings.backupPath = dialog.backupPath();
    QString error;
    if (!m_host->saveSettings(settings, &error))
        throw std::runtime_error(error.toStdString());
    m_prompts->information(this, QStringLiteral("数据库设置已经改变，请退出后重新运行。"));
}

void HostWindow::editConnection()
{
    ServerSettings settings = Globals::instance().settings();
    // Only this copy has connectType switched on, to get the string the dialog starts with. The
    // comparison further down uses the settings as they are stored.
    ServerSettings builtIn = settings;
    builtIn.connectType = true;
    ConnectionDialog dialog(this);
    dialog.setConnectionString(builtIn.connectionString());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString chosen = dialog.connectionString();
    if (chosen.compare(settings.connectionString(), Qt::CaseInsensitive) == 0)
        return;
    // The chosen string is saved as a whole in dataConnectStr, with connectType off.
    settings.connectType = false;
    settings.dataConnectStr = chosen;
    QString error;
    if (!m_host->saveSettings(settings, &error))
        throw std::runtime_error(error.toStdString());
}

// False means only that a backup was tried and failed. Cancelling the folder choice counts as
// true, so restoreDatabase() goes on after it.
bool HostWindow::manualBackup()
{
    const QString folder = m_prompts->chooseFolder(this, BackupFolderCaption);
    if (folder.isEmpty())
        return true; // nothing asked, nothing lost
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BackupOutcome outcome
        = DatabaseBackup(Globals::instance().settings()).backupInto(folder, today());
    QApplication::restoreOverrideCursor();
    if (!outcome.ok) {
        m_prompts->message(this, outcome.message);
        return false;
    }
    m_prompts->information(this, QStringLiteral("数据备份成功！"));
    return true;
}

void HostWindow::backupDatabase()
{
    if (Globals::instance().onlineCount() > 0) {
        m_prompts->information(this, DatabaseBackup::busyText());
        return;
    }
    manualBackup();
}

void HostWindow::restoreDatabase()
{
    // No client may start a session from here until the command is over.
    struct Pause
    {
        ServerHost *host;
        explicit Pause(ServerHost *h)
            : host(h)
        {
            host->setPaused(true);
        }
        // Runs on each way out of the command, whether a return or an exception, so the host
        // cannot stay paused.
        ~Pause() { host->setPaused(false); }
    } pause(m_host);
    // Counted after the pause has begun. In the other order a client could start a session between
    // the check and the restore.
    if (Globals::instance().onlineCount() > 0) {
        m_prompts->information(this, DatabaseBackup::busyText());
        return;
    }
    // A backup the user asked for and did not get stops the restore.
    if (m_prompts->question(this, QStringLiteral("数据恢复前是否还需要备份现有数据！"))
        && !manualBackup())
        return;
    const QString file = m_prompts->openFile(
        this, QStringLiteral("选择要恢复的备份文件"), QStringLiteral("备份文件 (*.bak *.db)"));
    if (file.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BackupOutcome outcome = DatabaseBackup(Globals::instance().settings()).restoreFrom(file);
    QApplication::restoreOverrideCursor();
    if (!outcome.ok) {
        m_prompts->message(this, outcome.message);
        return;
    }
    m_prompts->information(this, QStringLiteral("数据恢复成功！"));
}

// The stored log and the view are separate, so both are cleared.
void HostWindow::clearLog()
{
    Globals::instance().clearLog();
    clearShownEntries();
    refresh();
}

void HostWindow::saveLog()
{
    const QString file
        = m_prompts->saveFile(this, QStringLiteral("保存日志"), QStringLiteral("日志文件 (*.log)"));
    // Cancelling does nothing; a failed write is thrown and reaches the log through guarded().
    if (!file.isEmpty() && !ServerHost::saveLog(file))
        throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(file).toStdString());
}

// Goes through close(), so the menu command meets the same question in closeEvent() as the
// window's close button.
void HostWindow::quit()
{
    close();
}

bool HostWindow::confirmClose()
{
    if (Globals::instance().onlineCount() <= 0)
        return true;
    return m_prompts->confirmQuit(
        this,
        QStringLiteral("仍有客户端连接到本服务器，强行退出可能导致客户端出错。\n\n确定要退出吗？"));
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    if (!m_quitting && !confirmClose()) {
        event->ignore();
        return;
    }
    // Set before quitting, so that another close event on the way out does not ask the user again.
    m_quitting = true;
    event->accept();
    // Accepting the event only closes the window; the event loop is ended explicitly.
    QCoreApplication::quit();
}

void HostWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimizing hides the window in the tray when there is one. The hide waits for the next turn
    // of the event loop, so the state change is finished first.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon::available())
        QTimer::singleShot(0, m_tray, &TrayIcon::hideMainForm);
}

// refresh() adds no entries while the window is hidden, so the view is emptied here and filled
// again from entry 0 of the log.
void HostWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    clearShownEntries();
    m_seenEntries = 0;
    refresh();
}

void HostWindow::refresh()
{
    m_online->setText(onlineText());
    if (!isVisible())
        return;
    // m_seenEntries is both the starting point and the place where the new position is stored, so
    // the next call gets only later entries.
    showEntries(Globals::instance().logSince(m_seenEntries, &m_seenEntries));
}

// Appends entries and keeps at most Globals::LogLimit of them in the view. An entry can span
// several lines, so m_entryBlocks remembers how many text blocks each one takes, oldest first.
void HostWindow::showEntries(const QStringList &entries)
{
    QTextDocument *document = m_memo->document();
    for (const QString &entry : entries) {
        // An empty document already has one block, which the first entry fills. Counting from 0
        // there gives a one-line entry 1 block; a later entry of three lines raises the count from
        // 1 to 4 and is stored as 3.
        const int before = m_entryBlocks.empty() ? 0 : document->blockCount();
        m_memo->appendPlainText(entry);
        m_entryBlocks.push_back(document->blockCount() - before);
    }
    int dropped = 0;
    while (m_entryBlocks.size() > size_t(Globals::LogLimit)) {
        dropped += m_entryBlocks.front();
        m_entryBlocks.pop_front();
    }
    if (dropped == 0)
        return;
    QTextCursor cursor(document);
    // The cursor starts at the top and selects as many whole blocks as the dropped entries took.
    // If the two oldest entries have 2 lines and 1 line, dropped is 3 and the first three blocks
    // go.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, dropped);
    cursor.removeSelectedText();
}

void HostWindow::clearShownEntries()
{
    m_memo->clear();
    // Must be emptied together with the view: showEntries() takes an empty list as the sign of an
    // empty document, and old counts would later remove the wrong lines.
    m_entryBlocks.clear();
}

QString HostWindow::logText() const
{
    return m_memo->toPlainText();
}

QString HostWindow::onlineText() const
{
    return QString::number(Globals::instance().onlineCount());
}

} // namespace Server

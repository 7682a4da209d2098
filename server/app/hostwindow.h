#pragma once

#include <QDate>
#include <QMainWindow>

#include <deque>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace Server {

class HostPrompts;
class ServerHost;
class TrayIcon;

// The server's window: the log list, the number of connected clients, the server's address and
// start time, and the commands for settings, database connection, backup, restore and the log.
// It lives in the notification area; minimising hides it there, a double click on the icon shows
// it again. Closing it ends the program (after a confirmation while clients are connected).
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    static QString caption() { return QStringLiteral("岚泽色粉管理软件服务端"); }

    HostWindow(ServerHost *host, HostPrompts *prompts, QWidget *parent = nullptr);
    ~HostWindow() override;

    TrayIcon *tray() const { return m_tray; }
    // Shows the tray icon; without a notification area on a real display the window itself.
    void present();

    // The menu commands.
    void editSettings();
    void editConnection();
    void backupDatabase();
    void restoreDatabase();
    void clearLog();
    void saveLog();
    void quit();

    // Brings the log view and the client count up to date (also done on a timer).
    void refresh();
    QString logText() const;
    QString onlineText() const;

    // The date of the backup files (today unless a test sets it).
    void setToday(const QDate &date) { m_today = date; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Runs a command; an error that escapes it adds the date and time and its message to the log.
    void guarded(const std::function<void()> &command);
    bool confirmClose();
    bool manualBackup();
    // Adds the entries to the log view and drops its oldest beyond the list's own limit.
    void showEntries(const QStringList &entries);
    void clearShownEntries();
    QDate today() const;

    ServerHost *m_host;
    HostPrompts *m_prompts;
    TrayIcon *m_tray;
    QPlainTextEdit *m_memo;
    QLabel *m_online;
    QLabel *m_address;
    QLabel *m_started;
    QTimer *m_timer;
    qint64 m_seenEntries = 0;      // log events ever appended that the view has taken
    std::deque<int> m_entryBlocks; // lines of each event in the view, oldest first
    bool m_quitting = false;
    QDate m_today;
};

} // namespace Server

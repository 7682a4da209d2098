#pragma once

#include "screenregistry.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QWidget;

namespace Client {

class NavigationPanel;
class OtherModel;

// The main window: the menus with every screen of the system, the seven group labels on the
// left, the navigation panel of the chosen group in the centre, the stock-alarm label and the
// status bar. Each screen is created on first use and only shown again afterwards. The
// operation caption names the group chosen last or the screen in use; the status bar shows the
// company's name from the system information as it is loaded, the user and a ticking clock.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Stock-alarm refresh request: the number another screen passes to stockAlarmMessage().
    static constexpr int StockAlarmRefresh = 1007;
    static constexpr int MinimumWidth = 780;
    static constexpr int MinimumHeight = 500;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static MainWindow *instance();

    // Opens (or shows again) a screen and names it in the operation caption; answers it, or null
    // for a tag that names no screen.
    QWidget *openScreen(ScreenRegistry::Screen screen);
    QWidget *screen(ScreenRegistry::Screen screen) const;

    // Shows the navigation panel of a group (0 to 6) and names it in the operation caption.
    void selectGroup(int group);
    NavigationPanel *currentPanel() const { return m_panel; }
    QString operationText() const;

    void refreshStockAlarm();
    void stockAlarmMessage(int wParam);
    QLabel *stockAlarmLabel() const { return m_alarm; }

    // Switches between the skins: 0 green, 1 blue.
    void selectSkin(int tag);
    void loadSkin();
    QString statusText(int panel) const;
    // Text of the clock panel.
    static QString clockText();

    QAction *menuAction(const QString &objectName) const;

    // The dialog that asks for the old and the new password; until one is set the menu item
    // opens nothing.
    using PasswordEditor = std::function<bool(QString &oldPassword, QString &newPassword)>;
    static void setPasswordEditor(PasswordEditor editor);
    void changePassword();

signals:
    // The window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildLeftPanel();
    void buildCentre();
    QAction *
    addItem(QMenu *menu, const QString &name, const QString &caption, std::function<void()> slot);
    void firstShow();
    void editCompanyFirst();
    void showCompanyName();
    void showAbout();

    std::unique_ptr<OtherModel> m_model;
    QHash<int, QPointer<QWidget>> m_screens;
    QHash<int, NavigationPanel *> m_panels;
    NavigationPanel *m_panel = nullptr;
    QWidget *m_mainPanel = nullptr;
    QLabel *m_background = nullptr;
    QWidget *m_ctop = nullptr;
    QLabel *m_operation = nullptr;
    QLabel *m_alarm = nullptr;
    QLabel *m_groupImages[7] = {};
    QLabel *m_status[5] = {};
    QTimer *m_clock = nullptr;
    QHash<QString, QLabel *> m_skinImages;
    QPointer<QWidget> m_about;
    QAction *m_green = nullptr;
    QAction *m_blue = nullptr;
    bool m_shown = false;
};

} // namespace Client

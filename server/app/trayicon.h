#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>

class QWidget;

namespace Server {

// The program's icon in the notification area: tooltip, clicks, an optional menu, and hiding and
// showing the main window. Where the desktop has no notification area (or there is no display)
// the object works all the same and shows nothing.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    enum PopupClick {
        LeftClick = 1,
        RightClick = 2,
        LeftDoubleClick = 4,
    };
    Q_DECLARE_FLAGS(PopupClicks, PopupClick)

    static constexpr int MaxHint = 63;

    explicit TrayIcon(QWidget *mainWindow, QObject *parent = nullptr);

    void setActive(bool active);
    // Whether the icon can be seen at all.
    static bool available();

    void setIcon(const QIcon &icon);
    // Cut to its first MaxHint characters.
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }

    void setPopupMenu(QMenu *menu) { m_menu = menu; }
    void setPopupMode(PopupClicks mode) { m_popupMode = mode; }

    void restoreMainForm();
    void hideMainForm();

    // One activation of the icon at the cursor position pos (the system icon's signal arrives
    // here); opens the menu when the mode asks for it and raises the events.
    void activate(QSystemTrayIcon::ActivationReason reason, const QPoint &pos);

signals:
    void iconMouseDown(Qt::MouseButton button, const QPoint &pos);
    void iconDoubleClick(Qt::MouseButton button, const QPoint &pos);

private:
    QSystemTrayIcon m_icon;
    QPointer<QWidget> m_mainWindow;
    QPointer<QMenu> m_menu;
    PopupClicks m_popupMode = RightClick;
    QString m_hint = QStringLiteral("SysTray Component.");
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TrayIcon::PopupClicks)

} // namespace Server

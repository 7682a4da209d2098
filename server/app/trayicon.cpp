/*
 * Turns activations of the notification area icon into a popup menu and button signals, and hides
 * or shows the main window. The constructor routes the system icon's signal into activate() with
 * the current cursor position, so activate() holds the whole click logic. The window and the menu
 * are held through QPointer, so both are tested before use and may be destroyed before this
 * object.
 */
#include "trayicon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

namespace Server {

TrayIcon::TrayIcon(QWidget *mainWindow, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
{
    m_icon.setToolTip(m_hint);
    connect(&m_icon,
            &QSystemTrayIcon::activated,
            this,
            [this](QSystemTrayIcon::ActivationReason reason) { activate(reason, QCursor::pos()); });
}

bool TrayIcon::available()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen")
           && QGuiApplication::platformName() != QLatin1String("minimal")
           && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setActive(bool active)
{
    if (available())
        m_icon.setVisible(active);
}

void TrayIcon::setIcon(const QIcon &icon)
{
    m_icon.setIcon(icon);
}

void TrayIcon::setHint(const QString &hint)
{
    m_hint = hint.left(MaxHint);
    m_icon.setToolTip(m_hint);
}

void TrayIcon::restoreMainForm()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->showNormal();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void TrayIcon::hideMainForm()
{
    if (m_mainWindow)
        m_mainWindow->hide();
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason, const QPoint &pos)
{
    Qt::MouseButton button = Qt::NoButton;
    // With the default mode RightClick (2), a Trigger yields LeftClick (1): no menu opens, yet
    // iconMouseDown is still emitted with the left button.
    PopupClick click = LeftClick;
    bool doubleClick = false;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        button = Qt::LeftButton;
        break;
    case QSystemTrayIcon::Context:
        button = Qt::RightButton;
        click = RightClick;
        break;
    case QSystemTrayIcon::DoubleClick:
        button = Qt::LeftButton;
        click = LeftDoubleClick;
        doubleClick = true;
        break;
    // Other reasons, such as a middle click, neither raise the window nor emit a signal.
    default:
        return;
    }
    // A menu, like an event, brings the owner window to the front first.
    if (m_mainWindow && m_mainWindow->isVisible())
        m_mainWindow->activateWindow();
    if (m_menu && m_popupMode.testFlag(click))
        m_menu->popup(pos);
    if (doubleClick)
        emit iconDoubleClick(button, pos);
    else
        emit iconMouseDown(button, pos);
}

} // namespace Server

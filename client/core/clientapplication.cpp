#include "clientapplication.h"

#include "clientapp.h"
#include "clientstyle.h"
#include "qttranslation.h"

#include <QDialog>
#include <QScreen>

#include <exception>

namespace Client {

namespace {

// Every dialog opens centred on the window it belongs to: its parent's window, or for one
// without a parent (message boxes, the login's settings) the window last activated that is still
// open. Qt's own placement guesses the window frame of a dialog that was never shown and, when
// no frame is known yet (no window manager, or the first window of the run), puts the dialog
// 40 pixels above the centre. The client areas are centred on each other instead and placed
// without their frames, so the frame the window manager adds changes nothing.
void centreOn(QObject *receiver, const QList<QPointer<QWidget>> &activated)
{
    auto *dialog = qobject_cast<QDialog *>(receiver);
    if (!dialog || !dialog->isWindow() || dialog->testAttribute(Qt::WA_Moved))
        return;
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    for (auto it = activated.crbegin(); !window && it != activated.crend(); ++it) {
        if (*it && *it != dialog && (*it)->isVisible())
            window = *it;
    }
    if (!window || !window->isVisible())
        return;
    QRect place(QPoint(), dialog->size());
    place.moveCenter(window->geometry().center());
    if (const QScreen *screen = window->screen()) {
        const QRect desk = screen->availableGeometry();
        place.moveLeft(
            qBound(desk.left(), place.left(), qMax(desk.left(), desk.right() - place.width())));
        place.moveTop(
            qBound(desk.top(), place.top(), qMax(desk.top(), desk.bottom() - place.height())));
    }
    dialog->setGeometry(place);
}

} // namespace

ClientApplication::ClientApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("palvora"));
    setStyle(new ClientStyle);
    QtChinese::install(this);
}

bool ClientApplication::notify(QObject *receiver, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && receiver->isWidgetType()
        && static_cast<QWidget *>(receiver)->isWindow()) {
        QWidget *window = static_cast<QWidget *>(receiver);
        m_activated.removeAll(window);
        m_activated.removeAll(nullptr);
        m_activated.append(window);
    } else if (event->type() == QEvent::Show) {
        centreOn(receiver, m_activated);
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ClientApp::appendLog(QString::fromUtf8(error.what()));
    } catch (...) {
        ClientApp::appendLog(QStringLiteral("未知错误"));
    }
    return false;
}

} // namespace Client

#include "clientapplication.h"

#include "clientapp.h"
#include "clientstyle.h"
#include "qttranslation.h"

#include <QDialog>

#include <exception>

namespace Client {

namespace {

// Qt centres a dialog on its parent's window, and one without a parent on the screen: such a
// dialog (message boxes, the login's settings, pickers opened without a parent) is centred on the
// window last activated that is still open, so that every dialog opens at the same place.
void centreOn(QObject *receiver, const QList<QPointer<QWidget>> &activated)
{
    auto *dialog = qobject_cast<QDialog *>(receiver);
    if (!dialog || dialog->parentWidget() || dialog->testAttribute(Qt::WA_Moved))
        return;
    for (auto it = activated.crbegin(); it != activated.crend(); ++it) {
        const QWidget *window = *it;
        if (window && window != dialog && window->isVisible()) {
            QRect frame = dialog->frameGeometry();
            frame.moveCenter(window->frameGeometry().center());
            dialog->move(frame.topLeft());
            return;
        }
    }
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

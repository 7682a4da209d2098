/*
 * Sends the client's message boxes through one replaceable handler. The functions of Messages fill
 * a Message and pass it to show, which calls the installed handler or, when that is empty, runs a
 * modal QMessageBox. The handler is state of the whole process, so MessageRecorder can put itself
 * in its place while it lives and give the former one back when it goes.
 */
#include "messages.h"

#include <QApplication>
#include <QMainWindow>

namespace Client {

namespace {

// The static is built on the first call, so a handler can be set at any time, and it comes back by
// reference because setHandler assigns through it.
Messages::Handler &installedHandler()
{
    static Messages::Handler handler;
    return handler;
}

// The window notices are centred on: the main window once it is shown, else the parent's window.
QWidget *anchorOf(QWidget *parent)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<QMainWindow *>(window) && window->isVisible())
            return window;
    }
    // Null when there is neither a shown main window nor a parent; showBox then leaves the placing
    // to Qt.
    return parent ? parent->window() : nullptr;
}

QMessageBox::StandardButton showBox(QWidget *parent, const Messages::Message &message)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (message.kind) {
    case Messages::Kind::Information:
        icon = QMessageBox::Information;
        break;
    case Messages::Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Messages::Kind::Error:
        icon = QMessageBox::Critical;
        break;
    case Messages::Kind::Question:
        icon = QMessageBox::Question;
        break;
    case Messages::Kind::Plain:
        break;
    }
    QMessageBox box(icon, message.title, message.text, message.buttons, parent);
    // NoButton leaves the choice of the default button to QMessageBox.
    if (message.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(message.defaultButton);
    if (QWidget *anchor = anchorOf(parent); anchor && anchor->isVisible()) {
        // The box has its real size only after this, and the centring needs it. With the anchor's
        // centre at (800, 500) and a box of 300 by 200, rect().center() is (149, 99) and the box
        // moves to (651, 401).
        box.adjustSize();
        box.move(anchor->frameGeometry().center() - box.rect().center());
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton show(QWidget *parent, const Messages::Message &message)
{
    const Messages::Handler &handler = installedHandler();
    return handler ? handler(parent, message) : showBox(parent, message);
}

Messages::Message make(Messages::Kind kind, const QString &title, const QString &text)
{
    Messages::Message message;
    message.kind = kind;
    message.title = title;
    message.text = text;
    return message;
}

} // namespace

namespace Messages {

QString defaultTitle()
{
    return QStringLiteral("提示");
}

void info(QWidget *parent, const QString &text, const QString &title)
{
    show(parent, make(Kind::Information, title, text));
}

void warning(QWidget *parent, const QString &text, const QString &title)
{
    show(parent, make(Kind::Warning, title, text));
}

void error(QWidget *parent, const QString &text, const QString &title)
{
    show(parent, make(Kind::Error, title, text));
}

bool question(QWidget *parent,
              const QString &text,
              const QString &title,
              QMessageBox::StandardButton defaultButton)
{
    // Whatever button other than Yes comes back counts as a refusal.
    return ask(parent, text, QMessageBox::Yes | QMessageBox::No, defaultButton, title)
           == QMessageBox::Yes;
}

QMessageBox::StandardButton ask(QWidget *parent,
                                const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton,
                                const QString &title)
{
    Message message = make(Kind::Question, title, text);
    message.buttons = buttons;
    message.defaultButton = defaultButton;
    return show(parent, message);
}

void plain(QWidget *parent, const QString &text)
{
    show(parent, make(Kind::Plain, defaultTitle(), text));
}

Handler setHandler(Handler handler)
{
    // Copied before the assignment below, which would otherwise overwrite the handler to be
    // returned.
    Handler previous = installedHandler();
    installedHandler() = std::move(handler);
    return previous;
}

} // namespace Messages

MessageRecorder::MessageRecorder()
{
    // The handler captures this, so it must not stay installed after the recorder is gone; the
    // destructor sees to that.
    m_previous = Messages::setHandler([this](QWidget *, const Messages::Message &message) {
        m_messages.append(message);
        // Notices use up no queued answer. With No queued, a notice gets Ok, the next question No
        // and the one after it Yes.
        if (message.kind != Messages::Kind::Question)
            return QMessageBox::Ok;
        return m_answers.isEmpty() ? QMessageBox::Yes : m_answers.takeFirst();
    });
}

MessageRecorder::~MessageRecorder()
{
    // Recorders that overlap must go in the reverse order of their making, or a handler of a dead
    // one comes back.
    Messages::setHandler(m_previous);
}

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const Messages::Message &message : m_messages)
        result.append(message.text);
    return result;
}

} // namespace Client

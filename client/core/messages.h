#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace Client {

// Every message box of the client goes through here, so that a test can read and answer them
// without a screen. Titles default to "提示", the client's one message title.
namespace Messages {

enum class Kind { Information, Warning, Error, Question, Plain };

struct Message
{
    Kind kind = Kind::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows the message and answers the button pressed.
using Handler = std::function<QMessageBox::StandardButton(QWidget *parent, const Message &)>;

QString defaultTitle(); // "提示"

// Notices and refusals: information icon.
void info(QWidget *parent, const QString &text, const QString &title = defaultTitle());
void warning(QWidget *parent, const QString &text, const QString &title = defaultTitle());
void error(QWidget *parent, const QString &text, const QString &title = defaultTitle());
// Confirmations: question icon, Yes and No; true for Yes.
bool question(QWidget *parent,
              const QString &text,
              const QString &title = defaultTitle(),
              QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
// A question with other buttons; answers the button pressed.
QMessageBox::StandardButton ask(QWidget *parent,
                                const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton,
                                const QString &title = defaultTitle());
// A plain message without icon (the transport's refused queries, the web service's test answer).
void plain(QWidget *parent, const QString &text);

// Replaces the handler that shows messages; an empty handler restores the message boxes.
// Answers the handler that was installed before.
Handler setHandler(Handler handler);

} // namespace Messages

// For tests: while it lives, messages are recorded instead of shown, and questions take the
// queued answers in turn (Yes when none is queued).
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void queueAnswer(QMessageBox::StandardButton answer) { m_answers.append(answer); }
    const QList<Messages::Message> &messages() const { return m_messages; }
    QStringList texts() const;
    void clear() { m_messages.clear(); }

private:
    Messages::Handler m_previous;
    QList<Messages::Message> m_messages;
    QList<QMessageBox::StandardButton> m_answers;
};

} // namespace Client

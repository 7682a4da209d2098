#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace Client {

class ProgressDialog;

// Waiting for the server without freezing the windows. While a call waits, the event loop runs:
// windows repaint and timers tick. User input is held back for a short moment; when the wait
// lasts longer, the progress dialog appears, modal, and its button "停止等待" lets the user give
// up. One dialog serves every wait of a scope (a whole call with its connecting and starting of
// the server); scopes nest, and the outermost one decides.
namespace CallWait {

class Scope
{
public:
    explicit Scope(const QString &text = QString());
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// Runs the event loop until ready() answers true or the deadline passes. False when the user
// stopped waiting; every later wait of the same scope then answers false at once.
bool wait(const std::function<bool()> &ready, QDeadlineTimer deadline);

// The text of the dialog for the rest of the current scope.
void setText(const QString &text);
QString defaultText(); // "正在等待服务端应答..."
// What a call whose waiting the user stopped answers: "已停止等待服务端应答".
QString stoppedText();

// How long a wait holds user input back before the dialog appears (400 ms).
int graceMs();
void setGraceMs(int milliseconds);

// The dialog shown now, or null.
ProgressDialog *currentDialog();

} // namespace CallWait

} // namespace Client

/*
 * Keeps one wait state for the whole program. The outermost Scope resets its clock, stop flag and
 * text and deletes the dialog at the end, while wait runs the event loop and opens the dialog once
 * the grace time is over. The state has no lock and the code creates widgets, so it belongs on the
 * GUI thread.
 */
#include "callwait.h"

#include "forms/progressdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace Client {

namespace {

struct WaitState
{
    int depth = 0;
    QElapsedTimer started;
    bool stopped = false;
    QString text;
    // Turns null by itself when the dialog's parent window is destroyed, so the delete in ~Scope
    // cannot hit it twice.
    QPointer<ProgressDialog> dialog;
    int graceMs = 400;
};

WaitState &state()
{
    static WaitState wait;
    return wait;
}

void showDialog()
{
    WaitState &wait = state();
    auto *dialog
        = new ProgressDialog(QStringLiteral("请稍候"), QString(), {}, QApplication::activeWindow());
    dialog->showWait(wait.text, [] { state().stopped = true; });
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    wait.dialog = dialog;
}

} // namespace

namespace CallWait {

Scope::Scope(const QString &text)
{
    WaitState &wait = state();
    // A nested scope changes nothing but the depth; its text is ignored.
    if (wait.depth++ > 0)
        return;
    wait.started.start();
    wait.stopped = false;
    wait.text = text.isEmpty() ? defaultText() : text;
}

Scope::~Scope()
{
    WaitState &wait = state();
    if (--wait.depth > 0)
        return;
    delete wait.dialog.data();
}

bool wait(const std::function<bool()> &ready, QDeadlineTimer deadline)
{
    std::optional<Scope> own;
    if (state().depth == 0)
        own.emplace();
    WaitState &wait = state();
    // Wakes the loop now and then, to notice the deadline and the end of the grace time.
    QTimer tick;
    tick.start(50);
    while (!ready()) {
        if (wait.stopped)
            return false;
        // True here does not mean that ready() was met; the caller has to check for a timeout.
        if (deadline.hasExpired())
            return true;
        // The clock runs from the outermost scope: after 300 ms of connecting, the next wait shows
        // the dialog about 100 ms later.
        if (!wait.dialog && wait.started.elapsed() >= wait.graceMs)
            showDialog();
        const QEventLoop::ProcessEventsFlags input
            = wait.dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(input | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void setText(const QString &text)
{
    WaitState &wait = state();
    wait.text = text;
    if (wait.dialog)
        wait.dialog->showWait(text, [] { state().stopped = true; });
}

QString defaultText()
{
    return QStringLiteral("正在等待服务端应答...");
}

QString stoppedText()
{
    return QStringLiteral("已停止等待服务端应答");
}

int graceMs()
{
    return state().graceMs;
}

void setGraceMs(int milliseconds)
{
    state().graceMs = milliseconds;
}

ProgressDialog *currentDialog()
{
    return state().dialog.data();
}

} // namespace CallWait

} // namespace Client

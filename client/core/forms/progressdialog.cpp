/*
 * Shows the progress of a job, or of a wait that runs elsewhere, in a modal dialog. With a job,
 * the first show event starts a timer, runJob calls the job with two callbacks, and the finish
 * callback queues the accept() that ends the dialog. For a wait, showWait supplies the handler
 * that the stop button and Esc call. Until finish() has set its flag, a close event is ignored and
 * Esc does not close the dialog.
 */
#include "progressdialog.h"

#include "clientapp.h"
#include "dialogrunner.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace Client {

ProgressDialog::ProgressDialog(const QString &caption,
                               const QString &params,
                               Job job,
                               QWidget *parent)
    : BasicFormEx(parent)
    , m_label(new QLabel(QStringLiteral("执行："), this))
    , m_bar(new QProgressBar(this))
    , m_stop(new QPushButton(QStringLiteral("停止等待"), this))
    , m_params(params)
    , m_job(std::move(job))
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    m_stop->setObjectName(QStringLiteral("BtnStop"));
    m_stop->setAutoDefault(false);
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_onStop)
            m_onStop();
    });
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    resize(360, 90);
    setupForm();
}

void ProgressDialog::showEvent(QShowEvent *event)
{
    BasicFormEx::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Goes back to the event loop first, so the dialog can appear before the job occupies the main
    // thread.
    QTimer::singleShot(100, this, &ProgressDialog::runJob);
}

void ProgressDialog::runJob()
{
    QCoreApplication::processEvents();
    if (!m_job)
        return;
    try {
        m_job(
            m_params,
            [this](int max, int position, const QString &text) {
                setProgress(max, position, text);
            },
            [this] { finish(); });
    } catch (const std::exception &e) {
        ClientApp::appendLog(QString::fromUtf8(e.what()));
    }
}

void ProgressDialog::setProgress(int max, int position, const QString &text)
{
    // Input and timers may be handled here, in the middle of the job, so the job must tolerate
    // what they change.
    QCoreApplication::processEvents();
    m_label->setText(QStringLiteral("提示：") + text);
    m_bar->setMinimum(0);
    m_bar->setMaximum(max);
    m_bar->setValue(position);
}

void ProgressDialog::showWait(const QString &text, std::function<void()> onStop)
{
    m_label->setText(QStringLiteral("提示：") + text);
    // An empty range from 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
    m_bar->setRange(0, 0);
    m_onStop = std::move(onStop);
    m_stop->show();
}

void ProgressDialog::finish()
{
    // Closing waits until the job has returned to the event loop, like a posted close command.
    m_finishing = true;
    QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    // The dialog has no close button; only the job's finish closes it.
    if (!m_finishing)
        event->ignore();
}

// Esc has three outcomes: after finish() it closes the dialog, during a wait it calls the stop
// handler and leaves the dialog open, and during a job without a handler it does nothing.
void ProgressDialog::reject()
{
    if (m_finishing)
        BasicFormEx::reject();
    else if (m_onStop)
        m_onStop();
}

QString ProgressDialog::labelText() const
{
    return m_label->text();
}

int ProgressDialog::maximum() const
{
    return m_bar->maximum();
}

int ProgressDialog::position() const
{
    return m_bar->value();
}

void runWithProgress(const QString &caption, const QString &params, const ProgressDialog::Job &job)
{
    ProgressDialog dialog(caption, params, job);
    DialogRunner::exec(&dialog);
}

} // namespace Client

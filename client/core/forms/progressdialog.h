#pragma once

#include "basicform.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Client {

// Runs one long job on the main thread while showing a bar and a text. The job starts about
// 100 ms after the dialog is first activated (never a second time), reports through the
// progress callback (which also lets pending events run) and closes the dialog through the
// finish callback, which it must call in every case.
//
// Without a job the dialog shows a wait that someone else runs (the server calls): its button
// "停止等待" (and Esc) call the stop handler.
class ProgressDialog : public BasicFormEx
{
    Q_OBJECT
public:
    using ProgressFn = std::function<void(int max, int position, const QString &text)>;
    using FinishFn = std::function<void()>;
    using Job = std::function<void(const QString &params, const ProgressFn &, const FinishFn &)>;

    ProgressDialog(const QString &caption,
                   const QString &params,
                   Job job,
                   QWidget *parent = nullptr);

    void setProgress(int max, int position, const QString &text);
    void finish();
    // A wait without a job: the text, a running bar and the stop button.
    void showWait(const QString &text, std::function<void()> onStop);
    QPushButton *stopButton() const { return m_stop; }
    QString labelText() const;
    int maximum() const;
    int position() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void runJob();

    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_stop;
    std::function<void()> m_onStop;
    QString m_params;
    Job m_job;
    bool m_started = false;
    bool m_finishing = false;
};

// Shows the progress dialog modally with the caption and returns when the job has finished.
void runWithProgress(const QString &caption, const QString &params, const ProgressDialog::Job &job);

} // namespace Client

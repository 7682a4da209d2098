#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace Client {

// Every modal dialog and file or folder chooser of the client runs through here, so that a test
// can drive them without a screen.
namespace DialogRunner {

using ExecHandler = std::function<int(QDialog *dialog)>;
// (parent, caption, start folder) -> chosen folder, empty when cancelled
using FolderHandler = std::function<QString(QWidget *, const QString &, const QString &)>;
// (parent, caption, start path, filter) -> chosen file, empty when cancelled
using FileHandler
    = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

// Runs the dialog modally; answers QDialog::Accepted or QDialog::Rejected (or the dialog's own
// result code).
int exec(QDialog *dialog);
QString chooseFolder(QWidget *parent, const QString &caption, const QString &startFolder);
QString openFileName(QWidget *parent,
                     const QString &caption,
                     const QString &startPath,
                     const QString &filter);
QString saveFileName(QWidget *parent,
                     const QString &caption,
                     const QString &startPath,
                     const QString &filter);

// Replace the real implementations; an empty handler restores them. Each answers the previous.
ExecHandler setExecHandler(ExecHandler handler);
FolderHandler setFolderHandler(FolderHandler handler);
FileHandler setOpenFileHandler(FileHandler handler);
FileHandler setSaveFileHandler(FileHandler handler);

} // namespace DialogRunner

// For tests: while it lives, each dialog that runs is shown (not modally; its show handlers run),
// handed to the next queued step, and closed; its result is what the step left (a step that
// leaves the dialog open rejects it, without asking about its unsaved input). With no step queued a dialog is rejected. Folder and file
// choosers take the queued answers in turn (empty, i.e. cancelled, when none is queued).
class DialogScript
{
public:
    using Step = std::function<void(QDialog *dialog)>;

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    void add(Step step) { m_steps.append(std::move(step)); }
    void addPath(const QString &path) { m_paths.append(path); }

    // Class names of the dialogs that ran, in order.
    const QStringList &ran() const { return m_ran; }
    int pendingSteps() const { return m_steps.size(); }

private:
    DialogRunner::ExecHandler m_previousExec;
    DialogRunner::FolderHandler m_previousFolder;
    DialogRunner::FileHandler m_previousOpen;
    DialogRunner::FileHandler m_previousSave;
    QList<Step> m_steps;
    QStringList m_paths;
    QStringList m_ran;
};

} // namespace Client

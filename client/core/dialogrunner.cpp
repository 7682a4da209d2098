/*
 * Routes modal dialogs and choosers through replaceable handlers, falling back to Qt's own when
 * none is installed. DialogScript installs its handlers on construction, plays queued steps and
 * paths through them, and puts the previous ones back when it goes. The handlers are shared by the
 * whole process, so scripts that overlap must end in the reverse order of their start.
 */
#include "dialogrunner.h"

#include "forms/basicform.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>

namespace Client {

namespace {

// An empty function in a slot means the real Qt dialog is used.
struct Handlers
{
    DialogRunner::ExecHandler exec;
    DialogRunner::FolderHandler folder;
    DialogRunner::FileHandler openFile;
    DialogRunner::FileHandler saveFile;
};

// Created on first use, so it is ready even for a call made during static initialisation.
Handlers &handlers()
{
    static Handlers installed;
    return installed;
}

// Hands back the old handler so that the caller can reinstall it later.
template <typename T> T replace(T &slot, T handler)
{
    T previous = std::move(slot);
    slot = std::move(handler);
    return previous;
}

} // namespace

namespace DialogRunner {

int exec(QDialog *dialog)
{
    if (handlers().exec)
        return handlers().exec(dialog);
    return dialog->exec();
}

QString chooseFolder(QWidget *parent, const QString &caption, const QString &startFolder)
{
    if (handlers().folder)
        return handlers().folder(parent, caption, startFolder);
    return QFileDialog::getExistingDirectory(parent, caption, startFolder);
}

QString openFileName(QWidget *parent,
                     const QString &caption,
                     const QString &startPath,
                     const QString &filter)
{
    if (handlers().openFile)
        return handlers().openFile(parent, caption, startPath, filter);
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter);
}

QString saveFileName(QWidget *parent,
                     const QString &caption,
                     const QString &startPath,
                     const QString &filter)
{
    if (handlers().saveFile)
        return handlers().saveFile(parent, caption, startPath, filter);
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

ExecHandler setExecHandler(ExecHandler handler)
{
    return replace(handlers().exec, std::move(handler));
}

FolderHandler setFolderHandler(FolderHandler handler)
{
    return replace(handlers().folder, std::move(handler));
}

FileHandler setOpenFileHandler(FileHandler handler)
{
    return replace(handlers().openFile, std::move(handler));
}

FileHandler setSaveFileHandler(FileHandler handler)
{
    return replace(handlers().saveFile, std::move(handler));
}

} // namespace DialogRunner

DialogScript::DialogScript()
{
    m_previousExec = DialogRunner::setExecHandler([this](QDialog *dialog) {
        m_ran.append(QString::fromLatin1(dialog->metaObject()->className()));
        // QDialog::exec would clear the result, but the dialog is only shown here; an Accepted
        // from an earlier run must not remain.
        dialog->setResult(QDialog::Rejected);
        dialog->show();
        // Lets pending show and layout events run before the step looks at the dialog.
        QCoreApplication::processEvents();
        if (!m_steps.isEmpty()) {
            // Taken off the queue before it runs, so a dialog opened from within this step gets
            // the following one.
            const Step step = m_steps.takeFirst();
            step(dialog);
        }
        // The script is done with a dialog left open: it is closed as cancelled, without the
        // question about unsaved input that a user's Escape would bring.
        auto *form = qobject_cast<BasicForm *>(dialog);
        if (form && form->isVisible() && form->hasUnsavedInput())
            form->done(QDialog::Rejected);
        else if (dialog->isVisible())
            dialog->reject();
        return dialog->result();
    });
    // Folder, open and save choosers draw on one queue, so paths must be added in the order the
    // choosers will appear.
    auto takePath = [this] {
        return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
    };
    m_previousFolder = DialogRunner::setFolderHandler(
        [takePath](QWidget *, const QString &, const QString &) { return takePath(); });
    m_previousOpen = DialogRunner::setOpenFileHandler(
        [takePath](QWidget *, const QString &, const QString &, const QString &) {
            return takePath();
        });
    m_previousSave = DialogRunner::setSaveFileHandler(
        [takePath](QWidget *, const QString &, const QString &, const QString &) {
            return takePath();
        });
}

// The installed handlers hold this object's address and must not outlast it.
DialogScript::~DialogScript()
{
    DialogRunner::setExecHandler(m_previousExec);
    DialogRunner::setFolderHandler(m_previousFolder);
    DialogRunner::setOpenFileHandler(m_previousOpen);
    DialogRunner::setSaveFileHandler(m_previousSave);
}

} // namespace Client

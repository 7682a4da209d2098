/*
 * Shows the host window's messages, questions and file choices as modal Qt dialogs. Each call
 * blocks until the user answers and then reduces the answer to a bool or a path, where an empty
 * path means cancelled.
 */
#include "hostprompts.h"

#include "qttranslation.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace Server {

namespace {

const QString Title = QStringLiteral("提示");

} // namespace

DialogPrompts::DialogPrompts()
{
    // The translation goes to the running application object, so create this class after the
    // QApplication.
    QtChinese::install(QCoreApplication::instance());
}

void DialogPrompts::information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, Title, text);
}

void DialogPrompts::message(QWidget *parent, const QString &text)
{
    QMessageBox box(
        QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool DialogPrompts::question(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, Title, text, QMessageBox::Ok | QMessageBox::Cancel)
           == QMessageBox::Ok;
}

bool DialogPrompts::confirmQuit(QWidget *parent, const QString &text)
{
    // No is the default button, so pressing Enter by reflex does not quit.
    return QMessageBox::warning(
               parent, Title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

QString DialogPrompts::chooseFolder(QWidget *parent, const QString &caption)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, caption);
    // Checked before the slash is added; a cancelled choice would otherwise come back as "/", the
    // root folder. "/data" becomes "/data/".
    if (folder.isEmpty())
        return {};
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString DialogPrompts::openFile(QWidget *parent, const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString DialogPrompts::saveFile(QWidget *parent, const QString &title, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, QString(), filter);
}

} // namespace Server

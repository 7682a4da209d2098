#pragma once

#include <QString>

class QWidget;

namespace Server {

// The questions and messages of the host window, behind one interface so that the window's
// commands can be driven without modal dialogs (tests put a scripted one in place).
class HostPrompts
{
public:
    virtual ~HostPrompts() = default;

    // Message box titled "提示" with the information icon.
    virtual void information(QWidget *parent, const QString &text) = 0;
    // Plain message box (an error's text).
    virtual void message(QWidget *parent, const QString &text) = 0;
    // Question with OK and Cancel; true for OK.
    virtual bool question(QWidget *parent, const QString &text) = 0;
    // The quit confirmation while clients are connected; true to quit.
    virtual bool confirmQuit(QWidget *parent, const QString &text) = 0;
    // A folder ending with "/", or empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &caption) = 0;
    // An existing file, or empty when cancelled.
    virtual QString openFile(QWidget *parent, const QString &title, const QString &filter) = 0;
    // A file to write, or empty when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &filter) = 0;
};

// The real dialogs, with Qt's own texts (standard buttons, file dialogs) in Chinese.
class DialogPrompts : public HostPrompts
{
public:
    DialogPrompts();
    void information(QWidget *parent, const QString &text) override;
    void message(QWidget *parent, const QString &text) override;
    bool question(QWidget *parent, const QString &text) override;
    bool confirmQuit(QWidget *parent, const QString &text) override;
    QString chooseFolder(QWidget *parent, const QString &caption) override;
    QString openFile(QWidget *parent, const QString &title, const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &filter) override;
};

} // namespace Server

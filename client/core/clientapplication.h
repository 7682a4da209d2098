#pragma once

#include <QApplication>
#include <QPointer>

namespace Client {

// The client's application object: the client's style, Qt's own texts in Chinese, dialogs that
// open centred on the window they were opened from, and an error that escapes an event handler
// is never shown to the user: its text goes to the log list that the log file receives at exit.
class ClientApplication : public QApplication
{
    Q_OBJECT

public:
    ClientApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    // Windows in the order they were last activated: a dialog without a parent opens over the
    // last one still open.
    QList<QPointer<QWidget>> m_activated;
};

} // namespace Client

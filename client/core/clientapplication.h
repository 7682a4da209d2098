#pragma once

#include <QApplication>

namespace Client {

// The client's application object: the client's style, Qt's own texts in Chinese, and an error
// that escapes an event handler is never shown to the user: its text goes to the log list that
// the log file receives at exit.
class ClientApplication : public QApplication
{
    Q_OBJECT

public:
    ClientApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace Client

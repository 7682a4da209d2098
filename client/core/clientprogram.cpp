#include "clientprogram.h"

#include "clientapp.h"
#include "clientstate.h"
#include "forms/shareddata.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "widgets/balloonhint.h"

#include <QApplication>

namespace Client {

namespace ClientProgram {

int run(const QString &exePath, const std::function<void()> &registerScreens)
{
    ClientApp::startUp(exePath);
    SharedData::instance();
    BalloonHint::install();
    registerScreens();

    showLoginDialog();
    int result = 0;
    if (clientState().loginOK) {
        MainWindow window;
        // Screens are windows of their own: the program ends with the main window, not with
        // the last window that closes.
        const bool quitOnLast = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(false);
        bool closed = false;
        QObject::connect(&window, &MainWindow::closed, qApp, [&closed] {
            closed = true;
            QCoreApplication::quit();
        });
        window.show();
        // The window may have closed while its first showing waited for the server.
        if (!closed)
            result = QApplication::exec();
        QApplication::setQuitOnLastWindowClosed(quitOnLast);
    }
    ClientApp::shutDown();
    return result;
}

} // namespace ClientProgram

} // namespace Client

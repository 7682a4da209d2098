#include "hostprompts.h"
#include "hostwindow.h"
#include "rpcregistration.h"
#include "serverhost.h"
#include "startswitches.h"
#include "termination.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <malloc.h>
#include <memory>

using namespace Rpc;
using namespace Server;

int main(int argc, char *argv[])
{
    // Fixed thresholds: a large reply gets a mapping of its own that goes back to the system when
    // it is freed, and a freed heap top goes back at once. (glibc raises both after the first
    // large reply and then keeps the memory of a load run for good.)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // Each thread that allocates would get an arena of its own (up to eight per core), and every
    // arena keeps what the sessions on its threads freed; one arena per core is enough for them.
    mallopt(M_ARENA_MAX, QThread::idealThreadCount());

    // Without a display the server runs all the same, with neither window nor icon.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const StartSwitches switches = StartSwitches::parse(app.arguments());

    ServerHost host(app.applicationFilePath());

    // Only an explicit registration or removal changes the registration at once; any other start
    // registers the program for its port once it listens.
    const auto port = quint16(Globals::instance().settings().rpcPort);
    if (switches.unregServer)
        return RpcRegistration::remove(port) ? 0 : 1;
    const auto registerProgram = [&] {
        if (RpcRegistration::write(app.applicationFilePath(), port))
            return true;
        std::fprintf(
            stderr, "corvesta: cannot write %s\n", qPrintable(RpcRegistration::filePath()));
        return false;
    };
    if (switches.regServer)
        return registerProgram() ? 0 : 1;

    // A settings file or database file that cannot be used stops the start before anything is
    // created: another, empty system must not start in its place.
    host.openSystemLog();
    if (!host.startProblem().isEmpty()) {
        Globals::instance().reportProblem(host.startProblem());
        return 1;
    }
    for (const QString &warning : host.startWarnings())
        Globals::instance().reportProblem(warning);

    // Without a display nothing is shown: the window, its menus and their fonts are not built.
    DialogPrompts prompts;
    std::unique_ptr<HostWindow> window;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window = std::make_unique<HostWindow>(&host, &prompts);
    host.prepareFiles();
    host.prepareDatabase();
    host.runScheduledBackup();

    int status = 0;
    if (!switches.console) {
        QString error;
        if (host.listen(&error)) {
            registerProgram();
            host.setEndWithLastSession(switches.embedding);
            QObject::connect(&host, &ServerHost::lastSessionEnded, &app, &QCoreApplication::quit);
            if (window)
                window->present();
            quitOnTerminationSignals(&app);
            status = app.exec();
        } else {
            Globals::instance().reportProblem(error);
            status = 1;
        }
    }
    host.stop();
    return status;
}

#include "webhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <csignal>
#include <iostream>
#include <malloc.h>
#include <pthread.h>
#include <thread>

using namespace Isapi;

// webhost [settings file]: serves the extension libraries of its folder over HTTP until it gets
// SIGINT or SIGTERM. Without an argument the settings come from webhost.ini beside the program.
int main(int argc, char *argv[])
{
    // Fixed thresholds: a large reply gets a mapping of its own that goes back to the system when
    // it is freed, and a freed heap top goes back at once (glibc raises both after the first large
    // reply and then keeps the memory of every burst for good). One arena per core: each worker
    // thread would otherwise get an arena of its own that keeps what its requests freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, QThread::idealThreadCount());

    // Every thread inherits the blocked stopSignals; one thread waits for them and stops the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList args = QCoreApplication::arguments();
    const QString settingsPath = args.size() > 1
                                     ? QDir::current().absoluteFilePath(args.at(1))
                                     : QDir(programFolder).absoluteFilePath("webhost.ini");
    // Settings that cannot be used, or an extension that refuses to start, stop the start.
    if (const QString problem = HostSettings::problem(settingsPath); !problem.isEmpty()) {
        std::cerr << "webhost: " << problem.toStdString() << std::endl;
        return 1;
    }
    for (const QString &warning : HostSettings::warnings(settingsPath))
        std::cerr << "webhost: " << warning.toStdString() << std::endl;
    const HostSettings settings = HostSettings::load(settingsPath, programFolder);

    WebHost host(settings);
    if (QString error; !host.loadExtensions(&error)) {
        std::cerr << "webhost: " << error.toStdString() << std::endl;
        return 1;
    }
    const int port = host.bind();
    if (port < 0) {
        std::cerr << "webhost: cannot listen on " << settings.address.toStdString() << ":"
                  << settings.port << std::endl;
        return 1;
    }
    std::cout << "webhost: listening on " << settings.address.toStdString() << ":" << port
              << ", extensions in " << settings.folder.toStdString() << std::endl;

    std::thread waiter([&host, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        host.stop();
    });
    const bool served = host.run();
    // run() also ends when listening fails; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    host.unloadExtensions();
    return served ? 0 : 1;
}

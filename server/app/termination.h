#pragma once

class QCoreApplication;

namespace Server {

// SIGTERM and SIGINT end the program as its quit command does (sessions end, the log file is
// written): the way to stop a server that runs without a window.
void quitOnTerminationSignals(QCoreApplication *app);

} // namespace Server

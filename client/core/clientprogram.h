#pragma once

#include <QString>

#include <functional>

namespace Client {

// The client program from its start to its end, in this order: the settings file is read, the
// shared data module and the balloon hints are set up, registerScreens adds the screens, the
// login runs; after a successful login the main window is shown and the program runs until the
// main window closes (screens still open close with it); then the settings file and the log file
// are written, also after a cancelled login. Answers the exit code.
namespace ClientProgram {

int run(const QString &exePath, const std::function<void()> &registerScreens);

} // namespace ClientProgram

} // namespace Client

#pragma once

#include <QString>

namespace Web {

// The web service's settings: TintoraSvr.ini in the library's own folder, read once per process
// into the process-wide state. Without the file the connection string stays empty, so every
// database operation fails until the file exists and the host reloads the library.
namespace WebSettings {

// Folder of the loaded library file, with a trailing "/".
QString libraryFolder();

// The library's start (the host loading it): opens "system.log" in the library's folder for the
// log and removes what writers that died left in the attachment folder the settings file names.
// A settings file that exists but cannot be read or parsed, or names a database file that is not
// one, is reported (log and error output) and the answer is false: the host does not start.
bool start();

// Loads the settings when this process has not loaded them yet (at its first call, so that the
// copy the server writes as it starts counts even when the host started first), and removes what
// writers that died left in the attachment folder; calls that arrive together wait for the one
// that loads. Settings that cannot be used are reported and load no connection.
void ensureLoaded();

} // namespace WebSettings

} // namespace Web

#pragma once

#include <QString>

namespace Web {

// The web service's settings: TintoraSvr.ini in the library's own folder, read once per process
// into the process-wide state. Without the file the connection string stays empty, so every
// database operation fails until the file exists and the host reloads the library.
namespace WebSettings {

// Folder of the loaded library file, with a trailing "/".
QString libraryFolder();

// Loads the settings when this process has not loaded them yet, and removes what writers that
// died left in the attachment folder; calls that arrive together wait for the one that loads.
void ensureLoaded();

} // namespace WebSettings

} // namespace Web

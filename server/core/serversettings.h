#pragma once

#include "globals.h"

#include <QString>

namespace Common {
class IniFile;
}

namespace Server {

// The server's settings file: section "Information" of "<program name>.ini" beside the program.
// Saving, and every start of the server, also write the web service's copy
// "../WebServer/TintoraSvr.ini" when that folder exists.
// Both files hold the connection string, so both are written readable by the owner alone. The web
// service's copy names this server's attachment folder, so both programs share one folder.
namespace ServerSettingsFile {

// "<folder of the program>/<program name>.ini".
QString settingsPath(const QString &programFilePath);
// "<program folder>/../WebServer/TintoraSvr.ini".
QString webCopyPath(const QString &programFolder);
// "Provider=SQLite;Data Source=<program folder>/Orvane.db".
QString embeddedConnection(const QString &programFolder);

// The settings in force when there is no settings file: the embedded SQLite database in the
// program's folder and the backup folder "./" (the current folder).
ServerSettings defaults(const QString &programFolder);

// Reads the file. A missing file gives defaults(); a missing or unreadable key keeps its default
// (the backup folder then is "Backup/" in the program's folder). A backup folder shorter than three
// characters means the program's folder. A file that holds a password or the envelope key is made
// readable and writable by its owner alone.
ServerSettings load(const QString &iniPath, const QString &programFolder);
// The settings of a file read already (as load(), without touching the file).
ServerSettings fromIni(const Common::IniFile &ini, const QString &programFolder);

// Why a start with this settings file must stop, in one line that names the file: it exists but
// cannot be read or parsed, or it names a database file that is not one. Empty when the start may
// go on; a missing file is the first start. Nothing is written.
QString startProblem(const QString &iniPath, const QString &programFolder);

// One line for each key of the file that the server does not know (a misspelt or an old key),
// naming key and file; the start goes on without it.
QStringList startWarnings(const QString &iniPath);

// Replaces section "Information" of the file (other sections stay). The connection string in
// force is written as DataConnectStr and ConnectType is left out, so the file keeps the string.
bool write(const ServerSettings &settings, const QString &iniPath, QString *error = nullptr);

// Writes the web service's copy when its folder exists (true when it does not), with the
// server's attachment folder as an absolute AttachmentPath.
bool writeWebCopy(const ServerSettings &settings,
                  const QString &programFolder,
                  QString *error = nullptr);

// write() of the settings file, then writeWebCopy().
bool save(const ServerSettings &settings,
          const QString &iniPath,
          const QString &programFolder,
          QString *error = nullptr);

} // namespace ServerSettingsFile

} // namespace Server

#pragma once

#include <QString>

namespace Client {

// Start-up and shut-down of the client program and its settings file.
//
// The program entry runs, in this order:
//   1. ClientApplication app(argc, argv);             // catches errors of event handlers
//   2. ClientApp::startUp(app.applicationFilePath());  // program path, settings file
//      the shared data module (title, skin, report engine), then the login dialog;
//   3. the main window only when clientState().loginOK, then app.exec();
//   4. main window and data module destroyed, then ClientApp::shutDown(): the settings file is
//      rewritten and the log file written, after every run (a cancelled login included).
namespace ClientApp {

// Version text sent at login and shown in the title.
QString versionText();
// The application title, "岚泽色粉管理软件V7.5".
QString applicationTitle();

// Sets clientState().exeName and reads the settings file beside the program when it exists.
void startUp(const QString &exePath);
// Closes the server connection, then writes the settings file and the log file beside the program.
void shutDown();

// Folder of the program, with a trailing "/"; the current folder before startUp.
QString programDir();
// The program's file name with its extension replaced by ".ini", beside the program.
QString settingsFilePath();
// The program's file name with its extension replaced by ".log", beside the program: a server
// started from the same folder keeps its own log.
QString logFilePath();

// Reads the section "information" of the file into clientState(); a key that the section lacks
// gets its default, a number or flag that is not an integer too. The key "EnvelopeKey", when
// present, replaces the built-in key text of the request envelope. Without the file nothing
// changes and the answer is false.
bool loadSettings(const QString &path);
// Rewrites the section "information" whole with all eighteen keys (and EnvelopeKey when one was
// set; the file is then readable by its owner only); other sections stay.
bool saveSettings(const QString &path);

// Appends an error text to the log list that reaches the log file at exit.
void appendLog(const QString &text);
// Writes the log list to the file (replacing it, also when the list is empty).
bool writeLogFile(const QString &path);

} // namespace ClientApp

} // namespace Client

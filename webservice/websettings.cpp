/*
 * Finds the settings file beside the loaded library and brings its contents into the process-wide
 * state. start checks the file when the host loads the library but keeps the settings to itself;
 * ensureLoaded reads the file again at the first call and publishes them through Globals. Both go
 * through readSettings.
 */
#include "websettings.h"

#include "attachmentstore.h"
#include "envelope.h"
#include "globals.h"
#include "serversettings.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <mutex>

using namespace Common;
using namespace Server;

namespace Web {

namespace WebSettings {

QString libraryFolder()
{
    // Looking up this function's own address yields the library's file, not the host's program. If
    // that fails, the folder is the working directory.
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void *>(&libraryFolder), &info) || !info.dli_fname)
        return QStringLiteral("./");
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/';
}

namespace {

QString settingsPath()
{
    return libraryFolder() + QStringLiteral("TintoraSvr.ini");
}

// The settings of the file, or why it cannot be used (reported).
bool readSettings(ServerSettings *settings)
{
    const QString folder = libraryFolder();
    const QString path = settingsPath();
    // exists() follows links, so a dangling link looks like a missing file; the isSymLink test
    // sends it to startProblem instead of the defaults.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        *settings = ServerSettingsFile::defaults(folder);
        settings->connectType = false;
        settings->dataConnectStr.clear();
    } else if (const QString problem = ServerSettingsFile::startProblem(path, folder);
               !problem.isEmpty()) {
        Globals::instance().reportProblem(problem);
        return false;
    } else {
        *settings = ServerSettingsFile::load(path, folder);
    }
    // Attachments live in the folder of AttachmentPath, which the server writes into its copy
    // of the file; without it in "多媒体" below the library's folder. There are no backups here.
    settings->backupPath = folder;
    return true;
}

} // namespace

bool start()
{
    Globals &globals = Globals::instance();
    // Module path and log file are set before readSettings, which may already report a problem.
    globals.setModulePath(libraryFolder());
    globals.setLogFile(libraryFolder() + QStringLiteral("system.log"));
    ServerSettings settings;
    if (!readSettings(&settings))
        return false;
    // Warnings are reported but do not stop the start.
    for (const QString &warning : ServerSettingsFile::startWarnings(settingsPath()))
        globals.reportProblem(warning);
    AttachmentStore(settings.attachmentFolder(libraryFolder())).removeLeftovers();
    return true;
}

void ensureLoaded()
{
    static std::once_flag loaded;
    // Unusable settings still count as loaded, so the file is not read again in this process; only
    // an exception leaves the flag open for another try.
    std::call_once(loaded, [] {
        const QString folder = libraryFolder();
        ServerSettings settings;
        Globals &globals = Globals::instance();
        globals.setModulePath(folder);
        if (!readSettings(&settings)) {
            // readSettings failed before filling anything in, so empty settings with just the
            // folder are published.
            settings = ServerSettings();
            settings.backupPath = folder;
        }
        if (!settings.envelopeKey.isEmpty())
            Envelope::setKeyText(settings.envelopeKey);
        globals.setSettings(settings);
        AttachmentStore(settings.attachmentFolder(folder)).removeLeftovers();
    });
}

} // namespace WebSettings

} // namespace Web

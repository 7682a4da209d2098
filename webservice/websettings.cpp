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
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void *>(&libraryFolder), &info) || !info.dli_fname)
        return QStringLiteral("./");
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/';
}

void ensureLoaded()
{
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        const QString folder = libraryFolder();
        const QString path = folder + QStringLiteral("TintoraSvr.ini");
        ServerSettings settings;
        if (QFileInfo::exists(path)) {
            settings = ServerSettingsFile::load(path, folder);
        } else {
            settings = ServerSettingsFile::defaults(folder);
            settings.connectType = false;
            settings.dataConnectStr.clear();
        }
        // Attachments live in the folder of AttachmentPath, which the server writes into its copy
        // of the file; without it in "多媒体" below the library's folder. There are no backups here.
        settings.backupPath = folder;
        if (!settings.envelopeKey.isEmpty())
            Envelope::setKeyText(settings.envelopeKey);
        Globals &globals = Globals::instance();
        globals.setModulePath(folder);
        globals.setSettings(settings);
        AttachmentStore(settings.attachmentFolder(folder)).removeLeftovers();
    });
}

} // namespace WebSettings

} // namespace Web

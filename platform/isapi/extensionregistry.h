#pragma once

#include "fairorder.h"
#include "isapi.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Isapi {

// One loaded extension library and its entry points.
struct Extension
{
    QString name;
    void *handle = nullptr;
    PFN_GETEXTENSIONVERSION getExtensionVersion = nullptr;
    PFN_HTTPEXTENSIONPROC httpExtensionProc = nullptr;
    PFN_TERMINATEEXTENSION terminateExtension = nullptr;
    PFN_GETADDRESSPRECEDENCE getAddressPrecedence = nullptr; // optional
};

// The extensions of one folder: "Name" is served by lib<Name>.so of that folder, loaded at its
// first request and kept until the host ends.
class ExtensionRegistry
{
public:
    explicit ExtensionRegistry(const QString &folder);
    ~ExtensionRegistry();
    ExtensionRegistry(const ExtensionRegistry &) = delete;
    ExtensionRegistry &operator=(const ExtensionRegistry &) = delete;

    // The loaded extension, or nullptr when the name is not a plain name or no such library
    // exists (*missing set), or the library fails to load, lacks an entry point or refuses to
    // start (the reason goes to *error).
    const Extension *extension(const QString &name, bool *missing, QString *error);

    // Loads every extension library of the folder at the host's start (libraries without the
    // entry points are not extensions and stay unloaded); false with the reason when one fails to
    // load or refuses to start.
    bool loadAll(QString *error);

    // The standing the loaded extension "Name" gives address; usual when it is not loaded or
    // gives none. Loads nothing.
    Common::Precedence precedence(const QString &name, const std::string &address);

    // Calls TerminateExtension of every loaded extension and unloads them.
    void unloadAll();

    static bool isPlainName(const QString &name);

private:
    // extension() under the lock; *notExtension when the library lacks the entry points.
    const Extension *load(const QString &name, bool *missing, bool *notExtension, QString *error);

    QString m_folder;
    std::mutex m_mutex;
    std::map<QString, std::unique_ptr<Extension>> m_loaded;
};

} // namespace Isapi

/*
 * Loads extension libraries on demand or all at once, keeps them in one map by name and hands out
 * pointers to their entry points. Both extension() and loadAll() go through load(), which holds
 * the mutex from the lookup to the insertion. The pointers handed out stay good until unloadAll(),
 * so that call has to come after the last use of an extension.
 */
#include "extensionregistry.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace Isapi {

ExtensionRegistry::ExtensionRegistry(const QString &folder)
    : m_folder(folder)
{}

ExtensionRegistry::~ExtensionRegistry()
{
    unloadAll();
}

bool ExtensionRegistry::isPlainName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // Only ASCII letters, digits and "_" pass. Without "/" and "." in it, a name cannot lead the
    // file name built in load() out of the folder.
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_')
            return false;
    }
    return true;
}

const Extension *ExtensionRegistry::extension(const QString &name, bool *missing, QString *error)
{
    bool notExtension = false;
    return load(name, missing, &notExtension, error);
}

bool ExtensionRegistry::loadAll(QString *error)
{
    const QStringList files
        = QDir(m_folder).entryList({QStringLiteral("lib*.so")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // Takes off "lib" (3) and ".so" (3): "libShop.so" has 10 characters, so 4 are kept from
        // position 3, "Shop".
        const QString name = file.mid(3, file.size() - 6);
        bool missing = false;
        bool notExtension = false;
        // load() leaves a text in *error for a library without the entry points too, so the return
        // value decides, not the text.
        if (!isPlainName(name) || load(name, &missing, &notExtension, error) || notExtension)
            continue;
        return false;
    }
    return true;
}

const Extension *
ExtensionRegistry::load(const QString &name, bool *missing, bool *notExtension, QString *error)
{
    *missing = false;
    if (!isPlainName(name)) {
        *missing = true;
        return nullptr;
    }
    // Held while the library loads and starts, so that two first requests for one name cannot both
    // start it.
    std::lock_guard lock(m_mutex);
    const auto found = m_loaded.find(name);
    if (found != m_loaded.end())
        return found->second.get();

    const QString path = QDir(m_folder).absoluteFilePath(QStringLiteral("lib%1.so").arg(name));
    if (!QFileInfo(path).isFile()) {
        *missing = true;
        return nullptr;
    }
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a request.
    // RTLD_LOCAL keeps the equally named entry points of several libraries apart.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    auto ext = std::make_unique<Extension>();
    ext->name = name;
    ext->handle = handle;
    ext->getExtensionVersion
        = reinterpret_cast<PFN_GETEXTENSIONVERSION>(dlsym(handle, "GetExtensionVersion"));
    ext->httpExtensionProc
        = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(dlsym(handle, "HttpExtensionProc"));
    ext->terminateExtension
        = reinterpret_cast<PFN_TERMINATEEXTENSION>(dlsym(handle, "TerminateExtension"));
    ext->getAddressPrecedence
        = reinterpret_cast<PFN_GETADDRESSPRECEDENCE>(dlsym(handle, "GetAddressPrecedence"));
    if (!ext->getExtensionVersion || !ext->httpExtensionProc) {
        dlclose(handle);
        *notExtension = true;
        *error = QStringLiteral("%1 lacks the extension entry points").arg(path);
        return nullptr;
    }
    HSE_VERSION_INFO version = {};
    // A library that refuses is not put in the map, so the next request for it loads and asks it
    // again.
    if (!ext->getExtensionVersion(&version)) {
        dlclose(handle);
        *error = QStringLiteral("%1 refused to start").arg(path);
        return nullptr;
    }
    // Taken before the move empties ext. The map owns the object through a pointer, so later
    // insertions do not move it.
    const Extension *result = ext.get();
    m_loaded.emplace(name, std::move(ext));
    return result;
}

Common::Precedence ExtensionRegistry::precedence(const QString &name, const std::string &address)
{
    // The function is looked up under the lock but called without it, so that a slow answer does
    // not hold up other requests' lookups.
    PFN_GETADDRESSPRECEDENCE ask = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_loaded.find(name);
        if (found != m_loaded.end())
            ask = found->second->getAddressPrecedence;
    }
    if (!ask)
        return Common::Precedence::Usual;
    switch (ask(address.c_str())) {
    case HSE_PRECEDENCE_NEW:
        return Common::Precedence::New;
    case HSE_PRECEDENCE_FAILING:
        return Common::Precedence::Failing;
    default:
        return Common::Precedence::Usual;
    }
}

void ExtensionRegistry::unloadAll()
{
    std::lock_guard lock(m_mutex);
    // Each library is told to end before its code is unmapped. The map is empty afterwards, so the
    // destructor's call after an explicit one does nothing.
    for (auto &[name, ext] : m_loaded) {
        if (ext->terminateExtension)
            ext->terminateExtension(HSE_TERM_MUST_UNLOAD);
        dlclose(ext->handle);
    }
    m_loaded.clear();
}

} // namespace Isapi

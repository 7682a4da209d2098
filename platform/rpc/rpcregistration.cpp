/*
 * Keeps an INI file in the user's configuration folder that tells which server program belongs to
 * which port. A port is written to a section of its own, while a single section without a port in
 * its name is still understood. write and remove load the file, erase the sections of the port,
 * drop those whose program is gone and store the result. The lookups all go through readAll, which
 * reads the file anew, skips sections of another class and keeps one registration per port.
 */
#include "rpcregistration.h"

#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using namespace Common;

namespace Rpc {

namespace {

// The whole name of the older single section and the prefix of the newer ones, such as
// Server:2110.
const QString LegacySection = QStringLiteral("Server");

QString sectionOf(quint16 port)
{
    return QStringLiteral("Server:%1").arg(port);
}

bool isRegistrationSection(const QString &section)
{
    // The colon is part of the prefix test, so a section named "Servers" is not taken for a
    // registration.
    return section.compare(LegacySection, Qt::CaseInsensitive) == 0
           || section.startsWith(LegacySection + QLatin1Char(':'), Qt::CaseInsensitive);
}

// Gives nullopt when the ProgID or CLSID is not this server's or no program is named, so callers
// get entries that can be launched by path.
std::optional<RpcRegistration> readSection(const IniFile &ini, const QString &section)
{
    RpcRegistration registration;
    registration.progId = ini.value(section, QStringLiteral("ProgID"));
    registration.clsId = ini.value(section, QStringLiteral("CLSID"));
    registration.program = ini.value(section, QStringLiteral("Program"));
    if (registration.progId.compare(QLatin1String(ProgId), Qt::CaseInsensitive) != 0
        || registration.clsId.compare(QLatin1String(ClsId), Qt::CaseInsensitive) != 0
        || registration.program.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const quint16 port = ini.value(section, QStringLiteral("Port")).toUShort(&ok);
    // A missing, zero or unreadable port, or one above 65535, leaves the port the struct starts
    // with.
    if (ok && port != 0)
        registration.port = port;
    return registration;
}

// The sections that register port: its own and an older single section naming it.
QStringList sectionsOf(const IniFile &ini, quint16 port)
{
    QStringList found;
    for (const QString &section : ini.sections()) {
        if (!isRegistrationSection(section))
            continue;
        const std::optional<RpcRegistration> registration = readSection(ini, section);
        // The section's own name is enough even when readSection rejects its content, so a damaged
        // Server:2110 is still replaced or removed with port 2110.
        if (section.compare(sectionOf(port), Qt::CaseInsensitive) == 0
            || (registration && registration->port == port))
            found.append(section);
    }
    return found;
}

// Registrations whose program no longer exists (a build folder since removed) launch nothing;
// they are dropped whenever the file is written, so that they do not pile up.
void dropVanished(IniFile &ini)
{
    for (const QString &section : ini.sections()) {
        if (!isRegistrationSection(section))
            continue;
        const QString program = ini.value(section, QStringLiteral("Program"));
        // An entry without a program is dropped as well, whatever its ProgID says.
        if (program.isEmpty() || !QFileInfo::exists(program))
            ini.eraseSection(section);
    }
}

} // namespace

QString RpcRegistration::filePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation))
        .filePath(QStringLiteral("TintoraSvr.reg.ini"));
}

bool RpcRegistration::write(const QString &program, quint16 port)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    IniFile ini;
    // A missing file starts an empty one, but an existing file that cannot be loaded stops here,
    // since saving would wipe out the other registrations.
    if (QFileInfo(path).isFile() && !ini.load(path))
        return false;
    for (const QString &section : sectionsOf(ini, port))
        ini.eraseSection(section);
    // Runs before the new section is added, so the registration being written is kept even if its
    // program does not exist yet.
    dropVanished(ini);
    const QString section = sectionOf(port);
    ini.setValue(section, QStringLiteral("ProgID"), QLatin1String(ProgId));
    ini.setValue(section, QStringLiteral("CLSID"), QLatin1String(ClsId));
    // Stored as an absolute path, since a relative one would depend on the working directory of
    // whoever reads it.
    ini.setValue(section, QStringLiteral("Program"), QFileInfo(program).absoluteFilePath());
    ini.setValue(section, QStringLiteral("Port"), QString::number(port));
    return ini.save(path);
}

bool RpcRegistration::remove(quint16 port)
{
    const QString path = filePath();
    // Nothing registered counts as success, so removing twice is harmless.
    if (!QFile::exists(path))
        return true;
    IniFile ini;
    if (!ini.load(path))
        return false;
    for (const QString &section : sectionsOf(ini, port))
        ini.eraseSection(section);
    dropVanished(ini);
    // One remaining registration of any port is enough to save the file; without one the file
    // itself is deleted.
    for (const QString &section : ini.sections()) {
        if (isRegistrationSection(section))
            return ini.save(path);
    }
    return QFile::remove(path);
}

QList<RpcRegistration> RpcRegistration::readAll()
{
    QList<RpcRegistration> registrations;
    IniFile ini;
    if (!ini.load(filePath()))
        return registrations;
    for (const QString &section : ini.sections()) {
        if (!isRegistrationSection(section))
            continue;
        const std::optional<RpcRegistration> registration = readSection(ini, section);
        if (!registration)
            continue;
        // The first section in file order wins when two name the same port, for example an old
        // Server section with Port 2110 ahead of Server:2110.
        const bool known = std::any_of(
            registrations.cbegin(), registrations.cend(), [&](const RpcRegistration &other) {
                return other.port == registration->port;
            });
        if (!known)
            registrations.append(*registration);
    }
    return registrations;
}

std::optional<RpcRegistration> RpcRegistration::read(quint16 port)
{
    for (const RpcRegistration &registration : readAll()) {
        if (registration.port == port)
            return registration;
    }
    return std::nullopt;
}

// Prefers the entry on DefaultPort and otherwise accepts a sole registration. With just port 3000
// registered it returns that one; with 3000 and 3001 the choice would be arbitrary, so it returns
// nullopt.
std::optional<RpcRegistration> RpcRegistration::readDefault()
{
    const QList<RpcRegistration> registrations = readAll();
    for (const RpcRegistration &registration : registrations) {
        if (registration.port == DefaultPort)
            return registration;
    }
    if (registrations.size() == 1)
        return registrations.first();
    return std::nullopt;
}

} // namespace Rpc

/*
 * Reads the web host's settings from an ini file and reports what is wrong with that file. load()
 * starts from the defaults and replaces only what the file gives in usable form, without reporting
 * anything. problem() and warnings() each read the file anew to produce the messages, so the three
 * can be called independently of each other.
 */
#include "hostsettings.h"

#include "inifile.h"

#include <QDir>

using namespace Common;

namespace Isapi {

namespace {

const QString Section = QStringLiteral("WebHost");

// Every key that load() reads.
const QStringList Keys = {
    QStringLiteral("Address"),
    QStringLiteral("Port"),
    QStringLiteral("Threads"),
    QStringLiteral("MaxRequestBytes"),
    QStringLiteral("MaxConnections"),
    QStringLiteral("MaxConnectionsPerAddress"),
    QStringLiteral("HeaderTimeout"),
    QStringLiteral("RequestTimeout"),
    QStringLiteral("TrustedProxies"),
    QStringLiteral("Folder"),
};

// Text that is no number, or a number out of range, gives the fallback and is not clamped: a Port
// of 70000 with the limits 0 and 65535 leaves 80, not 65535.
qint64 number(const IniFile &ini, const QString &key, qint64 fallback, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = ini.value(Section, key).trimmed().toLongLong(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

} // namespace

HostSettings HostSettings::load(const QString &path, const QString &programFolder)
{
    HostSettings settings;
    // Set before the file is read, so that the early return for a file that does not load still
    // carries a folder.
    settings.folder = programFolder;
    IniFile ini;
    if (!ini.load(path))
        return settings;
    const QString address = ini.value(Section, QStringLiteral("Address")).trimmed();
    if (!address.isEmpty())
        settings.address = address;
    // The member still holds its default here and so serves as the fallback. The limits also keep
    // the cast to int from losing digits.
    settings.port = int(number(ini, QStringLiteral("Port"), settings.port, 0, 65535));
    settings.threads = int(number(ini, QStringLiteral("Threads"), settings.threads, 1, 1024));
    // The upper limit is the largest value of 32 bits, the width of cbTotalBytes in the extension
    // interface.
    settings.maxRequestBytes = number(
        ini, QStringLiteral("MaxRequestBytes"), settings.maxRequestBytes, 1024, 0xFFFFFFFFLL);
    settings.maxConnections
        = int(number(ini, QStringLiteral("MaxConnections"), settings.maxConnections, 1, 100000));
    settings.maxConnectionsPerAddress = int(number(ini,
                                                   QStringLiteral("MaxConnectionsPerAddress"),
                                                   settings.maxConnectionsPerAddress,
                                                   1,
                                                   100000));
    settings.headerTimeout
        = int(number(ini, QStringLiteral("HeaderTimeout"), settings.headerTimeout, 1, 3600));
    settings.requestTimeout
        = int(number(ini, QStringLiteral("RequestTimeout"), settings.requestTimeout, 1, 3600));
    settings.trustedProxies = ini.value(Section, QStringLiteral("TrustedProxies")).trimmed();
    const QString folder = ini.value(Section, QStringLiteral("Folder")).trimmed();
    // A relative folder counts from the program's folder, not from the current directory: "../ext"
    // beside "/opt/host/bin" becomes "/opt/host/ext". An absolute one stays as it is.
    if (!folder.isEmpty())
        settings.folder = QDir::cleanPath(QDir(programFolder).absoluteFilePath(folder));
    return settings;
}

QString HostSettings::problem(const QString &path)
{
    IniFile ini;
    QString problem;
    // The result is not needed, as the message alone tells whether there is a problem.
    ini.loadSettings(path, &problem);
    return problem;
}

QStringList HostSettings::warnings(const QString &path)
{
    IniFile ini;
    QString problem;
    if (!ini.loadSettings(path, &problem))
        return {};
    // A key that load() newly reads must also be added to Keys, or it is reported here as unknown.
    return ini.unknownKeyWarnings(path, Section, Keys);
}

} // namespace Isapi

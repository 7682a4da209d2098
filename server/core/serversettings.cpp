/*
 * Converts between the Information section of an ini file and a ServerSettings value. Reading
 * begins with the defaults for a program folder and lays the file's entries over them, so an
 * absent entry, or a flag or number that does not parse, falls back instead of failing the load.
 * Separate start checks read the same file again to report what that tolerant path passes over in
 * silence. Saving writes the server's own file first and then, where the web service's folder
 * exists, a second copy for it. Nothing is cached between calls, so each call sees the file as it
 * is on disk.
 */
#include "serversettings.h"

#include "database.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Common;

namespace Server {

namespace {

// The one section read and replaced here; write() loads an existing file first so that its other
// sections are carried over.
const QString Section = QStringLiteral("Information");

// Every key of section Information that fromIni() reads and write() writes.
const QStringList Keys = {
    QStringLiteral("ConnectType"),
    QStringLiteral("DataConnectStr"),
    QStringLiteral("CounterType"),
    QStringLiteral("BackupSet"),
    QStringLiteral("BackupPath"),
    QStringLiteral("AutoNumber"),
    QStringLiteral("Protected"),
    QStringLiteral("Synchronization"),
    QStringLiteral("RpcPort"),
    QStringLiteral("RpcAddress"),
    QStringLiteral("SynchPeers"),
    QStringLiteral("InitialPassword"),
    QStringLiteral("BuiltInHost"),
    QStringLiteral("BuiltInPort"),
    QStringLiteral("BuiltInDatabase"),
    QStringLiteral("BuiltInUser"),
    QStringLiteral("BuiltInPassword"),
    QStringLiteral("EnvelopeKey"),
    QStringLiteral("MaxConnections"),
    QStringLiteral("MaxConnectionsPerAddress"),
    QStringLiteral("MaxConnectionsBeforeLogin"),
    QStringLiteral("MaxConnectionsBeforeLoginPerAddress"),
    QStringLiteral("TrustedProxies"),
    QStringLiteral("AttachmentPath"),
};

// Lets callers append a file name directly. Only "/" is recognised as an ending, so a folder
// ending in a backslash still gets a slash, and an empty folder becomes "/".
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Booleans are "1"/"0"; any other number counts as true, text that is no number keeps the default.
bool readBool(const IniFile &ini, const QString &key, bool fallback)
{
    bool ok = false;
    // Empty text and numbers beyond the range of int also leave ok false, so they keep the default
    // just as words do; "2" and "-1" both read as true.
    const int value = ini.value(Section, key).trimmed().toInt(&ok);
    return ok ? value != 0 : fallback;
}

// Limits must be positive: " 20 " gives 20, while "0", "-5" or text gives the fallback, so a limit
// cannot be switched off by writing 0.
int readCount(const IniFile &ini, const QString &key, int fallback)
{
    bool ok = false;
    const int value = ini.value(Section, key).trimmed().toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// Accepts 1 to 65535; "0", "65536" and text that is no number all give the fallback.
int readPort(const IniFile &ini, const QString &key, int fallback)
{
    bool ok = false;
    const int value = ini.value(Section, key).trimmed().toInt(&ok);
    return ok && value > 0 && value < 65536 ? value : fallback;
}

// An empty entry counts as absent, so it cannot blank out a default that has text. The value is
// not trimmed here, since spaces may belong to a password or a connection string.
QString readText(const IniFile &ini, const QString &key, const QString &fallback)
{
    const QString value = ini.value(Section, key);
    return value.isEmpty() ? fallback : value;
}

// Seven or fewer characters "0"/"1", one per weekday from Sunday.
bool validBackupSet(const QString &value)
{
    if (value.size() > 7)
        return false;
    // An empty string skips this loop and is valid; fromIni() relies on that to keep an entry that
    // is present but empty.
    for (const QChar c : value) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    }
    return true;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A file written by hand may hold a password readable by everyone: once a password is read from
// it, only its owner may read it, as when the server writes it.
void keepPrivate(const IniFile &ini, const QString &iniPath)
{
    // The database password sits inside the connection string and has to be picked out of it; the
    // other secrets have keys of their own.
    const bool secret = !ConnectionInfo::value(ini.value(Section, QStringLiteral("DataConnectStr")),
                                               QStringLiteral("Password"))
                             .isEmpty()
                        || !ini.value(Section, QStringLiteral("BuiltInPassword")).isEmpty()
                        || !ini.value(Section, QStringLiteral("InitialPassword")).isEmpty()
                        || !ini.value(Section, QStringLiteral("EnvelopeKey")).isEmpty();
    // Qt reports the current user's rights beside the owner's, so both pairs belong in the mask;
    // without the User flags a file already limited to its owner would still seem too open.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ReadUser | QFileDevice::WriteUser;
    // Masking only takes rights away: mode 0644 becomes 0600, while a read-only 0400 stays 0400
    // and is not touched.
    if (secret && (QFile::permissions(iniPath) & ~owner))
        QFile::setPermissions(iniPath, QFile::permissions(iniPath) & owner);
}

} // namespace

namespace ServerSettingsFile {

QString settingsPath(const QString &programFilePath)
{
    const QFileInfo info(programFilePath);
    // Only the last suffix is replaced: "/srv/app/server.bin.exe" gives "/srv/app/server.bin.ini".
    return withSlash(info.absolutePath()) + info.completeBaseName() + QStringLiteral(".ini");
}

QString webCopyPath(const QString &programFolder)
{
    // The ".." is resolved as text, without looking at the disk: for "/srv/app" the result lies in
    // "/srv/WebServer", beside the program folder.
    return QDir::cleanPath(withSlash(programFolder)
                           + QStringLiteral("../WebServer/TintoraSvr.ini"));
}

QString embeddedConnection(const QString &programFolder)
{
    return QStringLiteral("Provider=SQLite;Data Source=%1Orvane.db").arg(withSlash(programFolder));
}

// Only the database location is derived from the folder here; the other members keep their initial
// values, and fromIni() works out the backup folder itself.
ServerSettings defaults(const QString &programFolder)
{
    ServerSettings settings;
    settings.dataConnectStr = embeddedConnection(programFolder);
    return settings;
}

ServerSettings load(const QString &iniPath, const QString &programFolder)
{
    IniFile ini;
    // A missing file and an unreadable one both end in the defaults with no message;
    // startProblem() is where a reason can be obtained.
    if (!QFileInfo::exists(iniPath) || !ini.load(iniPath))
        return defaults(programFolder);
    keepPrivate(ini, iniPath);
    return fromIni(ini, programFolder);
}

QString startProblem(const QString &iniPath, const QString &programFolder)
{
    IniFile ini;
    QString problem;
    if (!ini.loadSettings(iniPath, &problem))
        return problem;
    // The check runs on the settings as fromIni() builds them, so a file without a connection
    // string has the default database checked.
    return Database::fileProblem(fromIni(ini, programFolder).connectionString());
}

QStringList startWarnings(const QString &iniPath)
{
    IniFile ini;
    QString problem;
    // A file that fails to load yields no warnings, because startProblem() makes the same call and
    // returns its message.
    if (!ini.loadSettings(iniPath, &problem))
        return {};
    // A key newly read in fromIni() must also be added to Keys, or it would be passed over as
    // known and reported here.
    return ini.unknownKeyWarnings(iniPath, Section, Keys);
}

ServerSettings fromIni(const IniFile &ini, const QString &programFolder)
{
    ServerSettings settings = defaults(programFolder);
    // Untouched initial values serve as fallbacks, apart from the members that defaults() has
    // already changed.
    const ServerSettings base;
    settings.connectType = readBool(ini, QStringLiteral("ConnectType"), false);
    settings.dataConnectStr
        = readText(ini, QStringLiteral("DataConnectStr"), settings.dataConnectStr);
    settings.counterType = readBool(ini, QStringLiteral("CounterType"), false);
    const QString backupSet = ini.value(Section, QStringLiteral("BackupSet")).trimmed();
    // The key's presence is tested separately because an empty value is valid: "BackupSet=" stays
    // empty, while an absent or malformed entry takes the initial value.
    settings.backupSet
        = ini.hasKey(Section, QStringLiteral("BackupSet")) && validBackupSet(backupSet)
              ? backupSet
              : base.backupSet;
    if (ini.hasKey(Section, QStringLiteral("BackupPath"))) {
        // A path under three characters, such as "" or "D:", means the program folder itself. For
        // "/srv/app" an empty entry gives "/srv/app/", but an absent one gives "/srv/app/Backup/".
        const QString path = ini.value(Section, QStringLiteral("BackupPath")).trimmed();
        settings.backupPath = withSlash(path.size() < 3 ? programFolder : path);
    } else {
        settings.backupPath = withSlash(programFolder) + QStringLiteral("Backup/");
    }
    settings.autoNumber = readBool(ini, QStringLiteral("AutoNumber"), false);
    settings.protectedLists = readBool(ini, QStringLiteral("Protected"), false);
    settings.synchronization = readBool(ini, QStringLiteral("Synchronization"), false);

    settings.rpcPort = readPort(ini, QStringLiteral("RpcPort"), base.rpcPort);
    settings.rpcAddress = ini.value(Section, QStringLiteral("RpcAddress")).trimmed();
    settings.synchPeers = readText(ini, QStringLiteral("SynchPeers"), base.synchPeers);
    settings.initialPassword
        = readText(ini, QStringLiteral("InitialPassword"), base.initialPassword);
    settings.builtInHost = readText(ini, QStringLiteral("BuiltInHost"), base.builtInHost);
    settings.builtInPort = readPort(ini, QStringLiteral("BuiltInPort"), base.builtInPort);
    settings.builtInDatabase
        = readText(ini, QStringLiteral("BuiltInDatabase"), base.builtInDatabase);
    settings.builtInUser = readText(ini, QStringLiteral("BuiltInUser"), base.builtInUser);
    settings.builtInPassword
        = readText(ini, QStringLiteral("BuiltInPassword"), base.builtInPassword);
    settings.envelopeKey = ini.value(Section, QStringLiteral("EnvelopeKey"));
    settings.maxConnections = readCount(ini, QStringLiteral("MaxConnections"), base.maxConnections);
    settings.maxConnectionsPerAddress
        = readCount(ini, QStringLiteral("MaxConnectionsPerAddress"), base.maxConnectionsPerAddress);
    settings.maxConnectionsBeforeLogin = readCount(
        ini, QStringLiteral("MaxConnectionsBeforeLogin"), base.maxConnectionsBeforeLogin);
    settings.maxConnectionsBeforeLoginPerAddress
        = readCount(ini,
                    QStringLiteral("MaxConnectionsBeforeLoginPerAddress"),
                    base.maxConnectionsBeforeLoginPerAddress);
    settings.trustedProxies = ini.value(Section, QStringLiteral("TrustedProxies")).trimmed();
    const QString attachments = ini.value(Section, QStringLiteral("AttachmentPath")).trimmed();
    // A relative path is taken from the program folder, not the working directory: "../files"
    // under "/srv/app" becomes "/srv/files/". An empty entry leaves the initial value.
    if (!attachments.isEmpty())
        settings.attachmentPath
            = withSlash(QDir::cleanPath(QDir(programFolder).absoluteFilePath(attachments)));
    return settings;
}

bool write(const ServerSettings &settings, const QString &iniPath, QString *error)
{
    IniFile ini;
    // An existing file that cannot be read stops the save, since writing anyway would lose its
    // other sections. The error pointer may be null.
    if (QFileInfo::exists(iniPath) && !ini.load(iniPath)) {
        if (error)
            *error = QStringLiteral("无法读取文件 %1").arg(iniPath);
        return false;
    }
    // Clearing the section first matters for the keys skipped below: a setting put back to its
    // default would otherwise keep its old line and be read back with the old value. Unknown keys
    // in the section go too.
    ini.eraseSection(Section);
    ini.setValue(Section, QStringLiteral("CounterType"), boolText(settings.counterType));
    ini.setValue(Section, QStringLiteral("Synchronization"), boolText(settings.synchronization));
    ini.setValue(Section, QStringLiteral("Protected"), boolText(settings.protectedLists));
    ini.setValue(Section, QStringLiteral("AutoNumber"), boolText(settings.autoNumber));
    ini.setValue(Section, QStringLiteral("DataConnectStr"), settings.connectionString());
    ini.setValue(Section, QStringLiteral("BackupSet"), settings.backupSet);
    ini.setValue(Section, QStringLiteral("BackupPath"), settings.backupPath);

    // Settings of this port appear only once they differ from their defaults.
    const ServerSettings base;
    // A value equal to its initial one gets no line, so a file that omits it follows that initial
    // value if it is changed later.
    const auto own = [&](const char *key, const QString &value, const QString &fallback) {
        if (value != fallback)
            ini.setValue(Section, QString::fromLatin1(key), value);
    };
    own("RpcPort", QString::number(settings.rpcPort), QString::number(base.rpcPort));
    own("RpcAddress", settings.rpcAddress, base.rpcAddress);
    own("SynchPeers", settings.synchPeers, base.synchPeers);
    own("InitialPassword", settings.initialPassword, base.initialPassword);
    own("BuiltInHost", settings.builtInHost, base.builtInHost);
    own("BuiltInPort", QString::number(settings.builtInPort), QString::number(base.builtInPort));
    own("BuiltInDatabase", settings.builtInDatabase, base.builtInDatabase);
    own("BuiltInUser", settings.builtInUser, base.builtInUser);
    own("BuiltInPassword", settings.builtInPassword, base.builtInPassword);
    own("EnvelopeKey", settings.envelopeKey, base.envelopeKey);
    own("MaxConnections",
        QString::number(settings.maxConnections),
        QString::number(base.maxConnections));
    own("MaxConnectionsPerAddress",
        QString::number(settings.maxConnectionsPerAddress),
        QString::number(base.maxConnectionsPerAddress));
    own("MaxConnectionsBeforeLogin",
        QString::number(settings.maxConnectionsBeforeLogin),
        QString::number(base.maxConnectionsBeforeLogin));
    own("MaxConnectionsBeforeLoginPerAddress",
        QString::number(settings.maxConnectionsBeforeLoginPerAddress),
        QString::number(base.maxConnectionsBeforeLoginPerAddress));
    own("AttachmentPath", settings.attachmentPath, base.attachmentPath);
    own("TrustedProxies", settings.trustedProxies, base.trustedProxies);

    if (!ini.save(iniPath, true)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(iniPath);
        return false;
    }
    return true;
}

bool writeWebCopy(const ServerSettings &settings, const QString &programFolder, QString *error)
{
    const QString webCopy = webCopyPath(programFolder);
    // No folder for the web service means there is nothing to copy to, which counts as success;
    // the folder is not created.
    if (!QFileInfo(QFileInfo(webCopy).absolutePath()).isDir())
        return true;
    // The web service keeps its attachments in the same folder as this server.
    ServerSettings shared = settings;
    // Resolved against this server's folder before writing, because fromIni() takes a relative
    // path from whatever program folder its caller passes. The change is made to a copy, so the
    // caller's settings stay as they were.
    shared.attachmentPath = settings.attachmentFolder(programFolder);
    return write(shared, webCopy, error);
}

bool save(const ServerSettings &settings,
          const QString &iniPath,
          const QString &programFolder,
          QString *error)
{
    // The copy is attempted only after the server's own file is written; if the copy then fails,
    // the result is false although the first file already holds the new settings.
    return write(settings, iniPath, error) && writeWebCopy(settings, programFolder, error);
}

} // namespace ServerSettingsFile

} // namespace Server

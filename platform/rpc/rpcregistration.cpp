#include "rpcregistration.h"

#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("Server");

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
    ini.setValue(kSection, QStringLiteral("ProgID"), QLatin1String(Rpc::ProgId));
    ini.setValue(kSection, QStringLiteral("CLSID"), QLatin1String(Rpc::ClsId));
    ini.setValue(kSection, QStringLiteral("Program"), QFileInfo(program).absoluteFilePath());
    ini.setValue(kSection, QStringLiteral("Port"), QString::number(port));
    return ini.save(path);
}

bool RpcRegistration::remove()
{
    const QString path = filePath();
    return !QFile::exists(path) || QFile::remove(path);
}

std::optional<RpcRegistration> RpcRegistration::read()
{
    IniFile ini;
    if (!ini.load(filePath()))
        return std::nullopt;
    RpcRegistration registration;
    registration.progId = ini.value(kSection, QStringLiteral("ProgID"));
    registration.clsId = ini.value(kSection, QStringLiteral("CLSID"));
    registration.program = ini.value(kSection, QStringLiteral("Program"));
    if (registration.progId.compare(QLatin1String(Rpc::ProgId), Qt::CaseInsensitive) != 0
        || registration.clsId.compare(QLatin1String(Rpc::ClsId), Qt::CaseInsensitive) != 0
        || registration.program.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const quint16 port = ini.value(kSection, QStringLiteral("Port")).toUShort(&ok);
    if (ok && port != 0)
        registration.port = port;
    return registration;
}

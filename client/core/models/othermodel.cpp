#include "othermodel.h"

#include "clientapp.h"
#include "clientstate.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "textcodec.h"
#include "transport.h"

namespace {
constexpr int SystemFunction = 100001;
constexpr int PublicFunction = 100012;

std::function<void()> &sysInfoListener()
{
    static std::function<void()> listener;
    return listener;
}
} // namespace

void OtherModel::setSysInfoListener(std::function<void()> listener)
{
    sysInfoListener() = std::move(listener);
}

bool OtherModel::loadSysInfo()
{
    QString doc;
    QString reply;
    if (!processOperation(SystemFunction, 200202, doc, reply))
        return false;
    clientState().sysInfo = reply;
    if (sysInfoListener())
        sysInfoListener()();
    return true;
}

bool OtherModel::loadBaseUnit()
{
    QString doc;
    setOperation(doc, PublicFunction, 400105);
    ParamDoc::setParam(doc, QStringLiteral("名称"), QStringLiteral("克"));
    QStringList ratios;
    if (!getFieldValues(doc, QStringLiteral("比率"), ratios))
        return false;
    bool gramIsBase = false;
    for (const QString &ratio : std::as_const(ratios)) {
        bool ok = false;
        if (NumberText::toDouble(ratio, &ok) == 1.0 && ok)
            gramIsBase = true;
    }
    clientState().gramIsBase = gramIsBase;
    if (!gramIsBase)
        clientState().baseUnit = QStringLiteral("公斤");
    return true;
}

bool OtherModel::login(const QString &user, const QString &password, QString &reply)
{
    QString doc;
    ParamDoc::setParam(doc, QStringLiteral("uid"), user);
    ParamDoc::setParam(doc, QStringLiteral("pwd"), md5Hex(password));
    ParamDoc::setParam(doc, QStringLiteral("Ver"), ClientApp::versionText());
    const Transport::LoginCalls loginCall;
    if (!processOperation(SystemFunction, 200103, doc, reply))
        return false;
    Transport::markLoggedIn();
    return true;
}

bool OtherModel::changePassword(const QString &oldPassword,
                                const QString &newPassword,
                                QString &reply)
{
    QString doc;
    ParamDoc::setParam(doc, QStringLiteral("OldPwd"), md5Hex(oldPassword));
    ParamDoc::setParam(doc, QStringLiteral("NewPwd"), md5Hex(newPassword));
    return processOperation(SystemFunction, 200102, doc, reply);
}

bool OtherModel::saveCompany(QString &doc, QString &reply)
{
    return processOperation(SystemFunction, 200203, doc, reply);
}

bool OtherModel::saveAutoNumber(QString &doc, QString &reply)
{
    return processOperation(SystemFunction, 200204, doc, reply);
}

bool OtherModel::setDefaultReportHead(QString &doc, QString &reply)
{
    return processOperation(SystemFunction, 200207, doc, reply);
}

bool OtherModel::saveOptions(QString &doc, QString &reply)
{
    return processOperation(SystemFunction, 200208, doc, reply);
}

bool OtherModel::deleteLog(QString &doc, QString &reply)
{
    return processOperation(SystemFunction, 200301, doc, reply);
}

bool OtherModel::clearLog(QString &reply)
{
    QString doc;
    return processOperation(SystemFunction, 200302, doc, reply);
}

bool OtherModel::getStockAlarm(QString &reply)
{
    QString doc;
    return processOperation(PublicFunction, 200206, doc, reply);
}

/*
 * Builds the requests of the system functions and hands them to processOperation or
 * getFieldValues. Most methods only add the operation code to a document, but three also change
 * state outside the object: loadSysInfo and loadBaseUnit write to clientState(), and login marks
 * the transport as logged in. They do so only after the request has succeeded.
 */
#include "othermodel.h"

#include "clientapp.h"
#include "clientstate.h"
#include "lookupreplies.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "registerfields.h"
#include "textcodec.h"
#include "transport.h"

using namespace Common;

namespace Client {

using namespace Protocol;

namespace {

// One listener for the whole process, shared by all model objects; setting another replaces it.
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
    if (!processOperation(Function::System, SystemOp::ReadCompany, doc, reply))
        return false;
    // Stored before the listener runs, so that the listener already reads the new text.
    clientState().sysInfo = reply;
    // Calling an empty std::function throws, so the listener is tested first.
    if (sysInfoListener())
        sysInfoListener()();
    return true;
}

bool OtherModel::loadBaseUnit()
{
    QString doc;
    setOperation(doc, Function::Shared, SharedOp::UnitByName);
    ParamDoc::setParam(doc, Lookups::Unit::Name, QStringLiteral("克"));
    QStringList ratios;
    if (!getFieldValues(doc, Lookups::Unit::Ratio, ratios))
        return false;
    // One ratio of 1 among the answers is enough. "1000" and "1" give true; a text that is no
    // number clears ok and does not count.
    bool gramIsBase = false;
    for (const QString &ratio : std::as_const(ratios)) {
        bool ok = false;
        if (NumberText::toDouble(ratio, &ok) == 1.0 && ok)
            gramIsBase = true;
    }
    clientState().gramIsBase = gramIsBase;
    // When the gram is the base unit, baseUnit keeps the value it had.
    if (!gramIsBase)
        clientState().baseUnit = QStringLiteral("公斤");
    return true;
}

bool OtherModel::login(const QString &user, const QString &password, QString &reply)
{
    QString doc;
    ParamDoc::setParam(doc, Element::UserId, user);
    ParamDoc::setParam(doc, Element::Password, md5Hex(password));
    ParamDoc::setParam(doc, Element::Version, ClientApp::versionText());
    // Named so that it lives until the function returns; a temporary would be gone before the
    // request is sent.
    const Transport::LoginCalls loginCall;
    if (!processOperation(Function::System, SystemOp::Login, doc, reply))
        return false;
    // Reached only after an accepted login; a refused one leaves the transport's state alone.
    Transport::markLoggedIn();
    return true;
}

bool OtherModel::changePassword(const QString &oldPassword,
                                const QString &newPassword,
                                QString &reply)
{
    // Both passwords are sent as digests, in the same form as in login.
    QString doc;
    ParamDoc::setParam(doc, Registers::Account::OldPassword, md5Hex(oldPassword));
    ParamDoc::setParam(doc, Registers::Account::ChangedPassword, md5Hex(newPassword));
    return processOperation(Function::System, SystemOp::ChangePassword, doc, reply);
}

bool OtherModel::saveCompany(QString &doc, QString &reply)
{
    return processOperation(Function::System, SystemOp::SaveCompany, doc, reply);
}

bool OtherModel::saveAutoNumber(QString &doc, QString &reply)
{
    return processOperation(Function::System, SystemOp::SaveAutoNumberFlags, doc, reply);
}

bool OtherModel::setDefaultReportHead(QString &doc, QString &reply)
{
    return processOperation(Function::System, SystemOp::SaveReportHead, doc, reply);
}

bool OtherModel::saveOptions(QString &doc, QString &reply)
{
    return processOperation(Function::System, SystemOp::SaveOtherOptions, doc, reply);
}

bool OtherModel::deleteLog(QString &doc, QString &reply)
{
    return processOperation(Function::System, SystemOp::DeleteUserLog, doc, reply);
}

bool OtherModel::clearLog(QString &reply)
{
    // Stays empty: unlike deleteLog, this request names no entry.
    QString doc;
    return processOperation(Function::System, SystemOp::ClearUserLogs, doc, reply);
}

bool OtherModel::getStockAlarm(QString &reply)
{
    QString doc;
    return processOperation(Function::Shared, SharedOp::CountStockAlarms, doc, reply);
}

} // namespace Client

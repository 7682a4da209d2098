#include "accountsmodel.h"

#include "linerules.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "passwordhash.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;
using namespace Common::Registers;

namespace Server {

TINTORA_REGISTER_MODEL(Protocol::Function::Accounts, AccountsModel)

using namespace Protocol;
using namespace RegisterHelpers;

namespace {

const QString NoAccount = QStringLiteral("帐号不存在!");

bool accountExists(Database &db, const QString &uid)
{
    return count(db, "select count(*) from system where uid=:uid", {{":uid", uid}}) == 1;
}

void refuseMissingAccount(Database &db, const QString &uid)
{
    if (!accountExists(db, uid))
        throw Refusal(NoAccount);
}

} // namespace

bool AccountsModel::checkRight(const QString &operation)
{
    switch (NumberText::toIntDef(operation, NoCode)) {
    case AccountsOp::ResetPassword:
    case AccountsOp::AddAccount:
    case AccountsOp::SaveRights:
    case AccountsOp::DeleteAccount:
        return user().isAdministrator();
    default:
        return true;
    }
}

// Every code that Execute does not serve answers the no-permission text.
bool AccountsModel::execute(const Params &params, QString &msg)
{
    msg = NoPermission;
    const QString operation = Param::text(params, Element::Operation);
    if (!checkRight(operation))
        return false;
    switch (NumberText::toIntDef(operation, NoCode)) {
    case AccountsOp::ResetPassword:
        return resetPassword(params, msg);
    case AccountsOp::AddAccount:
        return addAccount(params, msg);
    case AccountsOp::SaveRights:
        return saveAuthority(params, msg);
    case AccountsOp::DeleteAccount:
        return deleteAccount(params, msg);
    default:
        return false;
    }
}

QList<int> AccountsModel::queryOperations() const
{
    return {AccountsOp::RightsCatalogue, AccountsOp::AccountNames, AccountsOp::AccountRights};
}

void AccountsModel::query(const Params &params, int &recordCount)
{
    switch (Param::operation(params)) {
    case AccountsOp::RightsCatalogue:
        openList(params,
                 recordCount,
                 QStringLiteral("select ID,ModuleName,FunctionName from authority order by ID"),
                 {},
                 false);
        break;
    case AccountsOp::AccountNames:
        // Built-in administrators first, for the login box.
        openList(params,
                 recordCount,
                 QStringLiteral("select uid from system order by super desc,uid"),
                 {},
                 false);
        break;
    case AccountsOp::AccountRights:
        openList(params,
                 recordCount,
                 QStringLiteral("select authority from system where uid=:uid"),
                 {{":uid", Param::text(params, Element::UserId)}},
                 false);
        break;
    default:
        appendLog(UnknownOperation);
        break;
    }
}

// A new account starts without rights and is never a built-in administrator.
bool AccountsModel::addAccount(const Params &params, QString &msg)
{
    const QString uid = Param::text(params, Element::UserId);
    const auto check = [&] {
        Refusal::raiseIf(checkKeyText(
            {}, QStringLiteral("system"), QStringLiteral("uid"), uid, QStringLiteral("帐号")));
        if (count(db(), "select count(*) from system where uid=:uid", {{":uid", uid}}) != 0)
            throw Refusal(QStringLiteral("帐号已经存在!"));
    };
    const QString hash = PasswordHash::hash(textParam(params, Account::NewPassword));
    const auto write = [&] {
        execSql(db(),
                "insert into system(uid,passwd,authority,super) values(:uid,:pwd,:authority,0)",
                {{":uid", uid}, {":pwd", hash}, {":authority", QString(128, QLatin1Char('0'))}});
    };
    return runWrite(
        msg,
        {QStringLiteral("帐号建立时更新错误!"), QStringLiteral("建立帐号:") + uid, check},
        write);
}

bool AccountsModel::saveAuthority(const Params &params, QString &msg)
{
    const QString uid = Param::text(params, Element::UserId);
    const auto write = [&] {
        execSql(db(),
                "update system set authority=:authority where uid=:uid",
                {{":uid", uid}, {":authority", textParam(params, Account::Rights)}});
    };
    const auto check = [&] {
        refuseMissingAccount(db(), uid);
    };
    return runWrite(
        msg,
        {QStringLiteral("帐号修改时更新错误!"), QStringLiteral("修改帐号:") + uid, check},
        write);
}

// Built-in administrator accounts (super 1) are never deleted.
bool AccountsModel::deleteAccount(const Params &params, QString &msg)
{
    const QString uid = Param::text(params, Element::UserId);
    const auto check = [&] {
        const bool exists = accountExists(db(), uid);
        if (count(db(), "select count(*) from system where uid=:uid and super=1", {{":uid", uid}})
            != 0)
            throw Refusal(QStringLiteral("不能删除系统内置管理员帐号!"));
        if (!exists)
            throw Refusal(NoAccount);
    };
    const auto write = [&] {
        execSql(db(), "delete from system where uid=:uid and super=0", {{":uid", uid}});
        endSessions(uid);
    };
    return runWrite(
        msg,
        {QStringLiteral("帐号删除时更新错误!"), QStringLiteral("删除帐号:") + uid, check},
        write);
}

bool AccountsModel::resetPassword(const Params &params, QString &msg)
{
    const QString uid = Param::text(params, Element::UserId);
    const QString hash = PasswordHash::hash(textParam(params, Element::Password));
    const auto write = [&] {
        execSql(
            db(), "update system set passwd=:pwd where uid=:uid", {{":uid", uid}, {":pwd", hash}});
        endSessions(uid);
    };
    const auto check = [&] {
        refuseMissingAccount(db(), uid);
    };
    const bool reset = runWrite(
        msg,
        {QStringLiteral("密码重置时更新错误!"), QStringLiteral("密码重置:") + uid, check},
        write);
    // An administrator who resets the own password goes on in this session.
    if (reset && uid == user().uid)
        user().credential = hash;
    return reset;
}

} // namespace Server

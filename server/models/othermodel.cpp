/*
 * Answers the system operations: login, password change, server date, company data and options,
 * and the user log. The constructor's table names no rights, so the methods that need one check it
 * themselves, through maySaveSettings or isAdministrator. login fills the session behind user(),
 * and the password change and the log search read the account from there, not from the request.
 * Company data and options are name and value rows of one table, so a save has to delete just the
 * rows it owns. Many methods put the refusal text into msg before a test, so that a plain return
 * false answers with it.
 */
#include "othermodel.h"

#include "authority.h"
#include "datetext.h"
#include "globals.h"
#include "guid.h"
#include "loginaddresses.h"
#include "loginthrottle.h"
#include "modelregistry.h"
#include "passwordhash.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerhelpers.h"
#include "schema.h"
#include "sqlquery.h"
#include "textcodec.h"
#include "transaction.h"

#include <QDateTime>

using namespace Common;
using namespace Common::Registers;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::System, OtherModel)

namespace {

const QString SaveFailed = QStringLiteral("数据保存失败！");
// The default least stock of new materials and premixes, a whole number as their dialogs read it.
const NumberRule LeastStock{
    QStringLiteral("默认最小库存"), NumberSign::Signed, true, Limits::Weight, true};

// Shared by the two saves that run it as the check of their write, so that a bad value is refused
// before rows are deleted.
void checkLeastStock(const Params &params)
{
    Refusal::raiseIf(checkNumber({}, LeastStock, Param::text(params, Option::LeastStock)));
}

} // namespace

// The two null entries after each operation are where other models name a menu and a right.
// Handlers that answer through msg stand in the fourth place, list handlers in the fifth with null
// before them.
OtherModel::OtherModel()
    : TableModel(
        QString(),
        {
            {SystemOp::ChangePassword, nullptr, nullptr, &OtherModel::updatePassword},
            {SystemOp::Login, nullptr, nullptr, &OtherModel::login},
            {SystemOp::ServerDate, nullptr, nullptr, &OtherModel::serverDate},
            {SystemOp::ReadCompany, nullptr, nullptr, &OtherModel::readCompany},
            {SystemOp::SaveCompany, nullptr, nullptr, &OtherModel::saveCompanyInfo},
            {SystemOp::SaveAutoNumberFlags, nullptr, nullptr, &OtherModel::saveAutoNumberFlags},
            {SystemOp::SaveReportHead, nullptr, nullptr, &OtherModel::saveReportHead},
            {SystemOp::SaveOtherOptions, nullptr, nullptr, &OtherModel::saveOtherOptions},
            {SystemOp::DeleteUserLog, nullptr, nullptr, &OtherModel::deleteUserLog},
            {SystemOp::ClearUserLogs, nullptr, nullptr, &OtherModel::clearUserLogs},
            {SystemOp::SearchUserLog, nullptr, nullptr, nullptr, &OtherModel::searchUserLog},
            {SystemOp::ListCompany, nullptr, nullptr, nullptr, &OtherModel::listCompany},
        })
{}

// Tests version, lock and password in that order, with msg set to the matching refusal before
// each. It leaves the session untouched; login fills it after a true result.
bool OtherModel::checkLogin(const Params &params, QString &msg, QString &credential)
{
    msg = QStringLiteral("拒绝登陆，原因是您的软件版本与服务端不一致，服务端版本号：")
          + QLatin1String(Globals::ServerVersion) + QStringLiteral("！");
    // The whole text must agree apart from case: 2.0a matches 2.0A, but 2.0 does not match 2.0.0.
    if (Param::text(params, Element::Version)
            .compare(QLatin1String(Globals::ServerVersion), Qt::CaseInsensitive)
        != 0)
        return false;
    const QString uid = Param::text(params, Element::UserId);
    LoginThrottle throttle(db(), uid, peerAddress());
    // Asked before the account is read and the password is checked, so an attempt during the lock
    // costs no hash and is not counted as a further failure.
    if (const int wait = throttle.lockedSeconds(); wait > 0) {
        msg = LoginThrottle::lockedText(wait);
        return false;
    }
    // One text serves an unknown account and a wrong password, so the answer does not tell which
    // it was.
    msg = QStringLiteral("帐号不存在或密码错误！");
    SqlQuery query(db(), "select authority,super,passwd from system where uid=:uid");
    query.bind(":uid", uid).exec();
    QString authority;
    QString stored;
    int rows = 0;
    int super = 0;
    while (query.next()) {
        // The values of the last row stay in the variables, but they count only when exactly one
        // row was found.
        ++rows;
        authority = query.value(0).toString();
        super = query.value(1).toInt();
        stored = query.value(2).toString();
    }
    // The password of an account that logged in from this address before is checked ahead of
    // those of strangers, and theirs ahead of those of addresses whose recent logins all failed.
    LoginAddresses::refresh(db());
    const bool failing = LoginAddresses::precedence(peerAddress()) == Precedence::Failing;
    // A known address wins over a failing one: an account that logged in from here before gets
    // Usual even while other logins from this address fail. With no row or several rows the
    // address is not looked up, and the turn is Failing or New.
    const PasswordHash::Turn turn{peerAddress(),
                                  rows == 1 && LoginAddresses::known(db(), uid, peerAddress())
                                      ? Precedence::Usual
                                  : failing ? Precedence::Failing
                                            : Precedence::New};
    // The row count comes first, so matches is not called without a single stored hash to compare
    // with.
    if (rows != 1 || !PasswordHash::matches(stored, Param::text(params, Element::Password), turn)) {
        // The failure is noted twice: for the address, whose precedence later logins ask for, and
        // in the throttle, which holds the lock.
        LoginAddresses::failed(peerAddress());
        throttle.failed();
        Globals::instance().appendLog(
            logStamp() + QStringLiteral(":用户 %1 从地址 %2 登录失败.").arg(uid, peerAddress()));
        return false;
    }
    throttle.succeeded();
    LoginAddresses::remember(db(), uid, peerAddress());
    credential = stored;
    // msg still holds the refusal set above; it has to be emptied before it can become the reply
    // that setParam fills.
    msg.clear();
    ParamDoc::setParam(msg, "Authority", Authority::ofAccount(authority, super == 1));
    return true;
}

bool OtherModel::login(const Params &params, QString &msg)
{
    QString credential;
    if (!checkLogin(params, msg, credential))
        return false;
    // checkLogin hands the authority over inside msg, so it is read back from the reply before
    // more values are added.
    user().authority = ParamDoc::getParam(msg, "Authority");
    user().uid = Param::text(params, Element::UserId);
    // The new GUID makes the token differ at each login, also for the same account.
    user().token = md5Hex(user().uid + newGuidString(false));
    user().credential = credential;
    ParamDoc::setParam(msg, Element::Token, user().token);
    ParamDoc::setParam(msg, "sAuthority", user().authority);
    addToken(user().uid, user().token);
    Globals::instance().appendLog(logStamp() + QStringLiteral(":用户 ") + user().uid
                                  + QStringLiteral(" 已经连接到服务器."));
    // The login has already succeeded here, so a sent password equal to this digest means the
    // account still has the initial password. The comparison works on the MD5 text, the form in
    // which the client has to send it.
    if (user().uid == QLatin1String("system")
        && Param::text(params, Element::Password)
               == md5Hex(Globals::instance().settings().initialPassword)) {
        Globals::instance().appendLog(logStamp() + QLatin1Char(' ')
                                      + Schema::initialPasswordWarning());
        ParamDoc::setParam(msg, Element::InitialPassword, true);
    }
    return true;
}

// Changes the password of the session's own account; a user id in the request is not read.
bool OtherModel::updatePassword(const Params &params, QString &msg)
{
    msg = QStringLiteral("帐号不存在!");
    SqlQuery account(db(), "select passwd from system where uid=:uid");
    account.bind(":uid", user().uid).exec();
    QStringList stored;
    while (account.next())
        stored << account.value(0).toString();
    // Exactly one row is needed before first() is read. A wrong old password gets the same text as
    // a missing account.
    if (stored.size() != 1
        || !PasswordHash::matches(stored.first(), Param::text(params, Account::OldPassword)))
        return false;
    // Hashed before runWrite, so the write itself does not wait for the hash.
    const QString newHash = PasswordHash::hash(Param::text(params, Account::ChangedPassword));
    const bool changed
        = runWrite(msg, {QStringLiteral("修改密码时更新错误!"), QStringLiteral("修改密码.")}, [&] {
              SqlQuery(db(), "update system set passwd=:pass2 where uid=:uid and passwd=:pass1")
                  .bind(":pass2", newHash)
                  .bind(":uid", user().uid)
                  .bind(":pass1", stored.first())
                  .exec();
              endSessions(user().uid);
          });
    // The session keeps the stored hash that login put there, so it follows the new one, but only
    // after the write succeeded.
    if (changed)
        user().credential = newHash;
    return changed;
}

bool OtherModel::serverDate(const Params &, QString &msg)
{
    msg.clear();
    ParamDoc::setParam(msg, "date", QDateTime::currentDateTime());
    return true;
}

bool OtherModel::readCompany(const Params &, QString &msg)
{
    msg = QStringLiteral("没有找到相关记录");
    SqlQuery query(db(), "Select ValName,ValText from Company");
    query.exec();
    // Collected apart from msg, which must keep the refusal text until at least one row was found.
    QString reply;
    bool any = false;
    while (query.next()) {
        any = true;
        ParamDoc::setParam(reply, query.value(0).toString(), query.value(1).toString());
    }
    if (!any)
        return false;
    msg = reply;
    return true;
}

// The company information, numbering and options are the system settings: changing them needs
// the right the client's settings screens need. The refusal is the model's one no-permission
// text, which a session that has not logged in gets too.
bool OtherModel::maySaveSettings(QString &msg)
{
    if (hasRight(QStringLiteral("系统设置"), QStringLiteral("修改")))
        return true;
    msg = noPermissionText();
    return false;
}

// Replaces the company rows as a whole: a field stored before but missing from the request is gone
// afterwards.
bool OtherModel::saveCompanyInfo(const Params &params, QString &msg)
{
    if (!maySaveSettings(msg))
        return false;
    msg = SaveFailed;
    const int count = ParamDoc::getChildCount(params.text(), "Request");
    // The loop below skips the function and operation elements, so three children are the fewest
    // that can carry a value besides these two. With fewer, the delete would run with nothing to
    // put back.
    if (count < 3)
        return false;
    const auto check = [&] {
        checkLeastStock(params);
    };
    const bool ok = runWrite(msg, {SaveFailed, QStringLiteral("系统初始化."), check}, [&] {
        QStringList conditions;
        QVariantMap values;
        // The company rows that hold system options stay.
        for (int i = 0; i < Option::All.size(); ++i) {
            // Yields Valname<>:v1 and Valname<>:v2 and so on, one term per option. Option::All
            // must not be empty, or the delete would end in a bare where.
            conditions << QStringLiteral("Valname<>:v%1").arg(i + 1);
            values.insert(QStringLiteral(":v%1").arg(i + 1), Option::All.at(i).name);
        }
        execSql(db(), "Delete from Company where " + conditions.join(" and "), values);
        // The children are numbered from 1, so the loop includes count itself.
        for (int i = 1; i <= count; ++i) {
            const QString name = ParamDoc::getChildName(params.text(), "Request", i);
            const QVariant value = ParamDoc::getChildValue(params.text(), "Request", i);
            // Elements without a name or with a null value leave no row; the two that address the
            // call are matched without regard to case.
            if (name.isEmpty() || value.isNull()
                || name.compare(Element::Function, Qt::CaseInsensitive) == 0
                || name.compare(Element::Operation, Qt::CaseInsensitive) == 0) {
                continue;
            }
            execSql(db(),
                    "Insert Into Company(ValName,ValText) Values(:n,:t)",
                    {{":n", name}, {":t", value.toString()}});
        }
    });
    if (ok)
        msg.clear();
    return ok;
}

// Deletes and inserts instead of updating, so an option that had no row yet gets one, and repeated
// rows of one name shrink to a single row. Names outside options are not touched.
bool OtherModel::saveOptions(const Params &params,
                             QString &msg,
                             const FieldList &options,
                             const QString &logText,
                             const std::function<void()> &check)
{
    if (!maySaveSettings(msg))
        return false;
    const bool ok = runWrite(msg, {SaveFailed, logText, check}, [&] {
        for (const Field &option : options)
            execSql(db(), "Delete from Company where Valname=:n", {{":n", option.name}});
        for (const Field &option : options) {
            execSql(db(),
                    "Insert Into Company(ValName,ValText) Values(:n,:t)",
                    {{":n", option.name}, {":t", Param::text(params, option)}});
        }
    });
    if (ok)
        msg.clear();
    return ok;
}

bool OtherModel::saveAutoNumberFlags(const Params &params, QString &msg)
{
    return saveOptions(params, msg, {Option::AutoNumber}, QStringLiteral("设置自动编号."));
}

bool OtherModel::saveReportHead(const Params &params, QString &msg)
{
    return saveOptions(params, msg, {Option::ReportHead}, QStringLiteral("自定义报表头."));
}

bool OtherModel::saveOtherOptions(const Params &params, QString &msg)
{
    // The least stock is among the values the client's dialogs read as a number, so this save
    // passes the check; the two saves above pass none.
    return saveOptions(
        params, msg, Option::Others, QStringLiteral("其它设置."), [&] { checkLeastStock(params); });
}

bool OtherModel::deleteUserLog(const Params &params, QString &msg)
{
    if (!user().isAdministrator()) {
        msg = QStringLiteral("只有管理员可以删除日志!");
        return false;
    }
    msg = QStringLiteral("记录不存在！");
    // A 序号 that is no whole number names no entry.
    const std::optional<qint64> id = RegisterHelpers::integerParam(params, "序号");
    // The test of id comes first, as the query dereferences it. Anything but exactly one matching
    // entry gets the refusal set above.
    if (!id
        || SqlQuery(db(), "select count(*) from UserLogs where 序号=:id")
                   .bind(":id", *id)
                   .scalar()
                   .toInt()
               != 1)
        return false;
    // Only an error text is passed, here and in clearUserLogs, where the settings saves also pass
    // a text for the log.
    return runWrite(msg, QStringLiteral("删除日志时更新错误!"), [&] {
        execSql(db(), "Delete from UserLogs where 序号=:id", {{":id", *id}});
    });
}

bool OtherModel::clearUserLogs(const Params &, QString &msg)
{
    if (!user().isAdministrator()) {
        msg = QStringLiteral("只有管理员可以清除日志!");
        return false;
    }
    msg = QStringLiteral("没有可清除的记录！");
    // An empty log is refused with its own text instead of being reported as cleared.
    if (SqlQuery(db(), "select count(*) from UserLogs").scalar().toInt() == 0)
        return false;
    return runWrite(
        msg, QStringLiteral("清除日志时更新错误!"), [&] { execSql(db(), "Delete from UserLogs"); });
}

void OtherModel::searchUserLog(const Params &params, int &recordCount)
{
    try {
        // The end day is included whole: entries are compared before the day after it.
        const QString key = Param::text(params, "skey");
        QString sql = QStringLiteral("Select * from UserLogs Where %1 and 日期>=:d1 and 日期<:d2")
                          .arg(db().likeTerm(QStringLiteral("描述"), QStringLiteral(":skey"), key));
        // An end date of 31 March is bound as 1 April, so an entry of 31 March 23:59 is still
        // found.
        QVariantMap values{
            {":skey", key},
            {":d1", DateText::toDateOrToday(Param::text(params, "开始日期"))},
            {":d2", DateText::toDateOrToday(Param::text(params, "结束日期")).addDays(1)},
        };
        // Others see only their own entries; the name bound here is the session's, so the request
        // cannot choose another.
        if (!user().isAdministrator()) {
            sql += QStringLiteral(" and 用户=:uid");
            values.insert(":uid", user().uid);
        }
        // Newest first; 序号 settles the order of entries with the same 日期.
        sql += QStringLiteral(" order by 日期 desc,序号 desc");
        openList(params, recordCount, sql, values, false);
    } catch (const std::exception &) {
        appendLog(QStringLiteral("查询错误:") + params.text());
    }
}

void OtherModel::listCompany(const Params &params, int &recordCount)
{
    try {
        openList(params, recordCount, "select * from company", {}, false);
    } catch (const std::exception &) {
        // A list has no msg to answer with, so a failure is only written to the log.
        appendLog(QStringLiteral("查询错误:") + params.text());
    }
}

} // namespace Server

/*
 * Keeps the custom report headers, rows of title and content that are picked by 序号. Add stores a
 * row without a check, while modify and remove first pass through refuseMissingHeader, which also
 * guards the dereference of the number in their writes. All three hand their error text, log text
 * and SQL to runWrite; list opens one fixed query.
 */
#include "reportsetmodel.h"

#include "modelregistry.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;
using namespace Common::Registers;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::ReportHeaders, ReportSetModel)

using namespace RegisterHelpers;

namespace {

// Refuses a header the request does not name; a 序号 that is not a number names none.
void refuseMissingHeader(Database &db, const std::optional<qint64> &id)
{
    // An empty id ends the expression before the query, so it is refused like a number without a
    // row.
    const bool found
        = id && count(db, "select count(*) from 自定义表头 where 序号=:id", {{":id", *id}}) == 1;
    if (!found)
        throw Refusal(QStringLiteral("记录不存在！"));
}

} // namespace

ReportSetModel::ReportSetModel()
    : TableModel(NoPermissionWide,
                 {
                     {Op::Add, "系统设置", "新增", &ReportSetModel::add},
                     {Op::Modify, "系统设置", "修改", &ReportSetModel::modify},
                     {Op::Remove, "系统设置", "删除", &ReportSetModel::remove},
                     {Op::List, "系统设置", "查看", nullptr, &ReportSetModel::list},
                 })
{}

// Titles need not be unique: every add stores a row.
bool ReportSetModel::add(const Params &params, QString &msg)
{
    // Read outside the write because the log text needs it too. No check is passed to runWrite,
    // and the insert leaves 序号 to the table.
    const QString title = textParam(params, ReportHeader::Title);
    const auto write = [&] {
        execSql(db(),
                "insert into 自定义表头(标题,内容) values(:t,:c)",
                {{":t", title}, {":c", textParam(params, ReportHeader::Content)}});
    };
    return runWrite(
        msg,
        {QStringLiteral("资料建立时更新错误！"), QStringLiteral("添加自定义表头:") + title},
        write);
}

bool ReportSetModel::modify(const Params &params, QString &msg)
{
    const QString title = textParam(params, ReportHeader::Title);
    // Stays empty when the request's 序号 is not a number. The check below refuses that case, so it
    // must run before the write, although it is defined after it.
    const std::optional<qint64> id = integerParam(params, ReportHeader::Id);
    const auto write = [&] {
        // Title and content are both replaced on each modify; there is no way here to change one
        // and keep the other's stored value.
        execSql(db(),
                "update 自定义表头 set 标题=:t,内容=:c where 序号=:id",
                {{":t", title}, {":c", textParam(params, ReportHeader::Content)}, {":id", *id}});
    };
    const auto check = [&] {
        refuseMissingHeader(db(), id);
    };
    return runWrite(
        msg,
        {QStringLiteral("资料修改时更新错误！"), QStringLiteral("修改自定义表头:") + title, check},
        write);
}

bool ReportSetModel::remove(const Params &params, QString &msg)
{
    const std::optional<qint64> id = integerParam(params, ReportHeader::Id);
    const auto write = [&] {
        // Relies on the check having refused an empty id, as in modify.
        execSql(db(), "delete from 自定义表头 where 序号=:id", {{":id", *id}});
    };
    const auto check = [&] {
        refuseMissingHeader(db(), id);
    };
    // The title sent with the request serves the log text alone and is not compared with the
    // stored one.
    return runWrite(msg,
                    {QStringLiteral("资料删除时更新错误！"),
                     QStringLiteral("删除自定义表头:") + Param::text(params, ReportHeader::Title),
                     check},
                    write);
}

// Newest first.
void ReportSetModel::list(const Params &params, int &recordCount)
{
    // The highest 序号 comes first. The statement has no placeholders, hence the empty set of
    // values.
    openList(params,
             recordCount,
             QStringLiteral("select 序号,标题,内容 from 自定义表头 order by 序号 desc"),
             {},
             false);
}

} // namespace Server

#include "unitsmodel.h"

#include "linerules.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerfields.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;
using namespace Common::Registers;

namespace Server {

using namespace Protocol;

TINTORA_REGISTER_MODEL(Function::Units, UnitsModel)

using namespace RegisterHelpers;

namespace {

const QString PortionUnit = QStringLiteral("份");
const QString PortionReserved = QStringLiteral("份是配方的默认单位不能添加！");
const QString MissingOrFixed = QStringLiteral("记录不存在或者该记录是系统默认单位！");

// Tables whose lines name a unit; a unit they use is not deleted.
const QStringList UnitUsers{"物料报损明细",
                            "物料进仓明细",
                            "物料转移明细",
                            "生产主表",
                            "报损明细",
                            "报价明细",
                            "送货明细",
                            "退货明细"};

bool changeable(Database &db, const QString &name)
{
    return count(db, "select count(*) from 计量单位 where 名称=:n and isDefault=0", {{":n", name}})
           == 1;
}

} // namespace

UnitsModel::UnitsModel()
    : TableModel(NoPermissionWide,
                 {
                     {Op::Add, "计量单位管理", "新增", &UnitsModel::add},
                     {Op::Modify, "计量单位管理", "修改", &UnitsModel::modify},
                     {Op::Remove, "计量单位管理", "删除", &UnitsModel::remove},
                     {Op::List, "计量单位管理", "查看", nullptr, &UnitsModel::list},
                 })
{}

bool UnitsModel::add(const Params &params, QString &msg)
{
    const QString name = Param::text(params, Unit::Name);
    if (name == PortionUnit) {
        msg = PortionReserved;
        return false;
    }
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(),
                                     params,
                                     QStringLiteral("计量单位"),
                                     Unit::All,
                                     {.numbers = {{Unit::Ratio, NumberSign::Positive}}}));
        if (count(db(), "select count(*) from 计量单位 where 名称=:n", {{":n", name}}) != 0)
            throw Refusal(QStringLiteral("记录已经存在！"));
    };
    const auto write = [&] {
        const double ratio = Param::number(params, Unit::Ratio);
        execSql(db(),
                "insert into 计量单位(名称,比率,备注,isDefault) values(:n,:ratio,:r,0)",
                {{":n", name}, {":ratio", ratio}, {":r", textParam(params, Unit::Remark)}});
    };
    return runWrite(
        msg,
        {QStringLiteral("计量单位建立时更新错误！"), QStringLiteral("添加计量单位:") + name, check},
        write);
}

// Only the note changes; the ratio stays as it was added.
bool UnitsModel::modify(const Params &params, QString &msg)
{
    const QString name = Param::text(params, Unit::Name);
    if (name == PortionUnit) {
        msg = PortionReserved;
        return false;
    }
    const auto check = [&] {
        Refusal::raiseIf(
            checkValues(db(), params, QStringLiteral("计量单位"), Unit::All, {}, false));
        if (!changeable(db(), name))
            throw Refusal(MissingOrFixed);
    };
    const auto write = [&] {
        execSql(db(),
                "update 计量单位 set 备注=:r where 名称=:n",
                {{":n", name}, {":r", textParam(params, Unit::Remark)}});
    };
    return runWrite(
        msg,
        {QStringLiteral("计量单位修改时更新错误！"), QStringLiteral("修改计量单位:") + name, check},
        write);
}

bool UnitsModel::remove(const Params &params, QString &msg)
{
    const QString name = Param::text(params, Unit::Name);
    const auto check = [&] {
        const bool found = changeable(db(), name);
        bool used = false;
        for (const QString &table : UnitUsers) {
            used = count(db(),
                         QStringLiteral("select count(*) from %1 where 单位=:n").arg(table),
                         {{":n", name}})
                       != 0
                   || used;
        }
        if (used)
            throw Refusal(QStringLiteral("该单位币种已经在使用中不能删除！"));
        if (!found)
            throw Refusal(MissingOrFixed);
    };
    const auto write = [&] {
        execSql(db(), "delete from 计量单位 where 名称=:n", {{":n", name}});
    };
    return runWrite(
        msg,
        {QStringLiteral("计量单位删除时更新错误！"), QStringLiteral("删除计量单位:") + name, check},
        write);
}

void UnitsModel::list(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             QStringLiteral("select 名称,比率,备注,isDefault from 计量单位 order by 名称"),
             {},
             false);
}

} // namespace Server

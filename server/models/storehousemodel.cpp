#include "storehousemodel.h"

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

TINTORA_REGISTER_MODEL(Function::Warehouses, StorehouseModel)

using namespace RegisterHelpers;

StorehouseModel::StorehouseModel()
    : TableModel(NoPermissionWide,
                 {
                     {Op::Add, "仓库管理", "新增", &StorehouseModel::add},
                     {Op::Modify, "仓库管理", "修改", &StorehouseModel::modify},
                     {Op::Remove, "仓库管理", "删除", &StorehouseModel::remove},
                     {Op::List, "仓库管理", "查看", nullptr, &StorehouseModel::list},
                 })
{}

// A new warehouse gets a stock row for every item: no stock yet, at the item's cost price, as
// every other stock row of the item has it (a unit cost of 0 valued the stock and the cost of
// what left that warehouse at nothing).
bool StorehouseModel::add(const Params &params, QString &msg)
{
    const QString name = Param::text(params, Warehouse::Name);
    const auto check = [&] {
        Refusal::raiseIf(checkValues(db(), params, QStringLiteral("仓库资料"), Warehouse::All, {}));
        if (count(db(), "select count(*) from 仓库资料 where 仓库名=:n", {{":n", name}}) != 0)
            throw Refusal(QStringLiteral("记录已经存在！"));
    };
    const auto write = [&] {
        execSql(db(),
                "insert into 仓库资料(仓库名,备注,isDefault) values(:n,:r,0)",
                {{":n", name}, {":r", textParam(params, Warehouse::Remark)}});
        // A stock row left behind under this name (a posting to a warehouse deleted earlier) is
        // kept rather than making the add fail on its key.
        execSql(db(),
                "insert into 物料仓库明细(仓库,物料编号,单价,仓存量,初始库存) "
                "select CAST(:n AS text),m.物料编号,COALESCE(m.货价,0),0,0 from 物料仓库主表 m "
                "where not exists (select 1 from 物料仓库明细 d "
                "where d.仓库=:n2 and d.物料编号=m.物料编号)",
                {{":n", name}, {":n2", name}});
    };
    return runWrite(
        msg,
        {QStringLiteral("仓库资料建立时更新错误！"), QStringLiteral("添加仓库:") + name, check},
        write);
}

// Only the note changes; the name is the warehouse's key everywhere.
bool StorehouseModel::modify(const Params &params, QString &msg)
{
    const QString name = Param::text(params, Warehouse::Name);
    const auto check = [&] {
        Refusal::raiseIf(
            checkValues(db(), params, QStringLiteral("仓库资料"), Warehouse::All, {}, false));
        if (count(db(), "select count(*) from 仓库资料 where 仓库名=:n", {{":n", name}}) != 1)
            throw Refusal(QStringLiteral("记录不存在！"));
    };
    const auto write = [&] {
        execSql(db(),
                "update 仓库资料 set 备注=:r where 仓库名=:n",
                {{":n", name}, {":r", textParam(params, Warehouse::Remark)}});
    };
    return runWrite(
        msg,
        {QStringLiteral("仓库资料修改时更新错误！"), QStringLiteral("修改仓库:") + name, check},
        write);
}

// A default warehouse, or one with journaled stock movements, stays; otherwise it goes with all
// its stock rows.
bool StorehouseModel::remove(const Params &params, QString &msg)
{
    const QString name = Param::text(params, Warehouse::Name);
    const auto check = [&] {
        const bool deletable
            = count(db(),
                    "select count(*) from 仓库资料 where 仓库名=:n and isDefault=0",
                    {{":n", name}})
              == 1;
        const bool used
            = count(db(), "select count(*) from 库存变动 where 仓库=:n", {{":n", name}}) != 0;
        if (used)
            throw Refusal(QStringLiteral("该仓库已经在使用中不能删除！"));
        if (!deletable)
            throw Refusal(QStringLiteral("记录不存在或者该记录是系统默认仓库！"));
    };
    const auto write = [&] {
        execSql(db(), "delete from 仓库资料 where 仓库名=:n", {{":n", name}});
        execSql(db(), "delete from 物料仓库明细 where 仓库=:n", {{":n", name}});
    };
    return runWrite(
        msg,
        {QStringLiteral("仓库资料删除时更新错误！"), QStringLiteral("删除仓库:") + name, check},
        write);
}

void StorehouseModel::list(const Params &params, int &recordCount)
{
    openList(
        params,
        recordCount,
        QStringLiteral("select 仓库名,备注,isDefault from 仓库资料 order by isDefault desc,仓库名"),
        {},
        false);
}

} // namespace Server

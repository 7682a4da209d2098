/*
 * Builds the list of rights, each an id with a module and a function name, from two constant
 * tables. The shipped modules get consecutive ids from a running counter, while each newer module
 * starts at an id of its own. The catalogue is the shipped rights followed by the upgrade rights,
 * and both lists are built on first use and then kept.
 */
#include "schemadefs.h"

namespace Server {

namespace Schema {

namespace {

struct ModuleRights
{
    const char *module;
    // The position here decides the ids: inserting or removing a function shifts every shipped
    // right after it.
    QList<const char *> functions;
};

// The rights of a new database, numbered from 5 in this order (1 to 4 follow the super flag).
const ModuleRights shippedModules[] = {
    {"计量单位管理", {"查看", "新增", "修改", "删除"}},
    {"仓库管理", {"查看", "新增", "修改", "删除"}},
    {"客户管理", {"查看", "新增", "修改", "删除"}},
    {"供应商管理", {"查看", "新增", "修改", "删除"}},
    {"货号管理", {"查看", "新增", "修改", "删除"}},
    {"配粉管理", {"查看", "新增", "修改", "删除"}},
    {"配粉入库", {"查看", "新增", "修改", "删除"}},
    {"进货管理", {"查看", "新增", "修改", "删除"}},
    {"物料转移", {"查看", "新增", "修改", "删除"}},
    {"物料报损", {"查看", "新增", "修改", "删除"}},
    {"配方管理", {"查看", "新增", "修改", "删除"}},
    {"配方报价", {"查看", "新增", "修改", "删除"}},
    {"生产管理", {"查看", "新增", "修改", "删除"}},
    {"生产报损", {"查看", "新增", "修改", "删除"}},
    {"退货管理", {"查看", "新增", "修改", "删除"}},
    {"库存管理", {"库存查询", "库存盘点", "库存初始化"}},
    {"副本管理", {"查看", "恢复", "删除"}},
    {"送货管理", {"查看", "新增", "修改", "删除", "统计"}},
};
constexpr int FirstShippedId = 5;

// Rights of the newer functions, with the identifiers that older databases got them under.
struct NumberedRights
{
    int firstId;
    const char *module;
    QList<const char *> functions;
};
// The ranges must not overlap: 供应商报价 takes 89 to 92, so a fifth function there would collide with
// CostRight, 93.
const NumberedRights upgradeModules[] = {
    {80, "仓库退货", {"查看", "新增", "修改", "删除"}},
    {85, "系统设置", {"查看", "新增", "修改", "删除"}},
    {89, "供应商报价", {"查看", "新增", "修改", "删除"}},
    {CostRight, "成本管理", {"查看成本"}},
    {100, "付款管理", {"查看", "新增", "修改", "删除"}},
    {106, "收款管理", {"查看", "新增", "修改", "删除"}},
};

QList<RightDef> buildUpgradeRights()
{
    QList<RightDef> list;
    for (const NumberedRights &m : upgradeModules) {
        int id = m.firstId;
        for (const char *f : m.functions)
            list.append({id++, QString::fromUtf8(m.module), QString::fromUtf8(f)});
    }
    return list;
}

QList<RightDef> buildCatalogue()
{
    QList<RightDef> list;
    // Runs on across modules: the first takes 5 to 8, the second starts at 9, and the last ends at
    // 75, below the first upgrade id, 80.
    int id = FirstShippedId;
    for (const ModuleRights &m : shippedModules) {
        for (const char *f : m.functions)
            list.append({id++, QString::fromUtf8(m.module), QString::fromUtf8(f)});
    }
    list.append(upgradeRights());
    return list;
}

} // namespace

const QList<RightDef> &upgradeRights()
{
    static const QList<RightDef> list = buildUpgradeRights();
    return list;
}

const QList<RightDef> &rightsCatalogue()
{
    static const QList<RightDef> list = buildCatalogue();
    return list;
}

} // namespace Schema

} // namespace Server

#include "screenregistry.h"

#include <QHash>

namespace ScreenRegistry {

namespace {

QHash<int, Factory> &factories()
{
    static QHash<int, Factory> map;
    return map;
}

int key(Group group, int tag)
{
    return int(group) * 100 + tag;
}

} // namespace

const QList<Entry> &entries()
{
    static const QList<Entry> table{
        {System, 0, QStringLiteral("帐号管理")},
        {System, 1, QStringLiteral("公司信息")},
        {System, 2, QStringLiteral("用户日志")},
        {System, 3, QStringLiteral("自动编号")},
        {System, 4, QStringLiteral("其它选项")},
        {ReportHeader, 0, QStringLiteral("自定义报表头")},
        {Basic, 0, QStringLiteral("仓库资料")},
        {Basic, 1, QStringLiteral("计量单位")},
        {Basic, 2, QStringLiteral("货号资料")},
        {Basic, 3, QStringLiteral("配粉资料")},
        {Basic, 4, QStringLiteral("客户")},
        {Basic, 5, QStringLiteral("供应商")},
        {Basic, 6, QStringLiteral("开票资料")},
        {Storage, 0, QStringLiteral("物料进仓")},
        {Storage, 1, QStringLiteral("配粉调制")},
        {Storage, 2, QStringLiteral("物料报损")},
        {Storage, 3, QStringLiteral("物料转移")},
        {Storage, 4, QStringLiteral("库存查询")},
        {Storage, 5, QStringLiteral("库存盘点")},
        {Storage, 6, QStringLiteral("库存报警")},
        {Storage, 7, QStringLiteral("物料退货")},
        {Storage, 8, QStringLiteral("供应商报价管理")},
        {Formula, 0, QStringLiteral("配方管理")},
        {Formula, 1, QStringLiteral("配方副本管理")},
        {Formula, 2, QStringLiteral("报价管理")},
        {Production, 0, QStringLiteral("生产管理")},
        {Production, 1, QStringLiteral("生产报损管理")},
        {Production, 2, QStringLiteral("生产用料查询")},
        {Production, 3, QStringLiteral("生产电子看板")},
        {Delivery, 0, QStringLiteral("送货管理")},
        {Delivery, 1, QStringLiteral("退货管理")},
        {Delivery, 2, QStringLiteral("统计报表")},
        {Finance, 0, QStringLiteral("应收款维护")},
        {Finance, 1, QStringLiteral("应付款维护")},
        {Finance, 2, QStringLiteral("应收应付汇总")},
        {Finance, 3, QStringLiteral("应收款统计")},
        {Finance, 4, QStringLiteral("应付款统计")},
    };
    return table;
}

const Entry *find(Group group, int tag)
{
    for (const Entry &entry : entries()) {
        if (entry.group == group && entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

void add(Group group, int tag, Factory factory)
{
    factories().insert(key(group, tag), std::move(factory));
}

Factory factory(Group group, int tag)
{
    return factories().value(key(group, tag));
}

} // namespace ScreenRegistry

#include "itemrows.h"

#include "registerhelpers.h"
#include "sqlquery.h"

namespace Server {

namespace ItemRows {

using RegisterHelpers::count;

int codeCount(Database &db, const QString &code, const QVariant &exclude)
{
    if (exclude.isNull()) {
        return count(db,
                     QStringLiteral("select count(*) from 物料仓库主表 where 货号=:code"),
                     {{":code", code}});
    }
    return count(db,
                 QStringLiteral("select count(*) from 物料仓库主表 where "
                                "货号=:code and 物料编号<>:id"),
                 {{":code", code}, {":id", exclude}});
}

int uses(Database &db, qint64 id)
{
    const QVariantMap key{{":id", id}};
    return count(
               db,
               QStringLiteral("select count(*) from 配粉主表 where 原粉编号=:id or 附粉编号=:id2"),
               {{":id", id}, {":id2", id}})
           + count(db, QStringLiteral("select count(*) from 配方明细 where 物料编号=:id"), key)
           + count(db, QStringLiteral("select count(*) from 副本明细 where 物料编号=:id"), key)
           + count(db, QStringLiteral("select count(*) from 库存变动 where 物料编号=:id"), key);
}

void addStockRows(Database &db, qint64 id, double cost)
{
    execSql(db,
            QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                           "select 仓库名,:id,0,:cost,0 from 仓库资料"),
            {{":id", id}, {":cost", cost}});
}

} // namespace ItemRows

} // namespace Server

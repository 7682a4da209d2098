/*
 * Builds the SQL for an item's master row and its per-warehouse stock rows, and counts what blocks
 * a change. Callers run the counts in their checks, before the write: a taken article number or a
 * remaining reference makes them refuse. Nothing here opens a transaction, so an item and its
 * stock rows stand or fall with the caller's.
 */
#include "itemrows.h"

#include "model.h"
#include "registerfields.h"
#include "registerhelpers.h"
#include "sqlquery.h"

namespace Server {

namespace ItemRows {

using RegisterHelpers::count;

int codeCount(Database &db, const QString &code, const QVariant &exclude)
{
    // A null id needs its own statement: in SQL 物料编号<>NULL is never true, so the count would be 0
    // and hide duplicates.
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
    // The sum counts rows, not documents: a premix with the item as both powders adds 1, a formula
    // with it on two lines adds 2. Stock rows are not counted, so a new item gives 0.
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
    // One row per 仓库资料 record; without warehouses nothing is inserted.
    execSql(db,
            QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                           "select 仓库名,:id,0,:cost,0 from 仓库资料"),
            {{":id", id}, {":cost", cost}});
}

void addItem(Database &db,
             qint64 id,
             const QString &kind,
             const QString &code,
             double cost,
             const QVariant &original,
             const Common::Params &params)
{
    using namespace Common::Registers;
    execSql(db,
            QStringLiteral("insert into 物料仓库主表(物料编号,货号,颜色,类型,适用范围,分类,环保,"
                           "原货号,最小库存,货价,备注) values(:id,:code,:color,:kind,:scope,"
                           ":class,:eco,:orig,:least,:cost,:remark)"),
            {{":id", id},
             {":code", code},
             {":color", Param::text(params, Materiel::Colour)},
             {":kind", kind},
             {":scope", Param::text(params, Materiel::Range)},
             {":class", Param::text(params, Materiel::Category)},
             {":eco", Param::text(params, Materiel::Protection)},
             {":orig", original},
             {":least", Param::number(params, Materiel::LeastStock)},
             {":cost", cost},
             {":remark", Param::text(params, Materiel::Remark)}});
    // The same cost goes to 货价 above and 单价 here, so both prices start equal.
    addStockRows(db, id, cost);
}

} // namespace ItemRows

} // namespace Server

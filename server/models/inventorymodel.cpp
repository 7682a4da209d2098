#include "inventorymodel.h"

#include "documentfields.h"
#include "documentlist.h"
#include "linerules.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"
#include "transaction.h"

#include <QDate>

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::Stocktakes, InventoryModel)

using namespace RegisterHelpers;

namespace {

namespace Doc = Docs::Stocktake;

const QString UnknownCode = u"货号不存在!"_s;

// A counted or opening quantity of the material named by 货号: a quantity on hand, not negative.
QString checkQuantity(const Params &params, const QString &field)
{
    return checkNumber(u"货号["_s + Param::text(params, Doc::Code) + u']',
                       {field, NumberSign::NotNegative},
                       Param::text(params, field));
}

double stockOf(Database &db, qint64 item, const QString &warehouse, const char *column)
{
    const QVariant value
        = SqlQuery(db,
                   u"select %1 from 物料仓库明细 where 物料编号=:i and 仓库=:w"_s.arg(
                       QString::fromUtf8(column)))
              .bind(":i", item)
              .bind(":w", warehouse)
              .scalar();
    return value.isNull() ? 0 : Param::toNumber(value);
}

} // namespace

InventoryModel::InventoryModel()
    : TableModel(NoPermission,
                 {
                     {Op::Add, "库存管理", "库存盘点", &InventoryModel::addStocktake},
                     {StocktakeOp::SetOpeningStock,
                      "库存管理",
                      "库存初始化",
                      &InventoryModel::setOpeningStock},
                     {Op::Remove, "库存管理", "库存盘点", &InventoryModel::deleteStocktake},
                     {Op::List, "库存管理", "库存盘点", nullptr, &InventoryModel::list},
                 })
{}

std::optional<qint64> InventoryModel::stockItem(const Params &params)
{
    SqlQuery query(db(),
                   u"select b.物料编号 from 物料仓库明细 as b inner join 物料仓库主表 as a "
                   "on a.物料编号=b.物料编号 where b.仓库=:w and a.货号=:c "
                   "and (a.类型=:raw or a.类型=:premix)"_s);
    query.bind(":w", Param::text(params, Doc::Warehouse))
        .bind(":c", Param::text(params, Doc::Code))
        .bind(":raw", u"原材料"_s)
        .bind(":premix", u"配粉"_s)
        .exec();
    if (!query.next())
        return std::nullopt;
    const qint64 item = query.value(0).toLongLong();
    if (query.next())
        return std::nullopt;
    return item;
}

// The counted quantity replaces the stock outright; the difference to the stock read inside the
// transaction is kept in 库存盘点. A stocktake is no stock posting and journals nothing.
bool InventoryModel::addStocktake(const Params &params, QString &msg)
{
    std::optional<qint64> item;
    const auto check = [&] {
        item = stockItem(params);
        if (!item)
            throw Refusal(UnknownCode);
        Refusal::raiseIf(checkQuantity(params, Doc::Counted));
        Refusal::raiseIf(
            checkText({}, u"库存盘点"_s, Doc::Remark, Param::text(params, Doc::Remark)));
    };
    const auto write = [&] {
        const QString warehouse = Param::text(params, Doc::Warehouse);
        const double counted = Param::number(params, Doc::Counted);
        // The lock of the row's postings: none may change the row between its reading and its
        // replacement, or its quantity would be lost from the stock while its journal line stays.
        lockStockRow(db(), warehouse, *item);
        const double difference = counted - stockOf(db(), *item, warehouse, "仓存量");
        execSql(db(),
                u"insert into 库存盘点(物料编号,盘点数量,盘点日期,盘点仓库,备注) "
                "values(:i,:q,:d,:w,:r)"_s,
                {{":i", *item},
                 {":q", difference},
                 {":d", QDate::currentDate()},
                 {":w", warehouse},
                 {":r", textParam(params, Doc::Remark)}});
        execSql(db(),
                u"update 物料仓库明细 set 仓存量=:q where 物料编号=:i and 仓库=:w"_s,
                {{":q", counted}, {":i", *item}, {":w", warehouse}});
    };
    return runWrite(
        msg,
        {u"物料盘点建立时更新错误!"_s, u"添加盘点:"_s + Param::text(params, Doc::Code), check},
        write);
}

// The change of the opening stock is posted into stock like any movement, journaled even when it
// is 0, so every movement since stays counted and the in-use checks of warehouse and item see it.
bool InventoryModel::setOpeningStock(const Params &params, QString &msg)
{
    std::optional<qint64> item;
    const auto check = [&] {
        item = stockItem(params);
        if (!item)
            throw Refusal(UnknownCode);
        Refusal::raiseIf(checkQuantity(params, Doc::Opening));
    };
    const auto write = [&] {
        const QString warehouse = Param::text(params, Doc::Warehouse);
        const double opening = Param::number(params, Doc::Opening);
        const double change = opening - stockOf(db(), *item, warehouse, "初始库存");
        updateStock(*item, warehouse, change, false);
        execSql(db(),
                u"update 物料仓库明细 set 初始库存=:o where 物料编号=:i and 仓库=:w"_s,
                {{":o", opening}, {":i", *item}, {":w", warehouse}});
    };
    return runWrite(
        msg,
        {u"库存初始化时更新错误!"_s, u"库存初始化:"_s + Param::text(params, Doc::Code), check},
        write);
}

// The stocktake's difference is taken back out of whatever the stock is now, again without a
// journal row; a stock row that no longer exists is left alone.
bool InventoryModel::deleteStocktake(const Params &params, QString &msg)
{
    const std::optional<qint64> number = integerParam(params, Doc::Number);
    const auto check = [&] {
        const bool found
            = number
              && count(db(), u"select count(*) from 库存盘点 where 序号=:n"_s, {{":n", *number}})
                     == 1;
        if (!found)
            throw Refusal(u"记录不存在!"_s);
    };
    const auto write = [&] {
        SqlQuery stored(db(), u"select 物料编号,盘点数量,盘点仓库 from 库存盘点 where 序号=:n"_s);
        stored.bind(":n", *number).exec();
        stored.next();
        const double difference = stored.value(1).isNull() ? 0 : Param::toNumber(stored.value(1));
        execSql(db(),
                u"update 物料仓库明细 set 仓存量=仓存量-:q where 物料编号=:i and 仓库=:w"_s,
                {{":q", difference}, {":i", stored.value(0)}, {":w", stored.value(2).toString()}});
        execSql(db(), u"delete from 库存盘点 where 序号=:n"_s, {{":n", *number}});
    };
    return runWrite(
        msg,
        {u"物料盘点删除时更新错误!"_s, u"删除盘点:"_s + Param::text(params, Doc::Code), check},
        write);
}

void InventoryModel::list(const Params &params, int &recordCount)
{
    QVariantMap values;
    const QString sql
        = u"select "
          "c.序号,c.物料编号,a.货号,a.颜色,a.原货号,a.适用范围,a.分类,c.盘点数量,c.盘点仓库,"
          "c.盘点日期,c.备注 from 库存盘点 as c inner join 物料仓库主表 as a "
          "on a.物料编号=c.物料编号 where "_s
          + ListFilters::optionalPeriod(params, u"c.盘点日期"_s, values)
          + ListFilters::like(
              db(), u"c.盘点仓库"_s, u":w"_s, Param::text(params, u"仓库"_s), values)
          + u" and "_s
          + searchOf(db(),
                     {.table = u"库存盘点"_s,
                      .number = u"c.序号"_s,
                      .columns = {u"c.备注"_s},
                      .lines = u"库存盘点"_s,
                      .itemColumns = {u"item.货号"_s, u"item.颜色"_s, u"item.原货号"_s}},
                     Param::text(params, Element::SearchKey),
                     values)
          + u" order by a.货号,c.序号"_s;
    openDocumentList(params, recordCount, sql, values);
}

} // namespace Server

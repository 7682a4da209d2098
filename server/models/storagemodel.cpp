/*
 * Answers eight read-only stock reports, each with one select statement. A report starts a map of
 * bound values, joins the fixed SQL with conditions from the filter helpers, which add their
 * values to that map, and passes both to openList. The statement must be complete before openList
 * is called, because building it is what fills the map. Since all conditions of a report share the
 * map, each needs placeholder names of its own. The constructor ties the operation codes to the
 * reports and puts them under one right.
 */
#include "storagemodel.h"

#include "listfilters.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::StockReports, StorageModel)

using namespace RegisterHelpers;

namespace {

// Decodes the name as UTF-8, so the reports can pass Chinese parameter names as plain literals.
QString text(const Params &params, const char *name)
{
    return Param::text(params, QString::fromUtf8(name));
}

} // namespace

// The command slot is null in every row, in line with execute refusing all commands. A new report
// needs a row here as well as its method.
StorageModel::StorageModel()
    : TableModel(
        NoPermission,
        {
            {StockReportOp::StockOnHand,
             "库存管理",
             "库存查询",
             nullptr,
             &StorageModel::stockOnHand},
            {StockReportOp::Receipts, "库存管理", "库存查询", nullptr, &StorageModel::receipts},
            {StockReportOp::Transfers, "库存管理", "库存查询", nullptr, &StorageModel::transfers},
            {StockReportOp::WriteOffs, "库存管理", "库存查询", nullptr, &StorageModel::writeOffs},
            {StockReportOp::PremixUse, "库存管理", "库存查询", nullptr, &StorageModel::premixUse},
            {StockReportOp::Movements, "库存管理", "库存查询", nullptr, &StorageModel::movements},
            {StockReportOp::Alarm, "库存管理", "库存查询", nullptr, &StorageModel::alarm},
            {StockReportOp::SupplierStatement,
             "库存管理",
             "库存查询",
             nullptr,
             &StorageModel::supplierStatement},
        })
{}

// Reports only: every command is refused, whatever the user's rights.
bool StorageModel::execute(const Params &, QString &msg)
{
    msg = NoPermission;
    return false;
}

// One row per item and warehouse, formulas left out.
void StorageModel::stockOnHand(const Params &params, int &recordCount)
{
    // The formula type is bound rather than written into the SQL. An item with a null 类型 is left
    // out too, because a comparison with null is not true in SQL.
    QVariantMap values{{":type", u"配方"_s}};
    // The value of a row is stock times the price of that same warehouse row, so 12.5 in stock at
    // 8 shows 100. An item without any stock row does not appear.
    const QString sql
        = u"select a.物料编号,a.货号,a.颜色,a.原货号,a.类型,a.适用范围,a.分类,b.初始库存,b.仓存量,"
          "b.单价,b.仓存量*b.单价 as 金额,b.仓库,a.备注 "
          "from 物料仓库主表 as a inner join 物料仓库明细 as b on a.物料编号=b.物料编号 where "_s
          + ListFilters::like(db(), u"b.仓库"_s, u":w"_s, text(params, "仓库"), values)
          + u" and a.类型<>:type and "_s
          + searchCondition(db(),
                            u"物料仓库主表"_s,
                            {u"a.货号"_s, u"a.颜色"_s, u"a.原货号"_s, u"a.分类"_s, u"a.适用范围"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" order by a.类型,a.货号,b.仓库"_s;
    openList(params, recordCount, sql, values, false);
}

// One row per receipt line, the amount net of all its returns: they are summed per receipt and
// item first, so a line returned twice is neither listed nor counted twice.
void StorageModel::receipts(const Params &params, int &recordCount)
{
    QVariantMap values;
    // The left join keeps lines without returns, and COALESCE then gives them a returned quantity
    // of 0 and the receipt's own unit. The amount goes by net weight, not by 数量: for an item with
    // one line of 50 at price 10 and returns of 5 and 3, h holds 8 and the amount is 10 × (50 − 8)
    // = 420. The period applies to the receipt date, so returns count whenever they were made.
    const QString sql
        = u"select a.进仓单号,g.名称 as "
          "供应商名称,a.进仓日期,c.原货号,c.货号,c.颜色,c.分类,b.数量,"
          "b.单位,COALESCE(h.数量,0) as 退货数量,COALESCE(h.单位,b.单位) as 退货单位,b.单价,"
          "b.单价*(b.净重-COALESCE(h.净重,0)) as 金额,g.付款,g.发票,g.币别,g.联系人,g.电话,"
          "g.传真,a.收款 "
          "from (((物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号) "
          "inner join 物料仓库主表 as c on b.物料编号=c.物料编号) "
          "inner join 供应商 as g on g.编号=a.供应商) "
          "left join (select 进仓单号,物料编号,sum(数量) as 数量,min(单位) as 单位,"
          "sum(净重) as 净重 from 物料退货明细 group by 进仓单号,物料编号) as h "
          "on h.进仓单号=b.进仓单号 and h.物料编号=b.物料编号 where "_s
          + ListFilters::period(params, u"a.进仓日期"_s, values) + u" and "_s
          + ListFilters::like(db(), u"a.收款"_s, u":paid"_s, text(params, "收款"), values)
          + u" and "_s
          + ListFilters::like(db(), u"g.名称"_s, u":supplier"_s, text(params, "供应商"), values)
          + u" and "_s + ListFilters::like(db(), u"a.仓库"_s, u":w"_s, text(params, "仓库"), values)
          + u" and "_s
          + searchCondition(db(),
                            {u"c.货号"_s, u"c.颜色"_s, u"c.分类"_s, u"a.进仓单号"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" order by g.名称,a.进仓日期,a.进仓单号,c.货号,b.物料编号,b.数量,b.净重,b.单价"_s;
    openList(params, recordCount, sql, values, false);
}

// Transfer lines summed per item and transfer header data.
void StorageModel::transfers(const Params &params, int &recordCount)
{
    QVariantMap values;
    // The grouping has no transfer number. Two transfers of an item with the same date, warehouses
    // and remark, say of 10 and 15, become one row of 25, while a different remark keeps them
    // apart. The warehouse may match at either end, and the brackets around that pair are needed
    // because and binds tighter than or in SQL.
    const QString sql
        = u"select a.物料编号,a.货号,a.颜色,a.分类,a.适用范围,a.原货号,a.类型,sum(b.净重) as "
          "转移数量,"
          "c.原仓库,c.目标仓库,c.转移日期,c.备注 "
          "from (物料仓库主表 as a inner join 物料转移明细 as b on a.物料编号=b.物料编号) "
          "inner join 物料转移主表 as c on b.转移单号=c.转移单号 where "_s
          + ListFilters::period(params, u"c.转移日期"_s, values) + u" and ("_s
          + ListFilters::like(db(), u"c.原仓库"_s, u":w1"_s, text(params, "仓库"), values)
          + u" or "_s
          + ListFilters::like(db(), u"c.目标仓库"_s, u":w2"_s, text(params, "仓库"), values)
          + u") and "_s
          + searchCondition(db(),
                            {u"a.货号"_s, u"a.颜色"_s, u"a.原货号"_s, u"a.类型"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" group by a.物料编号,a.货号,a.颜色,a.分类,a.适用范围,a.原货号,a.类型,c.原仓库,"
            "c.目标仓库,c.转移日期,c.备注 order by a.类型,a.货号,a.物料编号,c.转移日期,c.原仓库,"
            "c.目标仓库,c.备注"_s;
    openList(params, recordCount, sql, values, false);
}

// Write-off lines summed per item and write-off header data.
void StorageModel::writeOffs(const Params &params, int &recordCount)
{
    QVariantMap values;
    // As with the transfers, the document number is not part of the grouping, so write-offs alike
    // in warehouse, date and remark are added up per item. The column 数量 holds the summed net
    // weight, not the lines' own 数量.
    const QString sql
        = u"select a.物料编号,a.货号,a.颜色,a.分类,a.适用范围,a.原货号,a.类型,sum(b.净重) as 数量,"
          "c.仓库,c.报损日期,c.备注 "
          "from (物料仓库主表 as a inner join 物料报损明细 as b on a.物料编号=b.物料编号) "
          "inner join 物料报损主表 as c on b.报损单号=c.报损单号 where "_s
          + ListFilters::period(params, u"c.报损日期"_s, values) + u" and "_s
          + ListFilters::like(db(), u"c.仓库"_s, u":w"_s, text(params, "仓库"), values) + u" and "_s
          + searchCondition(db(),
                            {u"a.货号"_s, u"a.颜色"_s, u"a.原货号"_s, u"a.类型"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" group by a.物料编号,a.货号,a.颜色,a.分类,a.适用范围,a.原货号,a.类型,c.仓库,"
            "c.报损日期,c.备注 order by a.类型,a.货号,a.物料编号,c.报损日期,c.仓库,c.备注"_s;
    openList(params, recordCount, sql, values, false);
}

// What the premix batches consumed: N × 比值 of the base powder and N × (1 − 比值) of the additive
// powder. The two halves are separate consumptions and are both kept (UNION ALL), also when a
// base and an additive row happen to be equal.
void StorageModel::premixUse(const Params &params, int &recordCount)
{
    QVariantMap values;
    // A batch of 100 with 比值 0.1 gives 10 of the base powder and 90 of the additive powder. The
    // inner queries keep 配粉日期 so that the outer period condition can test it. The outer grouping
    // then drops the date, which leaves one row per powder and warehouse for the whole period,
    // also when a powder is the base of one premix and the additive of another.
    const QString sql
        = u"select c.物料编号,d.货号,d.颜色,d.分类,d.适用范围,d.原货号,sum(c.数量) as 数量,c.仓库 "
          "from (select a.原粉编号 as 物料编号,b.仓库,sum(b.净重*a.比值) as 数量,b.配粉日期 "
          "from 配粉主表 as a inner join 配粉明细 as b on a.物料编号=b.物料编号 "
          "group by a.原粉编号,b.仓库,b.配粉日期 "
          "union all "
          "select a.附粉编号 as 物料编号,b.仓库,sum(b.净重*(1-a.比值)) as 数量,b.配粉日期 "
          "from 配粉主表 as a inner join 配粉明细 as b on a.物料编号=b.物料编号 "
          "group by a.附粉编号,b.仓库,b.配粉日期) as c "
          "inner join 物料仓库主表 as d on d.物料编号=c.物料编号 where "_s
          + ListFilters::period(params, u"c.配粉日期"_s, values) + u" and "_s
          + ListFilters::like(db(), u"c.仓库"_s, u":w"_s, text(params, "仓库"), values) + u" and "_s
          + searchCondition(db(),
                            u"物料仓库主表"_s,
                            {u"d.货号"_s, u"d.颜色"_s, u"d.原货号"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" group by c.物料编号,d.货号,c.仓库,d.原货号,d.颜色,d.分类,d.适用范围 "
            "order by d.货号,c.物料编号,c.仓库"_s;
    openList(params, recordCount, sql, values, false);
}

// Incoming and outgoing quantities per item from the stock journal, warehouses summed together.
void StorageModel::movements(const Params &params, int &recordCount)
{
    QVariantMap values;
    values.insert(":type", u"配方"_s);
    // The sign of a journal quantity decides its column, and outgoing sums stay negative: entries
    // of 30, −12 and 5 give 入库数 35 and 出库数 −12. The warehouse filter acts before the sums, so it
    // limits what is added up even though no warehouse is shown.
    const QString sql
        = u"select a.物料编号,b.货号,b.颜色,b.分类,b.适用范围,b.原货号,b.类型,"
          "sum(case when a.数量>0 then a.数量 else 0 end) as 入库数,"
          "sum(case when a.数量<0 then a.数量 else 0 end) as 出库数 "
          "from 库存变动 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 where "_s
          + ListFilters::period(params, u"a.日期"_s, values) + u" and "_s
          + ListFilters::like(db(), u"a.仓库"_s, u":w"_s, text(params, "仓库"), values)
          + u" and b.类型<>:type and "_s
          + searchCondition(db(),
                            u"物料仓库主表"_s,
                            {u"b.货号"_s, u"b.颜色"_s, u"b.原货号"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" group by a.物料编号,b.货号,b.颜色,b.分类,b.适用范围,b.原货号,b.类型 "
            "order by b.类型,b.货号,a.物料编号"_s;
    openList(params, recordCount, sql, values, false);
}

// Stock rows of one warehouse (named exactly) strictly below their item's minimum.
void StorageModel::alarm(const Params &params, int &recordCount)
{
    // Here the warehouse is compared for equality instead of going through the like filter of the
    // other reports, so part of a name finds nothing.
    QVariantMap values{{":w", text(params, "仓库")}, {":type", u"配方"_s}};
    // The strict comparison makes 差额 positive in each row: a minimum of 50 with 42 in stock shows
    // 8, and with exactly 50 the item is not listed. Items with a null minimum never match.
    const QString sql
        = u"select a.物料编号,b.货号,b.颜色,b.类型,b.原货号,b.最小库存,a.仓存量,"
          "(b.最小库存-a.仓存量) as 差额,a.仓库,b.备注 "
          "from 物料仓库明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
          "where a.仓存量<b.最小库存 and a.仓库=:w and b.类型<>:type and "_s
          + searchCondition(db(),
                            u"物料仓库主表"_s,
                            {u"b.货号"_s, u"b.颜色"_s, u"b.原货号"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" order by b.货号,a.物料编号"_s;
    openList(params, recordCount, sql, values, false);
}

// Receipt lines (positive) and return lines (negative) of the period, each a row of its own
// (UNION ALL: two equal lines are two purchases). A return line is priced at its receipt's lines
// of that item taken together, so two lines of one item on a receipt do not count it twice. A
// return's unit column is narrower than a receipt's: the unit is answered as text, its width that of
// its values on both databases.
void StorageModel::supplierStatement(const Params &params, int &recordCount)
{
    // Both halves of the union add to this one map, and so do the outer filters.
    QVariantMap values;
    // UNION ALL pairs columns by position and takes their names from this first half. Both halves
    // must therefore list the same columns in the same order, and any change here needs its match
    // in the return lines.
    const QString receiptLines
        = u"select a.进仓单号,a.供应商,a.仓库,a.进仓日期,a.收款,b.物料编号,b.数量,b.单位,b.单价,"_s
          + fenSql(db(), u"b.金额"_s)
          + u" as 金额,0 as 退货数量,b.单位 as 退货单位 "
            "from 物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号 where "_s
          + ListFilters::period(params, u"a.进仓日期"_s, values);
    // The price of a return is the weighted mean of the receipt's lines for that item. Lines of 10
    // at 5 and 30 at 7 give 260 / 40 = 6.5, so returning 4 counts as −26. When the weights sum to
    // 0 the highest price is used, which avoids a division by zero. A return without a receipt
    // line for its item drops out through the inner join.
    const QString returnLines
        = u"select d.退货单号,j.供应商,j.仓库,d.退货日期,j.收款,e.物料编号,0,f.单位,f.单价,"
          "-"_s
          + fenSql(db(), u"f.单价*e.净重"_s)
          + u" as 金额,e.数量 as 退货数量,e.单位 as 退货单位 "
            "from ((物料退货主表 as d inner join 物料退货明细 as e on d.退货单号=e.退货单号) "
            "inner join (select k.进仓单号,k.物料编号,max(k.单位) as 单位,"
            "case when sum(k.净重)<>0 then sum(k.单价*k.净重)/sum(k.净重) else max(k.单价) end "
            "as 单价 from 物料进仓明细 as k group by k.进仓单号,k.物料编号) as f "
            "on f.进仓单号=e.进仓单号 and f.物料编号=e.物料编号) "
            "inner join 物料进仓主表 as j on j.进仓单号=e.进仓单号 where "_s
          + ListFilters::period(params, u"d.退货日期"_s, values, u"rd"_s);
    // The outer filters see both kinds of line alike. Supplier, warehouse and 收款 of a return come
    // from its receipt, while its own number and date stand under 进仓单号 and 进仓日期, so a search by
    // number finds returns too.
    const QString sql
        = u"select l.进仓单号,n.名称 as 供应商名称,l.进仓日期,m.货号,m.颜色,m.分类,l.数量,l.单位,"
          "l.单价,l.退货数量,CAST(l.退货单位 AS text) as 退货单位,l.金额,n.付款,n.发票,"
          "n.币别 from (("_s
          + receiptLines + u" union all "_s + returnLines
          + u") as l inner join 物料仓库主表 as m on m.物料编号=l.物料编号) "
            "inner join 供应商 as n on n.编号=l.供应商 where "_s
          + ListFilters::like(db(), u"n.名称"_s, u":supplier"_s, text(params, "供应商"), values)
          + u" and "_s + ListFilters::like(db(), u"l.仓库"_s, u":w"_s, text(params, "仓库"), values)
          + u" and "_s
          + ListFilters::like(db(), u"l.收款"_s, u":paid"_s, text(params, "收款"), values)
          + u" and "_s
          + searchCondition(db(),
                            {u"m.货号"_s, u"m.颜色"_s, u"m.分类"_s, u"l.进仓单号"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" order by n.名称,l.进仓日期,l.进仓单号,m.货号,l.物料编号,l.数量,l.退货数量,l.单价,"
            "l.金额"_s;
    openList(params, recordCount, sql, values, false);
}

} // namespace Server

// The delivery statements of DeliveryModel: statement of account, profit per line, returned goods
// at cost and the summary per customer. Every value is bound; a pattern filter treats a missing
// value as empty text, so "%" matches every customer (one without a salesman too). Returns are
// summed per delivery line first, so a line is never counted twice.
#include "datetext.h"
#include "deliverymodel.h"
#include "protocol.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Qt::Literals::StringLiterals;

namespace {

// column LIKE :placeholder (Database::likeTerm()) with the pattern bound there in values, null
// read as ''.
QString matches(const Database &db,
                const QString &column,
                const QString &placeholder,
                const QVariantMap &values)
{
    return db.likeTerm(
        u"coalesce(%1,'')"_s.arg(column), placeholder, values.value(placeholder).toString());
}

// An amount rounded to decimals in the statement; the other statements answer the computed
// values, whose display rounding is the client's.
QString rounded(const Database &db, const QString &expression, int decimals)
{
    if (db.isPostgres())
        return u"round(CAST(%1 AS numeric),%2)"_s.arg(expression).arg(decimals);
    return u"round(%1,%2)"_s.arg(expression).arg(decimals);
}

// The returned quantity, unit and net weight of every delivery line (送货单号, 物料编号).
const QString ReturnsPerLine = u"(select 送货单号,物料编号,sum(数量) as 数量,min(单位) as 单位,"
                               "sum(净重) as 净重 from 退货明细 group by 送货单号,物料编号)"_s;

QVariantMap period(const Params &params)
{
    return {{":d1", DateText::toDateOrToday(Param::text(params, u"开始日期"_s))},
            {":d2", DateText::toDateOrToday(Param::text(params, u"结束日期"_s))}};
}

// The period and the filters of the per-line statements: customer, paid state, statement day,
// salesman, and the key over note number or article number.
QVariantMap lineFilters(const Params &params)
{
    QVariantMap values = period(params);
    const QString key = Param::text(params, Protocol::Element::SearchKey);
    values.insert(":name", Param::text(params, u"客户"_s));
    values.insert(":paid", Param::text(params, u"收款"_s));
    values.insert(":day", Param::text(params, u"结帐日"_s));
    values.insert(":sales", Param::text(params, u"业务员"_s));
    values.insert(":number", key);
    values.insert(":code", key);
    return values;
}

// The conditions over the values of lineFilters, for the aliases of the customer, the delivery
// note (or a row carrying its 收款 and 送货单号) and the item.
QString lineConditions(const Database &db,
                       const QVariantMap &values,
                       const QString &customer,
                       const QString &note,
                       const QString &item)
{
    return matches(db, customer + u".名称"_s, u":name"_s, values) + u" and "_s
           + matches(db, note + u".收款"_s, u":paid"_s, values) + u" and "_s
           + matches(db, customer + u".对帐日"_s, u":day"_s, values) + u" and "_s
           + matches(db, customer + u".业务员"_s, u":sales"_s, values) + u" and ("_s
           + matches(db, note + u".送货单号"_s, u":number"_s, values) + u" or "_s
           + matches(db, item + u".货号"_s, u":code"_s, values) + u")"_s;
}

} // namespace

// One row per delivery line delivered in the period and one per return line returned in it. The
// return unit, taken from either, is answered as text, its width that of its values on both
// databases.
void DeliveryModel::statement(const Params &params, int &recordCount)
{
    const Database &d = db();
    const QVariantMap values = lineFilters(params);
    const QString sql
        = u"select l.送货单号,n.名称 as 客户名称,l.送货日期,m.货号,m.颜色,m.分类,l.数量,l.单位,"
          "l.退货数量,CAST(l.退货单位 AS text) as 退货单位,l.报价,l.报价单位,l.金额,l.备注,"
          "n.付款,n.发票,n.币别,n.对帐日,n.联系人,n.财务联系人,n.电话,n.传真,l.PoNo,l.收款,"
          "l.物料编号 from "
          "((select a.送货单号,a.PoNo,a.客户,a.送货日期,a.收款,b.物料编号,b.数量,b.单位,b.报价,"
          "b.报价单位,"_s
          + fenSql(d, u"b.金额"_s)
          + u" as 金额,b.备注,0 as 退货数量,coalesce(c.单位,b.单位) as 退货单位 "
            "from (送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号) "
            "left join "_s
          + ReturnsPerLine
          + u" as c on c.送货单号=b.送货单号 and c.物料编号=b.物料编号 "
            "where a.送货日期>=:d1 and a.送货日期<=:d2 "
            "union all select d.退货单号,f.PoNo,f.客户,d.退货日期,f.收款,f.物料编号,0,f.单位,"
            "f.报价,f.报价单位,"_s
          + u"-"_s + fenSql(d, u"f.报价*e.净重/nullif(f.Price,0)"_s)
          + u" as 金额,null as 备注,e.数量 as 退货数量,e.单位 as 退货单位 "
            "from (退货主表 as d inner join 退货明细 as e on d.退货单号=e.退货单号) "
            "inner join (select j.PoNo,j.客户,j.收款,k.送货单号,k.物料编号,k.单位,k.报价,"
            "k.报价单位,k.Price from 送货主表 as j inner join 送货明细 as k "
            "on j.送货单号=k.送货单号) as f on f.送货单号=e.送货单号 and f.物料编号=e.物料编号 "
            "where d.退货日期>=:d1 and d.退货日期<=:d2) as l "
            "inner join 物料仓库主表 as m on m.物料编号=l.物料编号) "
            "inner join 客户资料 as n on n.编号=l.客户 where "_s
          + lineConditions(d, values, u"n"_s, u"l"_s, u"m"_s)
          + u" order by n.名称,l.送货日期,l.送货单号,m.货号,l.物料编号,l.数量,l.退货数量,l.金额"_s;
    openList(params, recordCount, sql, values, false);
}

// One row per delivery line delivered in the period, net of its returns. The cost columns are the
// stored cost prices as they are; rounding them is left to the display.
void DeliveryModel::profit(const Params &params, int &recordCount)
{
    const Database &d = db();
    const QVariantMap values = lineFilters(params);
    const QString kept = u"(b.净重-coalesce(h.净重,0))"_s;
    const QString sql
        = u"select a.送货单号,g.名称 as 客户名称,a.送货日期,c.货号,c.颜色,c.分类,b.数量,b.单位,"
          "coalesce(h.数量,0) as 退货数量,coalesce(h.单位,b.单位) as 退货单位,b.报价,b.报价单位,"_s
          + u"b.报价*%1/nullif(b.Price,0) as 金额,b.单价*b.Price as 成本单价,b.单价*%1 as 成本,"
            "b.返利价,b.返利价*%1/nullif(b.Price,0) as 返利,"_s.arg(kept)
          + u"g.付款,g.发票,g.币别,a.PoNo,g.对帐日,g.业务员,g.联系人,g.电话,g.传真,"
            "a.收款 from ((送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号) "
            "inner join 物料仓库主表 as c on b.物料编号=c.物料编号) "
            "inner join 客户资料 as g on g.编号=a.客户 left join "_s
          + ReturnsPerLine
          + u" as h on h.送货单号=b.送货单号 and h.物料编号=b.物料编号 "
            "where (a.送货日期>=:d1 and a.送货日期<=:d2) and "_s
          + lineConditions(d, values, u"g"_s, u"a"_s, u"c"_s)
          + u" order by g.名称,a.送货日期,a.送货单号,c.货号,b.物料编号,b.数量,b.净重,b.报价"_s;
    openList(params, recordCount, sql, values, false);
}

// One row per customer-return line returned in the period, at its cost price.
void DeliveryModel::returnedAtCost(const Params &params, int &recordCount)
{
    const Database &d = db();
    QVariantMap values = period(params);
    const QString key = Param::text(params, Protocol::Element::SearchKey);
    values.insert(":name", Param::text(params, u"客户"_s));
    values.insert(":code", key);
    values.insert(":colour", key);
    values.insert(":class", key);
    const QString sql
        = u"select g.名称 as 客户名称,g.付款,g.发票,g.币别,e.货号,e.颜色,e.分类,b.数量,b.单位,"_s
          + rounded(d, u"b.净重*b.单价"_s, 2)
          + u" as 成本,a.退货日期 from ((退货主表 as a inner join 退货明细 as b "
            "on a.退货单号=b.退货单号) inner join 物料仓库主表 as e on b.物料编号=e.物料编号) "
            "inner join 客户资料 as g on g.编号=a.客户 where "_s
          + matches(d, u"g.名称"_s, u":name"_s, values)
          + u" and (a.退货日期>=:d1 and a.退货日期<=:d2) and ("_s
          + matches(d, u"e.货号"_s, u":code"_s, values) + u" or "_s
          + matches(d, u"e.颜色"_s, u":colour"_s, values) + u" or "_s
          + matches(d, u"e.分类"_s, u":class"_s, values)
          + u") order by g.名称,a.退货日期,a.退货单号,e.货号,b.物料编号,b.数量,b.净重"_s;
    openList(params, recordCount, sql, values, false);
}

// One row per customer over the notes delivered in the period: each note's lines are summed
// first (net of their returns), so freight and packing count once per note.
void DeliveryModel::summary(const Params &params, int &recordCount)
{
    const Database &d = db();
    QVariantMap values = period(params);
    values.insert(":name", Param::text(params, u"客户"_s));
    values.insert(":paid", Param::text(params, u"收款"_s));
    values.insert(":day", Param::text(params, u"结帐日"_s));
    values.insert(":sales", Param::text(params, u"业务员"_s));
    const QString kept = u"(b.净重-coalesce(h.净重,0))"_s;
    const QString sales = u"sum(g.销售额)"_s;
    const QString cost = u"sum(g.成本)"_s;
    const QString rebate = u"sum(g.返利)"_s;
    const QString freight = u"sum(coalesce(a.运输费,0))"_s;
    const QString packing = u"sum(coalesce(a.包装费,0))"_s;
    const QString sql
        = u"select e.名称 as 客户名称,sum(g.数量) as 总数量,sum(g.净重) as 总净重,"_s + sales
          + u" as 总销售,"_s + cost + u" as 总成本,"_s + rebate + u" as 总返利,"_s + freight
          + u" as 总运费,"_s + packing + u" as 总包装费,"_s
          + u"%1-%2-%3-%4-%5"_s.arg(sales, cost, rebate, freight, packing)
          + u" as 总利润 from ((select b.送货单号,sum(b.数量) as 数量,sum(%1) as 净重,"
            "sum(b.报价*%1/nullif(b.Price,0)) as 销售额,sum(b.单价*%1) as 成本,"
            "sum(b.返利价*%1/nullif(b.Price,0)) as 返利 from 送货明细 as b "
            "inner join 物料仓库主表 as c on b.物料编号=c.物料编号 left join "_s.arg(kept)
          + ReturnsPerLine
          + u" as h on h.送货单号=b.送货单号 and h.物料编号=b.物料编号 group by b.送货单号) as g "
            "inner join 送货主表 as a on g.送货单号=a.送货单号) "
            "inner join 客户资料 as e on e.编号=a.客户 "
            "where (a.送货日期>=:d1 and a.送货日期<=:d2) and "_s
          + matches(d, u"a.收款"_s, u":paid"_s, values) + u" and "_s
          + matches(d, u"e.名称"_s, u":name"_s, values) + u" and "_s
          + matches(d, u"e.对帐日"_s, u":day"_s, values) + u" and "_s
          + matches(d, u"e.业务员"_s, u":sales"_s, values) + u" group by e.名称 order by e.名称"_s;
    openList(params, recordCount, sql, values, false);
}

} // namespace Server

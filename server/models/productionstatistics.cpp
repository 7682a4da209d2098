/*
 * Builds the SQL and bound values of six production reports, and implements the criteria that
 * those and other lists filter with. The function statement picks a builder by operation number;
 * each builder fills a ListCriteria from the request, then sets its where clause into a fixed
 * query and returns it with the values. Text and values must come from the same ListCriteria,
 * because the placeholders in one are the keys of the other. Nothing is executed here.
 */
#include "productionstatistics.h"

#include "datetext.h"
#include "model.h"
#include "protocol.h"
#include "registerhelpers.h"

using namespace Common;

namespace Server {

using namespace Qt::Literals::StringLiterals;

namespace {

// Takes a plain literal, read as UTF-8, so that the Chinese parameter names can be written without
// the QString suffix.
QString text(const Params &params, const char *name)
{
    return Param::text(params, QString::fromUtf8(name));
}

// Material use of the order lines that take stock from the warehouse ("代料"): per line the
// weight per batch times the order's batches.
const char *const UsedWeight = "sum(b.净重*a.打粉次数)";

// One row per day, formula, material, price and warehouse. The price is part of the grouping,
// which is what allows the sum to be multiplied by it: a material used at two prices gives two
// rows. The customer filter goes by the formula's customer, not the order's.
ProductionStatistics::Statement materialUsePerDay(const Database &db, const Params &params)
{
    ListCriteria c(db);
    c.dateRange(u"a.生产日期"_s, params);
    c.equals(u"b.方式"_s, u"代料"_s);
    c.like({u"f.名称"_s}, text(params, "客户"));
    c.like({u"e.色粉编号"_s, u"c.货号"_s, u"c.颜色"_s},
           Param::text(params, Protocol::Element::SearchKey));
    c.like({u"a.仓库"_s}, text(params, "仓库"));
    c.like({u"e.分类"_s}, text(params, "分类"));
    return {u"select e.色粉编号,e.分类,c.货号,c.颜色,c.类型,%1 as 生产用量,b.单价,"
            "%1*b.单价 as 金额,a.生产日期,a.仓库 "
            "from 生产明细 as b inner join 生产主表 as a on a.生产单号=b.生产单号 "
            "inner join 物料仓库主表 as c on c.物料编号=b.物料编号 "
            "inner join 配方主表 as e on e.物料编号=a.物料编号 "
            "inner join 客户资料 as f on f.编号=e.客户 %2 "
            "group by e.色粉编号,c.货号,c.颜色,c.类型,e.分类,b.单价,a.生产日期,a.仓库 "
            "order by a.生产日期,e.色粉编号,c.货号,b.单价,a.仓库,c.颜色,c.类型,e.分类"_s.arg(
                QString::fromUtf8(UsedWeight), c.where()),
            c.values()};
}

// The same use as in materialUsePerDay, but added up over the whole period: day and formula are
// not in the grouping. With 10 used on one day and 15 on the next at the same price and warehouse,
// one row shows 25.
ProductionStatistics::Statement materialUseTotal(const Database &db, const Params &params)
{
    ListCriteria c(db);
    c.dateRange(u"a.生产日期"_s, params);
    c.equals(u"b.方式"_s, u"代料"_s);
    c.like({u"c.货号"_s, u"c.颜色"_s}, Param::text(params, Protocol::Element::SearchKey));
    c.like({u"a.仓库"_s}, text(params, "仓库"));
    return {u"select c.货号,c.颜色,c.类型,%1 as 生产用量,%1*b.单价 as 金额,b.单价,a.仓库 "
            "from 生产明细 as b inner join 生产主表 as a on a.生产单号=b.生产单号 "
            "inner join 物料仓库主表 as c on c.物料编号=b.物料编号 %2 "
            "group by c.货号,c.颜色,c.类型,b.单价,a.仓库 "
            "order by c.货号,b.单价,a.仓库,c.颜色,c.类型"_s.arg(QString::fromUtf8(UsedWeight),
                                                                c.where()),
            c.values()};
}

// The quantity is the number of portions: an order of 净重 1000 with a 份重 of 25 counts as 40. For a
// 份重 of 0, nullif turns the divisor into null, so the row stays with an empty quantity instead of
// the query failing on a division by zero.
ProductionStatistics::Statement productsPerOrder(const Database &db, const Params &params)
{
    ListCriteria c(db);
    c.dateRange(u"a.生产日期"_s, params);
    c.like({u"a.仓库"_s}, text(params, "仓库"));
    c.like({u"b.分类"_s}, text(params, "分类"));
    c.like({u"b.色粉编号"_s, u"c.名称"_s, u"b.颜色"_s, u"b.用料"_s, u"a.生产单号"_s},
           Param::text(params, Protocol::Element::SearchKey));
    return {u"select b.色粉编号,b.颜色,b.用料,b.分类,%1 as 生产数量,a.生产单号,c.名称 as 客户,"
            "a.生产日期,a.备注 "
            "from 生产主表 as a inner join 配方主表 as b on b.物料编号=a.物料编号 "
            "inner join 客户资料 as c on c.编号=a.客户 %2 "
            "group by b.色粉编号,b.颜色,b.用料,b.分类,b.份重,a.生产单号,c.名称,a.生产日期,"
            "a.备注 order by a.生产日期,a.生产单号"_s.arg(
                ProductionStatistics::roundWhole(db, u"sum(a.净重)/nullif(b.份重,0)"_s), c.where()),
            c.values()};
}

// The join to the formulas keeps raw materials out, as the stock table holds both. Negative stock
// is listed too, since the condition drops only zero and null. There is no date filter: it shows
// the stock as it stands.
ProductionStatistics::Statement finishedStock(const Database &db, const Params &params)
{
    ListCriteria c(db);
    c.add(u"a.仓存量<>0"_s);
    c.like({u"a.仓库"_s}, text(params, "仓库"));
    c.like({u"b.分类"_s}, text(params, "分类"));
    c.like({u"b.色粉编号"_s, u"b.颜色"_s, u"c.名称"_s, u"b.用料"_s},
           Param::text(params, Protocol::Element::SearchKey));
    return {
        u"select b.色粉编号,b.颜色,b.用料,b.分类,%1 as 仓存量,a.仓库,b.备注 "
        "from 物料仓库明细 as a inner join 配方主表 as b on b.物料编号=a.物料编号 "
        "inner join 客户资料 as c on c.编号=b.客户 %2 order by b.色粉编号,a.仓库,a.物料编号"_s.arg(
            ProductionStatistics::roundWhole(db, u"a.仓存量/nullif(b.份重,0)"_s), c.where()),
        c.values()};
}

// The warehouse is the production order's. Weights are summed before they are divided and rounded:
// two write-offs of 10 on one day with a 份重 of 25 give 0.8 and show as 1, whereas each rounded
// alone would show 0.
ProductionStatistics::Statement productionLosses(const Database &db, const Params &params)
{
    ListCriteria c(db);
    c.like({u"c.仓库"_s}, text(params, "仓库"));
    c.like({u"d.分类"_s}, text(params, "分类"));
    c.dateRange(u"a.报损日期"_s, params);
    c.like({u"d.色粉编号"_s, u"d.颜色"_s, u"e.名称"_s, u"d.用料"_s},
           Param::text(params, Protocol::Element::SearchKey));
    return {u"select d.色粉编号,d.颜色,d.用料,d.分类,%1 as 报损数量,a.报损日期,c.仓库 "
            "from 报损明细 as b inner join 报损主表 as a on a.报损单号=b.报损单号 "
            "inner join 生产主表 as c on c.生产单号=b.生产单号 "
            "inner join 配方主表 as d on d.物料编号=c.物料编号 "
            "inner join 客户资料 as e on e.编号=d.客户 %2 "
            "group by d.色粉编号,d.颜色,d.用料,d.分类,d.份重,a.报损日期,c.仓库 "
            "order by d.色粉编号,a.报损日期,c.仓库,d.颜色,d.用料,d.分类,d.份重"_s.arg(
                ProductionStatistics::roundWhole(db, u"sum(b.净重)/nullif(d.份重,0)"_s), c.where()),
            c.values()};
}

// The cost is the order's own weight times its own price, for example 100 at 12.5 gives 1250; the
// material lines play no part in it.
ProductionStatistics::Statement productionCost(const Database &db, const Params &params)
{
    ListCriteria c(db);
    c.like({u"a.仓库"_s}, text(params, "仓库"));
    c.like({u"d.分类"_s}, text(params, "分类"));
    c.dateRange(u"a.生产日期"_s, params);
    c.like({u"d.色粉编号"_s, u"d.颜色"_s, u"e.名称"_s, u"d.用料"_s},
           Param::text(params, Protocol::Element::SearchKey));
    return {u"select a.生产单号,d.色粉编号,d.颜色,d.用料,d.分类,a.数量,a.单位,a.单价,"
            "a.净重*a.单价 as 成本,a.生产日期,a.备注 "
            "from 生产主表 as a inner join 配方主表 as d on d.物料编号=a.物料编号 "
            "inner join 客户资料 as e on e.编号=d.客户 %1 order by a.生产日期,a.生产单号"_s.arg(
                c.where()),
            c.values()};
}

} // namespace

QString ListCriteria::matches(const QStringList &columns, const QString &pattern)
{
    // Such a pattern becomes a condition that is always true and binds nothing, so callers can add
    // a filter without first testing whether it was filled in.
    if (RegisterHelpers::findsEverything(pattern))
        return QStringLiteral("(1=1)");
    QStringList terms;
    // Each column binds the pattern anew and gets a placeholder of its own. The brackets around
    // the result keep its "or" from mixing with the "and" that where() puts between terms.
    for (const QString &column : columns)
        terms << m_db.likeTerm(column, bind(pattern), pattern);
    return QLatin1Char('(') + terms.join(u" or "_s) + QLatin1Char(')');
}

void ListCriteria::equals(const QString &column, const QVariant &value)
{
    m_terms << column + QLatin1Char('=') + bind(value);
}

// Both ends belong to the range. Rows whose date is null match neither comparison and drop out.
void ListCriteria::dateRange(const QString &column, const Params &params)
{
    const QString from = bind(DateText::toDateOrToday(text(params, "开始日期")));
    const QString to = bind(DateText::toDateOrToday(text(params, "结束日期")));
    m_terms << QStringLiteral("(%1>=%2 and %1<=%3)").arg(column, from, to);
}

// Without terms the result is empty, not a bare "where", so it can be appended to a query as it
// is; a caller adding more conditions must test for that.
QString ListCriteria::where() const
{
    return m_terms.isEmpty() ? QString() : u"where "_s + m_terms.join(u" and "_s);
}

// The number is the count of values bound so far, giving :p0, :p1 and so on. Names stay unique as
// long as no value is removed from the map.
QString ListCriteria::bind(const QVariant &value)
{
    const QString placeholder = QStringLiteral(":p%1").arg(m_values.size());
    m_values.insert(placeholder, value);
    return placeholder;
}

namespace ProductionStatistics {

// The empty result tells the caller that the operation is no statistic.
std::optional<Statement> statement(const Database &db, int operation, const Params &params)
{
    switch (operation) {
    case Protocol::ProductionOp::MaterialUse:
        return materialUsePerDay(db, params);
    case Protocol::ProductionOp::Products:
        return productsPerOrder(db, params);
    case Protocol::ProductionOp::FinishedStock:
        return finishedStock(db, params);
    case Protocol::ProductionOp::WriteOffs:
        return productionLosses(db, params);
    case Protocol::ProductionOp::Cost:
        return productionCost(db, params);
    case Protocol::ProductionOp::MaterialUseTotal:
        return materialUseTotal(db, params);
    default:
        return std::nullopt;
    }
}

QString roundWhole(const Database &db, const QString &expression)
{
    // PostgreSQL offers rounding to a given number of digits for numeric but not for double
    // precision, hence the cast there.
    return db.isPostgres() ? QStringLiteral("round(cast(%1 as numeric),0)").arg(expression)
                           : QStringLiteral("round(%1,0)").arg(expression);
}

} // namespace ProductionStatistics

} // namespace Server

#include "quotemodel.h"

#include "datetext.h"
#include "documentkind.h"
#include "documentlist.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::CustomerQuotes, QuoteModel)

using namespace RegisterHelpers;

namespace {

// The customer of a quote stays; its lines are replaced by the sent ones.
const DocumentKind Kind{
    .header = u"报价主表"_s,
    .lines = u"报价明细"_s,
    .number = Docs::Quote::Number,
    .linesElement = Docs::Quote::LinesElement,
    .headerFields = Docs::Quote::Header,
    .lineFields = Docs::Quote::Lines,
    .lineRules
    = {.numbers = {{Docs::StockLine::Price, NumberSign::NotNegative, false, Limits::Price}},
       .references = {{Docs::StockLine::Unit, Register::Portion}}},
    .headerRules = {.references = {{Docs::Quote::Customer, Register::Customer}}},
    .texts = DocumentTexts::regular(u"配方报价"_s, u"配方报价"_s),
};

// The cost of one quoted unit: the item's unit price in the warehouse, times the portion weight
// for a formula.
const QString Cost = u"coalesce(c.份重,1)*d.单价 as 成本"_s;

} // namespace

QuoteModel::QuoteModel()
    : DocumentModel(
        Kind,
        operationsOf(
            "配方报价",
            {
                {QuoteOp::Statistics, "配方报价", "查看", nullptr, &QuoteModel::statistics},
            }))
{}

// A new quote marks its customer as updated.
DocumentRules QuoteModel::rules(const Params &params, const LinesPacket &, bool adding)
{
    if (!adding)
        return {};
    return {.afterHeader = [this, &params] {
        markCustomerUpdated(db(), params);
    }};
}

// Quotes newest first; sKey matches the header's texts, the customer's contacts, or an article
// number or colour of a line, always as a bound pattern.
void QuoteModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, Element::SearchKey);
    QVariantMap values;
    QString sql = u"select a.报价单号,b.名称 as 客户名称,a.attn,a.fm,a.报价日期,a.备注,b.联系人,"
                  "b.电话,b.传真,b.付款,b.发票,b.币别 "
                  "from 报价主表 as a inner join 客户资料 as b on a.客户=b.编号 where "_s;
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false)) {
        sql += u"(a.报价日期>=:d1 and a.报价日期<=:d2) and "_s;
        values.insert(":d1", DateText::toDateOrToday(Param::text(params, u"开始日期"_s)));
        values.insert(":d2", DateText::toDateOrToday(Param::text(params, u"结束日期"_s)));
    }
    sql += namedParty(db(), customerParty(), Param::text(params, u"客户"_s), values) + u" and "_s
           + searchOf(db(),
                      {.table = u"报价主表"_s,
                       .number = u"a.报价单号"_s,
                       .columns = {u"a.attn"_s,
                                   u"a.fm"_s,
                                   u"a.备注"_s,
                                   u"a.报价单号"_s,
                                   u"b.联系人"_s,
                                   u"b.电话"_s,
                                   u"b.传真"_s},
                       .parties = {customerParty().searched()},
                       .lines = u"报价明细"_s,
                       .itemColumns = {u"item.货号"_s, u"item.颜色"_s}},
                      key,
                      values)
           + u" order by a.报价日期 desc NULLS LAST,a.报价单号 desc"_s;
    openDocumentList(params, recordCount, sql, values);
}

// The lines of one quote with each item's cost in the given warehouse.
void QuoteModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select b.物料编号,b.货号,b.颜色,b.类型,b.适用范围,b.分类,"_s + Cost
                 + u",a.单价,a.单位,c.国际色号,c.产品编号,c.产品名称,c.用料,c.份重,c.类别,"
                   "a.备注 from ((报价明细 as a inner join 物料仓库主表 as b "
                   "on a.物料编号=b.物料编号) inner join 物料仓库明细 as d "
                   "on d.物料编号=a.物料编号 and d.仓库=:w) "
                   "left join 配方主表 as c on c.物料编号=a.物料编号 where a.报价单号=:n "
                   "order by b.货号,a.物料编号,a.单价,a.单位,a.备注"_s,
             {{":n", Param::text(params, Kind.number)}, {":w", Param::text(params, u"仓库"_s)}},
             false);
}

// One row per quote line of the period, with the item's cost in the given warehouse.
void QuoteModel::statistics(const Params &params, int &recordCount)
{
    QVariantMap values{
        {":d1", DateText::toDateOrToday(Param::text(params, u"开始日期"_s))},
        {":d2", DateText::toDateOrToday(Param::text(params, u"结束日期"_s))},
        {":w", Param::text(params, u"仓库"_s)},
    };
    const QString sql
        = u"select g.名称 as 客户名称,b.货号,b.颜色,b.类型,b.分类,b.原货号,b.备注,"_s + Cost
          + u",a.单价 as 报价,a.单位 as 报价单位,h.报价单号,h.报价日期 "
            "from ((((报价明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号) "
            "inner join 报价主表 as h on h.报价单号=a.报价单号) "
            "inner join 物料仓库明细 as d on d.物料编号=a.物料编号 and d.仓库=:w) "
            "inner join 客户资料 as g on g.编号=h.客户) "
            "left join 配方主表 as c on c.物料编号=a.物料编号 "
            "where h.报价日期>=:d1 and h.报价日期<=:d2 and "_s
          + ListFilters::like(db(), u"g.名称"_s, u":name"_s, Param::text(params, u"客户"_s), values)
          + u" and "_s
          + searchCondition(db(),
                            {u"b.货号"_s, u"b.原货号"_s, u"b.颜色"_s, u"g.名称"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" order by h.报价日期 desc NULLS LAST,h.报价单号,b.货号,a.物料编号,a.单价,a.单位"_s;
    openList(params, recordCount, sql, values, false);
}

} // namespace Server

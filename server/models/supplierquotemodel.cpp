#include "supplierquotemodel.h"

#include "documentkind.h"
#include "documentlist.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::SupplierQuotes, SupplierQuoteModel)

using namespace RegisterHelpers;

namespace {

// A quote keeps its supplier; its lines are replaced whole.
const DocumentKind Kind{
    .header = u"供应商报价主表"_s,
    .lines = u"供应商报价明细"_s,
    .number = Docs::SupplierQuote::Number,
    .linesElement = Docs::SupplierQuote::LinesElement,
    .headerFields = Docs::SupplierQuote::Header,
    .lineFields
    = {{u"物料编号"_s, Field::Integer}, {u"单价"_s, Field::Number}, {u"单位"_s, Field::Text}},
    .lineRules
    = {.itemKinds = {ItemKinds::RawMaterial, ItemKinds::Premix},
       .numbers = {{Docs::StockLine::Price, NumberSign::NotNegative, false, Limits::Price}},
       .references = {{Docs::StockLine::Unit, Register::Unit}}},
    .headerRules = {.references = {{Docs::SupplierQuote::Supplier, Register::Supplier}}},
    .texts = DocumentTexts::regular(u"供应商报价"_s, u"供应商报价"_s),
};

} // namespace

SupplierQuoteModel::SupplierQuoteModel()
    : DocumentModel(Kind,
                    operationsOf("供应商报价",
                                 {
                                     {QuoteOp::Statistics,
                                      "供应商报价",
                                      "查看",
                                      nullptr,
                                      &SupplierQuoteModel::statistics},
                                 }))
{}

void SupplierQuoteModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, Element::SearchKey);
    QVariantMap values;
    const QString sql
        = u"select c.报价单号,b.名称 as 供应商名称,c.attn,c.fm,c.报价日期,c.备注,b.联系人,b.电话,"
          "b.传真,b.付款,b.发票,b.币别 from 供应商报价主表 as c "
          "inner join 供应商 as b on c.供应商=b.编号 where "_s
          + ListFilters::optionalPeriod(params, u"c.报价日期"_s, values)
          + namedParty(db(), supplierParty(u"c"_s), Param::text(params, u"供应商"_s), values)
          + u" and "_s
          + searchOf(db(),
                     {.table = u"供应商报价主表"_s,
                      .number = u"c.报价单号"_s,
                      .columns = {u"c.attn"_s,
                                  u"c.fm"_s,
                                  u"c.备注"_s,
                                  u"c.报价单号"_s,
                                  u"b.联系人"_s,
                                  u"b.电话"_s,
                                  u"b.传真"_s},
                      .parties = {supplierParty(u"c"_s).searched()},
                      .lines = u"供应商报价明细"_s,
                      .itemColumns = {u"item.货号"_s, u"item.颜色"_s}},
                     key,
                     values)
          + u" order by c.报价日期 desc NULLS LAST,c.报价单号"_s;
    openDocumentList(params, recordCount, sql, values);
}

void SupplierQuoteModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.颜色,b.类型,b.适用范围,a.单价,a.单位 "
             "from 供应商报价明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
             "where a.报价单号=:n order by b.货号,a.物料编号,a.单价,a.单位"_s,
             {{":n", Param::text(params, Kind.number)}},
             false);
}

// One row per quote line, also when its item no longer exists (empty item columns).
void SupplierQuoteModel::statistics(const Params &params, int &recordCount)
{
    QVariantMap values;
    const QString sql
        = u"select d.名称 as 供应商名称,a.货号,a.颜色,a.类型,a.原货号,b.单价 as 报价,"
          "b.单位 as 报价单位,c.报价单号,c.报价日期 "
          "from ((供应商报价明细 as b left join 物料仓库主表 as a on a.物料编号=b.物料编号) "
          "inner join 供应商报价主表 as c on c.报价单号=b.报价单号) "
          "inner join 供应商 as d on d.编号=c.供应商 where "_s
          + ListFilters::period(params, u"c.报价日期"_s, values) + u" and "_s
          + ListFilters::like(
              db(), u"d.名称"_s, u":supplier"_s, Param::text(params, u"供应商"_s), values)
          + u" and "_s
          + searchCondition(db(),
                            {u"a.货号"_s, u"a.原货号"_s, u"a.颜色"_s, u"d.名称"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" order by c.报价日期 desc NULLS LAST,c.报价单号,b.物料编号,b.单价,b.单位"_s;
    openList(params, recordCount, sql, values, false);
}

} // namespace Server

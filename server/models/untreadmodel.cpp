#include "untreadmodel.h"

#include "datetext.h"
#include "documentkind.h"
#include "documentlist.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::CustomerReturns, UntreadModel)

using namespace RegisterHelpers;

namespace {

// A line "退回仓库" goes back into the warehouse of the delivery note it names; a line "直接报废"
// moves no stock.
const DocumentKind Kind{
    .header = u"退货主表"_s,
    .lines = u"退货明细"_s,
    .number = Docs::CustomerReturn::Number,
    .linesElement = Docs::CustomerReturn::LinesElement,
    .headerFields = Docs::CustomerReturn::Header,
    .lineFields = Docs::CustomerReturn::Lines,
    .lineRules = {.texts = {{Docs::CustomerReturn::Delivery},
                            {Docs::CustomerReturn::Action, {u"退回仓库"_s, u"直接报废"_s}}},
                  .numbers = stockLineNumbers(),
                  .references = {{Docs::StockLine::Unit, Register::Portion}}},
    .headerRules = {.references = {{Docs::CustomerReturn::Customer, Register::Customer}}},
    .texts = DocumentTexts::regular(u"退货单"_s, u"退货"_s),
    .stock = {.moves = true,
              .source = u"送货主表"_s,
              .sourceKey = u"送货单号"_s,
              .unknownSource = u"送货单号不存在!"_s,
              .onlyWhen = u"操作"_s,
              .onlyValue = u"退回仓库"_s},
};

} // namespace

UntreadModel::UntreadModel()
    : DocumentModel(Kind, operationsOf("退货管理"))
{}

// All returns of a delivery line together stay within what it delivered, and every note belongs
// to the return's customer.
DocumentRules UntreadModel::rules(const Params &params, const LinesPacket &lines, bool)
{
    return {.afterLines = [this, &params, &lines] {
        Refusal::raiseIf(checkReturnLimits(db(),
                                           ReturnLimits::deliveries(),
                                           lines,
                                           Param::integer(params, Docs::CustomerReturn::Customer)));
    }};
}

// Returns newest first; sKey matches the number, the remark, or an article number or colour of
// a line, always as a bound pattern.
void UntreadModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, Element::SearchKey);
    QVariantMap values;
    QString sql = u"select a.退货单号,b.名称 as 客户名称,a.退货日期,a.备注 "
                  "from 退货主表 as a inner join 客户资料 as b on a.客户=b.编号 where "_s;
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false)) {
        sql += u"(a.退货日期>=:d1 and a.退货日期<=:d2) and "_s;
        values.insert(":d1", DateText::toDateOrToday(Param::text(params, u"开始日期"_s)));
        values.insert(":d2", DateText::toDateOrToday(Param::text(params, u"结束日期"_s)));
    }
    sql += namedParty(db(),
                      {.column = u"a.客户"_s,
                       .table = u"客户资料"_s,
                       .key = u"编号"_s,
                       .name = u"名称"_s,
                       .listed = u"b.名称"_s,
                       .placeholder = u":name"_s},
                      Param::text(params, u"客户"_s),
                      values)
           + u" and "_s
           + searchOf(db(),
                      {.table = u"退货主表"_s,
                       .number = u"a.退货单号"_s,
                       .columns = {u"a.退货单号"_s, u"a.备注"_s},
                       .lines = u"退货明细"_s,
                       .itemColumns = {u"item.货号"_s, u"item.颜色"_s}},
                      key,
                      values)
           + u" order by a.退货日期 desc NULLS LAST,a.退货单号"_s;
    openDocumentList(params, recordCount, sql, values);
}

void UntreadModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,a.送货单号,b.货号,b.颜色,b.类型,a.数量,a.单位,a.净重,a.单价,"
             "c.仓库,a.操作 from (退货明细 as a inner join 物料仓库主表 as b "
             "on a.物料编号=b.物料编号) inner join 送货主表 as c on c.送货单号=a.送货单号 "
             "where a.退货单号=:n order by b.货号,a.物料编号,a.送货单号,a.数量,a.净重,a.单价"_s,
             {{":n", Param::text(params, Kind.number)}},
             false);
}

} // namespace Server

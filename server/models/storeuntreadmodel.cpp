#include "storeuntreadmodel.h"

#include "documentkind.h"
#include "documentlist.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::SupplierReturns, StoreUntreadModel)

using namespace RegisterHelpers;

namespace {

// Each line goes out of the warehouse of the receipt it names.
const DocumentKind Kind{
    .header = u"物料退货主表"_s,
    .lines = u"物料退货明细"_s,
    .number = Docs::SupplierReturn::Number,
    .linesElement = Docs::SupplierReturn::LinesElement,
    .headerFields = Docs::SupplierReturn::Header,
    .lineFields = Docs::SupplierReturn::Lines,
    .lineRules = {.itemKinds = {ItemKinds::RawMaterial, ItemKinds::Premix},
                  .texts = {{Docs::SupplierReturn::Receipt}},
                  .numbers = stockLineNumbers(),
                  .references = {{Docs::StockLine::Unit, Register::Unit}}},
    .headerRules = {.references = {{Docs::SupplierReturn::Supplier, Register::Supplier}}},
    .texts = {.addError = u"退货单建立时更新错误!"_s,
              .modifyError = u"退货单修改时更新错误!"_s,
              .removeError = u"退货单删除时更新错误!"_s,
              .addLog = u"添加仓库退货:"_s,
              .modifyLog = u"修改物料退货:"_s,
              .removeLog = u"删除物料退货:"_s},
    .stock = {.moves = true,
              .out = true,
              .source = u"物料进仓主表"_s,
              .sourceKey = u"进仓单号"_s,
              .unknownSource = u"进仓单号不存在!"_s},
};

} // namespace

StoreUntreadModel::StoreUntreadModel()
    : DocumentModel(Kind, operationsOf("仓库退货"))
{}

// All returns of a receipt line together stay within what it received, and every receipt
// belongs to the return's supplier.
DocumentRules StoreUntreadModel::rules(const Params &params, const LinesPacket &lines, bool)
{
    return {.afterLines = [this, &params, &lines] {
        Refusal::raiseIf(checkReturnLimits(db(),
                                           ReturnLimits::receipts(),
                                           lines,
                                           Param::integer(params, Docs::SupplierReturn::Supplier)));
    }};
}

// Returns of a supplier, newest first; sKey matches a line's article number, colour, use or
// class, or the return's remark.
void StoreUntreadModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, Element::SearchKey);
    QVariantMap values;
    const QString sql
        = u"select a.退货单号,b.名称 as 供应商名称,b.币别,a.退货日期,a.备注,b.地址 "
          "from 物料退货主表 as a inner join 供应商 as b on a.供应商=b.编号 where "_s
          + ListFilters::optionalPeriod(params, u"a.退货日期"_s, values)
          + namedParty(db(),
                       {.column = u"a.供应商"_s,
                        .table = u"供应商"_s,
                        .key = u"编号"_s,
                        .name = u"名称"_s,
                        .listed = u"b.名称"_s,
                        .placeholder = u":supplier"_s},
                       Param::text(params, u"供应商"_s),
                       values)
          + u" and "_s
          + searchOf(
              db(),
              {.table = u"物料退货主表"_s,
               .number = u"a.退货单号"_s,
               .columns = {u"a.备注"_s},
               .lines = u"物料退货明细"_s,
               .itemColumns = {u"item.货号"_s, u"item.颜色"_s, u"item.适用范围"_s, u"item.分类"_s}},
              key,
              values)
          + u" order by a.退货日期 desc NULLS LAST,a.退货单号"_s;
    openDocumentList(params, recordCount, sql, values);
}

void StoreUntreadModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,a.进仓单号,b.货号,b.颜色,b.类型,b.分类,b.原货号,a.数量,a.单位,"
             "a.净重,a.单价,c.仓库 from (物料退货明细 as a inner join 物料仓库主表 as b "
             "on a.物料编号=b.物料编号) inner join 物料进仓主表 as c on c.进仓单号=a.进仓单号 "
             "where a.退货单号=:n order by b.货号,a.物料编号,a.进仓单号,a.数量,a.净重,a.单价"_s,
             {{":n", Param::text(params, Kind.number)}},
             false);
}

} // namespace Server

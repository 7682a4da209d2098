#include "shiftmovemodel.h"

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

TINTORA_REGISTER_MODEL(Function::StockTransfers, ShiftMoveModel)

using namespace RegisterHelpers;

namespace {

// A line moves its weight into the target, then out of the source; the warehouses of a transfer
// never change, so modify and delete move the stored lines back between the stored ones.
const DocumentKind Kind{
    .header = u"物料转移主表"_s,
    .lines = u"物料转移明细"_s,
    .number = Docs::StockTransfer::Number,
    .linesElement = Docs::StockTransfer::LinesElement,
    .headerFields = Docs::StockTransfer::Header,
    .lineFields = Docs::StockTransfer::Lines,
    .lineRules = stockLineRules({ItemKinds::RawMaterial, ItemKinds::Premix}),
    .headerRules = {.references = {{Docs::StockTransfer::Source, Register::Warehouse},
                                   {Docs::StockTransfer::Target, Register::Warehouse}}},
    .texts = DocumentTexts::regular(u"物料转移单"_s, u"物料转移"_s),
    .stock = {.moves = true, .warehouse = u"目标仓库"_s, .counterWarehouse = u"原仓库"_s},
};

} // namespace

ShiftMoveModel::ShiftMoveModel()
    : DocumentModel(Kind, operationsOf("物料转移"))
{}

// Transfers from or into a warehouse, newest first; sKey matches a line's article number or
// colour, or the transfer's remark (with a line).
void ShiftMoveModel::list(const Params &params, int &recordCount)
{
    const QString warehouse = Param::text(params, u"仓库"_s);
    QVariantMap values;
    // Every warehouse compares nothing, so that an unsearched count reads the transfers' keys.
    const QString warehouses
        = findsEverything(warehouse)
              ? u"(1=1)"_s
              : u"("_s + ListFilters::like(db(), u"a.原仓库"_s, u":w1"_s, warehouse, values)
                    + u" or "_s
                    + ListFilters::like(db(), u"a.目标仓库"_s, u":w2"_s, warehouse, values)
                    + u")"_s;
    const QString sql
        = u"select a.转移单号,a.原仓库,a.目标仓库,a.转移日期,a.备注 from 物料转移主表 as a where "_s
          + ListFilters::optionalPeriod(params, u"a.转移日期"_s, values) + warehouses + u" and "_s
          + searchOf(db(),
                     {.table = u"物料转移主表"_s,
                      .number = u"a.转移单号"_s,
                      .columns = {u"a.备注"_s},
                      .lines = u"物料转移明细"_s,
                      .itemColumns = {u"item.货号"_s, u"item.颜色"_s},
                      .linesRequired = true},
                     Param::text(params, Element::SearchKey),
                     values)
          + u" order by a.转移日期 desc NULLS LAST,a.转移单号"_s;
    openDocumentList(params, recordCount, sql, values);
}

void ShiftMoveModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.颜色,b.适用范围,b.分类,a.数量,a.单位,a.单价,a.净重 "
             "from 物料转移明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
             "where a.转移单号=:n order by b.货号,a.物料编号,a.数量,a.净重,a.单价"_s,
             {{":n", Param::text(params, Kind.number)}},
             false);
}

} // namespace Server

/*
 * Describes stock write-offs to the shared DocumentModel and supplies the two queries that read
 * them back. The Kind constant names the tables, fields, rules and stock effect, and the
 * constructor hands it over with the operations, so this class has no posting code of its own. One
 * query lists the documents by period, warehouse and search text, the other opens the lines of a
 * single document.
 */
#include "storagelossmodel.h"

#include "documentkind.h"
#include "documentlist.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "productionstatistics.h"
#include "protocol.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::StockWriteOffs, StorageLossModel)

namespace {

// Every line takes its weight out of the write-off's warehouse.
const DocumentKind Kind{
    .header = u"物料报损主表"_s,
    .lines = u"物料报损明细"_s,
    .number = Docs::StockLoss::Number,
    .linesElement = Docs::StockLoss::LinesElement,
    .headerFields = Docs::StockLoss::Header,
    .lineFields = Docs::StockLoss::Lines,
    .lineRules = stockLineRules({ItemKinds::RawMaterial, ItemKinds::Premix}),
    .headerRules = {.references = {{Docs::StockLoss::Warehouse, Register::Warehouse}}},
    .texts = DocumentTexts::regular(u"物料报损单"_s, u"物料报损"_s),
    .stock = {.moves = true, .out = true},
};

} // namespace

StorageLossModel::StorageLossModel()
    : DocumentModel(Kind, operationsOf("物料报损"))
{}

// A write-off is listed when one of its lines has a known material and that material's 货号 or
// 颜色, or the write-off's remark, matches the search key.
void StorageLossModel::list(const Params &params, int &recordCount)
{
    ListCriteria c(db());
    // The period narrows the list only when 日期范围 reads as true.
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false))
        c.dateRange(u"a.报损日期"_s, params);
    c.like({u"a.仓库"_s}, Param::text(params, u"仓库"_s));
    // Taken after the last criterion is added, so that it holds all their values. searchOf then
    // adds its own to this copy, and the query needs both sets.
    QVariantMap values = c.values();
    const QString search = searchOf(db(),
                                    {.table = u"物料报损主表"_s,
                                     .number = u"a.报损单号"_s,
                                     .columns = {u"a.备注"_s},
                                     .lines = u"物料报损明细"_s,
                                     .itemColumns = {u"item.货号"_s, u"item.颜色"_s},
                                     .linesRequired = true},
                                    Param::text(params, Element::SearchKey),
                                    values);
    // The search condition always follows, so it opens the where clause itself when there are no
    // criteria. Undated write-offs come after the dated ones.
    openDocumentList(params,
                     recordCount,
                     u"select a.报损单号,a.仓库,a.报损日期,a.备注 from 物料报损主表 as a "_s
                         + c.where() + (c.where().isEmpty() ? u" where "_s : u" and "_s) + search
                         + u" order by a.报损日期 desc NULLS LAST,a.报损单号 desc"_s,
                     values);
}

// The document number arrives under the name held in Kind.number. A line whose material has no
// item master row is dropped by the inner join, and the further sort columns keep lines of one
// article in a steady order.
void StorageLossModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.颜色,b.适用范围,b.分类,a.数量,a.单位,a.单价,a.净重 "
             "from 物料报损明细 as a inner join 物料仓库主表 as b on b.物料编号=a.物料编号 "
             "where a.报损单号=:n order by b.货号,a.物料编号,a.数量,a.净重,a.单价"_s,
             {{u":n"_s, Param::text(params, Kind.number)}},
             false);
}

} // namespace Server

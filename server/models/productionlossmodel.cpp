/*
 * Serves production write-off documents: it declares how such a document is checked, stored and
 * booked, and builds the two queries that show the documents and their lines. DocumentModel does
 * the writing from the constant Kind; this class adds one check of its own, that each line names a
 * stored production order. Product and warehouse are not kept on the line but reached through that
 * order, both in the stock settings of Kind and in the query for the lines.
 */
#include "productionlossmodel.h"

#include "documentkind.h"
#include "documentlist.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "productionstatistics.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::ProductionWriteOffs, ProductionLossModel)

using namespace RegisterHelpers;

namespace {

// Each line writes off a weight of one production order's product, out of the order's warehouse,
// both as the order stores them: the client's copy of them is not stored.
const DocumentKind Kind{
    .header = u"报损主表"_s,
    .lines = u"报损明细"_s,
    .number = Docs::ProductionLoss::Number,
    .linesElement = Docs::ProductionLoss::LinesElement,
    .headerFields = Docs::ProductionLoss::Header,
    .lineFields = Docs::ProductionLoss::Lines,
    .lineRules = {.namesItem = false,
                  .texts = {{Docs::ProductionLoss::Order}},
                  .numbers = stockLineNumbers(),
                  .references = {{Docs::StockLine::Unit, Register::Portion}},
                  .nameField = Docs::ProductionLoss::Order},
    .texts = {.addError = u"生产报损建立时更新错误!"_s,
              .modifyError = u"生产报损单修改时更新错误!"_s,
              .removeError = u"生产报损单删除时更新错误!"_s,
              .addLog = u"添加生产报损:"_s,
              .modifyLog = u"修改生产报损:"_s,
              .removeLog = u"删除生产报损:"_s},
    .stock = {.moves = true,
              .out = true,
              .source = u"生产主表"_s,
              .sourceKey = u"生产单号"_s,
              .unknownSource = u"生产单号不存在!"_s,
              .itemOnSource = true},
};

} // namespace

ProductionLossModel::ProductionLossModel()
    : DocumentModel(Kind, operationsOf("生产报损"))
{}

// Every line names a stored production order.
DocumentRules ProductionLossModel::rules(const Params &, const LinesPacket &lines, bool)
{
    // The lambda holds lines by reference, so the packet must outlive the returned rules. It stops
    // at the first line whose order number does not match exactly one stored order; several lines
    // may name the same order.
    return {.check = [this, &lines] {
        for (int row = 0; row < lines.count(); ++row) {
            const QString order = lines.text(row, Docs::ProductionLoss::Order);
            if (count(db(), u"select count(*) from 生产主表 where 生产单号=:n"_s, {{":n", order}})
                != 1) {
                throw Refusal(u"生产单号不存在!"_s);
            }
        }
    }};
}

void ProductionLossModel::list(const Params &params, int &recordCount)
{
    ListCriteria c(db());
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false))
        c.dateRange(u"a.报损日期"_s, params);
    // This is a copy: a value bound through c after this point would be missing from the map the
    // list is opened with, so criteria belong above this line.
    QVariantMap values = c.values();
    // The lines name production orders, not items: the search reads the headers alone.
    const QString search = searchOf(db(),
                                    {.table = u"报损主表"_s,
                                     .number = u"a.报损单号"_s,
                                     .columns = {u"a.报损单号"_s, u"a.备注"_s}},
                                    Param::text(params, Element::SearchKey),
                                    values);
    // The search term is always appended, so its joining word depends on the date filter: without
    // one, where() is empty and the term needs its own "where", with one it follows as "and".
    openDocumentList(params,
                     recordCount,
                     u"select a.报损单号,a.报损日期,a.备注 from 报损主表 as a "_s + c.where()
                         + (c.where().isEmpty() ? u" where "_s : u" and "_s) + search
                         + u" order by a.报损日期 desc NULLS LAST,a.报损单号 desc"_s,
                     values);
}

void ProductionLossModel::lines(const Params &params, int &recordCount)
{
    // Product and warehouse come from the order and the colour data from that order's formula, so
    // the rows show what the order holds now. The inner joins need both to exist; the check in
    // rules secures the order when the line is written.
    openList(params,
             recordCount,
             u"select a.生产单号,b.物料编号,c.色粉编号,b.仓库,c.颜色,a.数量,a.单位,a.净重,a.单价 "
             "from 报损明细 as a inner join 生产主表 as b on b.生产单号=a.生产单号 "
             "inner join 配方主表 as c on c.物料编号=b.物料编号 where a.报损单号=:n "
             "order by a.生产单号,a.数量,a.净重,a.单价"_s,
             {{u":n"_s, Param::text(params, Kind.number)}},
             false);
}

} // namespace Server

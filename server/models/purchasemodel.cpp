#include "purchasemodel.h"

#include "documentkind.h"
#include "documentlist.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"

#include <memory>

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::PurchaseReceipts, PurchaseModel)

using namespace RegisterHelpers;

namespace {

// Each line puts its net weight into the receipt's warehouse, which stays fixed once stored.
const DocumentKind Kind{
    .header = u"物料进仓主表"_s,
    .lines = u"物料进仓明细"_s,
    .number = Docs::PurchaseReceipt::Number,
    .linesElement = Docs::PurchaseReceipt::LinesElement,
    .headerFields = Docs::PurchaseReceipt::Header,
    .lineFields = Docs::PurchaseReceipt::Lines,
    .computedLineColumns = {u"金额"_s, u"已付金额"_s},
    .lineRules = stockLineRules({ItemKinds::RawMaterial, ItemKinds::Premix}),
    .headerRules = {.references = {{Docs::PurchaseReceipt::Warehouse, Register::Warehouse},
                                   {Docs::PurchaseReceipt::Supplier, Register::Supplier}}},
    .texts = DocumentTexts::regular(u"物料进仓单"_s, u"物料进仓"_s, u"进仓单"_s),
    .stock = {.moves = true, .rounded = true},
};

} // namespace

PurchaseModel::PurchaseModel()
    : DocumentModel(
        Kind,
        operationsOf("进货管理",
                     {
                         {Op::SetPaidState, "送货管理", "统计", &PurchaseModel::setPaidState},
                     }))
{}

// A modified receipt's lines are replaced whole in its stored warehouse. Documents that refer to
// it stay valid: every item a return names keeps a line holding at least what was returned, and
// the returns keep the receipt's supplier; the new lines of each paid item carry at least what
// was paid on it, and the settled amounts and the paid state are derived again from the payments.
DocumentRules PurchaseModel::rules(const Params &params, const LinesPacket &, bool adding)
{
    const auto amounts = std::make_shared<QHash<qint64, Money>>();
    DocumentRules rules{.lineValues = [amounts](const LinesPacket &lines, int row) -> QVariantList {
        const qint64 item = lines.integer(row, Docs::StockLine::Item);
        const Money amount = Money::lineAmount(lines.number(row, Docs::StockLine::Weight)
                                               * lines.number(row, Docs::StockLine::Price));
        (*amounts)[item] += amount;
        return {amount.toDouble(), 0};
    }};
    if (adding)
        return rules;
    rules.afterLines = [this, amounts, number = Param::text(params, Kind.number)] {
        SqlQuery returned(db(), u"select distinct 物料编号 from 物料退货明细 where 进仓单号=:n"_s);
        returned.bind(":n", number).exec();
        while (returned.next()) {
            if (!amounts->contains(returned.value(0).toLongLong()))
                throw Refusal(u"该进仓单已经退货，明细必须保留已退货的物料!"_s);
        }
        Refusal::raiseIf(checkReturnedDocument(db(),
                                               ReturnLimits::receipts(),
                                               number,
                                               u"该进仓单已经退货，不能更改供应商!"_s,
                                               u"该进仓单已经退货，明细数量不能少于已退货数量!"_s));
        Allocation allocation(db(), Allocation::purchases());
        if (!allocation.isCovered(number))
            return;
        const QHash<qint64, Money> paid = allocation.sharesByItem(number);
        for (auto it = paid.cbegin(); it != paid.cend(); ++it) {
            if (amounts->value(it.key()) < it.value())
                throw Refusal(u"该进仓单已经付款，明细金额不能少于已付金额!"_s);
        }
        allocation.rederive(number);
        allocation.updateState(number);
    };
    return rules;
}

// A receipt that a return to a supplier or a payment refers to stays.
DocumentRules PurchaseModel::removeRules(const Params &params)
{
    return {.first = [this, number = Param::text(params, Kind.number)] {
        const QVariantMap key{{":n", number}};
        if (count(db(), u"select count(*) from 物料退货明细 where 进仓单号=:n"_s, key) != 0
            || count(db(), u"select count(*) from 付款明细 where 进仓单号=:n"_s, key) != 0) {
            throw Refusal(u"该进仓单号已经被使用不能删除！"_s);
        }
    }};
}

// Receipts of a supplier, newest first; sKey matches a line's article number, colour, use or
// class, the receipt's remark (with a line) or the supplier's name.
void PurchaseModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, Element::SearchKey);
    QVariantMap values;
    const QString sql
        = u"select a.进仓单号,b.名称 as 供应商,a.仓库,a.进仓日期,a.收款,a.备注 "
          "from 物料进仓主表 as a inner join 供应商 as b on a.供应商=b.编号 where "_s
          + ListFilters::optionalPeriod(params, u"a.进仓日期"_s, values)
          + ListFilters::like(db(), u"a.仓库"_s, u":w"_s, Param::text(params, u"仓库"_s), values)
          + u" and "_s
          + ListFilters::like(db(), u"a.收款"_s, u":p"_s, Param::text(params, u"收款"_s), values)
          + u" and "_s
          + searchOf(
              db(),
              {.table = u"物料进仓主表"_s,
               .number = u"a.进仓单号"_s,
               .columns = {u"b.名称"_s, u"a.备注"_s},
               .parties = {supplierParty().searched()},
               .lines = u"物料进仓明细"_s,
               .itemColumns = {u"item.货号"_s, u"item.颜色"_s, u"item.适用范围"_s, u"item.分类"_s}},
              key,
              values)
          + u" order by a.进仓日期 desc NULLS LAST,a.进仓单号"_s;
    openDocumentList(params, recordCount, sql, values);
}

void PurchaseModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.原货号,b.分类,b.颜色,b.环保,b.适用范围,a.数量,a.单位,"
             "a.单价,a.单价 as 库存单价,a.净重 from 物料进仓明细 as a inner join 物料仓库主表 as b "
             "on a.物料编号=b.物料编号 where a.进仓单号=:n "
             "order by b.货号,a.物料编号,a.数量,a.净重,a.单价"_s,
             {{":n", Param::text(params, Kind.number)}},
             false);
}

} // namespace Server

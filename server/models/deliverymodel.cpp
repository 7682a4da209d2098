#include "deliverymodel.h"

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

#include <memory>

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::Deliveries, DeliveryModel)

using namespace RegisterHelpers;

namespace {

// Each line takes its net weight out of the note's warehouse, which stays fixed once stored.
const DocumentKind Kind{
    .header = u"送货主表"_s,
    .lines = u"送货明细"_s,
    .number = Docs::Delivery::Number,
    .linesElement = Docs::Delivery::LinesElement,
    .headerFields = Docs::Delivery::Header,
    .lineFields = Docs::Delivery::Lines,
    .computedLineColumns = {u"金额"_s, u"已收金额"_s},
    // Price is the base units in one quote unit, the divisor of the line's amount.
    .lineRules
    = {.numbers = {{Docs::Delivery::QuotePrice, NumberSign::NotNegative, false, Limits::Price},
                   {Docs::Delivery::BasePerQuoteUnit},
                   {Docs::StockLine::Price, NumberSign::NotNegative, false, Limits::Price},
                   {Docs::StockLine::Quantity},
                   {Docs::StockLine::Weight},
                   {Docs::Delivery::Rebate, NumberSign::NotNegative, true, Limits::Price}},
       .references = {{Docs::Delivery::QuoteUnit, Register::Portion},
                      {Docs::StockLine::Unit, Register::Portion}}},
    // Freight and packing are costs of the note: 0 or more.
    .headerRules
    = {.numbers = {{Docs::Delivery::Transport, NumberSign::NotNegative, true, Limits::Money},
                   {Docs::Delivery::Packing, NumberSign::NotNegative, true, Limits::Money}},
       .references = {{Docs::Delivery::Warehouse, Register::Warehouse},
                      {Docs::Delivery::Customer, Register::Customer}}},
    .texts = DocumentTexts::regular(u"送货单"_s, u"送货单"_s, u"送货单"_s),
    .stock = {.moves = true, .out = true},
};

// A note's 结帐日: a whole number of days from 0.
const NumberRule CheckDays{u"结帐日"_s, NumberSign::NotNegative, false, Limits::Count, true};

int returnLines(Database &db, const QString &number)
{
    return count(db, u"select count(*) from 退货明细 where 送货单号=:n"_s, {{":n", number}});
}

} // namespace

DeliveryModel::DeliveryModel()
    : DocumentModel(
        Kind,
        operationsOf(
            "送货管理",
            {
                {Op::SetPaidState, "送货管理", "统计", &DeliveryModel::setPaidState},
                {DeliveryOp::SetCheckDay, "送货管理", "修改", &DeliveryModel::setCheckDay},
                {DeliveryOp::Statement, "送货管理", "统计", nullptr, &DeliveryModel::statement},
                {DeliveryOp::Profit, "送货管理", "统计", nullptr, &DeliveryModel::profit},
                {DeliveryOp::ReturnedAtCost,
                 "送货管理",
                 "统计",
                 nullptr,
                 &DeliveryModel::returnedAtCost},
                {DeliveryOp::Summary, "送货管理", "统计", nullptr, &DeliveryModel::summary},
            }))
{}

// A new note marks its customer as updated. A modified note's lines are replaced whole in its
// stored warehouse. Returns that name the note keep its customer and what they took back of each
// item; receipts that cover it stay valid: the new lines of each item carry at least what was
// received on it, and the received amounts and the state are derived again from the receipts'
// allocation rows. Lines whose returns are stored stay as they are.
DocumentRules DeliveryModel::rules(const Params &params, const LinesPacket &lines, bool adding)
{
    const auto amounts = std::make_shared<QHash<qint64, Money>>();
    DocumentRules rules{.lineValues = [amounts](const LinesPacket &lines, int row) -> QVariantList {
        const qint64 item = lines.integer(row, Docs::StockLine::Item);
        const double quote = lines.number(row, Docs::Delivery::QuotePrice);
        const double divisor = lines.number(row, Docs::Delivery::BasePerQuoteUnit);
        const double net = lines.number(row, Docs::StockLine::Weight);
        Q_ASSERT(divisor > 0); // the line rules refuse any other Price
        const Money amount = Money::lineAmount(quote * net / divisor);
        (*amounts)[item] += amount;
        return {amount.toDouble(), 0};
    }};
    if (adding) {
        rules.afterHeader = [this, &params] {
            markCustomerUpdated(db(), params);
        };
        return rules;
    }
    const QString number = Param::text(params, Kind.number);
    rules.first = [this, number, &lines] {
        if (lines.changeCount() != 0 && returnLines(db(), number) != 0)
            throw Refusal(u"该送货单号已经被使用不能修改明细！"_s);
    };
    rules.afterLines = [this, number, amounts] {
        Refusal::raiseIf(checkReturnedDocument(db(),
                                               ReturnLimits::deliveries(),
                                               number,
                                               u"该送货单已经退货，不能更改客户!"_s,
                                               u"该送货单号已经被使用不能修改明细！"_s));
        Allocation allocation(db(), Allocation::deliveries());
        if (!allocation.isCovered(number))
            return;
        const QHash<qint64, Money> received = allocation.sharesByItem(number);
        for (auto it = received.cbegin(); it != received.cend(); ++it) {
            if (amounts->value(it.key()) < it.value())
                throw Refusal(u"该送货单已经收款，明细金额不能少于已收金额!"_s);
        }
        allocation.rederive(number);
        allocation.updateState(number);
    };
    return rules;
}

// A note that a customer return or a receipt refers to stays.
DocumentRules DeliveryModel::removeRules(const Params &params)
{
    return {.first = [this, number = Param::text(params, Kind.number)] {
        if (returnLines(db(), number) != 0
            || count(db(), u"select count(*) from 收款明细 where 送货单号=:n"_s, {{":n", number}})
                   != 0) {
            throw Refusal(u"该送货单号已经被使用不能删除！"_s);
        }
    }};
}

// The statement day of one note, 结帐日: the number of days after its delivery date by which it
// is to be paid, which the receivables count its overdue days from. Only the header changes.
bool DeliveryModel::setCheckDay(const Params &params, QString &msg)
{
    const QString number = Param::text(params, Kind.number);
    return documents().write(
        msg,
        number,
        Documents::Stored,
        nullptr,
        nullptr,
        u"送货单设置时更新错误!"_s,
        u"设置结帐日:"_s + number,
        {},
        [&] {
            Refusal::raiseIf(checkNumber({}, CheckDays, Param::text(params, CheckDays.field)));
            const qint64 days = Param::integer(params, CheckDays.field);
            execSql(db(),
                    u"update 送货主表 set 结帐日=:days where 送货单号=:n"_s,
                    {{":n", number}, {":days", days}});
        });
}

// Notes newest first; sKey matches the number, the remark, or an article number or colour of a
// line, always as a bound pattern.
void DeliveryModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, Element::SearchKey);
    QVariantMap values;
    QString sql = u"select a.送货单号,b.名称 as 客户名称,b.币别,a.PONO,a.仓库,a.包装费,a.运输费,"
                  "a.送货日期,a.备注,a.收款,b.地址,b.联系人,b.电话,b.手机 "
                  "from 送货主表 as a inner join 客户资料 as b on a.客户=b.编号 where "_s;
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false)) {
        sql += u"(a.送货日期>=:d1 and a.送货日期<=:d2) and "_s;
        values.insert(":d1", DateText::toDateOrToday(Param::text(params, u"开始日期"_s)));
        values.insert(":d2", DateText::toDateOrToday(Param::text(params, u"结束日期"_s)));
    }
    sql += ListFilters::like(db(), u"a.收款"_s, u":p"_s, Param::text(params, u"收款"_s), values)
           + u" and "_s + namedParty(db(), customerParty(), Param::text(params, u"客户"_s), values)
           + u" and "_s
           + searchOf(db(),
                      {.table = u"送货主表"_s,
                       .number = u"a.送货单号"_s,
                       .columns = {u"a.送货单号"_s, u"a.备注"_s},
                       .lines = u"送货明细"_s,
                       .itemColumns = {u"item.货号"_s, u"item.颜色"_s}},
                      key,
                      values)
           + u" order by a.送货日期 desc NULLS LAST,a.送货单号 desc"_s;
    openDocumentList(params, recordCount, sql, values);
}

void DeliveryModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.分类,b.颜色,b.环保,c.用料,c.国际色号,c.产品编号,"
             "c.产品名称,c.类别,c.份重,c.实际称重,c.配料比例,a.数量,a.单位,a.净重,a.单价,"
             "a.报价,a.Price,a.报价单位,a.返利价,a.备注,c.备注 as 配方备注 "
             "from (送货明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号) "
             "left join 配方主表 as c on c.物料编号=a.物料编号 where a.送货单号=:n "
             "order by b.货号,a.物料编号,a.数量,a.净重,a.报价,a.单价"_s,
             {{":n", Param::text(params, Kind.number)}},
             false);
}

} // namespace Server

/*
 * Serves supplier payments: the write operations are inherited from MoneyDocumentModel and steered
 * by the Payments constant, while the lists are queries written here. The lists of open lines,
 * open receipts and payables join receipts with their lines, keep lines whose open amount from
 * Allocation::openSql is above zero, and look only at receipts whose 收款 is 未付款. Filter helpers
 * return pieces of SQL and put the matching values into one map, so a piece and its values must
 * reach the same query.
 */
#include "paymentmodel.h"

#include "allocation.h"
#include "documentfields.h"
#include "documentlist.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "moneydocuments.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::SupplierPayments, PaymentModel)

using namespace RegisterHelpers;

namespace {

// The model and its MoneyDocuments hold references to this constant, so it has to live as long as
// the program. tables is a function, called only when the tables are needed, not while this
// constant is built.
const MoneyDocumentKind Payments{
    .tables = &Allocation::purchases,
    .header = u"付款主表"_s,
    .number = Docs::SupplierPayment::Number,
    .sharesElement = Docs::SupplierPayment::LinesElement,
    .person = Docs::SupplierPayment::Person,
    .amount = Docs::SupplierPayment::Amount,
    .partner = Docs::SupplierPayment::Supplier,
    .partners = Register::Supplier,
    .date = Docs::SupplierPayment::Date,
    .remark = Docs::SupplierPayment::Remark,
    .noun = u"付款"_s,
    .unknownLine = u"进仓单明细不存在!"_s,
    .overpaid = u"付款金额超过未付金额!"_s,
};

// The columns of the supplier (under its alias) and the remark that a search key is compared with.
QStringList searchedColumns(const QString &supplier, const QString &remark)
{
    // The alias is a parameter because the payment list joins the supplier as b and the open
    // receipts as d. The supplier's name is not among the columns: list adds the supplier as a
    // searched party, and payables spells out its own columns.
    return {supplier + u".邮箱"_s,
            supplier + u".传真"_s,
            supplier + u".地址"_s,
            remark,
            supplier + u".联系人"_s,
            supplier + u".电话"_s,
            supplier + u".手机"_s};
}

// The supplier filter shared by the payment list and the open receipts, each document under the
// alias a and its supplier under the alias supplier, and the key's search.
QString supplierFilter(Database &db,
                       const QString &supplier,
                       const QString &search,
                       const Params &params,
                       QVariantMap &values)
{
    // The result neither starts nor ends with "and". Callers put it straight after optionalPeriod,
    // whose text must therefore be empty or bring its own closing "and".
    return namedParty(db, supplierParty(u"a"_s, supplier), Param::text(params, u"供应商"_s), values)
           + u" and "_s + search;
}

} // namespace

// The table holds the right each operation needs, so the handlers do not check rights. add,
// modify, remove and updatePaidState come from the base class; list handlers take the fifth place.
PaymentModel::PaymentModel()
    : MoneyDocumentModel(
        Payments,
        {
            {Op::Add, "付款管理", "新增", &PaymentModel::add},
            {Op::Modify, "付款管理", "修改", &PaymentModel::modify},
            {Op::Remove, "付款管理", "删除", &PaymentModel::remove},
            {SettlementOp::UpdatePaidState, "付款管理", "查看", &PaymentModel::updatePaidState},
            {Op::List, "付款管理", "查看", nullptr, &PaymentModel::list},
            {SettlementOp::Shares, "付款管理", "查看", nullptr, &PaymentModel::shares},
            {SettlementOp::OpenLines, "付款管理", "查看", nullptr, &PaymentModel::openLines},
            {SettlementOp::OpenDocuments, "付款管理", "查看", nullptr, &PaymentModel::openReceipts},
            {SettlementOp::Balances, "付款管理", "查看", nullptr, &PaymentModel::payables},
        })
{}

void PaymentModel::list(const Params &params, int &recordCount)
{
    // Filled by the helpers while the SQL text is put together. The order in which they run does
    // not matter, because values are bound by name.
    QVariantMap values;
    // The left join keeps a payment whose supplier is not in the register, with an empty supplier
    // name, as far as the filters let it through.
    const QString sql
        = u"select a.付款编号,b.名称 as 供应商名称,a.付款人,a.付款金额,a.付款日期,a.备注 "
          "from 付款主表 as a left join 供应商 as b on a.供应商=b.编号 where "_s
          + ListFilters::optionalPeriod(params, u"a.付款日期"_s, values)
          + supplierFilter(db(),
                           u"b"_s,
                           searchOf(db(),
                                    {.table = u"付款主表"_s,
                                     .number = u"a.付款编号"_s,
                                     .columns = searchedColumns(u"b"_s, u"a.备注"_s),
                                     .parties = {supplierParty().searched()}},
                                    Param::text(params, Element::SearchKey),
                                    values),
                           params,
                           values)
          + u" order by b.名称,a.付款编号"_s;
    openDocumentList(params, recordCount, sql, values);
}

// The shares of one payment; each against its receipt's lines of that item taken together (a
// receipt may hold two lines of one item), with the open amount before this payment.
void PaymentModel::shares(const Params &params, int &recordCount)
{
    const QString amount = fenSql(db(), u"金额"_s);
    const QString settled = fenSql(db(), u"已付金额"_s);
    // The inner select adds up a receipt's lines per item, so a share appears once even if two
    // lines hold that item. The settled sum already contains this share, which is why it is added
    // back: with 100 in all and 70 settled, 30 of it by this payment, the open amount shown is
    // 100-70+30=60.
    openList(params,
             recordCount,
             u"select a.进仓单号,c.进仓日期,b.物料编号,b.货号,d.数量,"
             "d.金额-d.已付金额+a.金额 as 未付金额,a.金额,a.备注 "
             "from ((付款明细 as a left join 物料仓库主表 as b on a.物料编号=b.物料编号) "
             "left join 物料进仓主表 as c on c.进仓单号=a.进仓单号) "
             "left join (select 进仓单号,物料编号,sum(数量) as 数量,sum("_s
                 + amount
                 + u") as 金额,"
                   "sum("_s
                 + settled
                 + u") as 已付金额 from 物料进仓明细 group by 进仓单号,物料编号) as d "
                   "on d.进仓单号=a.进仓单号 and d.物料编号=a.物料编号 "
                   "where a.付款编号=:n order by c.进仓日期,a.进仓单号,a.物料编号,a.金额,a.备注"_s,
             {{":n", Param::text(params, Payments.number)}},
             false);
}

// Open lines of one supplier's receipts marked unpaid, oldest first, for a new payment.
void PaymentModel::openLines(const Params &params, int &recordCount)
{
    const AllocationTables &t = Allocation::purchases();
    // Used both as a column and in the condition, so the amount shown is the one tested: a fully
    // settled line drops out while other lines of its receipt stay.
    const QString open = Allocation::openSql(db(), t, u"b"_s);
    // A supplier that is no whole number is bound as a typed null. A comparison with null is not
    // true for a row, so the list comes back empty instead of failing.
    const std::optional<qint64> supplier = integerParam(params, u"供应商"_s);
    // b.金额-b.金额 gives a zero of the column's own type as the amount still to be entered, and the
    // remark starts as "-". The cast gives the bare placeholder a type. The last sort columns keep
    // lines of the same receipt and item in a steady order.
    openList(params,
             recordCount,
             u"select a.进仓单号,a.进仓日期,c.物料编号,c.货号,b.数量,"_s + open
                 + u" as 未付金额,"
                   "b.金额-b.金额 as 金额,CAST(:r AS text) as 备注 "
                   "from (物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号) "
                   "left join 物料仓库主表 as c on c.物料编号=b.物料编号 "
                   "where a.供应商=:s and "_s
                 + open
                 + u">0 and a.收款=:open "
                   "order by a.进仓日期,a.进仓单号,b.物料编号,b.数量,b.金额,b.已付金额"_s,
             {{":r", u"-"_s},
              {":s", supplier ? QVariant(*supplier) : QVariant(QMetaType(QMetaType::LongLong))},
              {":open", u"未付款"_s}},
             false);
}

void PaymentModel::openReceipts(const Params &params, int &recordCount)
{
    const AllocationTables &t = Allocation::purchases();
    const QString open = Allocation::openSql(db(), t, u"b"_s);
    const QString amount = fenSql(db(), u"b."_s + t.amount);
    const QString settled = fenSql(db(), u"b."_s + t.settled);
    // :open is bound here and the helpers add their values to the same map, so none of them may
    // use that name for something else.
    QVariantMap values{{":open", u"未付款"_s}};
    // The condition drops settled lines before the grouping, so the sums cover open lines only: a
    // receipt with lines of 100 settled in full and 50 settled by 20 shows 50, 20 and 30. A
    // receipt without lines is left out by the inner join. NULLS LAST keeps undated receipts at
    // the end although the dates run downwards.
    const QString sql
        = u"select d.名称 as 供应商名称,a.进仓单号,sum("_s + amount + u") as 金额,sum("_s + settled
          + u") as "
            "已付金额,"
            "sum("_s
          + open
          + u") as 未付金额,a.进仓日期 "
            "from ((物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号) "
            "left join 物料仓库主表 as c on c.物料编号=b.物料编号) "
            "left join 供应商 as d on d.编号=a.供应商 "
            "where "_s
          + open + u">0 and a.收款=:open and "_s
          + ListFilters::optionalPeriod(params, u"a.进仓日期"_s, values)
          + supplierFilter(db(),
                           u"d"_s,
                           searchCondition(db(),
                                           searchedColumns(u"d"_s, u"a.备注"_s),
                                           Param::text(params, Element::SearchKey),
                                           values),
                           params,
                           values)
          + u" group by d.名称,a.进仓单号,a.进仓日期 order by a.进仓日期 desc NULLS LAST,a.进仓单号"_s;
    openList(params, recordCount, sql, values, false);
}

// Payables per supplier name over the open lines of receipts marked unpaid.
void PaymentModel::payables(const Params &params, int &recordCount)
{
    const AllocationTables &t = Allocation::purchases();
    const QString open = Allocation::openSql(db(), t, u"b"_s);
    const QString amount = fenSql(db(), u"b."_s + t.amount);
    const QString settled = fenSql(db(), u"b."_s + t.settled);
    // Only the search key narrows this list; a period or supplier in the request is not read.
    QVariantMap values{{":open", u"未付款"_s}};
    // Groups by name, not by number, so two suppliers of the same name share a row: open amounts
    // of 30 and 45 show as 75. Receipts whose supplier is not in the register have no name and
    // fall into one group, which NULLS FIRST puts at the top.
    const QString sql
        = u"select d.名称 as 供应商名称,sum("_s + amount + u") as 金额,sum("_s + settled
          + u") as 已付金额,"
            "sum("_s
          + open
          + u") as 未付金额 "
            "from ((物料进仓主表 as a inner join 物料进仓明细 as b on a.进仓单号=b.进仓单号) "
            "left join 物料仓库主表 as c on c.物料编号=b.物料编号) "
            "left join 供应商 as d on d.编号=a.供应商 "
            "where "_s
          + open + u">0 and a.收款=:open and "_s
          + searchCondition(db(),
                            {u"d.邮箱"_s,
                             u"d.名称"_s,
                             u"d.传真"_s,
                             u"d.地址"_s,
                             u"a.备注"_s,
                             u"d.联系人"_s,
                             u"d.电话"_s,
                             u"d.手机"_s},
                            Param::text(params, Element::SearchKey),
                            values)
          + u" group by d.名称 order by d.名称 NULLS FIRST"_s;
    openList(params, recordCount, sql, values, false);
}

} // namespace Server

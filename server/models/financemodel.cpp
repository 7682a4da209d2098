#include "financemodel.h"

#include "allocation.h"
#include "documentfields.h"
#include "documentlist.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "moneydocuments.h"
#include "numbertext.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

#include <QDate>

using namespace Common;

namespace Server {

using namespace Protocol;

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(Function::CustomerReceipts, FinanceModel)

using namespace RegisterHelpers;

namespace {

const MoneyDocumentKind Receipts{
    .tables = &Allocation::deliveries,
    .header = u"收款主表"_s,
    .number = Docs::CustomerReceipt::Number,
    .sharesElement = Docs::CustomerReceipt::LinesElement,
    .person = Docs::CustomerReceipt::Person,
    .amount = Docs::CustomerReceipt::Amount,
    .partner = Docs::CustomerReceipt::Customer,
    .partners = Register::Customer,
    .date = Docs::CustomerReceipt::Date,
    .remark = Docs::CustomerReceipt::Remark,
    .noun = u"收款"_s,
    .unknownLine = u"送货单明细不存在!"_s,
    .overpaid = u"收款金额超过未收金额!"_s,
};

// The customer columns a search key is compared with, plus the given document columns.
QStringList customerColumns(const QString &customer, const QStringList &more)
{
    QStringList columns;
    for (const char *column :
         {"财务联系人", "邮箱", "传真", "地址", "标记", "联系人", "电话", "手机"})
        columns << customer + QLatin1Char('.') + QString::fromUtf8(column);
    return columns + more;
}

} // namespace

FinanceModel::FinanceModel()
    : MoneyDocumentModel(
        Receipts,
        {
            {Op::Add, "收款管理", "新增", &FinanceModel::add},
            {Op::Modify, "收款管理", "修改", &FinanceModel::modify},
            {Op::Remove, "收款管理", "删除", &FinanceModel::remove},
            {SettlementOp::UpdatePaidState, "收款管理", "查看", &FinanceModel::updatePaidState},
            {Op::List, "收款管理", "查看", nullptr, &FinanceModel::list},
            {SettlementOp::Shares, "收款管理", "查看", nullptr, &FinanceModel::shares},
            {SettlementOp::OpenLines, "收款管理", "查看", nullptr, &FinanceModel::openLines},
            {SettlementOp::OpenDocuments,
             "收款管理",
             "查看",
             nullptr,
             &FinanceModel::openDeliveries},
            {SettlementOp::Balances, "收款管理", "查看", nullptr, &FinanceModel::receivables},
        })
{}

// Receipts newest first; sKey matches the customer's contacts and address or the receipt's
// remark or payee.
void FinanceModel::list(const Params &params, int &recordCount)
{
    QVariantMap values;
    const QString sql
        = u"select a.收款编号,b.名称 as 客户名称,a.收款人,a.收款金额,a.收款日期,a.备注 "
          "from 收款主表 as a left join 客户资料 as b on a.客户=b.编号 where "_s
          + ListFilters::optionalPeriod(params, u"a.收款日期"_s, values)
          + namedParty(db(), customerParty(), Param::text(params, u"客户"_s), values) + u" and "_s
          + searchOf(db(),
                     {.table = u"收款主表"_s,
                      .number = u"a.收款编号"_s,
                      .columns = customerColumns(u"b"_s, {u"a.备注"_s, u"a.收款人"_s}),
                      .parties = {customerParty().searched()}},
                     Param::text(params, Element::SearchKey),
                     values)
          + u" order by a.收款日期 desc NULLS LAST,a.收款编号 desc"_s;
    openDocumentList(params, recordCount, sql, values);
}

// The shares of one receipt, each against its note's lines of that item taken together, with
// the open amount before this receipt; oldest note first.
void FinanceModel::shares(const Params &params, int &recordCount)
{
    const QString amount = fenSql(db(), u"金额"_s);
    const QString settled = fenSql(db(), u"已收金额"_s);
    openList(params,
             recordCount,
             u"select a.送货单号,c.送货日期,b.物料编号,b.货号,d.数量,"
             "d.金额-d.已收金额+a.金额 as 未收金额,a.金额,a.备注 "
             "from ((收款明细 as a left join 物料仓库主表 as b on a.物料编号=b.物料编号) "
             "left join 送货主表 as c on c.送货单号=a.送货单号) "
             "left join (select 送货单号,物料编号,sum(数量) as 数量,sum("_s
                 + amount
                 + u") as 金额,"
                   "sum("_s
                 + settled
                 + u") as 已收金额 from 送货明细 group by 送货单号,物料编号) as d "
                   "on d.送货单号=a.送货单号 and d.物料编号=a.物料编号 "
                   "where a.收款编号=:n order by c.送货日期,a.送货单号,a.物料编号,a.金额,a.备注"_s,
             {{":n", Param::text(params, Receipts.number)}},
             false);
}

// Open lines of the notes marked open of the customers sent as numbers joined by ",", oldest
// first, for a new receipt. Every number is bound; a part that is no number is left out.
void FinanceModel::openLines(const Params &params, int &recordCount)
{
    const AllocationTables &t = Allocation::deliveries();
    const QString open = Allocation::openSql(db(), t, u"b"_s);
    QVariantMap values{{":r", u"-"_s}, {":open", u"未收款"_s}};
    QStringList placeholders;
    for (const QString &part : Param::text(params, u"客户"_s).split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 customer = NumberText::toInt64(part.trimmed(), &ok);
        if (!ok)
            continue;
        const QString placeholder = u":c%1"_s.arg(placeholders.size());
        placeholders << placeholder;
        values.insert(placeholder, customer);
    }
    if (placeholders.isEmpty()) {
        placeholders << u":c0"_s;
        values.insert(u":c0"_s, QVariant(QMetaType(QMetaType::LongLong)));
    }
    openList(params,
             recordCount,
             u"select a.送货单号,a.送货日期,c.物料编号,c.货号,b.数量,"_s + open
                 + u" as 未收金额,"
                   "b.金额-b.金额 as 金额,CAST(:r AS text) as 备注 "
                   "from (送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号) "
                   "left join 物料仓库主表 as c on c.物料编号=b.物料编号 where a.客户 in ("_s
                 + placeholders.join(QLatin1Char(',')) + u") and "_s + open
                 + u">0 and a.收款=:open "
                   "order by a.送货日期,a.送货单号,b.物料编号,b.数量,b.金额,b.已收金额"_s,
             values,
             false);
}

// Receivables per open note (sums over its open lines), newest first. A note with a statement day
// (结帐日, days after delivery) shows how many days it is overdue today (negative: not yet due).
void FinanceModel::openDeliveries(const Params &params, int &recordCount)
{
    const AllocationTables &t = Allocation::deliveries();
    const QString open = Allocation::openSql(db(), t, u"b"_s);
    const QString amount = fenSql(db(), u"b."_s + t.amount);
    const QString settled = fenSql(db(), u"b."_s + t.settled);
    QVariantMap values{{":open", u"未收款"_s}, {":today", QDate::currentDate()}};
    const QString overdue
        = db().isPostgres()
              ? u"CAST(:today AS date)-a.送货日期-a.结帐日"_s
              : u"CAST(julianday(:today)-julianday(a.送货日期) AS integer)-a.结帐日"_s;
    const QString sql
        = u"select d.名称 as 客户名称,sum("_s + amount + u") as 金额,sum("_s + settled
          + u") as 已收金额,"
            "sum("_s
          + open + u") as 未收金额,a.送货单号,a.送货日期,a.结帐日,"_s + overdue
          + u" as 超期天数 "
            "from ((送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号) "
            "left join 物料仓库主表 as c on c.物料编号=b.物料编号) "
            "left join 客户资料 as d on d.编号=a.客户 "
            "where "_s
          + open + u">0 and a.收款=:open and "_s
          + ListFilters::optionalPeriod(params, u"a.送货日期"_s, values)
          + ListFilters::like(db(), u"d.名称"_s, u":name"_s, Param::text(params, u"客户"_s), values)
          + u" and "_s
          + searchCondition(db(),
                            customerColumns(u"d"_s, {u"a.备注"_s}),
                            Param::text(params, Element::SearchKey),
                            values)
          + u" group by d.名称,a.送货单号,a.送货日期,a.结帐日 "
            "order by a.送货日期 desc NULLS LAST,a.送货单号 desc"_s;
    openList(params, recordCount, sql, values, false);
}

// Receivables per customer over the open lines of notes marked open, largest first.
void FinanceModel::receivables(const Params &params, int &recordCount)
{
    const AllocationTables &t = Allocation::deliveries();
    const QString open = Allocation::openSql(db(), t, u"b"_s);
    const QString amount = fenSql(db(), u"b."_s + t.amount);
    const QString settled = fenSql(db(), u"b."_s + t.settled);
    QVariantMap values{{":open", u"未收款"_s}};
    const QString sql
        = u"select d.名称 as 客户名称,c.金额,c.已收金额,c.未收金额,d.财务联系人,d.联系人,"
          "d.电话,d.手机,d.地址,d.备注 from (select a.客户,sum("_s
          + amount
          + u") as 金额,"
            "sum("_s
          + settled + u") as 已收金额,sum("_s + open
          + u") as 未收金额 "
            "from 送货主表 as a inner join 送货明细 as b on a.送货单号=b.送货单号 "
            "where "_s
          + open
          + u">0 and a.收款=:open group by a.客户) as c "
            "left join 客户资料 as d on c.客户=d.编号 where "_s
          + searchCondition(db(),
                            customerColumns(u"d"_s, {u"d.名称"_s, u"d.备注"_s}),
                            Param::text(params, Element::SearchKey),
                            values)
          + u" order by c.未收金额 desc,d.名称,c.客户"_s;
    openList(params, recordCount, sql, values, false);
}

} // namespace Server

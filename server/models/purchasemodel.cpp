#include "purchasemodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "linespacket.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(100011, PurchaseModel)

using namespace RegisterHelpers;

namespace {

const QString Lines = u"进仓明细"_s;
const QString NumberKey = u"进仓单号"_s;

int receipts(Database &db, const QString &number)
{
    return count(db, u"select count(*) from 物料进仓主表 where 进仓单号=:n"_s, {{":n", number}});
}

const QString Header = u"物料进仓主表"_s;

StoredLines storedLines()
{
    StoredLines lines;
    lines.table = u"物料进仓明细"_s;
    lines.keyColumn = NumberKey;
    lines.headerTable = u"物料进仓主表"_s;
    lines.rounded = true;
    return lines;
}

} // namespace

PurchaseModel::PurchaseModel()
    : TableModel(NoPermission,
                 {
                     {200401, "进货管理", "新增", &PurchaseModel::add},
                     {200402, "进货管理", "修改", &PurchaseModel::modify},
                     {200403, "进货管理", "删除", &PurchaseModel::remove},
                     {200404, "送货管理", "统计", &PurchaseModel::setPaidState},
                     {300001, "进货管理", "查看", nullptr, &PurchaseModel::list},
                     {300002, "进货管理", "查看", nullptr, &PurchaseModel::lines},
                 })
{}

QHash<qint64, Money> PurchaseModel::insertLines(const QString &number,
                                                const QString &warehouse,
                                                const LinesPacket &lines)
{
    SqlQuery insert(
        db(),
        u"insert into 物料进仓明细(进仓单号,物料编号,单价,数量,单位,净重,金额,已付金额) "
        "values(:n,:item,:price,:qty,:unit,:net,:amount,0)"_s);
    QHash<qint64, Money> amounts;
    for (int row = 0; row < lines.count(); ++row) {
        const qint64 item = lines.integer(row, u"物料编号"_s);
        const double price = lines.number(row, u"单价"_s);
        const double net = lines.number(row, u"净重"_s);
        const Money amount = Money::fromDouble(net * price);
        insert.bind(":n", number)
            .bind(":item", item)
            .bind(":price", price)
            .bind(":qty", lines.number(row, u"数量"_s))
            .bind(":unit", lines.text(row, u"单位"_s))
            .bind(":net", net)
            .bind(":amount", amount.toDouble())
            .exec();
        updateStockAndPrice(item, warehouse, net, price, false);
        amounts[item] += amount;
    }
    return amounts;
}

bool PurchaseModel::add(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    const LinesPacket lines(params, Lines);
    return writeDocument(
        *this,
        db(),
        msg,
        {Header,
         NumberKey,
         number,
         DocumentWrite::New,
         &lines,
         u"物料进仓单建立时更新错误!"_s,
         u"添加物料进仓:"_s + number},
        [&] {
            const QString warehouse = textParam(params, u"仓库"_s);
            execSql(db(),
                    u"insert into 物料进仓主表(进仓单号,仓库,供应商,进仓日期,备注,收款) "
                    "values(:n,:w,:s,:d,:r,:p)"_s,
                    {{":n", number},
                     {":w", warehouse},
                     {":s", Param::integer(params, u"供应商"_s)},
                     {":d", DateText::toDateOrToday(Param::text(params, u"进仓日期"_s))},
                     {":r", textParam(params, u"备注"_s)},
                     {":p", textParam(params, u"收款"_s)}});
            insertLines(number, warehouse, lines);
        });
}

// The lines are replaced whole in the receipt's stored warehouse (the request's warehouse is not
// used). Documents that refer to the receipt stay valid: every item a return names keeps a line
// holding at least what was returned, and the returns keep the receipt's supplier;
// the new lines of each paid item must carry at least what was paid on it, and the settled amounts
// and the paid state are derived again from the payments.
bool PurchaseModel::modify(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    const LinesPacket lines(params, Lines);
    return writeDocument(
        *this,
        db(),
        msg,
        {Header,
         NumberKey,
         number,
         DocumentWrite::Stored,
         &lines,
         u"物料进仓单修改时更新错误!"_s,
         u"修改物料进仓:"_s + number},
        [&] {
            const QString warehouse
                = SqlQuery(db(), u"select 仓库 from 物料进仓主表 where 进仓单号=:n"_s)
                      .bind(":n", number)
                      .scalar()
                      .toString();
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u"delete from 物料进仓明细 where 进仓单号=:n"_s, {{":n", number}});
            execSql(db(),
                    u"update 物料进仓主表 set 供应商=:s,备注=:r,收款=:p,进仓日期=:d "
                    "where 进仓单号=:n"_s,
                    {{":n", number},
                     {":s", Param::integer(params, u"供应商"_s)},
                     {":d", DateText::toDateOrToday(Param::text(params, u"进仓日期"_s))},
                     {":r", textParam(params, u"备注"_s)},
                     {":p", textParam(params, u"收款"_s)}});
            const QHash<qint64, Money> amounts = insertLines(number, warehouse, lines);

            SqlQuery returned(db(),
                              u"select distinct 物料编号 from 物料退货明细 where 进仓单号=:n"_s);
            returned.bind(":n", number).exec();
            while (returned.next()) {
                if (!amounts.contains(returned.value(0).toLongLong())) {
                    throw Refusal{u"该进仓单已经退货，明细必须保留已退货的物料!"_s};
                }
            }
            Refusal::raiseIf(
                checkReturnedDocument(db(),
                                      ReturnLimits::receipts(),
                                      number,
                                      u"该进仓单已经退货，不能更改供应商!"_s,
                                      u"该进仓单已经退货，明细数量不能少于已退货数量!"_s));

            Allocation allocation(db(), Allocation::purchases());
            if (!allocation.isCovered(number))
                return;
            const QHash<qint64, Money> paid = allocation.sharesByItem(number);
            for (auto it = paid.cbegin(); it != paid.cend(); ++it) {
                if (amounts.value(it.key()) < it.value()) {
                    throw Refusal{u"该进仓单已经付款，明细金额不能少于已付金额!"_s};
                }
            }
            allocation.rederive(number);
            allocation.updateState(number);
        });
}

// A receipt that a return to a supplier or a payment refers to stays.
bool PurchaseModel::remove(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    const auto check = [&] {
        const QVariantMap key{{":n", number}};
        if (count(db(), u"select count(*) from 物料退货明细 where 进仓单号=:n"_s, key) != 0
            || count(db(), u"select count(*) from 付款明细 where 进仓单号=:n"_s, key) != 0) {
            throw Refusal(u"该进仓单号已经被使用不能删除！"_s);
        }
        if (receipts(db(), number) != 1)
            throw Refusal(u"记录不存在!"_s);
    };
    const auto write = [&] {
        reverseStoredLines(*this, db(), storedLines(), number);
        execSql(db(), u"delete from 物料进仓明细 where 进仓单号=:n"_s, {{":n", number}});
        execSql(db(), u"delete from 物料进仓主表 where 进仓单号=:n"_s, {{":n", number}});
    };
    return runWrite(
        msg, {u"物料进仓单删除时更新错误!"_s, u"删除物料进仓:"_s + number, check}, write);
}

// The manual switch: only the header's state changes, never the lines' paid amounts.
bool PurchaseModel::setPaidState(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    const QString state = textParam(params, u"收款"_s);
    return writeDocument(*this,
                         db(),
                         msg,
                         {Header,
                          NumberKey,
                          number,
                          DocumentWrite::Stored,
                          nullptr,
                          u"进仓单设置时更新错误!"_s,
                          u"设置进仓单:"_s + number + u" 状态: "_s + state},
                         [&] {
                             execSql(db(),
                                     u"update 物料进仓主表 set 收款=:p where 进仓单号=:n"_s,
                                     {{":n", number}, {":p", state}});
                         });
}

// Receipts of a supplier, newest first; sKey matches a line's article number, colour, use or
// class, the receipt's remark (with a line) or the supplier's name.
void PurchaseModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, u"sKey"_s);
    QVariantMap values;
    const QString sql
        = u"select a.进仓单号,b.名称 as 供应商,a.仓库,a.进仓日期,a.收款,a.备注 "
          "from 物料进仓主表 as a inner join 供应商 as b on a.供应商=b.编号 where "_s
          + ListFilters::optionalPeriod(params, u"a.进仓日期"_s, values)
          + ListFilters::like(db(), u"a.仓库"_s, u":w"_s, Param::text(params, u"仓库"_s), values)
          + u" and "_s
          + ListFilters::like(db(), u"a.收款"_s, u":p"_s, Param::text(params, u"收款"_s), values)
          + u" and (a.进仓单号 in (select c.进仓单号 from 物料进仓明细 as c "
            "inner join 物料仓库主表 as d on d.物料编号=c.物料编号 where "_s
          + searchCondition(db(),
                            {u"d.货号"_s, u"d.颜色"_s, u"d.适用范围"_s, u"d.分类"_s, u"a.备注"_s},
                            key,
                            values)
          + u") or "_s + ListFilters::like(db(), u"b.名称"_s, u":name"_s, key, values)
          + u") order by a.进仓日期 desc,a.进仓单号"_s;
    openList(params, recordCount, sql, values);
}

void PurchaseModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.原货号,b.分类,b.颜色,b.环保,b.适用范围,a.数量,a.单位,"
             "a.单价,a.单价 as 库存单价,a.净重 from 物料进仓明细 as a inner join 物料仓库主表 as b "
             "on a.物料编号=b.物料编号 where a.进仓单号=:n"_s,
             {{":n", Param::text(params, NumberKey)}},
             false);
}

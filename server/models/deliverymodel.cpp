#include "deliverymodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "linespacket.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(100021, DeliveryModel)

using namespace RegisterHelpers;

namespace {

const QString Lines = u"送货明细"_s;
const QString NumberKey = u"送货单号"_s;
// A line whose Price is 0 has no amount (报价 × 净重 ÷ Price); it is refused, never stored as Inf.
const QString ZeroDivisor = u"Price不能为0!"_s;

int notes(Database &db, const QString &number)
{
    return count(db, u"select count(*) from 送货主表 where 送货单号=:n"_s, {{":n", number}});
}

const QString Header = u"送货主表"_s;

int returnLines(Database &db, const QString &number)
{
    return count(db, u"select count(*) from 退货明细 where 送货单号=:n"_s, {{":n", number}});
}

// The stored lines went out of the note's stored warehouse.
StoredLines storedLines()
{
    StoredLines lines;
    lines.table = u"送货明细"_s;
    lines.keyColumn = NumberKey;
    lines.headerTable = u"送货主表"_s;
    lines.bookedOut = true;
    return lines;
}

// Header values shared by add and modify; the money columns are read strictly.
QVariantMap headerValues(const Params &params)
{
    return {{":n", Param::text(params, NumberKey)},
            {":c", Param::integer(params, u"客户"_s)},
            {":po", textParam(params, u"PoNo"_s)},
            {":d", DateText::toDateOrToday(Param::text(params, u"送货日期"_s))},
            {":r", textParam(params, u"备注"_s)},
            {":p", textParam(params, u"收款"_s)},
            {":freight", Param::numberOr(params, u"运输费"_s, 0)},
            {":packing", Param::numberOr(params, u"包装费"_s, 0)}};
}

} // namespace

DeliveryModel::DeliveryModel()
    : TableModel(NoPermission,
                 {
                     {200401, "送货管理", "新增", &DeliveryModel::add},
                     {200402, "送货管理", "修改", &DeliveryModel::modify},
                     {200403, "送货管理", "删除", &DeliveryModel::remove},
                     {200404, "送货管理", "统计", &DeliveryModel::setPaidState},
                     {200407, "送货管理", "修改", &DeliveryModel::setCheckDay},
                     {300001, "送货管理", "查看", nullptr, &DeliveryModel::list},
                     {300002, "送货管理", "查看", nullptr, &DeliveryModel::lines},
                     {300201, "送货管理", "统计", nullptr, &DeliveryModel::statement},
                     {300202, "送货管理", "统计", nullptr, &DeliveryModel::profit},
                     {300203, "送货管理", "统计", nullptr, &DeliveryModel::returnedAtCost},
                     {300204, "送货管理", "统计", nullptr, &DeliveryModel::summary},
                 })
{}

std::optional<QHash<qint64, Money>> DeliveryModel::insertLines(const QString &number,
                                                               const QString &warehouse,
                                                               const LinesPacket &lines)
{
    SqlQuery insert(db(),
                    u"insert into 送货明细(送货单号,物料编号,报价单位,报价,Price,单价,数量,单位,"
                    "净重,备注,返利价,金额,已收金额) values(:n,:item,:qunit,:quote,:divisor,"
                    ":cost,:qty,:unit,:net,:r,:rebate,:amount,0)"_s);
    QHash<qint64, Money> amounts;
    for (int row = 0; row < lines.count(); ++row) {
        const qint64 item = lines.integer(row, u"物料编号"_s);
        const double quote = lines.number(row, u"报价"_s);
        const double divisor = lines.number(row, u"Price"_s);
        const double net = lines.number(row, u"净重"_s);
        if (divisor == 0)
            return std::nullopt;
        const Money amount = Money::fromDouble(quote * net / divisor);
        insert.bind(":n", number)
            .bind(":item", item)
            .bind(":qunit", lines.text(row, u"报价单位"_s))
            .bind(":quote", quote)
            .bind(":divisor", divisor)
            .bind(":cost", lines.number(row, u"单价"_s))
            .bind(":qty", lines.number(row, u"数量"_s))
            .bind(":unit", lines.text(row, u"单位"_s))
            .bind(":net", net)
            .bind(":r", lines.text(row, u"备注"_s))
            .bind(":rebate", lines.number(row, u"返利价"_s))
            .bind(":amount", amount.toDouble())
            .exec();
        updateStock(item, warehouse, net, true);
        amounts[item] += amount;
    }
    return amounts;
}

bool DeliveryModel::add(const Params &params, QString &msg)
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
         u"送货单建立时更新错误!"_s,
         u"添加送货单:"_s + number},
        [&] {
            const QString warehouse = textParam(params, u"仓库"_s);
            QVariantMap values = headerValues(params);
            values.insert(":w", warehouse);
            execSql(
                db(),
                u"insert into 送货主表(送货单号,仓库,客户,PoNo,送货日期,备注,收款,运输费,包装费) "
                "values(:n,:w,:c,:po,:d,:r,:p,:freight,:packing)"_s,
                values);
            execSql(db(),
                    u"update 客户资料 set 更新日期=:t where 编号=:c"_s,
                    {{":t", QDateTime::currentDateTime()}, {":c", values.value(":c")}});
            if (!insertLines(number, warehouse, lines))
                throw Refusal{ZeroDivisor};
        });
}

// The lines are replaced whole in the note's stored warehouse (the request's warehouse is not
// used). Returns that name the note keep its customer. Receipts that cover the note stay valid:
// the new lines of each item must carry at least
// what was received on it, and the received amounts and the state are derived again from the
// receipts' allocation rows.
bool DeliveryModel::modify(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    const LinesPacket lines(params, Lines);
    const auto check = [&] {
        if (lines.changeCount() != 0 && returnLines(db(), number) != 0)
            throw Refusal(u"该送货单号已经被使用不能修改明细！"_s);
        if (lines.isEmpty())
            throw Refusal(u"没有明细记录!"_s);
        if (notes(db(), number) != 1)
            throw Refusal(u"记录不存在!"_s);
    };
    const auto write = [&] {
        const QString warehouse = SqlQuery(db(), u"select 仓库 from 送货主表 where 送货单号=:n"_s)
                                      .bind(":n", number)
                                      .scalar()
                                      .toString();
        reverseStoredLines(*this, db(), storedLines(), number);
        execSql(db(), u"delete from 送货明细 where 送货单号=:n"_s, {{":n", number}});
        execSql(db(),
                u"update 送货主表 set 客户=:c,PoNo=:po,备注=:r,收款=:p,送货日期=:d,"
                "运输费=:freight,包装费=:packing where 送货单号=:n"_s,
                headerValues(params));
        const auto amounts = insertLines(number, warehouse, lines);
        if (!amounts)
            throw Refusal(ZeroDivisor);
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
    return runWrite(msg, {u"送货单修改时更新错误!"_s, u"修改送货单:"_s + number, check}, write);
}

// A note that a customer return or a receipt refers to stays.
bool DeliveryModel::remove(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    const auto check = [&] {
        if (returnLines(db(), number) != 0
            || count(db(), u"select count(*) from 收款明细 where 送货单号=:n"_s, {{":n", number}})
                   != 0) {
            throw Refusal(u"该送货单号已经被使用不能删除！"_s);
        }
        if (notes(db(), number) != 1)
            throw Refusal(u"记录不存在!"_s);
    };
    const auto write = [&] {
        reverseStoredLines(*this, db(), storedLines(), number);
        execSql(db(), u"delete from 送货明细 where 送货单号=:n"_s, {{":n", number}});
        execSql(db(), u"delete from 送货主表 where 送货单号=:n"_s, {{":n", number}});
    };
    return runWrite(msg, {u"送货单删除时更新错误!"_s, u"删除送货单:"_s + number, check}, write);
}

// The manual switch: only the header's state changes, never the lines' received amounts.
bool DeliveryModel::setPaidState(const Params &params, QString &msg)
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
                          u"送货单设置时更新错误!"_s,
                          u"设置送货单:"_s + number + u" 状态: "_s + state},
                         [&] {
                             execSql(db(),
                                     u"update 送货主表 set 收款=:p where 送货单号=:n"_s,
                                     {{":n", number}, {":p", state}});
                         });
}

// The statement day of one note, 结帐日: the number of days after its delivery date by which it
// is to be paid, which the receivables count its overdue days from. Only the header changes.
bool DeliveryModel::setCheckDay(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    return writeDocument(*this,
                         db(),
                         msg,
                         {Header,
                          NumberKey,
                          number,
                          DocumentWrite::Stored,
                          nullptr,
                          u"送货单设置时更新错误!"_s,
                          u"设置结帐日:"_s + number},
                         [&] {
                             const qint64 days = Param::integer(params, u"结帐日"_s);
                             if (days < 0 || days > std::numeric_limits<int>::max())
                                 throw DbError(u"结帐日 out of range"_s);
                             execSql(db(),
                                     u"update 送货主表 set 结帐日=:days where 送货单号=:n"_s,
                                     {{":n", number}, {":days", days}});
                         });
}

// Notes newest first; sKey matches the number, the remark, or an article number or colour of a
// line, always as a bound pattern.
void DeliveryModel::list(const Params &params, int &recordCount)
{
    const QString escape = db().isPostgres() ? u" ESCAPE ''"_s : QString();
    const QString like = QLatin1Char(' ') + db().likeOperator() + QLatin1Char(' ');
    const QString key = Param::text(params, u"sKey"_s);
    QVariantMap values;
    QString sql = u"select a.送货单号,b.名称 as 客户名称,b.币别,a.PONO,a.仓库,a.包装费,a.运输费,"
                  "a.送货日期,a.备注,a.收款,b.地址,b.联系人,b.电话,b.手机 "
                  "from 送货主表 as a inner join 客户资料 as b on a.客户=b.编号 where "_s;
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false)) {
        sql += u"(a.送货日期>=:d1 and a.送货日期<=:d2) and "_s;
        values.insert(":d1", DateText::toDateOrToday(Param::text(params, u"开始日期"_s)));
        values.insert(":d2", DateText::toDateOrToday(Param::text(params, u"结束日期"_s)));
    }
    sql += u"a.收款"_s + like + u":p"_s + escape + u" and b.名称"_s + like + u":name"_s + escape
           + u" and ("_s + searchCondition(db(), {u"a.送货单号"_s, u"a.备注"_s}, key, values)
           + u" or a.送货单号 in (select c.送货单号 from 送货明细 as c inner join 物料仓库主表 "
             "as d on c.物料编号=d.物料编号 where d.货号"_s
           + like + u":item"_s + escape + u" or d.颜色"_s + like + u":colour"_s + escape
           + u")) order by a.送货日期 desc,a.送货单号 desc"_s;
    values.insert(":p", Param::text(params, u"收款"_s));
    values.insert(":name", Param::text(params, u"客户"_s));
    values.insert(":item", key);
    values.insert(":colour", key);
    openList(params, recordCount, sql, values);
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
             "order by b.货号"_s,
             {{":n", Param::text(params, NumberKey)}},
             false);
}

#include "storeuntreadmodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "linespacket.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(100023, StoreUntreadModel)

using namespace RegisterHelpers;

namespace {

const QString Lines = u"退货明细"_s;
const QString NumberKey = u"退货单号"_s;
const QString UnknownReceipt = u"进仓单号不存在!"_s;

const QString Header = u"物料退货主表"_s;

// The stored lines went out of the warehouse of their receipt.
StoredLines storedLines()
{
    StoredLines lines;
    lines.table = u"物料退货明细"_s;
    lines.keyColumn = NumberKey;
    lines.headerTable = u"物料进仓主表"_s;
    lines.headerJoin = u"进仓单号"_s;
    lines.bookedOut = true;
    return lines;
}

QVariantMap headerValues(const Params &params)
{
    return {{":n", Param::text(params, NumberKey)},
            {":s", Param::integer(params, u"供应商"_s)},
            {":d", DateText::toDateOrToday(Param::text(params, u"退货日期"_s))},
            {":r", textParam(params, u"备注"_s)}};
}

} // namespace

StoreUntreadModel::StoreUntreadModel()
    : TableModel(NoPermission,
                 {
                     {200401, "仓库退货", "新增", &StoreUntreadModel::add},
                     {200402, "仓库退货", "修改", &StoreUntreadModel::modify},
                     {200403, "仓库退货", "删除", &StoreUntreadModel::remove},
                     {300001, "仓库退货", "查看", nullptr, &StoreUntreadModel::list},
                     {300002, "仓库退货", "查看", nullptr, &StoreUntreadModel::lines},
                 })
{}

// Each line goes out of the warehouse of its receipt; all returns of a receipt line together
// stay within what it received, and every receipt belongs to the return's supplier.
QString StoreUntreadModel::insertLines(const Params &params, const LinesPacket &lines)
{
    const QString number = Param::text(params, NumberKey);
    SqlQuery insert(db(),
                    u"insert into 物料退货明细(退货单号,物料编号,进仓单号,数量,单位,净重,单价) "
                    "values(:n,:item,:receipt,:qty,:unit,:net,:price)"_s);
    for (int row = 0; row < lines.count(); ++row) {
        const QString receipt = lines.text(row, u"进仓单号"_s);
        SqlQuery warehouse(db(), u"select 仓库 from 物料进仓主表 where 进仓单号=:r"_s);
        warehouse.bind(":r", receipt).exec();
        if (!warehouse.next())
            return UnknownReceipt;
        const qint64 item = lines.integer(row, u"物料编号"_s);
        const double net = lines.number(row, u"净重"_s);
        insert.bind(":n", number)
            .bind(":item", item)
            .bind(":receipt", receipt)
            .bind(":qty", lines.number(row, u"数量"_s))
            .bind(":unit", lines.text(row, u"单位"_s))
            .bind(":net", net)
            .bind(":price", lines.number(row, u"单价"_s))
            .exec();
        updateStock(item, warehouse.value(0).toString(), net, true);
    }
    return checkReturnLimits(
        db(), ReturnLimits::receipts(), lines, Param::integer(params, u"供应商"_s));
}

bool StoreUntreadModel::add(const Params &params, QString &msg)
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
         u"退货单建立时更新错误!"_s,
         u"添加仓库退货:"_s + number},
        [&] {
            execSql(
                db(),
                u"insert into 物料退货主表(退货单号,供应商,退货日期,备注) values(:n,:s,:d,:r)"_s,
                headerValues(params));
            Refusal::raiseIf(insertLines(params, lines));
        });
}

bool StoreUntreadModel::modify(const Params &params, QString &msg)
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
         u"退货单修改时更新错误!"_s,
         u"修改物料退货:"_s + number},
        [&] {
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u"delete from 物料退货明细 where 退货单号=:n"_s, {{":n", number}});
            execSql(db(),
                    u"update 物料退货主表 set 供应商=:s,备注=:r,退货日期=:d where 退货单号=:n"_s,
                    headerValues(params));
            Refusal::raiseIf(insertLines(params, lines));
        });
}

bool StoreUntreadModel::remove(const Params &params, QString &msg)
{
    const QString number = Param::text(params, NumberKey);
    return writeDocument(
        *this,
        db(),
        msg,
        {Header,
         NumberKey,
         number,
         DocumentWrite::Stored,
         nullptr,
         u"退货单删除时更新错误!"_s,
         u"删除物料退货:"_s + number},
        [&] {
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u"delete from 物料退货明细 where 退货单号=:n"_s, {{":n", number}});
            execSql(db(), u"delete from 物料退货主表 where 退货单号=:n"_s, {{":n", number}});
        });
}

// Returns of a supplier, newest first; sKey matches a line's article number, colour, use or
// class, or the return's remark.
void StoreUntreadModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, u"sKey"_s);
    QVariantMap values;
    const QString sql
        = u"select a.退货单号,b.名称 as 供应商名称,b.币别,a.退货日期,a.备注,b.地址 "
          "from 物料退货主表 as a inner join 供应商 as b on a.供应商=b.编号 where "_s
          + ListFilters::optionalPeriod(params, u"a.退货日期"_s, values)
          + ListFilters::like(
              db(), u"b.名称"_s, u":supplier"_s, Param::text(params, u"供应商"_s), values)
          + u" and (a.退货单号 in (select c.退货单号 from 物料退货明细 as c "
            "inner join 物料仓库主表 as d on d.物料编号=c.物料编号 where "_s
          + searchCondition(
              db(), {u"d.货号"_s, u"d.颜色"_s, u"d.适用范围"_s, u"d.分类"_s}, key, values)
          + u") or "_s + ListFilters::like(db(), u"a.备注"_s, u":remark"_s, key, values)
          + u") order by a.退货日期 desc,a.退货单号"_s;
    openList(params, recordCount, sql, values);
}

void StoreUntreadModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,a.进仓单号,b.货号,b.颜色,b.类型,b.分类,b.原货号,a.数量,a.单位,"
             "a.净重,a.单价,c.仓库 from (物料退货明细 as a inner join 物料仓库主表 as b "
             "on a.物料编号=b.物料编号) inner join 物料进仓主表 as c on c.进仓单号=a.进仓单号 "
             "where a.退货单号=:n"_s,
             {{":n", Param::text(params, NumberKey)}},
             false);
}

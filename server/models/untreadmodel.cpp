#include "untreadmodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "linespacket.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"
#include "utf8.h"

TINTORA_REGISTER_MODEL(100022, UntreadModel)

using namespace RegisterHelpers;

namespace {

const QString Lines = u("退货明细");
const QString NumberKey = u("退货单号");
const QString BackToStock = u("退回仓库");
const QString UnknownDelivery = u("送货单号不存在!");

const QString Header = u("退货主表");

// The stored lines taken back into stock went into the warehouse of their delivery note.
StoredLines storedLines()
{
    StoredLines lines;
    lines.table = u("退货明细");
    lines.keyColumn = NumberKey;
    lines.headerTable = u("送货主表");
    lines.headerJoin = u("送货单号");
    lines.condition = u("a.操作=:act");
    lines.conditionValues = {{":act", BackToStock}};
    return lines;
}

QVariantMap headerValues(const Params &params)
{
    return {{":n", Param::text(params, NumberKey)},
            {":c", Param::integer(params, u("客户"))},
            {":d", DateText::toDateOrToday(Param::text(params, u("退货日期")))},
            {":r", textParam(params, u("备注"))}};
}

} // namespace

UntreadModel::UntreadModel()
    : TableModel(NoPermission,
                 {
                     {200401, "退货管理", "新增", &UntreadModel::add},
                     {200402, "退货管理", "修改", &UntreadModel::modify},
                     {200403, "退货管理", "删除", &UntreadModel::remove},
                     {300001, "退货管理", "查看", nullptr, &UntreadModel::list},
                     {300002, "退货管理", "查看", nullptr, &UntreadModel::lines},
                 })
{}

// Lines taken back into stock go into the warehouse of their delivery note; all returns of a
// delivery line together stay within what it delivered, and every note belongs to the return's
// customer.
QString UntreadModel::insertLines(const Params &params, const LinesPacket &lines)
{
    const QString number = Param::text(params, NumberKey);
    SqlQuery insert(db(),
                    u("insert into 退货明细(退货单号,物料编号,送货单号,数量,单位,净重,单价,操作) "
                      "values(:n,:item,:note,:qty,:unit,:net,:price,:act)"));
    for (int row = 0; row < lines.count(); ++row) {
        const QString note = lines.text(row, u("送货单号"));
        SqlQuery warehouse(db(), u("select 仓库 from 送货主表 where 送货单号=:d"));
        warehouse.bind(":d", note).exec();
        if (!warehouse.next())
            return UnknownDelivery;
        const qint64 item = lines.integer(row, u("物料编号"));
        const double net = lines.number(row, u("净重"));
        const QString action = lines.text(row, u("操作"));
        insert.bind(":n", number)
            .bind(":item", item)
            .bind(":note", note)
            .bind(":qty", lines.number(row, u("数量")))
            .bind(":unit", lines.text(row, u("单位")))
            .bind(":net", net)
            .bind(":price", lines.number(row, u("单价")))
            .bind(":act", action)
            .exec();
        if (action == BackToStock)
            updateStock(item, warehouse.value(0).toString(), net, false);
    }
    return checkReturnLimits(db(), ReturnLimits::deliveries(), lines, Param::integer(params, u("客户")));
}

bool UntreadModel::add(const Params &params, QString &msg)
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
         u("退货单建立时更新错误!"),
         u("添加退货:") + number},
        [&] {
            execSql(db(),
                    u("insert into 退货主表(退货单号,客户,退货日期,备注) values(:n,:c,:d,:r)"),
                    headerValues(params));
            const QString refusal = insertLines(params, lines);
            if (!refusal.isEmpty())
                throw Refusal{refusal};
        });
}

bool UntreadModel::modify(const Params &params, QString &msg)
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
         u("退货单修改时更新错误!"),
         u("修改退货:") + number},
        [&] {
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u("delete from 退货明细 where 退货单号=:n"), {{":n", number}});
            execSql(db(),
                    u("update 退货主表 set 客户=:c,备注=:r,退货日期=:d where 退货单号=:n"),
                    headerValues(params));
            const QString refusal = insertLines(params, lines);
            if (!refusal.isEmpty())
                throw Refusal{refusal};
        });
}

bool UntreadModel::remove(const Params &params, QString &msg)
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
         u("退货单删除时更新错误!"),
         u("删除退货:") + number},
        [&] {
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u("delete from 退货明细 where 退货单号=:n"), {{":n", number}});
            execSql(db(), u("delete from 退货主表 where 退货单号=:n"), {{":n", number}});
        });
}

// Returns newest first; sKey matches the number, the remark, or an article number or colour of
// a line, always as a bound pattern.
void UntreadModel::list(const Params &params, int &recordCount)
{
    const QString escape = db().isPostgres() ? u(" ESCAPE ''") : QString();
    const QString like = QLatin1Char(' ') + db().likeOperator() + QLatin1Char(' ');
    const QString key = Param::text(params, u("sKey"));
    QVariantMap values;
    QString sql = u("select a.退货单号,b.名称 as 客户名称,a.退货日期,a.备注 "
                    "from 退货主表 as a inner join 客户资料 as b on a.客户=b.编号 where ");
    if (NumberText::toBool(Param::text(params, u("日期范围")), false)) {
        sql += u("(a.退货日期>=:d1 and a.退货日期<=:d2) and ");
        values.insert(":d1", DateText::toDateOrToday(Param::text(params, u("开始日期"))));
        values.insert(":d2", DateText::toDateOrToday(Param::text(params, u("结束日期"))));
    }
    sql += u("b.名称") + like + u(":name") + escape + u(" and (")
           + searchCondition(db(), {u("a.退货单号"), u("a.备注")}, key, values)
           + u(" or a.退货单号 in (select c.退货单号 from 退货明细 as c inner join 物料仓库主表 "
               "as d on c.物料编号=d.物料编号 where d.货号")
           + like + u(":item") + escape + u(" or d.颜色") + like + u(":colour") + escape
           + u(")) order by a.退货日期 desc,a.退货单号");
    values.insert(":name", Param::text(params, u("客户")));
    values.insert(":item", key);
    values.insert(":colour", key);
    openList(params, recordCount, sql, values);
}

void UntreadModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u("select a.物料编号,a.送货单号,b.货号,b.颜色,b.类型,a.数量,a.单位,a.净重,a.单价,"
               "c.仓库,a.操作 from (退货明细 as a inner join 物料仓库主表 as b "
               "on a.物料编号=b.物料编号) inner join 送货主表 as c on c.送货单号=a.送货单号 "
               "where a.退货单号=:n"),
             {{":n", Param::text(params, NumberKey)}},
             false);
}

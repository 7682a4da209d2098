#include "untreadmodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "linespacket.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "registerhelpers.h"
#include "returnlimits.h"
#include "sqlquery.h"

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(100022, UntreadModel)

using namespace RegisterHelpers;

namespace {

const QString Lines = u"退货明细"_s;
const QString NumberKey = u"退货单号"_s;
const QString BackToStock = u"退回仓库"_s;
const QString UnknownDelivery = u"送货单号不存在!"_s;

const QString Header = u"退货主表"_s;

// The stored lines taken back into stock went into the warehouse of their delivery note.
StoredLines storedLines()
{
    StoredLines lines;
    lines.table = u"退货明细"_s;
    lines.keyColumn = NumberKey;
    lines.headerTable = u"送货主表"_s;
    lines.headerJoin = u"送货单号"_s;
    lines.condition = u"a.操作=:act"_s;
    lines.conditionValues = {{":act", BackToStock}};
    return lines;
}

QVariantMap headerValues(const Params &params)
{
    return {{":n", Param::text(params, NumberKey)},
            {":c", Param::integer(params, u"客户"_s)},
            {":d", DateText::toDateOrToday(Param::text(params, u"退货日期"_s))},
            {":r", textParam(params, u"备注"_s)}};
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
                    u"insert into 退货明细(退货单号,物料编号,送货单号,数量,单位,净重,单价,操作) "
                    "values(:n,:item,:note,:qty,:unit,:net,:price,:act)"_s);
    for (int row = 0; row < lines.count(); ++row) {
        const QString note = lines.text(row, u"送货单号"_s);
        SqlQuery warehouse(db(), u"select 仓库 from 送货主表 where 送货单号=:d"_s);
        warehouse.bind(":d", note).exec();
        if (!warehouse.next())
            return UnknownDelivery;
        const qint64 item = lines.integer(row, u"物料编号"_s);
        const double net = lines.number(row, u"净重"_s);
        const QString action = lines.text(row, u"操作"_s);
        insert.bind(":n", number)
            .bind(":item", item)
            .bind(":note", note)
            .bind(":qty", lines.number(row, u"数量"_s))
            .bind(":unit", lines.text(row, u"单位"_s))
            .bind(":net", net)
            .bind(":price", lines.number(row, u"单价"_s))
            .bind(":act", action)
            .exec();
        if (action == BackToStock)
            updateStock(item, warehouse.value(0).toString(), net, false);
    }
    return checkReturnLimits(
        db(), ReturnLimits::deliveries(), lines, Param::integer(params, u"客户"_s));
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
         u"退货单建立时更新错误!"_s,
         u"添加退货:"_s + number},
        [&] {
            execSql(db(),
                    u"insert into 退货主表(退货单号,客户,退货日期,备注) values(:n,:c,:d,:r)"_s,
                    headerValues(params));
            Refusal::raiseIf(insertLines(params, lines));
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
         u"退货单修改时更新错误!"_s,
         u"修改退货:"_s + number},
        [&] {
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u"delete from 退货明细 where 退货单号=:n"_s, {{":n", number}});
            execSql(db(),
                    u"update 退货主表 set 客户=:c,备注=:r,退货日期=:d where 退货单号=:n"_s,
                    headerValues(params));
            Refusal::raiseIf(insertLines(params, lines));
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
         u"退货单删除时更新错误!"_s,
         u"删除退货:"_s + number},
        [&] {
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u"delete from 退货明细 where 退货单号=:n"_s, {{":n", number}});
            execSql(db(), u"delete from 退货主表 where 退货单号=:n"_s, {{":n", number}});
        });
}

// Returns newest first; sKey matches the number, the remark, or an article number or colour of
// a line, always as a bound pattern.
void UntreadModel::list(const Params &params, int &recordCount)
{
    const QString escape = db().isPostgres() ? u" ESCAPE ''"_s : QString();
    const QString like = QLatin1Char(' ') + db().likeOperator() + QLatin1Char(' ');
    const QString key = Param::text(params, u"sKey"_s);
    QVariantMap values;
    QString sql = u"select a.退货单号,b.名称 as 客户名称,a.退货日期,a.备注 "
                  "from 退货主表 as a inner join 客户资料 as b on a.客户=b.编号 where "_s;
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false)) {
        sql += u"(a.退货日期>=:d1 and a.退货日期<=:d2) and "_s;
        values.insert(":d1", DateText::toDateOrToday(Param::text(params, u"开始日期"_s)));
        values.insert(":d2", DateText::toDateOrToday(Param::text(params, u"结束日期"_s)));
    }
    sql += u"b.名称"_s + like + u":name"_s + escape + u" and ("_s
           + searchCondition(db(), {u"a.退货单号"_s, u"a.备注"_s}, key, values)
           + u" or a.退货单号 in (select c.退货单号 from 退货明细 as c inner join 物料仓库主表 "
             "as d on c.物料编号=d.物料编号 where d.货号"_s
           + like + u":item"_s + escape + u" or d.颜色"_s + like + u":colour"_s + escape
           + u")) order by a.退货日期 desc,a.退货单号"_s;
    values.insert(":name", Param::text(params, u"客户"_s));
    values.insert(":item", key);
    values.insert(":colour", key);
    openList(params, recordCount, sql, values);
}

void UntreadModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,a.送货单号,b.货号,b.颜色,b.类型,a.数量,a.单位,a.净重,a.单价,"
             "c.仓库,a.操作 from (退货明细 as a inner join 物料仓库主表 as b "
             "on a.物料编号=b.物料编号) inner join 送货主表 as c on c.送货单号=a.送货单号 "
             "where a.退货单号=:n"_s,
             {{":n", Param::text(params, NumberKey)}},
             false);
}

#include "shiftmovemodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "linespacket.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(100013, ShiftMoveModel)

using namespace RegisterHelpers;

namespace {

const QString Lines = u"转移明细"_s;
const QString NumberKey = u"转移单号"_s;

const QString Header = u"物料转移主表"_s;

} // namespace

ShiftMoveModel::ShiftMoveModel()
    : TableModel(NoPermission,
                 {
                     {200401, "物料转移", "新增", &ShiftMoveModel::add},
                     {200402, "物料转移", "修改", &ShiftMoveModel::modify},
                     {200403, "物料转移", "删除", &ShiftMoveModel::remove},
                     {300001, "物料转移", "查看", nullptr, &ShiftMoveModel::list},
                     {300002, "物料转移", "查看", nullptr, &ShiftMoveModel::lines},
                 })
{}

void ShiftMoveModel::insertLines(const QString &number,
                                 const QString &source,
                                 const QString &target,
                                 const LinesPacket &lines)
{
    SqlQuery insert(db(),
                    u"insert into 物料转移明细(转移单号,物料编号,单价,数量,单位,净重) "
                    "values(:n,:item,:price,:qty,:unit,:net)"_s);
    for (int row = 0; row < lines.count(); ++row) {
        const qint64 item = lines.integer(row, u"物料编号"_s);
        const double net = lines.number(row, u"净重"_s);
        insert.bind(":n", number)
            .bind(":item", item)
            .bind(":price", lines.number(row, u"单价"_s))
            .bind(":qty", lines.number(row, u"数量"_s))
            .bind(":unit", lines.text(row, u"单位"_s))
            .bind(":net", net)
            .exec();
        updateStock(item, target, net, false);
        updateStock(item, source, net, true);
    }
}

void ShiftMoveModel::reverseLines(const QString &number)
{
    struct Line
    {
        QVariant item;
        QString source;
        QString target;
        double net;
    };
    QList<Line> stored;
    SqlQuery read(db(),
                  u"select a.物料编号,b.原仓库,b.目标仓库,a.净重 from 物料转移明细 as a "
                  "inner join 物料转移主表 as b on b.转移单号=a.转移单号 where a.转移单号=:n"_s);
    read.bind(":n", number).exec();
    while (read.next()) {
        stored.append({read.value(0),
                       read.value(1).toString(),
                       read.value(2).toString(),
                       read.value(3).isNull() ? 0 : Param::toNumber(read.value(3))});
    }
    for (const Line &line : stored) {
        updateStock(line.item, line.target, line.net, true);
        updateStock(line.item, line.source, line.net, false);
    }
}

bool ShiftMoveModel::add(const Params &params, QString &msg)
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
         u"物料转移单建立时更新错误!"_s,
         u"添加物料转移:"_s + number},
        [&] {
            const QString source = textParam(params, u"原仓库"_s);
            const QString target = textParam(params, u"目标仓库"_s);
            execSql(db(),
                    u"insert into 物料转移主表(转移单号,原仓库,目标仓库,转移日期,备注) "
                    "values(:n,:from,:to,:d,:r)"_s,
                    {{":n", number},
                     {":from", source},
                     {":to", target},
                     {":d", DateText::toDateOrToday(Param::text(params, u"转移日期"_s))},
                     {":r", textParam(params, u"备注"_s)}});
            insertLines(number, source, target, lines);
        });
}

// The warehouses of a transfer never change: the stored ones serve both the reversal and the new
// lines, whatever the request carries.
bool ShiftMoveModel::modify(const Params &params, QString &msg)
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
         u"物料转移单修改时更新错误!"_s,
         u"修改物料转移:"_s + number},
        [&] {
            SqlQuery header(db(), u"select 原仓库,目标仓库 from 物料转移主表 where 转移单号=:n"_s);
            header.bind(":n", number).exec();
            header.next();
            const QString source = header.value(0).toString();
            const QString target = header.value(1).toString();
            reverseLines(number);
            execSql(db(), u"delete from 物料转移明细 where 转移单号=:n"_s, {{":n", number}});
            execSql(db(),
                    u"update 物料转移主表 set 备注=:r,转移日期=:d where 转移单号=:n"_s,
                    {{":n", number},
                     {":d", DateText::toDateOrToday(Param::text(params, u"转移日期"_s))},
                     {":r", textParam(params, u"备注"_s)}});
            insertLines(number, source, target, lines);
        });
}

bool ShiftMoveModel::remove(const Params &params, QString &msg)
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
         u"物料转移单删除时更新错误!"_s,
         u"删除物料转移:"_s + number},
        [&] {
            reverseLines(number);
            execSql(db(), u"delete from 物料转移明细 where 转移单号=:n"_s, {{":n", number}});
            execSql(db(), u"delete from 物料转移主表 where 转移单号=:n"_s, {{":n", number}});
        });
}

// Transfers from or into a warehouse, newest first; sKey matches a line's article number or
// colour, or the transfer's remark (with a line).
void ShiftMoveModel::list(const Params &params, int &recordCount)
{
    const QString warehouse = Param::text(params, u"仓库"_s);
    QVariantMap values;
    const QString sql
        = u"select a.转移单号,a.原仓库,a.目标仓库,a.转移日期,a.备注 from 物料转移主表 as a where "_s
          + ListFilters::optionalPeriod(params, u"a.转移日期"_s, values) + u"("_s
          + ListFilters::like(db(), u"a.原仓库"_s, u":w1"_s, warehouse, values) + u" or "_s
          + ListFilters::like(db(), u"a.目标仓库"_s, u":w2"_s, warehouse, values)
          + u") and a.转移单号 in (select c.转移单号 from 物料转移明细 as c "
            "inner join 物料仓库主表 as d on d.物料编号=c.物料编号 where "_s
          + searchCondition(
              db(), {u"d.货号"_s, u"d.颜色"_s, u"a.备注"_s}, Param::text(params, u"sKey"_s), values)
          + u") order by a.转移日期 desc,a.转移单号"_s;
    openList(params, recordCount, sql, values);
}

void ShiftMoveModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.颜色,b.适用范围,b.分类,a.数量,a.单位,a.单价,a.净重 "
             "from 物料转移明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
             "where a.转移单号=:n"_s,
             {{":n", Param::text(params, NumberKey)}},
             false);
}

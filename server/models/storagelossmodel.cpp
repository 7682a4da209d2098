#include "storagelossmodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "productionstatistics.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(100015, StorageLossModel)

using namespace RegisterHelpers;

namespace {

const QString NumberKey = u"报损单号"_s;
const QString Lines = u"报损明细"_s;

const QString Header = u"物料报损主表"_s;

// The stored lines were taken out of the header's warehouse.
StoredLines storedLines()
{
    StoredLines lines;
    lines.table = u"物料报损明细"_s;
    lines.keyColumn = NumberKey;
    lines.headerTable = u"物料报损主表"_s;
    lines.bookedOut = true;
    return lines;
}

} // namespace

StorageLossModel::StorageLossModel()
    : TableModel(NoPermission,
                 {
                     {200401, "物料报损", "新增", &StorageLossModel::add},
                     {200402, "物料报损", "修改", &StorageLossModel::modify},
                     {200403, "物料报损", "删除", &StorageLossModel::remove},
                     {300001, "物料报损", "查看", nullptr, &StorageLossModel::list},
                     {300002, "物料报损", "查看", nullptr, &StorageLossModel::lines},
                 })
{}

void StorageLossModel::insertLines(const QString &number,
                                   const QString &warehouse,
                                   const LinesPacket &lines)
{
    SqlQuery insert(db(),
                    u"insert into 物料报损明细(报损单号,物料编号,单价,数量,单位,净重) "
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
        updateStock(item, warehouse, net, true);
    }
}

bool StorageLossModel::add(const Params &params, QString &msg)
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
         u"物料报损单建立时更新错误!"_s,
         u"添加物料报损:"_s + number},
        [&] {
            const QString warehouse = textParam(params, u"仓库"_s);
            execSql(db(),
                    u"insert into 物料报损主表(报损单号,仓库,报损日期,备注) values(:n,:w,:d,:r)"_s,
                    {{":n", number},
                     {":w", warehouse},
                     {":d", DateText::toDateOrToday(Param::text(params, u"报损日期"_s))},
                     {":r", textParam(params, u"备注"_s)}});
            insertLines(number, warehouse, lines);
        });
}

// The write-off keeps its warehouse: the stored lines go back into it and the new lines are taken
// from it, whatever warehouse the request names.
bool StorageLossModel::modify(const Params &params, QString &msg)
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
         u"物料报损单修改时更新错误!"_s,
         u"修改物料报损:"_s + number},
        [&] {
            const QString warehouse
                = SqlQuery(db(), u"select 仓库 from 物料报损主表 where 报损单号=:n"_s)
                      .bind(":n", number)
                      .scalar()
                      .toString();
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u"delete from 物料报损明细 where 报损单号=:n"_s, {{":n", number}});
            execSql(db(),
                    u"update 物料报损主表 set 备注=:r,报损日期=:d where 报损单号=:n"_s,
                    {{":n", number},
                     {":d", DateText::toDateOrToday(Param::text(params, u"报损日期"_s))},
                     {":r", textParam(params, u"备注"_s)}});
            insertLines(number, warehouse, lines);
        });
}

bool StorageLossModel::remove(const Params &params, QString &msg)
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
         u"物料报损单删除时更新错误!"_s,
         u"删除物料报损:"_s + number},
        [&] {
            reverseStoredLines(*this, db(), storedLines(), number);
            execSql(db(), u"delete from 物料报损明细 where 报损单号=:n"_s, {{":n", number}});
            execSql(db(), u"delete from 物料报损主表 where 报损单号=:n"_s, {{":n", number}});
        });
}

// A write-off is listed when one of its lines has a known material and that material's 货号 or
// 颜色, or the write-off's remark, matches the search key.
void StorageLossModel::list(const Params &params, int &recordCount)
{
    ListCriteria c(db());
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false))
        c.dateRange(u"a.报损日期"_s, params);
    c.like({u"a.仓库"_s}, Param::text(params, u"仓库"_s));
    c.add(u"exists (select 1 from 物料报损明细 as b inner join 物料仓库主表 as c on "
          "c.物料编号=b.物料编号 where b.报损单号=a.报损单号 and %1)"_s.arg(
              c.matches({u"c.货号"_s, u"c.颜色"_s, u"a.备注"_s}, Param::text(params, u"sKey"_s))));
    openList(params,
             recordCount,
             u"select a.报损单号,a.仓库,a.报损日期,a.备注 from 物料报损主表 as a "_s + c.where()
                 + u" order by a.报损日期 desc,a.报损单号 desc"_s,
             c.values());
}

void StorageLossModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.物料编号,b.货号,b.颜色,b.适用范围,b.分类,a.数量,a.单位,a.单价,a.净重 "
             "from 物料报损明细 as a inner join 物料仓库主表 as b on b.物料编号=a.物料编号 "
             "where a.报损单号=:n"_s,
             {{u":n"_s, Param::text(params, NumberKey)}},
             false);
}

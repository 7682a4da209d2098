#include "productionlossmodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "productionstatistics.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Qt::Literals::StringLiterals;

TINTORA_REGISTER_MODEL(100020, ProductionLossModel)

using namespace RegisterHelpers;

namespace {

const QString NumberKey = u"报损单号"_s;
const QString Lines = u"报损明细"_s;

const QString Header = u"报损主表"_s;

} // namespace

ProductionLossModel::ProductionLossModel()
    : TableModel(NoPermission,
                 {
                     {200401, "生产报损", "新增", &ProductionLossModel::add},
                     {200402, "生产报损", "修改", &ProductionLossModel::modify},
                     {200403, "生产报损", "删除", &ProductionLossModel::remove},
                     {300001, "生产报损", "查看", nullptr, &ProductionLossModel::list},
                     {300002, "生产报损", "查看", nullptr, &ProductionLossModel::lines},
                 })
{}

QString ProductionLossModel::unknownOrder(const LinesPacket &lines)
{
    for (int row = 0; row < lines.count(); ++row) {
        const QString order = lines.text(row, u"生产单号"_s);
        if (count(db(), u"select count(*) from 生产主表 where 生产单号=:n"_s, {{":n", order}}) != 1)
            return u"生产单号不存在!"_s;
    }
    return {};
}

// The product and warehouse come from the stored order, never from the line: the client's copy
// of them is not stored, and the reversal reads the order too.
void ProductionLossModel::insertLines(const QString &number, const LinesPacket &lines)
{
    SqlQuery insert(db(),
                    u"insert into 报损明细(报损单号,生产单号,数量,单位,净重,单价) "
                    "values(:n,:order,:qty,:unit,:net,:price)"_s);
    SqlQuery order(db(), u"select 物料编号,仓库 from 生产主表 where 生产单号=:n"_s);
    for (int row = 0; row < lines.count(); ++row) {
        const QString orderNumber = lines.text(row, u"生产单号"_s);
        const double net = lines.number(row, u"净重"_s);
        insert.bind(":n", number)
            .bind(":order", orderNumber)
            .bind(":qty", lines.number(row, u"数量"_s))
            .bind(":unit", lines.text(row, u"单位"_s))
            .bind(":net", net)
            .bind(":price", lines.number(row, u"单价"_s))
            .exec();
        order.bind(":n", orderNumber).exec();
        if (!order.next())
            throw DbError(u"生产单不存在"_s);
        updateStock(order.value(0), order.value(1).toString(), net, true);
    }
}

// Lines whose order no longer exists booked nothing that could be found again; they are skipped.
void ProductionLossModel::reverseStored(const QString &number)
{
    struct Booked
    {
        QVariant item;
        QString warehouse;
        double weight;
    };
    QList<Booked> booked;
    SqlQuery read(db(),
                  u"select b.物料编号,b.仓库,a.净重 from 报损明细 as a inner join 生产主表 as b "
                  "on b.生产单号=a.生产单号 where a.报损单号=:n"_s);
    read.bind(":n", number).exec();
    while (read.next()) {
        const QVariant weight = read.value(2);
        booked.append({read.value(0),
                       read.value(1).toString(),
                       weight.isNull() ? 0 : Param::toNumber(weight)});
    }
    for (const Booked &line : booked)
        updateStock(line.item, line.warehouse, line.weight, false);
}

bool ProductionLossModel::add(const Params &params, QString &msg)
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
         u"生产报损建立时更新错误!"_s,
         u"添加生产报损:"_s + number,
         [&] {
             return unknownOrder(lines);
         }},
        [&] {
            execSql(db(),
                    u"insert into 报损主表(报损单号,报损日期,备注) values(:n,:d,:r)"_s,
                    {{":n", number},
                     {":d", DateText::toDateOrToday(Param::text(params, u"报损日期"_s))},
                     {":r", textParam(params, u"备注"_s)}});
            insertLines(number, lines);
        });
}

bool ProductionLossModel::modify(const Params &params, QString &msg)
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
         u"生产报损单修改时更新错误!"_s,
         u"修改生产报损:"_s + number,
         [&] {
             return unknownOrder(lines);
         }},
        [&] {
            execSql(db(),
                    u"update 报损主表 set 报损日期=:d,备注=:r where 报损单号=:n"_s,
                    {{":n", number},
                     {":d", DateText::toDateOrToday(Param::text(params, u"报损日期"_s))},
                     {":r", textParam(params, u"备注"_s)}});
            reverseStored(number);
            execSql(db(), u"delete from 报损明细 where 报损单号=:n"_s, {{":n", number}});
            insertLines(number, lines);
        });
}

bool ProductionLossModel::remove(const Params &params, QString &msg)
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
         u"生产报损单删除时更新错误!"_s,
         u"删除生产报损:"_s + number},
        [&] {
            reverseStored(number);
            execSql(db(), u"delete from 报损明细 where 报损单号=:n"_s, {{":n", number}});
            execSql(db(), u"delete from 报损主表 where 报损单号=:n"_s, {{":n", number}});
        });
}

void ProductionLossModel::list(const Params &params, int &recordCount)
{
    ListCriteria c(db());
    if (NumberText::toBool(Param::text(params, u"日期范围"_s), false))
        c.dateRange(u"报损日期"_s, params);
    c.like({u"报损单号"_s, u"备注"_s}, Param::text(params, u"sKey"_s));
    openList(params,
             recordCount,
             u"select 报损单号,报损日期,备注 from 报损主表 "_s + c.where()
                 + u" order by 报损日期 desc,报损单号 desc"_s,
             c.values());
}

void ProductionLossModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u"select a.生产单号,b.物料编号,c.色粉编号,b.仓库,c.颜色,a.数量,a.单位,a.净重,a.单价 "
             "from 报损明细 as a inner join 生产主表 as b on b.生产单号=a.生产单号 "
             "inner join 配方主表 as c on c.物料编号=b.物料编号 where a.报损单号=:n"_s,
             {{u":n"_s, Param::text(params, NumberKey)}},
             false);
}

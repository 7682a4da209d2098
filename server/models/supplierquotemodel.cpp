#include "supplierquotemodel.h"

#include "datetext.h"
#include "documentwrite.h"
#include "linespacket.h"
#include "listfilters.h"
#include "modelregistry.h"
#include "registerhelpers.h"
#include "sqlquery.h"
#include "utf8.h"

TINTORA_REGISTER_MODEL(100025, SupplierQuoteModel)

using namespace RegisterHelpers;

namespace {

const QString Lines = u("报价明细");
const QString NumberKey = u("报价单号");

const QString Header = u("供应商报价主表");

} // namespace

SupplierQuoteModel::SupplierQuoteModel()
    : TableModel(NoPermission,
                 {
                     {200401, "供应商报价", "新增", &SupplierQuoteModel::add},
                     {200402, "供应商报价", "修改", &SupplierQuoteModel::modify},
                     {200403, "供应商报价", "删除", &SupplierQuoteModel::remove},
                     {300001, "供应商报价", "查看", nullptr, &SupplierQuoteModel::list},
                     {300002, "供应商报价", "查看", nullptr, &SupplierQuoteModel::lines},
                     {300401, "供应商报价", "查看", nullptr, &SupplierQuoteModel::statistics},
                 })
{}

void SupplierQuoteModel::insertLines(const QString &number, const LinesPacket &lines)
{
    SqlQuery insert(db(),
                    u("insert into 供应商报价明细(报价单号,物料编号,单价,单位) "
                      "values(:n,:item,:price,:unit)"));
    for (int row = 0; row < lines.count(); ++row) {
        insert.bind(":n", number)
            .bind(":item", lines.integer(row, u("物料编号")))
            .bind(":price", lines.number(row, u("单价")))
            .bind(":unit", lines.text(row, u("单位")))
            .exec();
    }
}

bool SupplierQuoteModel::add(const Params &params, QString &msg)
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
         u("供应商报价建立时更新错误!"),
         u("添加供应商报价:") + number},
        [&] {
            execSql(db(),
                    u("insert into 供应商报价主表(报价单号,供应商,attn,fm,报价日期,备注) "
                      "values(:n,:s,:attn,:fm,:d,:r)"),
                    {{":n", number},
                     {":s", Param::integer(params, u("供应商"))},
                     {":attn", textParam(params, u("attn"))},
                     {":fm", textParam(params, u("fm"))},
                     {":d", DateText::toDateOrToday(Param::text(params, u("报价日期")))},
                     {":r", textParam(params, u("备注"))}});
            insertLines(number, lines);
        });
}

// The quote keeps its supplier.
bool SupplierQuoteModel::modify(const Params &params, QString &msg)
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
         u("供应商报价修改时更新错误!"),
         u("修改供应商报价:") + number},
        [&] {
            execSql(db(), u("delete from 供应商报价明细 where 报价单号=:n"), {{":n", number}});
            execSql(db(),
                    u("update 供应商报价主表 set attn=:attn,fm=:fm,报价日期=:d,备注=:r "
                      "where 报价单号=:n"),
                    {{":n", number},
                     {":attn", textParam(params, u("attn"))},
                     {":fm", textParam(params, u("fm"))},
                     {":d", DateText::toDateOrToday(Param::text(params, u("报价日期")))},
                     {":r", textParam(params, u("备注"))}});
            insertLines(number, lines);
        });
}

bool SupplierQuoteModel::remove(const Params &params, QString &msg)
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
         u("供应商报价删除时更新错误!"),
         u("删除供应商报价:") + number},
        [&] {
            execSql(db(), u("delete from 供应商报价明细 where 报价单号=:n"), {{":n", number}});
            execSql(db(), u("delete from 供应商报价主表 where 报价单号=:n"), {{":n", number}});
        });
}

void SupplierQuoteModel::list(const Params &params, int &recordCount)
{
    const QString key = Param::text(params, u("sKey"));
    QVariantMap values;
    const QString sql
        = u("select c.报价单号,b.名称 as 供应商名称,c.attn,c.fm,c.报价日期,c.备注,b.联系人,b.电话,"
            "b.传真,b.付款,b.发票,b.币别 from 供应商报价主表 as c "
            "inner join 供应商 as b on c.供应商=b.编号 where ")
          + ListFilters::optionalPeriod(params, u("c.报价日期"), values)
          + ListFilters::like(
              db(), u("b.名称"), u(":supplier"), Param::text(params, u("供应商")), values)
          + u(" and (")
          + searchCondition(db(),
                            {u("c.attn"),
                             u("c.fm"),
                             u("c.备注"),
                             u("c.报价单号"),
                             u("b.联系人"),
                             u("b.电话"),
                             u("b.传真")},
                            key,
                            values)
          + u(" or c.报价单号 in (select e.报价单号 from 供应商报价明细 as e "
              "inner join 物料仓库主表 as f on f.物料编号=e.物料编号 where ")
          + ListFilters::like(db(), u("f.货号"), u(":code"), key, values) + u(" or ")
          + ListFilters::like(db(), u("f.颜色"), u(":colour"), key, values)
          + u(")) order by c.报价日期 desc,c.报价单号");
    openList(params, recordCount, sql, values);
}

void SupplierQuoteModel::lines(const Params &params, int &recordCount)
{
    openList(params,
             recordCount,
             u("select a.物料编号,b.货号,b.颜色,b.类型,b.适用范围,a.单价,a.单位 "
               "from 供应商报价明细 as a inner join 物料仓库主表 as b on a.物料编号=b.物料编号 "
               "where a.报价单号=:n"),
             {{":n", Param::text(params, NumberKey)}},
             false);
}

// One row per quote line, also when its item no longer exists (empty item columns).
void SupplierQuoteModel::statistics(const Params &params, int &recordCount)
{
    QVariantMap values;
    const QString sql
        = u("select d.名称 as 供应商名称,a.货号,a.颜色,a.类型,a.原货号,b.单价 as 报价,"
            "b.单位 as 报价单位,c.报价单号,c.报价日期 "
            "from ((供应商报价明细 as b left join 物料仓库主表 as a on a.物料编号=b.物料编号) "
            "inner join 供应商报价主表 as c on c.报价单号=b.报价单号) "
            "inner join 供应商 as d on d.编号=c.供应商 where ")
          + ListFilters::period(params, u("c.报价日期"), values) + u(" and ")
          + ListFilters::like(
              db(), u("d.名称"), u(":supplier"), Param::text(params, u("供应商")), values)
          + u(" and ")
          + searchCondition(db(),
                            {u("a.货号"), u("a.原货号"), u("a.颜色"), u("d.名称")},
                            Param::text(params, u("sKey")),
                            values)
          + u(" order by c.报价日期 desc,c.报价单号");
    openList(params, recordCount, sql, values, false);
}

#pragma once

#include "database.h"
#include "protocol.h"
#include "sqlquery.h"
#include "testdatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The document lists the client pages, each with its request, a fill of its tables by bulk SQL
// and the same list as plain LIKE over the same rows in the same order: for the tests that compare
// a list's pages with plain LIKE and for the benchmarks (header only: its users link the server
// libraries).
//
// Document i (from 0) of a list gets the number PREFIX||(1000000+i) (an identity where the list
// has no number of its own), a day shared by 110 documents (none where i%53=7: the lists show those
// last), the remark 加急 where i%997=0 and 按时送货 otherwise, and a party (a customer, a supplier,
// an item) not on file where i%41=5, which the lists that join it leave out. It has one line, of
// item 1+(i*31)%materials, except where i%61=13. Item j (from 0) is 1+j, PR-(1000+j), 翠绿 where
// j%10=0, 大红 where 1 and 白 otherwise; customers and suppliers are gathered by city, in their
// names and the area codes of their phones (party j's phone ends in 80000000+j).
namespace DocumentLists {

struct Sizes
{
    int customers;
    int suppliers;
    int materials;
    int formulas; // items 1.. that are formulas, which production orders make
    int premixes; // items 1.. that are premixes, which premix making makes
};

struct List
{
    QString name;
    int function;
    QStringList filters; // the request's other filters, each given "%"
    QString table;       // the header table
    QString number;      // its number column, the reply's column of the same name
    QString prefix;      // of its numbers; empty for an identity
    QStringList fill;    // statements over the numbers n(i), see fillList()
    QString plain;       // "select a.number from ... where <LIKE :k> order by ..."
    // The filter of the party's name among filters ("客户") and that name in plain ("b.名称");
    // both empty for a list without one.
    QString party = {};
    QString partyName = {};
    // Searches of the list's own columns that the common keys of the tests and benchmarks leave
    // out, each named.
    QList<std::pair<QString, QString>> searches = {};
};

namespace Detail {

// "a LIKE :k or b LIKE :k ...".
inline QString anyLike(const QStringList &columns)
{
    return columns.join(QStringLiteral(" LIKE :k or ")) + QStringLiteral(" LIKE :k");
}

// Where the header's number (under alias a) is among the documents with a line whose item's
// columns match :k.
inline QString inLines(const QString &number, const QString &lines, const QStringList &columns)
{
    return QStringLiteral("a.%1 in (select l.%1 from %2 as l inner join 物料仓库主表 as i on "
                          "l.物料编号=i.物料编号 where %3)")
        .arg(number, lines, anyLike(columns).replace(QStringLiteral("@"), QStringLiteral("i.")));
}

// A header and its lines: the header's insert, and the line's columns and values.
inline QStringList documents(const QString &header, const QString &lines, const QString &values)
{
    return {QStringLiteral("insert into %1 from n").arg(header),
            QStringLiteral("insert into %1 select %2 from n where {lined}").arg(lines, values)};
}

} // namespace Detail

inline const QList<List> &lists()
{
    static const QList<List> all = [] {
        namespace F = Common::Protocol::Function;
        using Detail::anyLike;
        using Detail::documents;
        using Detail::inLines;
        const QStringList codeColour{QStringLiteral("@货号"), QStringLiteral("@颜色")};
        const QStringList fourItemColumns
            = codeColour + QStringList{QStringLiteral("@适用范围"), QStringLiteral("@分类")};
        // The lines a list of transfers or write-offs requires.
        const QString lined = QStringLiteral(
            "exists (select 1 from %1 as l inner join 物料仓库主表 as i on i.物料编号=l.物料编号 "
            "where l.%2=a.%2) and (%3)");
        return QList<List>{
            {QStringLiteral("deliveries"),
             F::Deliveries,
             {QStringLiteral("收款"), QStringLiteral("客户")},
             QStringLiteral("送货主表"),
             QStringLiteral("送货单号"),
             QStringLiteral("SH"),
             documents(QStringLiteral("送货主表(送货单号,仓库,客户,送货日期,备注,收款) select "
                                      "{number},'主仓库',{customer},{day},{remark},'未收款'"),
                       QStringLiteral("送货明细(送货单号,物料编号,数量,单位,净重,单价)"),
                       QStringLiteral("{number},{item},1,'kg',1000,1")),
             QStringLiteral("select a.送货单号 from 送货主表 as a inner join 客户资料 as b on "
                            "a.客户=b.编号 where %1 or %2 order by a.送货日期 desc NULLS LAST,"
                            "a.送货单号 desc")
                 .arg(anyLike({QStringLiteral("a.送货单号"), QStringLiteral("a.备注")}),
                      inLines(QStringLiteral("送货单号"), QStringLiteral("送货明细"), codeColour)),
             QStringLiteral("客户"),
             QStringLiteral("b.名称")},
            {QStringLiteral("purchase receipts"),
             F::PurchaseReceipts,
             {QStringLiteral("仓库"), QStringLiteral("收款")},
             QStringLiteral("物料进仓主表"),
             QStringLiteral("进仓单号"),
             QStringLiteral("JC"),
             documents(
                 QStringLiteral("物料进仓主表(进仓单号,仓库,供应商,进仓日期,备注,收款) "
                                "select {number},'主仓库',{supplier},{day},{remark},'未付款'"),
                 QStringLiteral("物料进仓明细(进仓单号,物料编号,单价,数量,单位,净重)"),
                 QStringLiteral("{number},{item},1,1,'kg',1000")),
             QStringLiteral("select a.进仓单号 from 物料进仓主表 as a inner join 供应商 as b on "
                            "a.供应商=b.编号 where %1 or %2 order by a.进仓日期 desc NULLS LAST,"
                            "a.进仓单号")
                 .arg(anyLike({QStringLiteral("b.名称"), QStringLiteral("a.备注")}),
                      inLines(QStringLiteral("进仓单号"),
                              QStringLiteral("物料进仓明细"),
                              fourItemColumns))},
            {QStringLiteral("customer receipts"),
             F::CustomerReceipts,
             {QStringLiteral("客户")},
             QStringLiteral("收款主表"),
             QStringLiteral("收款编号"),
             QStringLiteral("SK"),
             documents(QStringLiteral("收款主表(收款编号,客户,收款金额,收款人,收款日期,备注) "
                                      "select {number},{customer},1,'张会计',{day},{remark}"),
                       QStringLiteral("收款明细(收款编号,送货单号,物料编号,金额,备注)"),
                       QStringLiteral("{number},'SH1000000',{item},1,''")),
             QStringLiteral("select a.收款编号 from 收款主表 as a left join 客户资料 as b on "
                            "a.客户=b.编号 where %1 order by a.收款日期 desc NULLS LAST,"
                            "a.收款编号 desc")
                 .arg(anyLike({QStringLiteral("b.财务联系人"),
                               QStringLiteral("b.邮箱"),
                               QStringLiteral("b.传真"),
                               QStringLiteral("b.地址"),
                               QStringLiteral("b.标记"),
                               QStringLiteral("b.联系人"),
                               QStringLiteral("b.电话"),
                               QStringLiteral("b.手机"),
                               QStringLiteral("a.备注"),
                               QStringLiteral("a.收款人")})),
             QStringLiteral("客户"),
             QStringLiteral("b.名称")},
            {QStringLiteral("supplier payments"),
             F::SupplierPayments,
             {QStringLiteral("供应商")},
             QStringLiteral("付款主表"),
             QStringLiteral("付款编号"),
             QStringLiteral("FK"),
             documents(QStringLiteral("付款主表(付款编号,供应商,付款金额,付款人,付款日期,备注) "
                                      "select {number},{supplier},1,'张会计',{day},{remark}"),
                       QStringLiteral("付款明细(付款编号,进仓单号,物料编号,金额,备注)"),
                       QStringLiteral("{number},'JC1000000',{item},1,''")),
             QStringLiteral("select a.付款编号 from 付款主表 as a left join 供应商 as b on "
                            "a.供应商=b.编号 where %1 order by b.名称,a.付款编号")
                 .arg(anyLike({QStringLiteral("b.邮箱"),
                               QStringLiteral("b.传真"),
                               QStringLiteral("b.地址"),
                               QStringLiteral("a.备注"),
                               QStringLiteral("b.联系人"),
                               QStringLiteral("b.电话"),
                               QStringLiteral("b.手机")})),
             QStringLiteral("供应商"),
             QStringLiteral("b.名称")},
            {QStringLiteral("customer returns"),
             F::CustomerReturns,
             {QStringLiteral("客户")},
             QStringLiteral("退货主表"),
             QStringLiteral("退货单号"),
             QStringLiteral("TH"),
             documents(QStringLiteral("退货主表(退货单号,客户,退货日期,备注) select "
                                      "{number},{customer},{day},{remark}"),
                       QStringLiteral("退货明细(退货单号,物料编号,送货单号,数量,单位,净重,单价,"
                                      "操作)"),
                       QStringLiteral("{number},{item},'SH1000000',1,'kg',1000,1,'入库'")),
             QStringLiteral("select a.退货单号 from 退货主表 as a inner join 客户资料 as b on "
                            "a.客户=b.编号 where %1 or %2 order by a.退货日期 desc NULLS LAST,"
                            "a.退货单号")
                 .arg(anyLike({QStringLiteral("a.退货单号"), QStringLiteral("a.备注")}),
                      inLines(QStringLiteral("退货单号"), QStringLiteral("退货明细"), codeColour)),
             QStringLiteral("客户"),
             QStringLiteral("b.名称")},
            {QStringLiteral("supplier returns"),
             F::SupplierReturns,
             {QStringLiteral("供应商")},
             QStringLiteral("物料退货主表"),
             QStringLiteral("退货单号"),
             QStringLiteral("WT"),
             documents(QStringLiteral("物料退货主表(退货单号,供应商,退货日期,备注) select "
                                      "{number},{supplier},{day},{remark}"),
                       QStringLiteral("物料退货明细(退货单号,物料编号,数量,单位,净重,单价,"
                                      "进仓单号)"),
                       QStringLiteral("{number},{item},1,'kg',1000,1,'JC1000000'")),
             QStringLiteral("select a.退货单号 from 物料退货主表 as a inner join 供应商 as b on "
                            "a.供应商=b.编号 where %1 or %2 order by a.退货日期 desc NULLS LAST,"
                            "a.退货单号")
                 .arg(anyLike({QStringLiteral("a.备注")}),
                      inLines(QStringLiteral("退货单号"),
                              QStringLiteral("物料退货明细"),
                              fourItemColumns)),
             QStringLiteral("供应商"),
             QStringLiteral("b.名称")},
            {QStringLiteral("transfers"),
             F::StockTransfers,
             {QStringLiteral("仓库")},
             QStringLiteral("物料转移主表"),
             QStringLiteral("转移单号"),
             QStringLiteral("ZY"),
             documents(QStringLiteral("物料转移主表(转移单号,原仓库,目标仓库,转移日期,备注) "
                                      "select {number},'主仓库','二仓',{day},{remark}"),
                       QStringLiteral("物料转移明细(转移单号,物料编号,单价,数量,单位,净重)"),
                       QStringLiteral("{number},{item},1,1,'kg',1000")),
             QStringLiteral("select a.转移单号 from 物料转移主表 as a where %1 order by "
                            "a.转移日期 desc NULLS LAST,a.转移单号")
                 .arg(lined.arg(QStringLiteral("物料转移明细"),
                                QStringLiteral("转移单号"),
                                anyLike({QStringLiteral("a.备注")}) + QStringLiteral(" or ")
                                    + inLines(QStringLiteral("转移单号"),
                                              QStringLiteral("物料转移明细"),
                                              codeColour)))},
            {QStringLiteral("write-offs"),
             F::StockWriteOffs,
             {QStringLiteral("仓库")},
             QStringLiteral("物料报损主表"),
             QStringLiteral("报损单号"),
             QStringLiteral("BS"),
             documents(QStringLiteral("物料报损主表(报损单号,仓库,报损日期,备注) select "
                                      "{number},'主仓库',{day},{remark}"),
                       QStringLiteral("物料报损明细(报损单号,物料编号,单价,数量,单位,净重)"),
                       QStringLiteral("{number},{item},1,1,'kg',1000")),
             QStringLiteral("select a.报损单号 from 物料报损主表 as a where %1 order by "
                            "a.报损日期 desc NULLS LAST,a.报损单号 desc")
                 .arg(lined.arg(QStringLiteral("物料报损明细"),
                                QStringLiteral("报损单号"),
                                anyLike({QStringLiteral("a.备注")}) + QStringLiteral(" or ")
                                    + inLines(QStringLiteral("报损单号"),
                                              QStringLiteral("物料报损明细"),
                                              codeColour)))},
            {QStringLiteral("stocktakes"),
             F::Stocktakes,
             {QStringLiteral("仓库")},
             QStringLiteral("库存盘点"),
             QStringLiteral("序号"),
             QString(),
             {QStringLiteral("insert into 库存盘点(物料编号,盘点数量,盘点日期,盘点仓库,备注) "
                             "select {listedItem},1,{day},'主仓库',{remark} from n")},
             QStringLiteral("select c.序号 from 库存盘点 as c inner join 物料仓库主表 as a on "
                            "a.物料编号=c.物料编号 where %1 order by a.货号,c.序号")
                 .arg(anyLike({QStringLiteral("a.货号"),
                               QStringLiteral("a.颜色"),
                               QStringLiteral("a.原货号"),
                               QStringLiteral("c.备注")}))},
            {QStringLiteral("production orders"),
             F::Production,
             {QStringLiteral("仓库"), QStringLiteral("分类")},
             QStringLiteral("生产主表"),
             QStringLiteral("生产单号"),
             QStringLiteral("SC"),
             documents(QStringLiteral("生产主表(生产单号,物料编号,数量,单位,净重,单价,打粉次数,"
                                      "仓库,客户,生产日期,备注) select {number},{formula},1,"
                                      "'kg',1000,1,1,'主仓库',{customer},{day},{remark}"),
                       QStringLiteral("生产明细(生产单号,物料编号,重量,单价,净重,方式)"),
                       QStringLiteral("{number},{item},1,1,1000,'kg'")),
             QStringLiteral("select a.生产单号 from 生产主表 as a inner join 配方主表 as b on "
                            "b.物料编号=a.物料编号 inner join 客户资料 as c on c.编号=a.客户 "
                            "where %1 order by a.生产日期 desc NULLS LAST,a.生产单号 desc")
                 .arg(anyLike({QStringLiteral("b.色粉编号"),
                               QStringLiteral("b.颜色"),
                               QStringLiteral("c.名称"),
                               QStringLiteral("a.备注")})),
             {},
             {},
             // One formula's code and one that many formulas hold; every customer's name.
             {{QStringLiteral("formula code"), QStringLiteral("%SF-1007%")},
              {QStringLiteral("a common formula code"), QStringLiteral("%SF-1%")},
              {QStringLiteral("every customer's name"), QStringLiteral("%塑料%")}}},
            {QStringLiteral("production write-offs"),
             F::ProductionWriteOffs,
             {},
             QStringLiteral("报损主表"),
             QStringLiteral("报损单号"),
             QStringLiteral("SB"),
             documents(QStringLiteral("报损主表(报损单号,报损日期,备注) select "
                                      "{number},{day},{remark}"),
                       QStringLiteral("报损明细(报损单号,生产单号,数量,单位,净重,单价)"),
                       QStringLiteral("{number},'SC1000000',1,'kg',1000,1")),
             QStringLiteral("select a.报损单号 from 报损主表 as a where %1 order by a.报损日期 "
                            "desc NULLS LAST,a.报损单号 desc")
                 .arg(anyLike({QStringLiteral("a.报损单号"), QStringLiteral("a.备注")}))},
            {QStringLiteral("premix making"),
             F::PremixMaking,
             {QStringLiteral("仓库")},
             QStringLiteral("配粉明细"),
             QStringLiteral("序号"),
             QString(),
             {QStringLiteral("insert into 配粉明细(物料编号,原粉单价,附粉单价,净重,单价,仓库,"
                             "备注,配粉日期) select {premix},1,1,1000,1,'主仓库',{remark},{day} "
                             "from n")},
             QStringLiteral("select a.序号 from 配粉明细 as a inner join 物料仓库主表 as b on "
                            "b.物料编号=a.物料编号 inner join 配粉主表 as c on "
                            "c.物料编号=a.物料编号 inner join 物料仓库主表 as d on "
                            "d.物料编号=c.原粉编号 inner join 物料仓库主表 as e on "
                            "e.物料编号=c.附粉编号 where %1 order by b.货号,a.序号")
                 .arg(anyLike({QStringLiteral("b.货号"),
                               QStringLiteral("b.颜色"),
                               QStringLiteral("b.适用范围"),
                               QStringLiteral("b.分类"),
                               QStringLiteral("b.原货号"),
                               QStringLiteral("a.备注")}))},
            {QStringLiteral("customer quotes"),
             F::CustomerQuotes,
             {QStringLiteral("客户")},
             QStringLiteral("报价主表"),
             QStringLiteral("报价单号"),
             QStringLiteral("BJ"),
             documents(QStringLiteral("报价主表(报价单号,客户,attn,fm,报价日期,备注) select "
                                      "{number},{customer},'王经理','李',{day},{remark}"),
                       QStringLiteral("报价明细(报价单号,物料编号,单价,单位,备注)"),
                       QStringLiteral("{number},{item},1,'kg',''")),
             QStringLiteral("select a.报价单号 from 报价主表 as a inner join 客户资料 as b on "
                            "a.客户=b.编号 where %1 or %2 order by a.报价日期 desc NULLS LAST,"
                            "a.报价单号 desc")
                 .arg(anyLike({QStringLiteral("a.attn"),
                               QStringLiteral("a.fm"),
                               QStringLiteral("a.备注"),
                               QStringLiteral("a.报价单号"),
                               QStringLiteral("b.联系人"),
                               QStringLiteral("b.电话"),
                               QStringLiteral("b.传真")}),
                      inLines(QStringLiteral("报价单号"), QStringLiteral("报价明细"), codeColour)),
             QStringLiteral("客户"),
             QStringLiteral("b.名称")},
            {QStringLiteral("supplier quotes"),
             F::SupplierQuotes,
             {QStringLiteral("供应商")},
             QStringLiteral("供应商报价主表"),
             QStringLiteral("报价单号"),
             QStringLiteral("GB"),
             documents(QStringLiteral("供应商报价主表(报价单号,供应商,fm,attn,报价日期,备注) "
                                      "select {number},{supplier},'李','王经理',{day},{remark}"),
                       QStringLiteral("供应商报价明细(报价单号,物料编号,单价,单位)"),
                       QStringLiteral("{number},{item},1,'kg'")),
             QStringLiteral("select a.报价单号 from 供应商报价主表 as a inner join 供应商 as b on "
                            "a.供应商=b.编号 where %1 or %2 order by a.报价日期 desc NULLS LAST,"
                            "a.报价单号")
                 .arg(anyLike({QStringLiteral("a.attn"),
                               QStringLiteral("a.fm"),
                               QStringLiteral("a.备注"),
                               QStringLiteral("a.报价单号"),
                               QStringLiteral("b.联系人"),
                               QStringLiteral("b.电话"),
                               QStringLiteral("b.传真")}),
                      inLines(QStringLiteral("报价单号"),
                              QStringLiteral("供应商报价明细"),
                              codeColour)),
             QStringLiteral("供应商"),
             QStringLiteral("b.名称")},
        };
    }();
    return all;
}

// The numbers 0 to count-1 as n(i), ahead of a statement.
inline QString numbers(int count)
{
    return QStringLiteral("with recursive n(i) as (select 0 union all select i+1 from n where "
                          "i<%1) ")
        .arg(count - 1);
}

// The customers, suppliers, items, formulas and premixes the lists name (none of a size of 0).
inline void fillParties(Server::Database &db, const Sizes &sizes)
{
    const auto fill = [&db](int count, const QString &statement) {
        if (count > 0)
            db.exec(numbers(count) + statement);
    };
    const QString city = QStringLiteral("case i%20 when 0 then '佛山市' when 1 then '深圳市' else "
                                        "'东莞市' end||'华'||CAST(i AS varchar(8))");
    // The phone's area code follows the city: 0757 for 佛山, a twentieth of the parties.
    const QString phone = QStringLiteral("case i%20 when 0 then '0757-' when 1 then '0755-' else "
                                         "'0769-' end||CAST(80000000+i AS varchar(8))");
    fill(sizes.customers,
         QStringLiteral("insert into 客户资料(编号,名称,地址,电话) select 10000+i,"
                        "%1||'塑料有限公司','工业路',%2 from n")
             .arg(city, phone));
    fill(sizes.suppliers,
         QStringLiteral("insert into 供应商(编号,名称,联系人,地址,电话) select 10000+i,"
                        "%1||'颜料厂','李四','工业路',%2 from n")
             .arg(city, phone));
    fill(sizes.materials,
         QStringLiteral("insert into 物料仓库主表(物料编号,货号,颜色,类型,适用范围,分类,"
                        "原货号,货价,最小库存) select 1+i,'PR-'||CAST(1000+i AS varchar(8)),"
                        "case i%10 when 0 then '翠绿' when 1 then '大红' else '白' end,"
                        "'原材料','通用','颜料','',1,0 from n"));
    fill(sizes.formulas,
         QStringLiteral("insert into 配方主表(物料编号,色粉编号,颜色,分类,客户) select 1+i,"
                        "'SF-'||CAST(1000+i AS varchar(8)),case i%10 when 0 then '翠绿' "
                        "else '白' end,'色粉',10000 from n"));
    fill(sizes.premixes,
         QStringLiteral("insert into 配粉主表(物料编号,原粉编号,附粉编号,比例,比值) select "
                        "1+i,1+(i+1)%%1,1+(i+2)%%1,'1:1',1 from n")
             .arg(sizes.materials));
}

// count documents of the list (see above), on the parties of sizes.
inline void fillList(Server::Database &db, const List &list, int count, const Sizes &sizes)
{
    const QString day = db.isPostgres()
                            ? QStringLiteral("DATE '2021-01-01'+i/110")
                            : QStringLiteral("date('2021-01-01','+'||(i/110)||' days')");
    const auto missingOr = [](const QString &value) {
        return QStringLiteral("case when i%41=5 then 999999 else %1 end").arg(value);
    };
    const auto spread = [](int base, int size) {
        return QStringLiteral("%1+(i*7919)%%2").arg(base).arg(size);
    };
    const QList<std::pair<QString, QString>> tokens{
        {QStringLiteral("{number}"),
         QStringLiteral("'%1'||CAST(1000000+i AS varchar(8))").arg(list.prefix)},
        {QStringLiteral("{day}"),
         QStringLiteral("case when i%53=7 then null else %1 end").arg(day)},
        {QStringLiteral("{remark}"),
         QStringLiteral("case when i%997=0 then '加急' else '按时送货' end")},
        {QStringLiteral("{customer}"), missingOr(spread(10000, sizes.customers))},
        {QStringLiteral("{supplier}"), missingOr(spread(10000, sizes.suppliers))},
        {QStringLiteral("{listedItem}"), missingOr(spread(1, sizes.materials))},
        {QStringLiteral("{formula}"), spread(1, sizes.formulas)},
        {QStringLiteral("{premix}"), missingOr(spread(1, sizes.premixes))},
        {QStringLiteral("{item}"), QStringLiteral("1+(i*31)%%1").arg(sizes.materials)},
        {QStringLiteral("{lined}"), QStringLiteral("i%61<>13")},
    };
    for (QString statement : list.fill) {
        for (const auto &[token, value] : tokens)
            statement.replace(token, value);
        db.exec(numbers(count) + statement);
    }
}

// The list's plain statement on db: ILIKE on PostgreSQL, where the lists compare without case.
inline QString plainOn(const Server::Database &db, const List &list)
{
    if (!db.isPostgres())
        return list.plain;
    return QString(list.plain)
        .replace(QStringLiteral(" LIKE :k"), QLatin1Char(' ') + TestDatabases::likeKey(true));
}

// The numbers of plainOn(db, list) for the search key, in the list's order: at most most of them.
inline QStringList
plainNumbers(Server::Database &db, const List &list, const QString &key, qsizetype most = -1)
{
    Server::SqlQuery plain(db, plainOn(db, list));
    plain.bind(QStringLiteral(":k"), key).exec();
    QStringList numbers;
    while ((most < 0 || numbers.size() < most) && plain.next())
        numbers << plain.value(0).toString();
    return numbers;
}

// plainOn(db, list) of a list with a party's name filter (List::party) that compares that name
// with :party as well, as LIKE (ILIKE on PostgreSQL) does: a document whose party is not on
// file, or has no name, is left out.
inline QString plainNamedOn(const Server::Database &db, const List &list)
{
    Q_ASSERT(!list.party.isEmpty());
    QString plain = plainOn(db, list);
    const QString where = QStringLiteral(" where ");
    const QString order = QStringLiteral(" order by ");
    const qsizetype end = plain.lastIndexOf(order);
    plain.insert(end, QLatin1Char(')'));
    const QString named = QString(TestDatabases::likeKey(db.isPostgres()))
                              .replace(QStringLiteral(":k"), QStringLiteral(":party"));
    return plain.insert(plain.indexOf(where) + where.size(),
                        QStringLiteral("%1 %2 and (").arg(list.partyName, named));
}

} // namespace DocumentLists

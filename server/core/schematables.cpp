#include "schemadefs.h"

#include <QHash>
#include <QtGlobal>

namespace Server {

namespace Schema {

namespace {

ColumnDef integer(const char *name)
{
    return {QString::fromUtf8(name), ColumnType::Integer};
}
ColumnDef real(const char *name)
{
    return {QString::fromUtf8(name), ColumnType::Real};
}
ColumnDef numeric(const char *name, int precision, int scale)
{
    return {QString::fromUtf8(name), ColumnType::Numeric, precision, scale};
}
ColumnDef varchar(const char *name, int length)
{
    return {QString::fromUtf8(name), ColumnType::VarChar, length};
}
ColumnDef text(const char *name)
{
    return {QString::fromUtf8(name), ColumnType::Text};
}
ColumnDef date(const char *name)
{
    return {QString::fromUtf8(name), ColumnType::Date};
}
ColumnDef dateTime(const char *name)
{
    return {QString::fromUtf8(name), ColumnType::DateTime};
}
ColumnDef identity(const char *name)
{
    return {QString::fromUtf8(name), ColumnType::Identity};
}
ColumnDef bigIdentity(const char *name)
{
    return {QString::fromUtf8(name), ColumnType::BigIdentity};
}

// Widths shared by many tables.
constexpr int NumberWidth = 24;    // document numbers and the columns that refer to them
constexpr int WarehouseWidth = 16; // warehouse names
constexpr int UnitWidth = 16;      // unit names (and 份)
constexpr int NameWidth = 64;      // names of customers, suppliers, products
constexpr int RemarkWidth = 250;   // free remarks
constexpr int UserWidth = 32;      // account names

ColumnDef docNo(const char *name)
{
    return varchar(name, NumberWidth).widened();
}
ColumnDef warehouse(const char *name)
{
    return varchar(name, WarehouseWidth);
}
ColumnDef unit(const char *name)
{
    return varchar(name, UnitWidth);
}
ColumnDef remark(const char *name)
{
    return varchar(name, RemarkWidth);
}

TableDef tableOf(const char *name, QList<ColumnDef> columns, QStringList key = {})
{
    return {QString::fromUtf8(name), std::move(columns), std::move(key)};
}

QList<TableDef> buildTables()
{
    return {
        // System tables.
        tableOf("system",
                {varchar("uid", UserWidth).required(),
                 // The hash of the password (see PasswordHash); older databases hold the digest.
                 varchar("passwd", 128).widened(),
                 text("authority"),
                 integer("super")},
                {"uid"}),
        tableOf("authority",
                {integer("ID").required(), varchar("ModuleName", 32), varchar("FunctionName", 32)},
                {"ID"}),
        tableOf("Company", {varchar("ValName", 64), text("ValText")}),
        tableOf("UserLogs",
                {identity("序号"), varchar("用户", UserWidth), text("描述"), dateTime("日期")}),
        tableOf("TokenList",
                {varchar("uid", 32), varchar("sToken", 128), dateTime("CreateDateTime")}),
        // Failed logins per account and address (uid empty: per address); see LoginThrottle.
        tableOf("LoginFailures",
                {varchar("uid", UserWidth).required(),
                 varchar("address", 64).required(),
                 integer("failures"),
                 real("lastFailure"),
                 real("lockedUntil")},
                {"uid", "address"}),
        // The addresses each account logged in from; see LoginAddresses.
        tableOf("LoginAddresses",
                {varchar("uid", UserWidth).required(),
                 varchar("address", 64).required(),
                 real("lastLogin")},
                {"uid", "address"}),
        tableOf(
            "Synclog",
            {bigIdentity("AutoID"), text("dlog"), varchar("uid", 32), dateTime("CreateDateTime")}),

        // Basic data.
        tableOf("仓库资料",
                {warehouse("仓库名").required(), remark("备注"), integer("isDefault")},
                {"仓库名"}),
        tableOf("计量单位",
                {unit("名称").required(), real("比率"), remark("备注"), integer("isDefault")},
                {"名称"}),
        tableOf("供应商",
                {integer("编号").required(),
                 varchar("名称", NameWidth),
                 varchar("联系人", 24),
                 varchar("手机", 24),
                 varchar("邮箱", 24),
                 varchar("地址", 128),
                 varchar("电话", 32),
                 varchar("传真", 32),
                 varchar("付款", 8),
                 varchar("币别", 6),
                 varchar("银行卡", 48),
                 varchar("发票", 12),
                 remark("备注")},
                {"编号"}),
        tableOf("客户资料",
                {integer("编号").required(),
                 varchar("名称", NameWidth),
                 varchar("联系人", 32),
                 varchar("财务联系人", 24),
                 varchar("手机", 24),
                 varchar("邮箱", 24),
                 varchar("电话", 32),
                 varchar("传真", 32),
                 varchar("付款", 8),
                 varchar("币别", 6),
                 varchar("银行卡", 48),
                 varchar("发票", 12),
                 varchar("对帐日", 2).widened(),
                 varchar("付款日", 2).widened(),
                 varchar("地址", 128),
                 varchar("标记", 12),
                 varchar("业务员", 24),
                 remark("备注"),
                 dateTime("更新日期")},
                {"编号"}),
        tableOf("开票资料",
                {integer("编号").required(),
                 varchar("名称", 32).required(),
                 varchar("联系人", 24),
                 varchar("税号", 48),
                 varchar("帐号", 48),
                 varchar("开户行", 24),
                 varchar("地址", 48),
                 varchar("电话", 32)},
                {"编号"}),
        tableOf("自定义表头", {identity("序号"), varchar("标题", 24), text("内容")}),

        // Materials and stock.
        tableOf("物料仓库主表",
                {integer("物料编号").required(),
                 varchar("货号", 24).widened(),
                 varchar("颜色", 64),
                 varchar("类型", 8),
                 varchar("适用范围", 8),
                 varchar("分类", 8),
                 varchar("环保", 128).widened(),
                 varchar("原货号", 64),
                 real("最小库存"),
                 real("货价"),
                 remark("备注")},
                {"物料编号"}),
        tableOf("物料仓库明细",
                {warehouse("仓库").required(),
                 integer("物料编号").required(),
                 real("仓存量"),
                 real("单价"),
                 real("初始库存")},
                {"仓库", "物料编号"}),
        tableOf("库存变动", {integer("物料编号"), real("数量"), warehouse("仓库"), date("日期")}),
        tableOf("库存盘点",
                {identity("序号"),
                 integer("物料编号"),
                 real("盘点数量"),
                 date("盘点日期"),
                 warehouse("盘点仓库"),
                 remark("备注")}),
        tableOf("配粉主表",
                {integer("物料编号").required(),
                 integer("原粉编号"),
                 integer("附粉编号"),
                 varchar("比例", 8),
                 real("比值")},
                {"物料编号"}),
        tableOf("配粉明细",
                {identity("序号"),
                 integer("物料编号"),
                 real("原粉单价"),
                 real("附粉单价"),
                 real("净重"),
                 real("单价"),
                 warehouse("仓库"),
                 remark("备注"),
                 date("配粉日期")}),

        // Purchasing and warehouse documents.
        tableOf("物料进仓主表",
                {docNo("进仓单号").required(),
                 warehouse("仓库"),
                 integer("供应商"),
                 date("进仓日期"),
                 remark("备注"),
                 varchar("收款", 8)},
                {"进仓单号"}),
        tableOf("物料进仓明细",
                {docNo("进仓单号"),
                 integer("物料编号"),
                 real("单价"),
                 real("数量"),
                 unit("单位"),
                 real("净重"),
                 numeric("金额", 18, 3),
                 numeric("已付金额", 18, 3)}),
        tableOf("物料退货主表",
                {docNo("退货单号").required(),
                 integer("供应商"),
                 dateTime("退货日期"),
                 varchar("备注", 64)},
                {"退货单号"}),
        tableOf("物料退货明细",
                {docNo("退货单号").required(),
                 integer("物料编号"),
                 real("数量"),
                 varchar("单位", 4).required(),
                 real("净重"),
                 real("单价"),
                 docNo("进仓单号").required()}),
        tableOf("物料转移主表",
                {docNo("转移单号").required(),
                 warehouse("原仓库"),
                 warehouse("目标仓库"),
                 date("转移日期"),
                 remark("备注")},
                {"转移单号"}),
        tableOf("物料转移明细",
                {docNo("转移单号"),
                 integer("物料编号"),
                 real("单价"),
                 real("数量"),
                 unit("单位"),
                 real("净重")}),
        tableOf("物料报损主表",
                {docNo("报损单号").required(), warehouse("仓库"), date("报损日期"), remark("备注")},
                {"报损单号"}),
        tableOf("物料报损明细",
                {docNo("报损单号"),
                 integer("物料编号"),
                 real("单价"),
                 real("数量"),
                 unit("单位"),
                 real("净重")}),
        tableOf("供应商报价主表",
                {docNo("报价单号").required(),
                 integer("供应商"),
                 varchar("fm", 64),
                 varchar("attn", 64),
                 dateTime("报价日期"),
                 varchar("备注", 64)},
                {"报价单号"}),
        tableOf("供应商报价明细",
                {docNo("报价单号").required(),
                 integer("物料编号"),
                 real("单价"),
                 varchar("单位", 4).required()}),
        tableOf("付款主表",
                {docNo("付款编号").required(),
                 integer("供应商"),
                 numeric("付款金额", 18, 3),
                 varchar("付款人", 16),
                 dateTime("付款日期"),
                 remark("备注")},
                {"付款编号"}),
        tableOf("付款明细",
                {docNo("付款编号"),
                 docNo("进仓单号"),
                 integer("物料编号"),
                 numeric("金额", 18, 3),
                 remark("备注")}),

        // Formulas and production.
        tableOf("配方主表",
                {integer("物料编号").required(),
                 varchar("色粉编号", 24).widened(),
                 varchar("颜色", 64),
                 varchar("国际色号", 32),
                 varchar("产品编号", 32),
                 varchar("产品名称", 64),
                 varchar("用料", 64),
                 integer("客户"),
                 real("份重"),
                 real("实际称重"),
                 date("配方日期"),
                 varchar("类别", 16),
                 varchar("分类", 16),
                 varchar("环保", 128).widened(),
                 varchar("配料比例", 16),
                 varchar("配色师傅", 16),
                 varchar("配色场地", 64),
                 text("多媒体"),
                 remark("备注"),
                 varchar("历史", 4)},
                {"物料编号"}),
        tableOf("配方明细",
                {integer("序号"),
                 integer("物料编号"),
                 real("重量"),
                 varchar("方式", 8),
                 remark("说明"),
                 integer("行号")}),
        tableOf("副本主表",
                {integer("序号").required(),
                 varchar("色粉编号", 24).widened(),
                 varchar("颜色", 64),
                 varchar("用料", 64),
                 integer("客户"),
                 real("份重"),
                 real("实际称重"),
                 date("配方日期"),
                 varchar("类别", 16),
                 varchar("分类", 16),
                 varchar("环保", 128).widened(),
                 text("多媒体"),
                 remark("备注"),
                 varchar("产品编号", 32),
                 varchar("产品名称", 64),
                 varchar("国际色号", 32),
                 varchar("配料比例", 16),
                 varchar("配色师傅", 16),
                 varchar("配色场地", 64)},
                {"序号"}),
        tableOf("副本明细",
                {integer("序号"),
                 integer("物料编号"),
                 real("重量"),
                 remark("说明"),
                 integer("行号"),
                 varchar("方式", 8)}),
        tableOf("生产主表",
                {docNo("生产单号").required(),
                 integer("物料编号"),
                 real("数量"),
                 unit("单位"),
                 real("净重"),
                 real("单价"),
                 integer("打粉次数"),
                 warehouse("仓库"),
                 integer("客户"),
                 date("生产日期"),
                 numeric("包装规格", 8, 2),
                 remark("备注")},
                {"生产单号"}),
        tableOf("生产明细",
                {docNo("生产单号"),
                 integer("物料编号"),
                 real("重量"),
                 real("单价"),
                 real("净重"),
                 varchar("方式", 8),
                 numeric("称重", 18, 6),
                 dateTime("称重时间")}),
        tableOf("报损主表",
                {docNo("报损单号").required(), date("报损日期"), remark("备注")},
                {"报损单号"}),
        tableOf("报损明细",
                {docNo("报损单号"),
                 docNo("生产单号"),
                 real("数量"),
                 unit("单位"),
                 real("净重"),
                 real("单价")}),

        // Sales and money.
        tableOf("报价主表",
                {docNo("报价单号").required(),
                 integer("客户"),
                 varchar("attn", 64),
                 varchar("fm", 64),
                 date("报价日期"),
                 remark("备注")},
                {"报价单号"}),
        tableOf("报价明细",
                {docNo("报价单号"),
                 integer("物料编号"),
                 real("单价"),
                 unit("单位"),
                 varchar("备注", 64)}),
        tableOf("送货主表",
                {docNo("送货单号").required(),
                 warehouse("仓库").widened(),
                 integer("客户"),
                 varchar("PoNo", 32),
                 date("送货日期"),
                 remark("备注"),
                 varchar("收款", 8),
                 numeric("运输费", 8, 2),
                 numeric("包装费", 8, 2),
                 integer("结帐日")},
                {"送货单号"}),
        tableOf("送货明细",
                {docNo("送货单号"),
                 integer("物料编号"),
                 unit("报价单位"),
                 real("报价"),
                 real("Price"),
                 real("单价"),
                 real("数量"),
                 unit("单位"),
                 real("净重"),
                 varchar("备注", 64),
                 numeric("返利价", 8, 2),
                 numeric("金额", 18, 3),
                 numeric("已收金额", 18, 3)}),
        tableOf("退货主表",
                {docNo("退货单号").required(), integer("客户"), date("退货日期"), remark("备注")},
                {"退货单号"}),
        tableOf("退货明细",
                {docNo("退货单号"),
                 integer("物料编号"),
                 docNo("送货单号"),
                 real("数量"),
                 unit("单位"),
                 real("净重"),
                 real("单价"),
                 varchar("操作", 8)}),
        tableOf("收款主表",
                {docNo("收款编号").required(),
                 integer("客户"),
                 numeric("收款金额", 18, 3),
                 varchar("收款人", 16),
                 dateTime("收款日期"),
                 remark("备注")},
                {"收款编号"}),
        tableOf("收款明细",
                {docNo("收款编号"),
                 docNo("送货单号"),
                 integer("物料编号"),
                 numeric("金额", 18, 3),
                 remark("备注")}),

        // Work tables of the cost roll-up.
        tableOf("物料货价计算表",
                {integer("物料编号"), real("金额"), real("总重"), varchar("标识符", 32)}),
        tableOf("物料计算明细表",
                {integer("物料编号").required(), varchar("标识符", 32).required()}),
    };
}

const IndexEntry indexedColumns[] = {
    {"物料仓库主表", "货号"},
    // The raw materials' list: one kind in code order, then number (the list's whole order, so
    // that a deep page reads the keys before it from the index alone).
    {"物料仓库主表", "类型,货号,物料编号"},
    {"库存变动", "物料编号"},
    {"库存变动", "日期"},
    {"物料进仓明细", "进仓单号"},
    {"物料进仓明细", "物料编号"},
    {"物料退货明细", "退货单号"},
    {"物料退货明细", "进仓单号,物料编号"},
    // Transfers and write-offs list only documents with a line of a known item: the test of each
    // document reads its line's item from the index alone.
    {"物料转移明细", "转移单号,物料编号"},
    {"物料报损明细", "报损单号,物料编号"},
    {"供应商报价明细", "报价单号"},
    {"付款明细", "付款编号"},
    {"配方明细", "序号"},
    {"配方明细", "物料编号"},
    {"副本明细", "序号"},
    {"生产明细", "生产单号"},
    {"报损明细", "报损单号"},
    {"报价明细", "报价单号"},
    {"送货明细", "送货单号"},
    {"送货明细", "物料编号"},
    {"退货明细", "退货单号"},
    {"收款明细", "收款编号"},
    {"收款明细", "送货单号"},
    {"物料货价计算表", "标识符"},
    {"物料计算明细表", "标识符"},
    // Registers: lists sort by name, then number (a deep page reads the keys before it from the
    // index alone), adds and modifies look the name up.
    {"客户资料", "名称,编号"},
    {"供应商", "名称,编号"},
    // Items and their compositions: the roll-up climbs from an ingredient to what uses it.
    {"物料仓库明细", "物料编号"},
    {"配粉主表", "原粉编号"},
    {"配粉主表", "附粉编号"},
    {"配方主表", "客户"},
    {"配方主表", "配方日期"},
    {"副本主表", "配方日期"},
    // Stocktakes and premix making list by their item's code, then their number: the rows of
    // each item in the list's order, so that a page walks the items' index of codes.
    {"库存盘点", "物料编号,序号"},
    {"配粉明细", "物料编号,序号"},
    // Document headers: lists sort and range on the date, statements select by party, and a
    // list filtered by its party's name reads the documents of the parties found.
    {"物料进仓主表", "进仓日期"},
    {"物料进仓主表", "供应商,进仓单号"},
    {"物料退货主表", "退货日期"},
    {"物料退货主表", "供应商"},
    {"物料转移主表", "转移日期"},
    {"物料报损主表", "报损日期"},
    {"供应商报价主表", "报价日期"},
    {"供应商报价主表", "供应商,报价单号"},
    {"付款主表", "付款日期"},
    // The payment list sorts by supplier name, then number: each supplier's payments in order.
    {"付款主表", "供应商,付款编号"},
    {"生产主表", "生产日期"},
    // A search of production orders reads the orders of the formulas and customers found.
    {"生产主表", "物料编号,生产单号"},
    {"生产主表", "客户,生产单号"},
    {"报损主表", "报损日期"},
    {"报价主表", "报价日期"},
    {"报价主表", "客户,报价单号"},
    {"送货主表", "送货日期"},
    {"送货主表", "客户"},
    {"退货主表", "退货日期"},
    {"退货主表", "客户"},
    {"收款主表", "收款日期"},
    {"收款主表", "客户,收款编号"},
    {"UserLogs", "日期"},
    // Every call of the web service finds its caller by the session token.
    {"TokenList", "sToken"},
    // Every call's right is looked up by module and function.
    {"authority", "ModuleName,FunctionName"},
};

// The lines of each searched document list by item, then the document's number, so that a search
// of the lines' items reads the numbers of the matching lines from the index alone instead of a
// table row for each (20,000 lines for a colour that a tenth of the items have, spread over the
// table's pages: 100 ms against 26 on SQLite through a connection's small cache).
const IndexEntry lineItemColumns[] = {
    {"送货明细", "物料编号,送货单号"},
    {"退货明细", "物料编号,退货单号"},
    {"报价明细", "物料编号,报价单号"},
    {"物料进仓明细", "物料编号,进仓单号"},
    {"物料退货明细", "物料编号,退货单号"},
    {"物料转移明细", "物料编号,转移单号"},
    {"物料报损明细", "物料编号,报损单号"},
    {"供应商报价明细", "物料编号,报价单号"},
    {"生产明细", "物料编号,生产单号"},
};

// Indexes of earlier releases that wider ones replace.
const IndexEntry retiredColumns[] = {
    {"报价主表", "客户"},
    {"物料进仓主表", "供应商"},
    {"供应商报价主表", "供应商"},
    {"收款主表", "客户"},
    {"付款主表", "供应商"},
    {"物料转移明细", "转移单号"},
    {"物料报损明细", "报损单号"},
    {"物料仓库主表", "类型,货号"},
    {"客户资料", "名称"},
    {"供应商", "名称"},
    {"送货主表", "送货日期,送货单号"},
    {"退货主表", "退货日期,退货单号"},
    {"报价主表", "报价日期,报价单号"},
    {"供应商报价主表", "报价日期,报价单号"},
    {"物料进仓主表", "进仓日期,进仓单号"},
    {"物料退货主表", "退货日期,退货单号"},
    {"生产主表", "生产日期,生产单号"},
};

// The order of each document list: its header's date, newest first, then its number, so that a page
// of it, from either end, is a walk of the index; then the header's columns of the parties the list
// joins (inner), so that a deep page walks the keys and tests their parties from the index alone
// (on PostgreSQL it read every header before the page from the table).
struct ListOrder
{
    const char *table;
    const char *date;
    const char *number;
    bool numberDescending;
    const char *parties;
};

const ListOrder listOrders[] = {
    {"送货主表", "送货日期", "送货单号", true, "客户"},
    {"退货主表", "退货日期", "退货单号", false, "客户"},
    {"报价主表", "报价日期", "报价单号", true, "客户"},
    {"供应商报价主表", "报价日期", "报价单号", false, "供应商"},
    {"物料进仓主表", "进仓日期", "进仓单号", false, "供应商"},
    {"物料退货主表", "退货日期", "退货单号", false, "供应商"},
    {"物料转移主表", "转移日期", "转移单号", false, ""},
    {"物料报损主表", "报损日期", "报损单号", true, ""},
    {"收款主表", "收款日期", "收款编号", true, ""},
    {"报损主表", "报损日期", "报损单号", true, ""},
    {"生产主表", "生产日期", "生产单号", true, "物料编号,客户"},
};

} // namespace

QList<IndexDef> indexesOf(const IndexEntry *begin, const IndexEntry *end)
{
    QList<IndexDef> list;
    for (const IndexEntry *entry = begin; entry != end; ++entry) {
        list.append({QString::fromUtf8(entry->table),
                     QString::fromUtf8(entry->columns).split(QLatin1Char(',')),
                     IndexDef::Kind::Plain,
                     {},
                     {}});
    }
    return list;
}

QString IndexDef::createSql(bool postgres) const
{
    switch (kind) {
    case Kind::Trigrams:
        return QStringLiteral("CREATE INDEX %1 ON %2 USING gin(%3 gin_trgm_ops)")
            .arg(name(), table, columns.join(QStringLiteral(" gin_trgm_ops,")));
    case Kind::Pairs:
        return QStringLiteral("CREATE INDEX %1 ON %2 USING gin(%3)")
            .arg(name(), table, rowPairsOf(columns));
    case Kind::Plain:
        break;
    }
    QStringList keys;
    for (const QString &column : columns) {
        // SQLite puts nulls last in a descending index and takes no NULLS clause.
        if (!descending.contains(column))
            keys << column;
        else if (postgres && nullsLast.contains(column))
            keys << column + QStringLiteral(" DESC NULLS LAST");
        else
            keys << column + QStringLiteral(" DESC");
    }
    return QStringLiteral("CREATE INDEX %1 ON %2(%3)")
        .arg(name(), table, keys.join(QLatin1Char(',')));
}

const QList<IndexDef> &indexes()
{
    static const QList<IndexDef> list = [] {
        QList<IndexDef> all = indexesOf(std::begin(indexedColumns), std::end(indexedColumns));
        for (const auto &[table, date, number, numberDescending, parties] : listOrders) {
            IndexDef index{QString::fromUtf8(table),
                           {QString::fromUtf8(date), QString::fromUtf8(number)},
                           IndexDef::Kind::Plain,
                           {},
                           {}};
            index.descending << index.columns.at(0);
            index.nullsLast << index.columns.at(0);
            if (numberDescending)
                index.descending << index.columns.at(1);
            index.columns << QString::fromUtf8(parties).split(QLatin1Char(','), Qt::SkipEmptyParts);
            all.append(index);
        }
        return all;
    }();
    return list;
}

const QList<IndexDef> &retiredIndexes()
{
    static const QList<IndexDef> list
        = indexesOf(std::begin(retiredColumns), std::end(retiredColumns));
    return list;
}

const QList<IndexDef> &lineItemIndexes()
{
    static const QList<IndexDef> list
        = indexesOf(std::begin(lineItemColumns), std::end(lineItemColumns));
    return list;
}

const ColumnDef *TableDef::column(const QString &wanted) const
{
    for (const ColumnDef &c : columns) {
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const QList<TableDef> &tables()
{
    static const QList<TableDef> list = buildTables();
    return list;
}

QString declaredSpelling(const QString &name)
{
    static const QHash<QString, QString> spellings = [] {
        QHash<QString, QString> map;
        for (const TableDef &t : tables()) {
            for (const ColumnDef &c : t.columns) {
                if (c.name != c.name.toLower())
                    map.insert(c.name.toLower(), c.name);
            }
        }
        return map;
    }();
    return spellings.value(name, name);
}

const TableDef &table(const QString &name)
{
    for (const TableDef &t : tables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    qFatal("Unknown table %s", qPrintable(name));
}

const ColumnDef *column(const QString &table, const QString &column)
{
    static const QHash<QString, const TableDef *> byName = [] {
        QHash<QString, const TableDef *> map;
        for (const TableDef &t : tables())
            map.insert(t.name.toLower(), &t);
        return map;
    }();
    const TableDef *found = byName.value(table.toLower());
    return found ? found->column(column) : nullptr;
}

} // namespace Schema

} // namespace Server

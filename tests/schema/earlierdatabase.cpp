/*
 * Derives an older database from the current schema by subtraction, so tables and columns that no
 * list here names keep their present definition. Each definition from tables() is either skipped
 * or passed through earlierShape(), which drops and retypes columns in a copy, and the result is
 * created. Fixed rows, part of the rights catalogue and three accounts are then inserted, which
 * needs the tables to exist already. The schema tests run create() and upgrade() on the outcome
 * and compare it with a new database.
 */
#include "earlierdatabase.h"

#include "database.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QSet>

using namespace Server;

using namespace Qt::Literals::StringLiterals;

using namespace Schema;

namespace {

// Compared exactly, case included, with the names in tables(); a misspelt entry would leave its
// table in the earlier database.
const QStringList absentTables = {u"自定义表头"_s,
                                  u"付款主表"_s,
                                  u"付款明细"_s,
                                  u"收款主表"_s,
                                  u"收款明细"_s,
                                  u"物料货价计算表"_s,
                                  u"物料计算明细表"_s,
                                  u"TokenList"_s,
                                  u"Synclog"_s,
                                  u"LoginFailures"_s,
                                  u"LoginAddresses"_s};

struct Removed
{
    const char *table;
    QList<const char *> columns;
};
// An entry that matches no current table or column is passed over silently, so a rename in the
// schema must be repeated here.
const QList<Removed> removedColumns = {
    {"开票资料", {"电话"}},
    {"客户资料",
     {"更新日期",
      "付款",
      "币别",
      "手机",
      "邮箱",
      "银行卡",
      "业务员",
      "财务联系人",
      "标记",
      "发票"}},
    {"供应商", {"联系人", "付款", "币别", "手机", "邮箱", "银行卡", "发票"}},
    {"物料仓库主表", {"适用范围", "货价", "环保"}},
    {"报价明细", {"备注"}},
    {"送货主表", {"收款", "运输费", "包装费"}},
    {"送货明细", {"备注", "返利价", "金额", "已收金额"}},
    {"物料进仓主表", {"收款"}},
    {"物料进仓明细", {"金额", "已付金额"}},
    {"配方主表", {"配料比例", "配色场地", "配色师傅", "分类", "环保", "历史", "多媒体"}},
    {"配方明细", {"方式"}},
    {"副本主表", {"配料比例", "配色场地", "配色师傅", "分类", "环保", "多媒体"}},
    {"副本明细", {"方式"}},
    {"生产主表", {"客户", "包装规格"}},
    {"生产明细", {"方式", "称重", "称重时间"}},
};

struct Narrowed
{
    const char *table;
    const char *column;
    ColumnType type;
    // 0 for the integer columns, which have no length.
    int length;
};
const QList<Narrowed> narrowedColumns = {
    {"system", "passwd", ColumnType::VarChar, 32},
    {"客户资料", "对帐日", ColumnType::Integer, 0},
    {"客户资料", "付款日", ColumnType::Integer, 0},
    {"送货主表", "仓库", ColumnType::VarChar, 8},
    {"物料仓库主表", "货号", ColumnType::VarChar, 12},
    {"配方主表", "色粉编号", ColumnType::VarChar, 12},
    {"副本主表", "色粉编号", ColumnType::VarChar, 12},
    {"物料退货主表", "退货单号", ColumnType::VarChar, 10},
    {"物料退货明细", "退货单号", ColumnType::VarChar, 10},
    {"物料退货明细", "进仓单号", ColumnType::VarChar, 10},
    {"供应商报价主表", "报价单号", ColumnType::VarChar, 10},
    {"供应商报价明细", "报价单号", ColumnType::VarChar, 10},
};

// Works on a copy, so the current definition stays intact. Removal comes first, so narrowing
// touches remaining columns only, and it replaces just type and length.
TableDef earlierShape(const TableDef &current)
{
    TableDef t = current;
    for (const Removed &r : removedColumns) {
        if (QString::fromUtf8(r.table) != t.name)
            continue;
        for (const char *name : r.columns)
            t.columns.removeIf(
                [name](const ColumnDef &c) { return c.name == QString::fromUtf8(name); });
    }
    for (ColumnDef &c : t.columns) {
        for (const Narrowed &n : narrowedColumns) {
            if (QString::fromUtf8(n.table) == t.name && QString::fromUtf8(n.column) == c.name) {
                c.type = n.type;
                c.length = n.length;
            }
        }
    }
    return t;
}

const char *rows[] = {
    "INSERT INTO 仓库资料(仓库名,备注,isDefault) VALUES('主仓库','',1),('二仓','',0)",
    "INSERT INTO 计量单位(名称,比率,备注,isDefault) VALUES('克',1,'',1)",
    "INSERT INTO 客户资料(编号,名称,联系人,对帐日,付款日,地址,备注) "
    "VALUES(10000,'甲公司','张',15,5,'','')",
    "INSERT INTO 供应商(编号,名称,地址,电话,传真,备注) VALUES(10000,'乙公司','','','','')",
    "INSERT INTO 开票资料(编号,名称) VALUES(10000,'丙公司')",
    "INSERT INTO 物料仓库主表(物料编号,货号,颜色,类型,分类,原货号,最小库存,备注) VALUES"
    "(10000,'R1','红','原材料','其它','',0,''),(10001,'A100','红','色粉','颜料','',0,''),"
    "(10002,'A100@V001','红','色粉','颜料','',0,''),(10003,'R2','蓝','原材料','颜料','',0,'')",
    "INSERT INTO 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
    "VALUES('主仓库',10000,100,2.5,0),('二仓',10000,50,3,0)",
    "INSERT INTO 配方主表(物料编号,色粉编号,颜色,客户,份重,配方日期,备注) "
    "VALUES(10001,'A100','红',10000,1000,'2024-03-05',''),"
    "(10002,'A100@V001','红',10000,1000,'2024-03-01','')",
    "INSERT INTO 配方明细(序号,物料编号,重量,说明,行号) VALUES(10001,10000,10,'',1)",
    "INSERT INTO 副本主表(序号,色粉编号,颜色,客户,份重,配方日期,备注) "
    "VALUES(10000,'A100','红',10000,1000,'2024-03-05','')",
    "INSERT INTO 副本明细(序号,物料编号,重量,说明,行号) VALUES(10000,10000,10,'',1)",
    "INSERT INTO 生产主表(生产单号,物料编号,数量,单位,净重,单价,打粉次数,仓库,生产日期,备注) "
    "VALUES('SC00000001',10001,1,'份',1000,2,1,'主仓库','2024-03-05','')",
    "INSERT INTO 生产明细(生产单号,物料编号,重量,单价,净重) VALUES('SC00000001',10000,10,2.5,10)",
    "INSERT INTO 送货主表(送货单号,仓库,客户,PoNo,送货日期,备注) "
    "VALUES('SH00000001','主仓库',10000,'','2024-03-05','')",
    "INSERT INTO 送货明细(送货单号,物料编号,报价单位,报价,Price,单价,数量,单位,净重) VALUES"
    "('SH00000001',10001,'公斤',12,1000,2,1,'公斤',500),"
    "('SH00000001',10000,'份',12,0,2,1,'份',500)",
    "INSERT INTO 物料进仓主表(进仓单号,仓库,供应商,进仓日期,备注) "
    "VALUES('JH00000001','主仓库',10000,'2024-03-05','')",
    "INSERT INTO 物料进仓明细(进仓单号,物料编号,单价,数量,单位,净重) "
    "VALUES('JH00000001',10000,0.0201,1,'公斤',50)",
    "INSERT INTO 物料退货主表(退货单号,供应商,退货日期,备注) "
    "VALUES('TH00000001',10000,'2024-03-05','')",
};

} // namespace

void buildEarlierDatabase(Database &db)
{
    for (const TableDef &t : tables()) {
        if (!absentTables.contains(t.name))
            db.exec(createTableSql(db, earlierShape(t)));
    }
    for (const char *sql : rows)
        db.exec(QString::fromUtf8(sql));

    // The catalogue of that release: the shipped rights and those of returns and supplier quotes.
    SqlQuery right(
        db, QStringLiteral("INSERT INTO authority(ID,ModuleName,FunctionName) VALUES(?,?,?)"));
    for (const RightDef &r : rightsCatalogue()) {
        // Leaves out 84 to 88 and everything from 93 up, for example 85 to 88 of 系统设置, so that the
        // upgrade has rights to add.
        if (r.id <= 83 || (r.id >= 89 && r.id <= 92)) {
            right.raw().bindValue(0, r.id);
            right.raw().bindValue(1, r.module);
            right.raw().bindValue(2, r.function);
            right.exec();
        }
    }
    QString system(128, QLatin1Char('1'));
    // Index 92 is the 93rd character. The upgrade is expected to set it to 1 in all three
    // accounts: clerk has 0 there because even indexes of the repeated "01" are 0, and "11" must
    // first be padded with 90 zeros.
    system[92] = QLatin1Char('0');
    SqlQuery account(
        db, QStringLiteral("INSERT INTO system(uid,passwd,authority,super) VALUES(?,?,?,?)"));
    const QList<QVariantList> accounts = {
        {u"system"_s, u"54b53072540eeeb8f8e9343e71f28176"_s, system, 1},
        {u"clerk"_s, u"0"_s, QStringLiteral("01").repeated(64), 0},
        {u"short"_s, u"0"_s, QStringLiteral("11"), 0},
    };
    for (const QVariantList &a : accounts) {
        // Values are bound by position, so each list must keep the column order of the INSERT.
        for (int i = 0; i < a.size(); ++i)
            account.raw().bindValue(i, a.at(i));
        account.exec();
    }
}

#include "formularows.h"

#include "datetext.h"
#include "linespacket.h"
#include "model.h"
#include "numbertext.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;

namespace Server {

namespace FormulaRows {

namespace {

const QString Formula = QStringLiteral("配方");

// Header values bound to :h0, :h1 ... in the order of headerColumns(). Numbers are read strictly.
QVariantMap headerValues(const Params &params)
{
    QVariantMap values;
    const QStringList &columns = headerColumns();
    for (int i = 0; i < columns.size(); ++i) {
        const QString &column = columns.at(i);
        QVariant value;
        if (column == QStringLiteral("客户"))
            value = optionalInteger(params, column);
        else if (column == QStringLiteral("份重") || column == QStringLiteral("实际称重"))
            value = Param::numberOr(params, column, 0);
        else
            value = RegisterHelpers::textParam(params, column);
        values.insert(QStringLiteral(":h%1").arg(i), value);
    }
    return values;
}

QVariantMap itemValues(qint64 id, const Params &params)
{
    using RegisterHelpers::textParam;
    return {{":id", id},
            {":code", textParam(params, QStringLiteral("色粉编号"))},
            {":color", textParam(params, QStringLiteral("颜色"))},
            {":scope", textParam(params, QStringLiteral("类别"))},
            {":class", textParam(params, QStringLiteral("分类"))},
            {":eco", textParam(params, QStringLiteral("环保"))},
            {":remark", textParam(params, QStringLiteral("备注"))}};
}

} // namespace

const QStringList &headerColumns()
{
    static const QStringList columns{
        QStringLiteral("色粉编号"),
        QStringLiteral("颜色"),
        QStringLiteral("国际色号"),
        QStringLiteral("产品编号"),
        QStringLiteral("产品名称"),
        QStringLiteral("用料"),
        QStringLiteral("客户"),
        QStringLiteral("份重"),
        QStringLiteral("实际称重"),
        QStringLiteral("类别"),
        QStringLiteral("分类"),
        QStringLiteral("环保"),
        QStringLiteral("配料比例"),
        QStringLiteral("配色师傅"),
        QStringLiteral("配色场地"),
        QStringLiteral("多媒体"),
        QStringLiteral("备注"),
    };
    return columns;
}

QVariant optionalInteger(const Params &params, const QString &name)
{
    const QString text = Param::text(params, name).trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const qint64 value = NumberText::toInt64(text, &ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer").arg(text));
    return value;
}

void insertFormula(Database &db, qint64 id, const Params &params, const QDate &date)
{
    QVariantMap item = itemValues(id, params);
    item.insert(QStringLiteral(":kind"), Formula);
    execSql(db,
            QStringLiteral("insert into 物料仓库主表(物料编号,货价,货号,颜色,类型,适用范围,分类,"
                           "环保,最小库存,备注) values(:id,0,:code,:color,:kind,:scope,:class,"
                           ":eco,0,:remark)"),
            item);

    QVariantMap header = headerValues(params);
    QStringList placeholders;
    for (int i = 0; i < headerColumns().size(); ++i)
        placeholders << QStringLiteral(":h%1").arg(i);
    header.insert(QStringLiteral(":id"), id);
    header.insert(QStringLiteral(":date"), date);
    header.insert(QStringLiteral(":hist"), QStringLiteral("否"));
    execSql(db,
            QStringLiteral("insert into 配方主表(物料编号,%1,配方日期,历史) "
                           "values(:id,%2,:date,:hist)")
                .arg(headerColumns().join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))),
            header);

    execSql(db,
            QStringLiteral("insert into 物料仓库明细(仓库,物料编号,单价,仓存量,初始库存) "
                           "select 仓库名,:id,0,0,0 from 仓库资料"),
            {{":id", id}});
}

void updateFormula(Database &db, qint64 id, const Params &params, const QDate &date)
{
    QVariantMap header = headerValues(params);
    QStringList assignments;
    for (int i = 0; i < headerColumns().size(); ++i)
        assignments << QStringLiteral("%1=:h%2").arg(headerColumns().at(i)).arg(i);
    header.insert(QStringLiteral(":id"), id);
    header.insert(QStringLiteral(":date"), date);
    header.insert(QStringLiteral(":hist"), QStringLiteral("否"));
    execSql(db,
            QStringLiteral("update 配方主表 set %1,配方日期=:date,历史=:hist where 物料编号=:id")
                .arg(assignments.join(QLatin1Char(','))),
            header);
    execSql(db,
            QStringLiteral("update 物料仓库主表 set 货号=:code,颜色=:color,适用范围=:scope,"
                           "分类=:class,环保=:eco,备注=:remark where 物料编号=:id"),
            itemValues(id, params));
}

QString listStatement(const Database &db,
                      const Params &params,
                      const QString &table,
                      const QString &key,
                      const QStringList &searched,
                      QVariantMap &values,
                      const QString &condition)
{
    // PostgreSQL would otherwise treat a backslash in a pattern as an escape character.
    const QString escape = db.isPostgres() ? QStringLiteral(" ESCAPE ''") : QString();
    values.insert(QStringLiteral(":cust"), Param::text(params, QStringLiteral("客户")));
    values.insert(QStringLiteral(":class"), Param::text(params, QStringLiteral("分类")));
    QString where = condition
                    + QStringLiteral("c.名称 %1 :cust%2 and a.分类 %1 :class%2 and ")
                          .arg(db.likeOperator(), escape);
    if (NumberText::toBool(Param::text(params, QStringLiteral("日期范围")), false)) {
        where += QStringLiteral("a.配方日期>=:d1 and a.配方日期<=:d2 and ");
        values.insert(QStringLiteral(":d1"),
                      DateText::toDateOrToday(Param::text(params, QStringLiteral("开始日期"))));
        values.insert(QStringLiteral(":d2"),
                      DateText::toDateOrToday(Param::text(params, QStringLiteral("结束日期"))));
    }
    QStringList columns;
    for (const QString &column : searched)
        columns << QStringLiteral("a.") + column;
    where += RegisterHelpers::searchCondition(
        db, table, columns, Param::text(params, Protocol::Element::SearchKey), values);
    return QStringLiteral(
               "select c.名称 as 客户名称,a.%1,a.色粉编号,a.分类,a.颜色,a.环保,a.类别,"
               "a.国际色号,a.产品编号,a.产品名称,a.用料,a.客户,a.份重,a.实际称重,a.配料比例,"
               "a.配色场地,a.配色师傅,a.配方日期,a.多媒体,a.备注 from %2 as a "
               "inner join 客户资料 as c on c.编号=a.客户 where %3 "
               "order by a.配方日期 desc nulls last, a.%1 desc")
        .arg(key, table, where);
}

void insertLines(Database &db, qint64 id, const LinesPacket &lines)
{
    for (int i = 0; i < lines.count(); ++i) {
        execSql(db,
                QStringLiteral("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) "
                               "values(:id,:item,:weight,:mode,:note,:line)"),
                {{":id", id},
                 {":item", lines.integer(i, QStringLiteral("物料编号"))},
                 {":weight", lines.number(i, QStringLiteral("重量"))},
                 {":mode", lines.text(i, QStringLiteral("方式"))},
                 {":note", lines.text(i, QStringLiteral("说明"))},
                 {":line", i + 1}});
    }
}

} // namespace FormulaRows

} // namespace Server

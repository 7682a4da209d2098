/*
 * Holds the header rules, the row writing and the list query that current formulas and archived
 * copies share. Formula::Header drives the header check, the column list, the placeholders and the
 * bound values, so a field added there needs a column of the same name in 配方主表. Some header fields
 * are repeated in the item row, which is why insert and update write both tables. Callers run
 * checkHeader first and call insertFormula before insertLines; no function here begins or ends a
 * transaction.
 */
#include "formularows.h"

#include "datetext.h"
#include "formulafields.h"
#include "linerules.h"
#include "linespacket.h"
#include "listfilters.h"
#include "model.h"
#include "numbertext.h"
#include "protocol.h"
#include "registerhelpers.h"
#include "sqlquery.h"

using namespace Common;
using namespace Common::Formulas;

namespace Server {

namespace FormulaRows {

namespace {

const QString FormulaKind = QStringLiteral("配方");

// Header values bound to :h0, :h1 ... in the order of Formula::Header: a customer is a whole
// number or none, the weights 0 when empty; numbers are read strictly.
QVariantMap headerValues(const Params &params)
{
    QVariantMap values;
    for (int i = 0; i < Formula::Header.size(); ++i) {
        const Field &field = Formula::Header.at(i);
        QVariant value;
        if (field.kind == Field::Integer)
            value = optionalInteger(params, field);
        else if (field.kind == Field::Amount)
            value = Param::numberOr(params, field, 0);
        else
            value = RegisterHelpers::textParam(params, field);
        // The name is made from the position in Formula::Header, and the statements below loop
        // over the same list, so reordering the header fields cannot pair a value with the wrong
        // column.
        values.insert(QStringLiteral(":h%1").arg(i), value);
    }
    return values;
}

// Shared by insert and update. The kind is not included: insertFormula adds it, and updateFormula
// has no placeholder for it.
QVariantMap itemValues(qint64 id, const Params &params)
{
    using RegisterHelpers::textParam;
    return {{":id", id},
            {":code", textParam(params, Formula::Code)},
            {":color", textParam(params, Formula::Colour)},
            {":scope", textParam(params, Formula::Range)},
            {":class", textParam(params, Formula::Category)},
            {":eco", textParam(params, Formula::Protection)},
            {":remark", textParam(params, Formula::Remark)}};
}

// The header columns, named like their elements.
QString headerColumns()
{
    return fieldNames(Formula::Header).join(QLatin1Char(','));
}

// The quote price is checked along with the header because FinishedModel takes it from the same
// request for its quote lines.
const ValueRules HeaderRules{
    .numbers = {{Formula::PortionWeight},
                {Formula::ActualWeight, NumberSign::NotNegative, true},
                {Formula::QuotePrice, NumberSign::NotNegative, true, Limits::Price}},
    .references = {{Formula::Customer, Register::Customer, true}}};

} // namespace

// Returns the first refusal found, or an empty string when the header passes. With dated set,
// Formula::Date is checked as well; a restore leaves it out because it does not use the request's
// date.
QString checkHeader(Database &db, const Params &params, bool dated)
{
    const QString table = QStringLiteral("配方主表");
    QString refusal = checkKeyText({}, table, Formula::Code, Param::text(params, Formula::Code));
    if (!refusal.isEmpty())
        return refusal;
    refusal = checkValues(db,
                          params,
                          table,
                          dated ? Formula::Header + FieldList{Formula::Date} : Formula::Header,
                          HeaderRules);
    // 类别 and 分类 are also the item row's 适用范围 and 分类, which hold fewer characters.
    for (const auto &[field, column] : {std::pair(Formula::Range, QStringLiteral("适用范围")),
                                        std::pair(Formula::Category, QStringLiteral("分类"))}) {
        // Once a refusal is set the remaining columns are skipped, so a later one cannot replace
        // the first message.
        if (refusal.isEmpty()) {
            refusal = checkText(
                {}, QStringLiteral("物料仓库主表"), column, Param::text(params, field), field);
        }
    }
    return refusal;
}

// Blank text gives a null value and " 42 " gives 42, but text such as "12a" throws, so a mistyped
// customer is not stored as no customer.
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

// Writes the item row, the header and the stock rows, but not the lines: a new formula takes those
// from the packet, a restored one from the archive. The id must not yet be in use in 物料仓库主表.
void insertFormula(Database &db, qint64 id, const Params &params, const QDate &date)
{
    QVariantMap item = itemValues(id, params);
    item.insert(QStringLiteral(":kind"), FormulaKind);
    execSql(db,
            QStringLiteral("insert into 物料仓库主表(物料编号,货价,货号,颜色,类型,适用范围,分类,"
                           "环保,最小库存,备注) values(:id,0,:code,:color,:kind,:scope,:class,"
                           ":eco,0,:remark)"),
            item);

    QVariantMap header = headerValues(params);
    // Yields ":h0,:h1" and so on, in the order of headerColumns; a header of two fields would give
    // values(:id,:h0,:h1,:date,:hist).
    QStringList placeholders;
    for (int i = 0; i < Formula::Header.size(); ++i)
        placeholders << QStringLiteral(":h%1").arg(i);
    header.insert(QStringLiteral(":id"), id);
    header.insert(QStringLiteral(":date"), date);
    header.insert(QStringLiteral(":hist"), QStringLiteral("否"));
    execSql(db,
            QStringLiteral("insert into 配方主表(物料编号,%1,配方日期,历史) "
                           "values(:id,%2,:date,:hist)")
                .arg(headerColumns(), placeholders.join(QLatin1Char(','))),
            header);

    // Selecting from 仓库资料 creates one stock row per warehouse, three warehouses giving three rows
    // at zero. A warehouse added afterwards gets no row from here.
    execSql(db,
            QStringLiteral("insert into 物料仓库明细(仓库,物料编号,单价,仓存量,初始库存) "
                           "select 仓库名,:id,0,0,0 from 仓库资料"),
            {{":id", id}});
}

// Keeps the number and leaves the lines alone, so it suits only requests whose lines are
// unchanged. It also sets 历史 to 否, which makes the updated formula a current one.
void updateFormula(Database &db, qint64 id, const Params &params, const QDate &date)
{
    QVariantMap header = headerValues(params);
    QStringList assignments;
    for (int i = 0; i < Formula::Header.size(); ++i)
        assignments << QStringLiteral("%1=:h%2").arg(Formula::Header.at(i).name).arg(i);
    header.insert(QStringLiteral(":id"), id);
    header.insert(QStringLiteral(":date"), date);
    header.insert(QStringLiteral(":hist"), QStringLiteral("否"));
    execSql(db,
            QStringLiteral("update 配方主表 set %1,配方日期=:date,历史=:hist where 物料编号=:id")
                .arg(assignments.join(QLatin1Char(','))),
            header);
    // Brings the repeated fields into line with the header, above all 货号 with 色粉编号. 货价, 类型 and
    // 最小库存 are not named and keep their values.
    execSql(db,
            QStringLiteral("update 物料仓库主表 set 货号=:code,颜色=:color,适用范围=:scope,"
                           "分类=:class,环保=:eco,备注=:remark where 物料编号=:id"),
            itemValues(id, params));
}

// Builds the statement only; the bindings gather in values for the caller to pass on. Each piece
// of the where text ends in "and " and searchCondition closes the chain, so a caller's condition
// must be empty or end in "and " too, and its placeholders must not reuse :cust, :class, :d1 or
// :d2.
QString listStatement(Database &db,
                      const Params &params,
                      const QString &table,
                      const QString &key,
                      const QStringList &searched,
                      QVariantMap &values,
                      const QString &condition)
{
    QString where = condition
                    + ListFilters::like(db,
                                        QStringLiteral("c.名称"),
                                        QStringLiteral(":cust"),
                                        Param::text(params, FormulaFilter::CustomerName),
                                        values)
                    + QStringLiteral(" and ")
                    + ListFilters::like(db,
                                        QStringLiteral("a.分类"),
                                        QStringLiteral(":class"),
                                        Param::text(params, FormulaFilter::Category),
                                        values)
                    + QStringLiteral(" and ");
    // Both ends belong to the range, so equal dates select a single day. A formula without 配方日期
    // drops out while the range is on, because a comparison with null is not true.
    if (NumberText::toBool(Param::text(params, FormulaFilter::DateRange), false)) {
        where += QStringLiteral("a.配方日期>=:d1 and a.配方日期<=:d2 and ");
        values.insert(QStringLiteral(":d1"),
                      DateText::toDateOrToday(Param::text(params, FormulaFilter::From)));
        values.insert(QStringLiteral(":d2"),
                      DateText::toDateOrToday(Param::text(params, FormulaFilter::To)));
    }
    QStringList columns;
    for (const QString &column : searched)
        columns << QStringLiteral("a.") + column;
    where += RegisterHelpers::searchCondition(
        db, table, columns, Param::text(params, Protocol::Element::SearchKey), values);
    // One arg call fills in the key, table and conditions together, so a percent sign followed by
    // a digit inside where is not mistaken for a marker. Newest formulas come first, undated ones
    // last, and the key settles equal dates.
    return QStringLiteral(
               "select c.名称 as 客户名称,a.%1,a.色粉编号,a.分类,a.颜色,a.环保,a.类别,"
               "a.国际色号,a.产品编号,a.产品名称,a.用料,a.客户,a.份重,a.实际称重,a.配料比例,"
               "a.配色场地,a.配色师傅,a.配方日期,a.多媒体,a.备注 from %2 as a "
               "inner join 客户资料 as c on c.编号=a.客户 where %3 "
               "order by a.配方日期 desc nulls last, a.%1 desc")
        .arg(key, table, where);
}

// Writes the whole packet, changed lines or not, since the formula is new and has none yet. 行号 is
// the place in the packet counted from 1, and the line lists sort by it, so the order sent is the
// order shown.
void insertLines(Database &db, qint64 id, const LinesPacket &lines)
{
    for (int i = 0; i < lines.count(); ++i) {
        execSql(db,
                QStringLiteral("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) "
                               "values(:id,:item,:weight,:mode,:note,:line)"),
                {{":id", id},
                 {":item", lines.integer(i, FormulaLine::Item)},
                 {":weight", lines.number(i, FormulaLine::Weight)},
                 {":mode", lines.text(i, FormulaLine::Mode)},
                 {":note", lines.text(i, FormulaLine::Note)},
                 {":line", i + 1}});
    }
}

} // namespace FormulaRows

} // namespace Server

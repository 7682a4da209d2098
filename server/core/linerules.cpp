/*
 * Checks document lines, header values and single fields before a write, and answers a refusal
 * text, or an empty string when nothing is wrong. Helpers in the unnamed namespace build a problem
 * that starts with 的, and the public functions put a subject in front of it through named or drop
 * the 的. The limits come from two places, the rules passed in and the schema column, and the
 * tighter one wins. checkLines first loads the kinds of the items named, then walks the packet row
 * by row and stops at the first problem. Nothing here writes to the database.
 */
#include "linerules.h"

#include "datapacket.h"
#include "datetext.h"
#include "model.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace Common;

namespace Server {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString ItemColumn = u"物料编号"_s;

// The name of a line in a refusal. A kind whose lines are named by a field of their own (a
// production order's number) names a line by it as the line carries it. Any other line that
// names an existing item by 物料编号 is named by that item, the one the server acts on:
// 货号[X] with the item's own 货号, whatever 货号 text the line carries. Else the line's position.
QString lineName(Database &db,
                 const std::function<QVariant(const QString &)> &value,
                 int position,
                 const LineRules &rules)
{
    if (rules.nameField != u"货号"_s) {
        const QString named = value(rules.nameField).toString().trimmed();
        if (!named.isEmpty())
            return rules.nameField + u'[' + named + u']';
    }
    // Text that is no integer leaves ok false and skips the query, so the line ends up named by
    // its position.
    bool ok = false;
    const qint64 item = value(ItemColumn).toString().trimmed().toLongLong(&ok);
    if (ok) {
        const QVariant code = SqlQuery(db, u"select 货号 from 物料仓库主表 where 物料编号=:i"_s)
                                  .bind(":i", item)
                                  .scalar();
        if (!code.isNull())
            return u"货号["_s + code.toString() + u']';
    }
    // position counts from 0 and the text from 1, so position 2 gives 第3行. checkLines compares
    // against this same text, so both must change together.
    return u"第%1行"_s.arg(position + 1);
}

// Null stands for no known column. The limit helpers below read it as no limit, so a value without
// a stored column is held by its rule alone.
const Schema::ColumnDef *columnOf(const QString &table, const QString &column)
{
    if (table.isEmpty())
        return nullptr;
    for (const Schema::TableDef &definition : Schema::tables()) {
        if (definition.name == table)
            return definition.column(column);
    }
    return nullptr;
}

// The magnitude below which a number column holds a value: a numeric(p,s) one below 10^(p-s)
// once rounded to s decimals, an integer one below 2^31; a real one any finite number.
double columnLimit(const Schema::ColumnDef *column)
{
    if (!column)
        return std::numeric_limits<double>::infinity();
    switch (column->type) {
    case Schema::ColumnType::Numeric:
        // The half unit in the last place accounts for rounding: numeric(8,2) gives 1000000 -
        // 0.005 = 999999.995. 999999.99 passes, while 999999.995 would round up to 1000000.00 and
        // is refused.
        return std::pow(10.0, column->length - column->scale)
               - 0.5 * std::pow(10.0, -column->scale);
    case Schema::ColumnType::Integer:
        return 2147483648.0;
    default:
        return std::numeric_limits<double>::infinity();
    }
}

// The most characters a text column holds, 0 for no limit.
int textLimit(const Schema::ColumnDef *column)
{
    return column && column->type == Schema::ColumnType::VarChar ? column->length : 0;
}

// A rule's own problem, to follow a name: "的<field>..." ; named(subject, problem) joins them.
QString named(const QString &subject, const QString &problem)
{
    if (problem.isEmpty())
        return problem;
    // Without a subject the leading 的 is cut off, so 的运输费不能为负数! becomes 运输费不能为负数!. This relies on
    // each problem passed in starting with that one character.
    return subject.isEmpty() ? problem.mid(1) : subject + problem;
}

QString
textLengthProblem(const Schema::ColumnDef *column, const QString &field, const QString &text)
{
    const int limit = textLimit(column);
    // A text exactly as long as the limit passes. The text is measured untrimmed, so surrounding
    // spaces count.
    if (limit > 0 && text.size() > limit)
        return u"的"_s + field + u"不能超过%1个字符!"_s.arg(limit);
    return {};
}

// A text that names or numbers a record: present, and what its column holds.
QString keyTextProblem(const Schema::ColumnDef *column, const QString &field, const QString &text)
{
    // Trimming serves the emptiness test alone; the length test that follows sees the text as
    // given.
    if (text.trimmed().isEmpty())
        return u"的"_s + field + u"不能为空!"_s;
    return textLengthProblem(column, field, text);
}

// What is wrong with a line's text, to follow the line's name; empty when nothing is.
QString textProblem(const TextRule &rule, const QVariant &value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return u"的"_s + rule.field + u"不能为空!"_s;
    // The trimmed text must equal one of the choices exactly. An empty list of choices accepts any
    // text that is not blank.
    if (!rule.choices.isEmpty() && !rule.choices.contains(text))
        return u"的"_s + rule.field + u"只能是"_s + rule.choices.join(u'或') + u'!';
    return {};
}

// What is wrong with a number, to follow its name; column is where it is stored (or none).
QString numberProblem(const NumberRule &rule,
                      const QVariant &value,
                      const Schema::ColumnDef *column = nullptr)
{
    // Null and blank text are absent, but a numeric 0 is a given value and goes on to the sign
    // test.
    const bool absent
        = value.isNull()
          || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
    if (absent)
        return rule.optional ? QString() : u"的"_s + rule.field + u"不能为空!"_s;
    double number = 0;
    // The conversion reports bad text by throwing; catching it here turns it into a refusal that
    // names the field.
    try {
        number = Param::toNumber(value);
    } catch (const DbError &) {
        return u"的"_s + rule.field + u"不是有效的数字!"_s;
    }
    // This has to come before the comparisons: NaN makes both number < 0 and the range test false,
    // so it would slip through a signed or non-negative rule.
    if (!std::isfinite(number))
        return u"的"_s + rule.field + u"不是有效的数字!"_s;
    if (rule.sign == NumberSign::Positive && !(number > 0))
        return u"的"_s + rule.field + u"必须大于0!"_s;
    if (rule.sign == NumberSign::NotNegative && number < 0)
        return u"的"_s + rule.field + u"不能为负数!"_s;
    // An integer column demands a whole number even when the rule does not ask for one, so 1.5 is
    // refused and 2.0 passes.
    const bool whole = rule.whole || (column && column->type == Schema::ColumnType::Integer);
    if (whole && number != std::trunc(number))
        return u"的"_s + rule.field + u"必须是整数!"_s;
    // The smaller limit decides, and reaching it is already too much. A rule limit of 1e9 on a
    // numeric(8,2) column is cut to 999999.995; on a numeric(18,3) column it stays 1e9.
    if (std::abs(number) >= std::min(rule.limit, columnLimit(column)))
        return u"的"_s + rule.field + u"超出范围!"_s;
    return {};
}

// The rule of a stored number that no rule of the kind names: any sign, absent allowed, as much
// as its column holds.
NumberRule columnRule(const QString &field)
{
    // whole keeps its default of false, as numberProblem finds out from the column whether
    // fractions are allowed.
    return {field, NumberSign::Signed, true, std::numeric_limits<double>::infinity()};
}

bool isNumber(const Field &field)
{
    return field.kind == Field::Integer || field.kind == Field::Number
           || field.kind == Field::Amount;
}

// The pointer refers into the caller's list and is valid as long as that list is unchanged. Null
// means the field has no rule of its own.
const NumberRule *ruleOf(const QList<NumberRule> &rules, const QString &field)
{
    for (const NumberRule &rule : rules) {
        if (rule.field == field)
            return &rule;
    }
    return nullptr;
}

// Empty, non-integer or overflowing text gives no number, which the callers treat as an item or
// record that does not exist.
std::optional<qint64> itemNumber(const QVariant &item)
{
    bool ok = false;
    const qint64 number = item.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// The kind (类型) of each of the items that exist, read in a few statements for a whole packet.
QHash<qint64, QString> kindsOf(Database &db, const QList<qint64> &items)
{
    // Bounds the number of placeholders in one statement: 450 items take three statements of 200,
    // 200 and 50, and an empty list takes none.
    constexpr int Batch = 200;
    QHash<qint64, QString> kinds;
    for (int from = 0; from < items.size(); from += Batch) {
        QStringList placeholders;
        QVariantMap values;
        for (int i = from; i < std::min(from + Batch, int(items.size())); ++i) {
            // Names restart at :i0 for each batch because the offset within the batch is used, not
            // the index in the list.
            placeholders << u":i%1"_s.arg(i - from);
            values.insert(placeholders.last(), items.at(i));
        }
        SqlQuery query(db,
                       u"select 物料编号,类型 from 物料仓库主表 where 物料编号 in (%1)"_s.arg(
                           placeholders.join(u',')));
        query.bind(values).exec();
        // An item without a row gets no entry, and itemProblem reads that gap as not existing.
        // Duplicates in the list do no harm, as they lead to the same key.
        while (query.next())
            kinds.insert(query.value(0).toLongLong(), query.value(1).toString());
    }
    return kinds;
}

// These problems carry no leading 的, so they must be joined to a name directly and not through
// named, which would cut their first character when the subject is empty.
QString
itemProblem(const QHash<qint64, QString> &known, const QVariant &item, const QStringList &kinds)
{
    const std::optional<qint64> number = itemNumber(item);
    if (!number || !known.contains(*number))
        return u"不存在!"_s;
    if (!kinds.isEmpty() && !kinds.contains(known.value(*number)))
        return u"不是"_s + kinds.join(u'或') + u'!';
    return {};
}

// What is wrong with a current line, and whether it is its item.
struct LineProblem
{
    QString text;
    // Tells checkLines that the problem concerns the item, so that it can word the refusal for a
    // line that has only a position.
    bool item = false;
};

// The order decides which problem is reported when a line has several: item, required texts, ruled
// numbers, then the remaining stored fields.
LineProblem lineProblem(const QHash<qint64, QString> &known,
                        const DataPacket &packet,
                        const DataPacket::Row &row,
                        const LineRules &rules)
{
    if (rules.namesItem) {
        const QString item = itemProblem(known, packet.value(row, ItemColumn), rules.itemKinds);
        if (!item.isEmpty())
            return {item, true};
    }
    for (const TextRule &text : rules.texts) {
        const QString problem = textProblem(text, packet.value(row, text.field));
        if (!problem.isEmpty())
            return {problem};
    }
    for (const NumberRule &number : rules.numbers) {
        const QString problem = numberProblem(
            number, packet.value(row, number.field), columnOf(rules.table, number.field));
        if (!problem.isEmpty())
            return {problem};
    }
    // Ruled numbers were already held against their column in the loop above, and the item number
    // was proved by the lookup, so both are passed over. Texts are tested here for length alone;
    // presence is the matter of rules.texts.
    for (const Field &field : rules.stored) {
        const Schema::ColumnDef *column = columnOf(rules.table, field.name);
        const QVariant value = packet.value(row, field.name);
        QString problem;
        if (field.kind == Field::Text)
            problem = textLengthProblem(column, field.name, value.toString());
        else if (isNumber(field) && !ruleOf(rules.numbers, field.name)
                 && !(rules.namesItem && field.name == ItemColumn))
            problem = numberProblem(columnRule(field.name), value, column);
        if (!problem.isEmpty())
            return {problem};
    }
    return {};
}

} // namespace

// No column is passed, so the limit in the rule is the sole upper bound.
QString checkNumber(const QString &name, const NumberRule &rule, const QVariant &value)
{
    return named(name, numberProblem(rule, value));
}

QString checkText(const QString &subject,
                  const QString &table,
                  const QString &column,
                  const QString &text,
                  const QString &field)
{
    return named(
        subject,
        textLengthProblem(columnOf(table, column), field.isEmpty() ? column : field, text));
}

QString checkKeyText(const QString &subject,
                     const QString &table,
                     const QString &column,
                     const QString &text,
                     const QString &field)
{
    return named(subject,
                 keyTextProblem(columnOf(table, column), field.isEmpty() ? column : field, text));
}

// An absent value passes and the sign is free, as columnRule sets both.
QString checkColumnNumber(const QString &subject,
                          const QString &table,
                          const QString &column,
                          const QVariant &value)
{
    return named(subject, numberProblem(columnRule(column), value, columnOf(table, column)));
}

QString checkReference(Database &db, const ReferenceRule &rule, const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return rule.optional ? QString() : rule.field + u"不能为空!"_s;
    QString sql;
    QVariant key = text;
    switch (rule.in) {
    case Register::Warehouse:
        sql = u"select count(*) from 仓库资料 where 仓库名=:k"_s;
        key = value; // a warehouse is named exactly
        break;
    case Register::Customer:
        sql = u"select count(*) from 客户资料 where 编号=:k"_s;
        break;
    case Register::Supplier:
        sql = u"select count(*) from 供应商 where 编号=:k"_s;
        break;
    }
    // Customers and suppliers are keyed by number. Text such as abc is refused without a query,
    // and 007 is looked up as 7.
    if (rule.in != Register::Warehouse) {
        const std::optional<qint64> number = itemNumber(text);
        if (!number)
            return rule.field + u'[' + text + u"]不存在!"_s;
        key = *number;
    }
    const QVariant found = SqlQuery(db, sql).bind(":k", key).scalar();
    if (found.toLongLong() == 0)
        return rule.field + u'[' + text + u"]不存在!"_s;
    return {};
}

// Runs in three passes and returns the first refusal: the written fields, then ruled numbers that
// are not among them, then the registers. Refusals from the first two follow rules.subject; those
// about registers start with their own field name.
QString checkValues(Database &db,
                    const Params &params,
                    const QString &table,
                    const FieldList &fields,
                    const ValueRules &rules,
                    bool checkFixed)
{
    for (const Field &field : fields) {
        if (field.fixed() && !checkFixed)
            continue;
        const Schema::ColumnDef *column = columnOf(table, field.name);
        const QString value = Param::text(params, field.name);
        QString problem;
        switch (field.kind) {
        case Field::Text:
            // A column that may not be null needs text that is not blank; for the others only the
            // length matters.
            problem = column && column->notNull ? keyTextProblem(column, field.name, value)
                                                : textLengthProblem(column, field.name, value);
            break;
        case Field::Date: {
            bool ok = false;
            // A blank date is accepted without parsing.
            if (!value.trimmed().isEmpty())
                DateText::parseDate(value.trimmed(), &ok);
            if (!value.trimmed().isEmpty() && !ok)
                problem = u"的"_s + field.name + u"不是有效的日期!"_s;
            break;
        }
        case Field::Integer:
        case Field::Number:
        case Field::Amount: {
            // A rule replaces the column's default rule, but the column is still passed along, so
            // its limit applies either way.
            const NumberRule *rule = ruleOf(rules.numbers, field.name);
            problem = numberProblem(rule ? *rule : columnRule(field.name), value, column);
            break;
        }
        }
        if (!problem.isEmpty())
            return named(rules.subject, problem);
    }
    // Covers figures the request carries without writing them as a field. A fixed field skipped
    // above is still in fields, so its rule is not picked up here and stays unchecked as intended
    // by checkFixed.
    for (const NumberRule &rule : rules.numbers) {
        if (std::none_of(fields.begin(), fields.end(), [&](const Field &field) {
                return field.name == rule.field;
            })) {
            const QString problem
                = numberProblem(rule, Param::text(params, rule.field), columnOf(table, rule.field));
            if (!problem.isEmpty())
                return named(rules.subject, problem);
        }
    }
    for (const ReferenceRule &reference : rules.references) {
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field &f) {
            return f.name == reference.field;
        });
        // A reference outside fields has no fixed state and is checked whatever checkFixed says.
        if (field != fields.end() && field->fixed() && !checkFixed)
            continue;
        const QString problem = checkReference(db, reference, Param::text(params, reference.field));
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString
checkItem(Database &db, const QString &subject, const QVariant &item, const QStringList &kinds)
{
    const std::optional<qint64> number = itemNumber(item);
    // Without a valid number the empty table makes itemProblem answer 不存在!, and no query is run.
    const QString problem
        = itemProblem(number ? kindsOf(db, {*number}) : QHash<qint64, QString>(), item, kinds);
    return problem.isEmpty() ? problem : subject + problem;
}

// row serves both as index and as position, which agree because LinesPacket holds current rows
// only. It must lie within 0 and count() - 1.
QString lineNameOf(Database &db, const LinesPacket &lines, int row, const LineRules &rules)
{
    return lineName(
        db, [&](const QString &field) { return lines.value(row, field); }, row, rules);
}

QString checkLines(Database &db, const LinesPacket &lines, const LineRules &rules, bool adding)
{
    // Must come first: a packet that could not be read may have no rows, and the loop below would
    // then find nothing to refuse.
    if (!lines.isWellFormed())
        return u"明细不是有效的数据包!"_s;
    const DataPacket &packet = lines.packet();
    // Item numbers are gathered up front so that their kinds are read in batches instead of one
    // query per line. Values that are no number are left out here and refused in lineProblem.
    QList<qint64> items;
    if (rules.namesItem) {
        for (int row = 0; row < lines.count(); ++row) {
            if (const std::optional<qint64> item = itemNumber(lines.value(row, ItemColumn)))
                items << *item;
        }
    }
    const QHash<qint64, QString> known = kindsOf(db, items);
    int position = 0;
    for (const DataPacket::Row &row : packet.rows()) {
        const auto rowValue = [&](const QString &field) {
            return packet.value(row, field);
        };
        // Stands before the skip below, since deleted rows and originals of modified rows would
        // otherwise be passed over and an add with such rows accepted.
        if (adding && rules.newLinesOnly && row.state != DataPacket::Unchanged
            && row.state != DataPacket::Inserted) {
            return lineName(db, rowValue, position, rules)
                   + u"不是新增的明细，新增的单据只能有新增的明细!"_s;
        }
        // Skipped rows do not advance position, so the numbering matches the current rows the
        // client sees.
        if (row.state & (DataPacket::Original | DataPacket::Deleted))
            continue;
        const LineProblem problem = lineProblem(known, packet, row, rules);
        if (!problem.text.isEmpty()) {
            // The name is built only after a problem is found, so lines that hold the rules cost
            // no naming query.
            const QString name = lineName(db, rowValue, position, rules);
            // A line named by its position has no item number to name its item by.
            if (problem.item && name == u"第%1行"_s.arg(position + 1))
                return name + u"的物料"_s + problem.text;
            return name + problem.text;
        }
        ++position;
    }
    return {};
}

} // namespace Server

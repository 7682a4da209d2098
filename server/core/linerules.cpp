#include "linerules.h"

#include "datapacket.h"
#include "model.h"
#include "sqlquery.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Common;

namespace Server {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString ItemColumn = u"物料编号"_s;

// The name of a line in a refusal: 货号[X] (or the kind's naming field) as the line carries it,
// else the item's own 货号, else the line's position.
QString lineName(Database &db,
                 const DataPacket &packet,
                 const DataPacket::Row &row,
                 int position,
                 const LineRules &rules)
{
    const QString named = packet.value(row, rules.nameField).toString().trimmed();
    if (!named.isEmpty())
        return rules.nameField + u'[' + named + u']';
    bool ok = false;
    const qint64 item = packet.value(row, ItemColumn).toString().trimmed().toLongLong(&ok);
    if (ok) {
        const QVariant code = SqlQuery(db, u"select 货号 from 物料仓库主表 where 物料编号=:i"_s)
                                  .bind(":i", item)
                                  .scalar();
        if (!code.toString().isEmpty())
            return u"货号["_s + code.toString() + u']';
    }
    return u"第%1行"_s.arg(position + 1);
}

// What is wrong with a line's text, to follow the line's name; empty when nothing is.
QString textProblem(const TextRule &rule, const QVariant &value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return u"的"_s + rule.field + u"不能为空!"_s;
    if (!rule.choices.isEmpty() && !rule.choices.contains(text))
        return u"的"_s + rule.field + u"只能是"_s + rule.choices.join(u'或') + u'!';
    return {};
}

QString numberProblem(const NumberRule &rule, const QVariant &value)
{
    const bool absent
        = value.isNull()
          || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
    if (absent)
        return rule.optional ? QString() : u"的"_s + rule.field + u"不能为空!"_s;
    double number = 0;
    try {
        number = Param::toNumber(value);
    } catch (const DbError &) {
        return u"的"_s + rule.field + u"不是有效的数字!"_s;
    }
    if (!std::isfinite(number))
        return u"的"_s + rule.field + u"不是有效的数字!"_s;
    if (rule.sign == NumberSign::Positive && !(number > 0))
        return u"的"_s + rule.field + u"必须大于0!"_s;
    if (rule.sign == NumberSign::NotNegative && number < 0)
        return u"的"_s + rule.field + u"不能为负数!"_s;
    return {};
}

std::optional<qint64> itemNumber(const QVariant &item)
{
    bool ok = false;
    const qint64 number = item.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// The kind (类型) of each of the items that exist, read in a few statements for a whole packet.
QHash<qint64, QString> kindsOf(Database &db, const QList<qint64> &items)
{
    constexpr int Batch = 200;
    QHash<qint64, QString> kinds;
    for (int from = 0; from < items.size(); from += Batch) {
        QStringList placeholders;
        QVariantMap values;
        for (int i = from; i < std::min(from + Batch, int(items.size())); ++i) {
            placeholders << u":i%1"_s.arg(i - from);
            values.insert(placeholders.last(), items.at(i));
        }
        SqlQuery query(db,
                       u"select 物料编号,类型 from 物料仓库主表 where 物料编号 in (%1)"_s.arg(
                           placeholders.join(u',')));
        query.bind(values).exec();
        while (query.next())
            kinds.insert(query.value(0).toLongLong(), query.value(1).toString());
    }
    return kinds;
}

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
    bool item = false;
};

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
        const QString problem = numberProblem(number, packet.value(row, number.field));
        if (!problem.isEmpty())
            return {problem};
    }
    return {};
}

} // namespace

QString checkNumber(const QString &name, const NumberRule &rule, const QVariant &value)
{
    const QString problem = numberProblem(rule, value);
    return problem.isEmpty() ? problem : name + problem;
}

QString
checkItem(Database &db, const QString &subject, const QVariant &item, const QStringList &kinds)
{
    const std::optional<qint64> number = itemNumber(item);
    const QString problem
        = itemProblem(number ? kindsOf(db, {*number}) : QHash<qint64, QString>(), item, kinds);
    return problem.isEmpty() ? problem : subject + problem;
}

QString checkLines(Database &db, const LinesPacket &lines, const LineRules &rules, bool adding)
{
    if (!lines.isWellFormed())
        return u"明细不是有效的数据包!"_s;
    const DataPacket &packet = lines.packet();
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
        if (adding && rules.newLinesOnly && row.state != DataPacket::Unchanged
            && row.state != DataPacket::Inserted) {
            return lineName(db, packet, row, position, rules)
                   + u"不是新增的明细，新增的单据只能有新增的明细!"_s;
        }
        if (row.state & (DataPacket::Original | DataPacket::Deleted))
            continue;
        const LineProblem problem = lineProblem(known, packet, row, rules);
        if (!problem.text.isEmpty()) {
            const QString name = lineName(db, packet, row, position, rules);
            // A line named by its position has no 货号 to name its item by.
            if (problem.item && !name.startsWith(u"货号["_s))
                return name + u"的物料"_s + problem.text;
            return name + problem.text;
        }
        ++position;
    }
    return {};
}

} // namespace Server

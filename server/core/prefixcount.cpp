#include "listshapes.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QRegularExpression>

#include <algorithm>

// The count of a list searched for a prefix that most of its keys hold, taken from the other end:
// the list's count without the search (kept while the keys do not change), less the rows the
// search leaves out, which are among the few keys outside the prefix's range of the key's index.
// Counted as it stands, the search tested every row's key, remark and lines.
namespace Server::ListShapes {

namespace {

// Past this many keys outside the prefix's range the search is counted as it stands.
constexpr int MostOutside = 1000;

// Whether text, a condition within brackets or not, holds whenever term does: term itself or a
// disjunction of which term is one part, at any depth of brackets.
bool heldBy(const QString &text, const QString &term)
{
    const QString inner = unbracketed(text);
    if (text.trimmed() == term || inner == term)
        return true;
    const QStringList parts = topLevelParts(inner, QStringLiteral(" or "));
    return parts.size() > 1 && std::any_of(parts.cbegin(), parts.cend(), [&](const QString &part) {
               return heldBy(part, term);
           });
}

} // namespace

QString pastPrefix(const QString &prefix)
{
    QList<uint> points = prefix.toUcs4();
    uint &last = points.last();
    if (last >= 0x10FFFF)
        return {};
    last = last == 0xD7FF ? 0xE000 : last + 1;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

std::optional<qint64>
countByPrefixRange(Database &db, const QString &filtered, const QVariantMap &values)
{
    static const QRegularExpression list(
        QStringLiteral("^select (?:(?! from ).)+ from (\\w+) as (\\w+)\\b"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = list.match(filtered);
    if (!(db.isSQLite() || db.collationIsBytewise()) || !match.hasMatch())
        return std::nullopt;
    const QString table = match.captured(1);
    const QString header = match.captured(2);
    const QList<bool> topLevel = topLevelOf(filtered);
    qsizetype where = filtered.indexOf(u" where ");
    while (where >= 0 && !topLevel.at(where))
        where = filtered.indexOf(u" where ", where + 1);
    if (where < 0)
        return std::nullopt;
    // The filter's conditions joined by "and", each with its place.
    const qsizetype filterStart = where + 7;
    const QString filter = filtered.mid(filterStart);
    const QList<std::pair<qsizetype, qsizetype>> conditions
        = topLevelSpans(filter, QStringLiteral(" and "));
    // A test of the key's value against a bound prefix ("a.N LIKE :k0" with "SH1%", on
    // PostgreSQL ILIKE without an escape character): no wildcard before its end, so that every key
    // in the prefix's range passes it.
    const QRegularExpression keyTest(
        QStringLiteral("(?<![\\w.])%1\\.(\\w+) I?LIKE (:\\w+)(?: ESCAPE '')?")
            .arg(QRegularExpression::escape(header)),
        QRegularExpression::UseUnicodePropertiesOption);
    for (const auto &[begin, end] : std::as_const(conditions)) {
        const QString condition = filter.mid(begin, end - begin);
        for (auto it = keyTest.globalMatch(condition); it.hasNext();) {
            const QRegularExpressionMatch test = it.next();
            const QString column = test.captured(1);
            const QVariant value = values.value(test.captured(2));
            const QString pattern = value.toString();
            const QString prefix = pattern.chopped(pattern.isEmpty() ? 0 : 1);
            if (!isKeyOf(table, column) || !holdsText(table, column)
                || value.typeId() != QMetaType::QString || !pattern.endsWith(u'%')
                || prefix.isEmpty() || prefix.contains(u'%') || prefix.contains(u'_')
                || !heldBy(condition, test.captured(0)))
                continue;
            const QString past = pastPrefix(prefix);
            if (past.isEmpty())
                continue;
            // The keys outside the range, from the key's index at both ends of it.
            SqlQuery outside(
                db,
                QStringLiteral("select count(*) from (select 1 from %1 where %2<:low "
                               "union all select 1 from %1 where %2>=:past limit %3) as outside")
                    .arg(table, column)
                    .arg(MostOutside));
            outside.bind(QStringLiteral(":low"), prefix).bind(QStringLiteral(":past"), past);
            if (outside.scalar().toLongLong() >= MostOutside)
                return std::nullopt;
            const auto withCondition = [&](const QString &replacement) {
                return QString(filtered).replace(filterStart + begin, end - begin, replacement);
            };
            // As Model counts a list: PostgreSQL's count kept by what SQLite's count reads.
            const auto countOf = [&](const QString &statement, const QVariantMap &bound) {
                const CountStatement count = countStatementOf(statement, db.isSQLite());
                const CountStatement shape = countStatementOf(statement, true);
                return db.listCount(count.sql,
                                    boundIn(count.sql, bound),
                                    count.reads,
                                    db.isSQLite() ? Database::CountBasis{}
                                                  : Database::CountBasis{shape.sql, shape.reads});
            };
            // The rows the search leaves out are those outside the range that fail the whole
            // condition (false or null).
            QVariantMap bound = values;
            bound.insert(QStringLiteral(":prefixLow"), prefix);
            bound.insert(QStringLiteral(":prefixPast"), past);
            const qint64 all = countOf(withCondition(QStringLiteral("(1=1)")), values);
            const qint64 left = countOf(withCondition(QStringLiteral("((%1.%2<:prefixLow or "
                                                                     "%1.%2>=:prefixPast) and "
                                                                     "(%3) is not true)")
                                                          .arg(header, column, condition)),
                                        bound);
            return all - left;
        }
    }
    return std::nullopt;
}

} // namespace Server::ListShapes

#include "fulltext.h"
#include "listshapes.h"
#include "missingkeys.h"
#include "schemadefs.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

// The counts of the lists: the statement that reads the fewest rows for a list's count, and what
// it reads, so that Database::listCount keeps it while none of that changes.
namespace Server::ListShapes {

// The schema's definition of table, or null.
const Schema::TableDef *tableDefOf(const QString &table)
{
    const auto &all = Schema::tables();
    const auto def = std::find_if(all.cbegin(), all.cend(), [&](const Schema::TableDef &t) {
        return t.name.compare(table, Qt::CaseInsensitive) == 0;
    });
    return def != all.cend() ? &*def : nullptr;
}

// Whether column alone is the primary key of table: its declared key, or its identity column
// (which carries the key itself, as stocktakes' and premix makings' numbers do).
bool isKeyOf(const QString &table, const QString &column)
{
    const Schema::TableDef *def = tableDefOf(table);
    if (!def)
        return false;
    if (def->key.isEmpty()) {
        const Schema::ColumnDef *key = def->column(column);
        return key
               && (key->type == Schema::ColumnType::Identity
                   || key->type == Schema::ColumnType::BigIdentity);
    }
    return def->key.size() == 1 && def->key.constFirst().compare(column, Qt::CaseInsensitive) == 0;
}

// Whether one of the schema's plain indexes of table begins with column.
bool leadsAnIndex(const QString &table, const QString &column)
{
    const QList<Schema::IndexDef> &all = Schema::indexes();
    return std::any_of(all.cbegin(), all.cend(), [&](const Schema::IndexDef &index) {
        return index.kind == Schema::IndexDef::Kind::Plain
               && index.table.compare(table, Qt::CaseInsensitive) == 0
               && index.columns.constFirst().compare(column, Qt::CaseInsensitive) == 0;
    });
}

bool holdsText(const QString &table, const QString &column)
{
    const Schema::TableDef *def = tableDefOf(table);
    const Schema::ColumnDef *columnDef = def ? def->column(column) : nullptr;
    return columnDef
           && (columnDef->type == Schema::ColumnType::VarChar
               || columnDef->type == Schema::ColumnType::Text);
}

// Whether a list's filter compares no column at all (every filter given "%").
bool comparesNothing(const QString &filter)
{
    static const QRegularExpression noComparison(QStringLiteral("^\\(1=1\\)(?: and \\(1=1\\))*$"));
    return noComparison.match(filter).hasMatch();
}

bool comparesOnlyLines(const QString &filter, const QString &header, QString &key)
{
    static const QRegularExpression lines(
        QStringLiteral(
            "^(.*) and exists \\(select 1 from \\w+ as line inner join 物料仓库主表 as "
            "item on item\\.物料编号=line\\.物料编号 where line\\.(\\w+)=(\\w+)\\.(\\w+)\\)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = lines.match(filter);
    key = match.captured(4);
    return match.hasMatch() && match.captured(3) == header && match.captured(2) == key
           && comparesNothing(match.captured(1));
}

// Whether the count of filtered (a list's statement without its order) is driven on SQLite by a
// set of a search's matches: a union within brackets (the numbers that a document list's search
// finds among its headers, its parties' and its lines) is a condition on the header's row like any
// other, and so is a set of the keys of the parties found by their name (namedParty). Nothing
// where the statement groups or unites its rows otherwise (on PostgreSQL at all): it is counted
// as it stands.
std::optional<bool> matchesFirstOf(const QString &filtered, bool sqlite)
{
    static const QRegularExpression grouped(
        QStringLiteral("^select\\s+distinct\\b|\\b(group|having|union|limit)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QList<bool> topLevel = sqlite ? topLevelOf(filtered) : QList<bool>();
    bool united = false;
    for (auto it = grouped.globalMatch(filtered); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        if (!sqlite || found.captured(1).compare(u"union", Qt::CaseInsensitive) != 0
            || topLevel.at(found.capturedStart()))
            return std::nullopt;
        united = true;
    }
    return united || (sqlite && setOfMatches(filtered).hasMatch());
}

namespace {

// Whether filter passes only rows of H (under header) whose column c is a key of P: one of the
// conditions it joins by "and", at any depth of brackets, takes c from P's keys ("a.c in (select
// party.k as c from P as party where ...)", the parties found by their name, see namedParty).
bool namesOnlyKnownParties(const QString &filter,
                           const QString &header,
                           const QString &column,
                           const QString &table,
                           const QString &key)
{
    const QString text = unbracketed(filter);
    const QStringList parts = topLevelParts(text, QStringLiteral(" and "));
    if (parts.size() > 1) {
        return std::any_of(parts.cbegin(), parts.cend(), [&](const QString &part) {
            return namesOnlyKnownParties(part, header, column, table, key);
        });
    }
    const QString found
        = QStringLiteral("%1.%2 in (").arg(header, column) + partiesFoundSelect(key, column, table);
    return text.startsWith(found) && closingBracket(text, found.indexOf(u'(')) == text.size() - 1;
}

} // namespace

// The rows of a list "select ... from H as a inner join P as b on a.c=b.k inner join Q as c on
// a.d=c.m ... where <filter>" of two parties or more, each met by its primary key, or of none,
// whose filter names no party's column (nor groups or unites, but for a search's set of matches on
// SQLite, matchesFirstOf), counted as countStatementOf counts a list of one party: the rows of H
// that pass the filter and whose columns are keys of their parties. On SQLite a filter that compares nothing reads keys only where every such column's
// changes are counted with H's keys (a list of H alone then counts H's rows, which only an insert
// or a delete changes), so that the count is kept while no key changes. Any other statement is
// counted as it stands.
CountStatement partiesCountOf(const QString &filtered, bool sqlite)
{
    static const QRegularExpression joined(
        QStringLiteral("^select (?:(?! from ).)+ from (\\w+) as (\\w+)\\s+((?:inner join \\w+ as "
                       "\\w+ on \\w+\\.\\w+=\\w+\\.\\w+\\s+)*)where (.*)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression join(
        QStringLiteral("inner join (\\w+) as (\\w+) on (\\w+)\\.(\\w+)=(\\w+)\\.(\\w+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression anyColumn(QStringLiteral("(?<!\\w)(\\w+)\\."),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // SQLite's "P as b cross join H as a on ..." (a walk of P's index first, see partyIndexFirst)
    // holds the same rows as H inner join P.
    static const QRegularExpression crossed(
        QStringLiteral(
            "^(select (?:(?! from ).)+ from )(\\w+ as \\w+) cross join (\\w+ as \\w+) on "),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QString plain = QStringLiteral("select count(*) from (%1) as listed").arg(filtered);
    QString joinedFirst = filtered.trimmed();
    if (const QRegularExpressionMatch cross = crossed.match(joinedFirst); cross.hasMatch())
        joinedFirst.replace(0,
                            cross.capturedLength(),
                            QStringLiteral("%1%2 inner join %3 on ")
                                .arg(cross.captured(1), cross.captured(3), cross.captured(2)));
    const QRegularExpressionMatch match = joined.match(joinedFirst);
    const std::optional<bool> matchesFirst = matchesFirstOf(filtered, sqlite);
    if (!match.hasMatch() || !matchesFirst)
        return {plain};
    const QString table = match.captured(1);
    const QString header = match.captured(2);
    const QString filter = match.captured(4);
    QStringList aliases;
    for (auto it = anyColumn.globalMatch(filter); it.hasNext();)
        aliases << it.next().captured(1);
    const Schema::TableDef *headerDef = tableDefOf(table);
    bool keysOnly = sqlite && comparesNothing(filter) && headerDef;
    QStringList columns;
    QStringList tests;
    QStringList joinedAliases;
    bool further = false;
    for (auto it = join.globalMatch(match.captured(3)); it.hasNext();) {
        const QRegularExpressionMatch party = it.next();
        const QString alias = party.captured(2);
        const bool partyLeft = party.captured(3) == alias && party.captured(5) == header;
        // A further join, to one row of its table by that table's key through the columns of a
        // party joined before it, takes rows away but adds none.
        if (!partyLeft && party.captured(3) == alias && joinedAliases.contains(party.captured(5))
            && isKeyOf(party.captured(1), party.captured(4))) {
            further = true;
            joinedAliases << alias;
            continue;
        }
        joinedAliases << alias;
        if (!partyLeft && (party.captured(3) != header || party.captured(5) != alias))
            return {plain};
        const QString column = party.captured(partyLeft ? 6 : 4);
        const QString key = party.captured(partyLeft ? 4 : 6);
        if (!isKeyOf(party.captured(1), key) || aliases.contains(alias, Qt::CaseInsensitive))
            return {plain};
        keysOnly = keysOnly
                   && Schema::keyChangeColumns(*headerDef).contains(column, Qt::CaseInsensitive);
        columns << header + QLatin1Char('.') + column;
        // A set of matches drives the count: the unary + keeps the test of P's keys from
        // driving it instead.
        tests << QStringLiteral("%1%2.%3 in (select %4 from %5)")
                     .arg(*matchesFirst ? QStringLiteral("+") : QString(),
                          sqlite ? header : QStringLiteral("passed"),
                          column,
                          key,
                          party.captured(1));
    }
    // With further joins the rows of every table are counted joined where the filter compares
    // nothing and the header's columns are among its keys, kept on SQLite while neither those keys
    // nor the other tables change (premix making, its premix's composition and the composition's
    // items: the last page counted the five tables anew after every change of a making's remark);
    // any other such list is counted as it stands.
    if (further)
        return keysOnly ? CountStatement{QStringLiteral("select count(*) from %1 as %2 %3where %4")
                                             .arg(table, header, match.captured(3), filter),
                                         Database::CountReads::CountedKeysOnly}
                        : CountStatement{plain};
    if (tests.isEmpty()) {
        if (!sqlite)
            return {plain};
        QString key;
        const bool linesOnly
            = headerDef && comparesOnlyLines(filter, header, key)
              && Schema::keyChangeColumns(*headerDef).contains(key, Qt::CaseInsensitive);
        return {QStringLiteral("select count(*) from %1 as %2 where %3").arg(table, header, filter),
                keysOnly    ? Database::CountReads::KeysOnly
                : linesOnly ? Database::CountReads::CountedKeysOnly
                            : Database::CountReads::AnyColumn};
    }
    // PostgreSQL finds the rows that pass the filter first (behind OFFSET 0), as countStatementOf
    // does for one party.
    if (!sqlite)
        return {QStringLiteral("select count(*) from (select %1 from %2 as %3 where %4 OFFSET 0) "
                               "as passed where %5")
                    .arg(columns.join(QLatin1Char(',')),
                         table,
                         header,
                         filter,
                         tests.join(QStringLiteral(" and ")))};
    return {QStringLiteral("select count(*) from %1 as %2 where %3 and (%4)")
                .arg(table, header, tests.join(QStringLiteral(" and ")), filter),
            keysOnly ? Database::CountReads::KeysOnly : Database::CountReads::AnyColumn};
}

// The rows of a list "select ... from H as a inner join P as b on a.c=b.k where <filter>" whose
// filter names no column of b (its subqueries' own aliases aside), counted as the rows of H whose
// c is a key of P: where k alone is P's primary key a row of H meets at most one row of P, so the
// count is the same, and the database tests c against P's key index instead of reading P's row
// for each row of H. Where the filter names columns of H, SQLite reads every row it tests and
// would look each one's c up in P's index in the random order of H's rows: it counts instead the
// rows that pass the filter, less those found beforehand by a walk of H's index of c in its order
// whose c is not in P (few, or none), except where the filter's set of a search's matches (a
// union in brackets) drives the count: the walk would read the whole index for a few matches.
// The same list with a left join in place of the inner join counts H's rows alone, those that
// pass the filter. Any other statement is counted as it stands. A count of the first kind whose
// filter compares no column at all reads only H's column c and P's key: on SQLite it reads keys
// only when c is one of H's columns whose changes are counted with its keys
// (Schema::keyChangeColumns), on PostgreSQL when an index of H begins with c.
CountStatement countStatementOf(const QString &filtered, bool sqlite)
{
    static const QRegularExpression joined(
        QStringLiteral(
            "^select (?:(?! from ).)+ from (\\w+) as (\\w+) (?:inner|left) join (\\w+) as (\\w+) "
            "on (\\w+)\\.(\\w+)=(\\w+)\\.(\\w+) where (.*)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = joined.match(filtered.trimmed());
    const QString plain = QStringLiteral("select count(*) from (%1) as listed").arg(filtered);
    if (!match.hasMatch())
        return partiesCountOf(filtered, sqlite);
    const QString header = match.captured(2);
    const QString party = match.captured(4);
    QString column = match.captured(6);
    QString key = match.captured(8);
    if (match.captured(5) == party && match.captured(7) == header)
        std::swap(column, key);
    else if (match.captured(5) != header || match.captured(7) != party)
        return {plain};
    const QString filter = match.captured(9);
    const std::optional<bool> matchesFirst = matchesFirstOf(filtered, sqlite);
    if (!matchesFirst)
        return {plain};
    static const QRegularExpression anyColumn(QStringLiteral("(?<!\\w)(\\w+)\\."),
                                              QRegularExpression::UseUnicodePropertiesOption);
    bool headerColumns = false;
    for (auto it = anyColumn.globalMatch(filter); it.hasNext();) {
        const QString alias = it.next().captured(1);
        if (alias.compare(party, Qt::CaseInsensitive) == 0)
            return {plain};
        headerColumns = headerColumns || alias == header;
    }
    const QString table = match.captured(3);
    if (!isKeyOf(table, key))
        return {plain};
    // A left join adds no row and takes none away: H's rows are counted alone, from its smallest
    // index (SQLite read every row of H whole and looked its party up).
    if (filtered.contains(QStringLiteral(" as %1 left join ").arg(header)))
        return {QStringLiteral("select count(*) from %1 as %2 where %3")
                    .arg(match.captured(1), header, filter),
                comparesNothing(filter) ? Database::CountReads::KeysOnly
                                        : Database::CountReads::AnyColumn};
    if (sqlite && headerColumns && !*matchesFirst)
        return {QStringLiteral("select count(*) from %1 as %2 where %2.rowid not in (select "
                               "missing.rowid from %1 as missing where not exists (select 1 from "
                               "%5 as party where party.%4=missing.%3)) and (%6)")
                    .arg(match.captured(1), header, column, key, table, filter)};
    // PostgreSQL planned the test of P's key into the filter's scan: a search's estimate of many
    // matches made it walk H in the order of c through the index of c and read every row at
    // random. Behind OFFSET 0 the rows that pass the filter are found first, as the filter is best
    // read, and only their c is tested. A filter that compares nothing counts the values of H's
    // index of c that meet P's key index, both read in their order (Database::listCount()).
    if (!sqlite) {
        if (comparesNothing(filter) && leadsAnIndex(match.captured(1), column))
            return {QStringLiteral("select count(*) from %1 as %2 where %2.%3 in (select %4 from "
                                   "%5)")
                        .arg(match.captured(1), header, column, key, table),
                    Database::CountReads::KeysOnly};
        return {QStringLiteral("select count(*) from (select %2.%3 from %1 as %2 where %6 OFFSET "
                               "0) as passed where passed.%3 in (select %4 from %5)")
                    .arg(match.captured(1), header, column, key, table, filter)};
    }
    const Schema::TableDef *headerDef = tableDefOf(match.captured(1));
    const bool keysOnly
        = comparesNothing(filter) && headerDef
          && Schema::keyChangeColumns(*headerDef).contains(column, Qt::CaseInsensitive);
    // A filter that takes c from the parties found tests P's keys itself: every row it passes
    // would be looked up in P again.
    if (namesOnlyKnownParties(filter, header, column, table, key))
        return {QStringLiteral("select count(*) from %1 as %2 where %3")
                    .arg(match.captured(1), header, filter)};
    // A set of matches drives the count: the unary + keeps the test of P's keys (every key of P)
    // from driving it instead.
    return {QStringLiteral("select count(*) from %1 as %2 where %7%2.%3 in (select %4 from %5) "
                           "and (%6)")
                .arg(match.captured(1),
                     header,
                     column,
                     key,
                     table,
                     filter,
                     *matchesFirst ? QStringLiteral("+") : QString()),
            keysOnly ? Database::CountReads::KeysOnly : Database::CountReads::AnyColumn};
}

namespace {

// The place (begin, end) in filter of the condition that begins with head and ends with the
// bracket that head opens, where filter joins it by "and" (at any depth of brackets, each level
// joined by "and" alone) between begin and end; nullopt where none is so joined.
std::optional<std::pair<qsizetype, qsizetype>>
conjunctSpan(const QString &filter, qsizetype begin, qsizetype end, const QString &head)
{
    while (begin < end && filter.at(begin).isSpace())
        ++begin;
    while (end > begin && filter.at(end - 1).isSpace())
        --end;
    while (begin < end && filter.at(begin) == u'(' && closingBracket(filter, begin) == end - 1) {
        ++begin;
        --end;
    }
    if (QStringView(filter).sliced(begin, end - begin).startsWith(head)
        && closingBracket(filter, begin + head.size() - 1) == end - 1)
        return std::pair{begin, end};
    const QString text = filter.mid(begin, end - begin);
    const QList<std::pair<qsizetype, qsizetype>> parts
        = topLevelSpans(text, QStringLiteral(" and "));
    if (parts.size() < 2 || topLevelSpans(text, QStringLiteral(" or ")).size() > 1)
        return std::nullopt;
    for (const auto &[from, to] : parts) {
        if (const auto span = conjunctSpan(filter, begin + from, begin + to, head))
            return span;
    }
    return std::nullopt;
}

} // namespace

CountStatement membersCountedFirst(const CountStatement &statement)
{
    static const QRegularExpression counted(
        QStringLiteral("^select count\\(\\*\\) from (\\w+) as (\\w+) where (.*)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = counted.match(statement.sql);
    const QRegularExpressionMatch set = setOfMatches(match.captured(3));
    const QString table = match.captured(1);
    const QString alias = match.captured(2);
    const QString number = set.captured(1);
    if (!match.hasMatch() || !set.hasMatch() || !isKeyOf(table, number))
        return statement;
    const QString filter = match.captured(3);
    const QString head = QStringLiteral("%1.%2 in (").arg(alias, number);
    const auto span = conjunctSpan(filter, 0, filter.size(), head);
    if (!span)
        return statement;
    const QString found
        = filter.mid(span->first + head.size(), span->second - 1 - span->first - head.size());
    return {QStringLiteral("select count(*) from json_each((select sorted_members(%1) from (%2))) "
                           "as members cross join %3 as %4 on %4.%1=members.value where %5")
                .arg(number,
                     found,
                     table,
                     alias,
                     QString(filter).replace(
                         span->first, span->second - span->first, QStringLiteral("(1=1)"))),
            statement.reads};
}

CountStatement withoutPartyLookUps(Database &db, const CountStatement &statement)
{
    static const QRegularExpression driven(
        QStringLiteral("^select count\\(\\*\\) from (\\w+) as (\\w+) where \\+\\2\\.(\\w+) in "
                       "\\(select (\\w+) from (\\w+)\\) and (\\(.*\\))$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    if (!db.isSQLite())
        return statement;
    const QRegularExpressionMatch match = driven.match(statement.sql);
    if (!match.hasMatch())
        return statement;
    const QString table = match.captured(1);
    const std::optional<QVariantList> missing
        = missingKeys(db, table, match.captured(3), match.captured(5), match.captured(4));
    if (!missing || !missing->isEmpty())
        return statement;
    return {QStringLiteral("select count(*) from %1 as %2 where %3")
                .arg(table, match.captured(2), match.captured(6)),
            statement.reads};
}

namespace {

// The search of a document list's header columns and its lines' items in filter (of a count of H
// under header), "((a.x LIKE :k0 ESCAPE '' or ...) or exists (select 1 from L as line inner join
// 物料仓库主表 as item on ... where line.N=a.N and (<items>)))" joined by "and", as the numbers
// of the headers and of the lines that match, each read through its table's indexes: the
// headers' search tables (FullText::narrowed) and the lines' index of their items: the filter
// with the search replaced by the set of those numbers (sql), the numbers found each once, the
// filter without the search, the lines' table and the number. sql is empty where filter holds
// no such search, or the header's test compares other columns than its own.
struct LinesFound
{
    QString sql;
    QString numbers;
    QString rest;
    QString lines;
    QString number;
};

LinesFound linesFoundIn(Database &db,
                        const QString &filter,
                        const QString &table,
                        const QString &header,
                        QVariantMap &values)
{
    static const QRegularExpression lines(
        QStringLiteral(
            "\\) or exists \\(select 1 from (\\w+) as line inner join 物料仓库主表 as "
            "item on item\\.物料编号=line\\.物料编号 where line\\.(\\w+)=(\\w+)\\.(\\w+) "
            "and \\("),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression term(
        QStringLiteral("^(\\w+)\\.(\\w+) (I?LIKE) (:\\w+) ESCAPE ''$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = lines.match(filter);
    const QString number = match.captured(2);
    if (!match.hasMatch() || match.captured(3) != header || match.captured(4) != number
        || !isKeyOf(table, number))
        return {};
    const qsizetype headerOpen = openingBracket(filter, match.capturedStart());
    const qsizetype open = headerOpen - 1;
    const qsizetype itemsOpen = match.capturedEnd() - 1;
    const qsizetype itemsClose = closingBracket(filter, itemsOpen);
    if (headerOpen < 1 || filter.at(open) != u'(' || itemsClose < 0
        || closingBracket(filter, open) != itemsClose + 2)
        return {};
    const QString conjunct = filter.mid(open, itemsClose + 3 - open);
    const QStringList parts = topLevelParts(filter, QStringLiteral(" and "));
    if (topLevelSpans(filter, QStringLiteral(" or ")).size() > 1
        || !std::any_of(parts.cbegin(), parts.cend(), [&](const QString &part) {
               return part.trimmed() == conjunct;
           }))
        return {};
    QStringList columns;
    QStringList terms;
    QString pattern;
    for (const QString &part :
         topLevelParts(unbracketed(filter.mid(headerOpen, match.capturedStart() + 1 - headerOpen)),
                       QStringLiteral(" or "))) {
        const QRegularExpressionMatch column = term.match(part.trimmed());
        const QString bound = values.value(column.captured(4)).toString();
        if (!column.hasMatch() || column.captured(1) != header
            || (!pattern.isNull() && bound != pattern))
            return {};
        pattern = bound;
        columns << QStringLiteral("header.") + column.captured(2);
        terms << QStringLiteral("header.%1 %2 %3 ESCAPE ''")
                     .arg(column.captured(2), column.captured(3), column.captured(4));
    }
    QVariantMap own;
    const QString headers = FullText::narrowed(db,
                                               table,
                                               columns,
                                               pattern,
                                               QLatin1Char('(') + terms.join(QStringLiteral(" or "))
                                                   + QLatin1Char(')'),
                                               own);
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        if (values.contains(it.key()) && values.value(it.key()) != it.value())
            return {};
    }
    values.insert(own);
    const QString numbers
        = QStringLiteral(
              "select header.%1 from %2 as header where %3 union%4 select line.%1 from "
              "%5 as line where line.物料编号 in (select item.物料编号 from 物料仓库主表 "
              "as item where %6)")
              .arg(number,
                   table,
                   headers,
                   QStringLiteral("%1"),
                   match.captured(1),
                   filter.mid(itemsOpen, itemsClose + 1 - itemsOpen));
    return {QString(filter).replace(open,
                                    conjunct.size(),
                                    QStringLiteral("%1.%2 in (%3)")
                                        .arg(header, number, numbers.arg(QStringLiteral(" all")))),
            numbers.arg(QString()),
            QString(filter).replace(open, conjunct.size(), QStringLiteral("(1=1)")),
            match.captured(1),
            number};
}

} // namespace

CountStatement linesFoundFirst(Database &db, const CountStatement &statement, QVariantMap &values)
{
    static const QRegularExpression passed(
        QStringLiteral("^select count\\(\\*\\) from \\(select ([\\w.,]+) from (\\w+) as (\\w+) "
                       "where (.*) OFFSET 0\\) as passed where (.*)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression partyTest(
        QStringLiteral("^\\+?passed\\.(\\w+) in \\(select (\\w+) from (\\w+)\\)$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = passed.match(statement.sql);
    if (!db.isPostgres() || !match.hasMatch() || !values.contains(CountsFoundNumbers))
        return statement;
    const QString table = match.captured(2);
    const QString header = match.captured(3);
    QVariantMap found = values;
    const LinesFound lines = linesFoundIn(db, match.captured(4), table, header, found);
    const QString &filter = lines.sql;
    if (filter.isEmpty())
        return statement;
    values = found;
    // Each party's test of the rows passed is left out where every row of H names a party on
    // file (missingKeys, kept while no key changes): it looked up the party of each match.
    QStringList tests;
    for (const QString &test : match.captured(5).split(QStringLiteral(" and "))) {
        const QRegularExpressionMatch party = partyTest.match(test);
        const std::optional<QVariantList> missing
            = party.hasMatch()
                  ? missingKeys(db, table, party.captured(1), party.captured(3), party.captured(2))
                  : std::nullopt;
        if (!missing || !missing->isEmpty())
            tests << test;
    }
    // Where the rest of the filter compares nothing and every line names a header on file, the
    // numbers found, each once, are the rows counted: each was looked up in H's key otherwise
    // (20,000 look-ups of a text key, two thirds of the count).
    const std::optional<QVariantList> unheaded
        = tests.isEmpty() && comparesNothing(lines.rest)
              ? missingKeys(db, lines.lines, lines.number, table, lines.number)
              : std::nullopt;
    if (unheaded && unheaded->isEmpty())
        return {QStringLiteral("select count(*) from (%1) as found").arg(lines.numbers),
                statement.reads};
    if (tests.isEmpty())
        return {QStringLiteral("select count(*) from %1 as %2 where %3").arg(table, header, filter),
                statement.reads};
    return {QStringLiteral("select count(*) from (select %1 from %2 as %3 where %4 OFFSET 0) as "
                           "passed where %5")
                .arg(match.captured(1), table, header, filter, tests.join(QStringLiteral(" and "))),
            statement.reads};
}

} // namespace Server::ListShapes

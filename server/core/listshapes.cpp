#include "listshapes.h"

#include "fulltext.h"
#include "globals.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Server::ListShapes {

// Where the statement is outside quotes and brackets.
QList<bool> topLevelOf(const QString &sql)
{
    QList<bool> topLevel(sql.size(), false);
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else {
            topLevel[i] = depth == 0;
        }
    }
    return topLevel;
}

// The statement without its last clause when that is an ORDER BY of the whole statement: the
// count of a list does not depend on its order, and SQLite would otherwise walk the sort index
// to count, with a look-up in the table for every row.
QString withoutFinalOrder(const QString &sql)
{
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QList<bool> topLevel = topLevelOf(sql);
    qsizetype cut = -1;
    for (auto it = orderBy.globalMatch(sql); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        if (topLevel.at(at))
            cut = at;
    }
    return cut < 0 ? sql : sql.left(cut);
}

// The statement in the reverse of its final order: each key's direction turned, and an explicit
// place of nulls with it (an implicit one turns on both databases by itself). The order's keys are
// columns, so the terms are the texts between its commas.
QString reversedOrder(const QString &sql)
{
    const QString filtered = withoutFinalOrder(sql);
    static const QRegularExpression orderBy(QStringLiteral("^\\s*order\\s+by\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString order = sql.mid(filtered.size()).remove(orderBy);
    QStringList keys;
    for (const QString &term : order.split(QLatin1Char(','))) {
        QStringList words = term.simplified().split(QLatin1Char(' '));
        qsizetype nulls = words.size() - 2;
        while (nulls > 0 && words.at(nulls).compare(u"NULLS", Qt::CaseInsensitive) != 0)
            --nulls;
        if (nulls > 0 && nulls + 1 < words.size()) {
            const bool last = words.at(nulls + 1).compare(u"LAST", Qt::CaseInsensitive) == 0;
            words[nulls + 1] = last ? QStringLiteral("FIRST") : QStringLiteral("LAST");
        }
        if (words.size() > 1 && words.at(1).compare(u"desc", Qt::CaseInsensitive) == 0)
            words.removeAt(1);
        else if (words.size() > 1 && words.at(1).compare(u"asc", Qt::CaseInsensitive) == 0)
            words[1] = QStringLiteral("desc");
        else
            words.insert(1, QStringLiteral("desc"));
        keys << words.join(QLatin1Char(' '));
    }
    return filtered + QStringLiteral(" order by ") + keys.join(QLatin1Char(','));
}

// A document list's search of its own tables on SQLite ("a.n in (select header.n ... union all
// select line.n ...)", see searchOf), or of its parties ("a.c in (select party.k as c ...)", see
// namedParty), in sql, with n captured; no match when it has none.
QRegularExpressionMatch setOfMatches(const QString &sql)
{
    static const QRegularExpression found(
        QStringLiteral("(?<![+\\w.])\\w+\\.(\\w+) in \\(select (?:header|line|party)\\."),
        QRegularExpression::UseUnicodePropertiesOption);
    return found.match(sql);
}

// The place of the bracket that closes the one opened at open in sql; -1 when none does.
qsizetype closingBracket(const QString &sql, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < sql.size(); ++i) {
        depth += sql.at(i) == u'(' ? 1 : sql.at(i) == u')' ? -1 : 0;
        if (depth == 0)
            return i;
    }
    return -1;
}

// The values of the placeholders that sql holds.
QVariantMap boundIn(const QString &sql, const QVariantMap &values)
{
    QVariantMap bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QRegularExpression placeholder(QRegularExpression::escape(it.key())
                                             + QStringLiteral("(?!\\w)"));
        if (placeholder.match(sql).hasMatch())
            bound.insert(it.key(), it.value());
    }
    return bound;
}

// A document list searched on SQLite as searchOf gives it, or filtered by its party's name as
// namedParty gives it: "(a.n in (keys found) and (each header's test))", the first such in sql.
// matched is the list with the keys found alone, walked the list with each header's test alone,
// found the keys' statement and number the column they name; all empty when sql holds no such
// search.
SearchShapes searchShapes(const QString &sql)
{
    const QRegularExpressionMatch set = setOfMatches(sql);
    const qsizetype start = set.capturedStart();
    if (!set.hasMatch() || start == 0 || sql.at(start - 1) != u'(')
        return {};
    const qsizetype openSet = sql.indexOf(u'(', set.capturedEnd(1));
    const qsizetype closeSet = closingBracket(sql, openSet);
    const QString joiner = QStringLiteral(" and (");
    if (closeSet < 0 || sql.mid(closeSet + 1, joiner.size()) != joiner)
        return {};
    const qsizetype openTest = closeSet + joiner.size();
    const qsizetype closeTest = closingBracket(sql, openTest);
    if (closeTest < 0 || closeTest + 1 >= sql.size() || sql.at(closeTest + 1) != u')')
        return {};
    return {sql.left(closeSet + 1) + sql.mid(closeTest + 1),
            sql.left(start) + sql.mid(openTest),
            sql.mid(openSet + 1, closeSet - openSet - 1),
            set.captured(1)};
}

// Entries of a list's order index walked at the cost of one match of a set of matches read.
constexpr qint64 EntriesPerMatch = 5;

// The number of matches below which a document list's set of matches (setOfMatches) drives the
// statement of the page from start of a table of rows: every match is read and sorted for a page.
// When the matches are more, the walk of the list's order index that tests each row against the
// set passes about (start + a page) * rows / count entries to its page's end, each a fraction of
// a match read.
qint64 drivingMatches(qint64 rows, qint64 start)
{
    return qint64(
        std::ceil(std::sqrt(double((start + Globals::PageSize) * rows) / EntriesPerMatch)));
}

// The rows of sql's first table: the span of its rowids; -1 when sql does not begin with one.
qint64 firstTableRows(Database &db, const QString &sql)
{
    static const QRegularExpression first(QStringLiteral("^select .+? from (\\w+) as \\w+ "),
                                          QRegularExpression::UseUnicodePropertiesOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch table = first.match(sql);
    return table.hasMatch() ? FullText::rowidSpan(db, table.captured(1)).rows : -1;
}

// sql (holding a set of matches, setOfMatches) as it reads the page from start of count rows:
// sql itself, where the set drives, or with a unary + that keeps the set from driving it
// (drivingMatches).
QString walkedPastMatches(Database &db, const QString &sql, qint64 count, qint64 start)
{
    const QRegularExpressionMatch set = setOfMatches(sql);
    if (count <= 0 || !set.hasMatch())
        return sql;
    const qint64 rows = firstTableRows(db, sql);
    if (rows < 0 || count < drivingMatches(rows, start))
        return sql;
    return QString(sql).insert(set.capturedStart(), u'+');
}

// Matches of a set of matches read at the cost of one header's test in a walk of a list's order
// (its own columns, its party's and its lines' look-ups).
constexpr qint64 MatchesPerHeaderTest = 3;

// The rows of a walk of a list of rows with each header's test that cost as much as reading the
// set of matches that such a walk foretells for the page from start: the walk of r rows to the
// page's end foretells (start + a page) * rows / r matches.
qint64 worthWalking(qint64 rows, qint64 start)
{
    return qint64(
        std::ceil(std::sqrt(double((start + Globals::PageSize) * rows) / MatchesPerHeaderTest)));
}

// SQLite: the statement of the page from start of a document list searched as shapes splits it,
// without a count, with values cut to it. Where a walk of the list's order with each header's test
// finds the page's rows (the first five pages' worth of rows hold them: a word that most documents
// hold, whose set would be read whole; or their matches foretell the page within worthWalking rows
// and that many rows hold it), the page reads the documents of the numbers it found, each with its
// test, instead of walking again. Else the set of matches, where it holds fewer than
// drivingMatches (counted up to that many); else that walk where the first twenty pages' worth of
// rows (or half as many rows as that count, when fewer) hold the page; else the walk with the set
// as its filter.
QString
firstPageOfMatches(Database &db, const SearchShapes &shapes, QVariantMap &values, qint64 start)
{
    static const QRegularExpression list(
        QStringLiteral("^select (?:(?! from ).)+ from (.+?) where "),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QString filtered = withoutFinalOrder(shapes.walked);
    const QRegularExpressionMatch walk = list.match(filtered);
    const QRegularExpressionMatch set = setOfMatches(shapes.matched);
    const qsizetype at = set.capturedStart();
    const QString number = shapes.matched.mid(at, shapes.matched.indexOf(u' ', at) - at);
    const QVariantMap walkedValues = boundIn(shapes.walked, values);
    const qint64 end = start + Globals::PageSize;
    // The numbers of the matches among the walk's first rows, up to the page's end, where it
    // stops.
    const auto walkFinds = [&](qint64 rows) {
        QVariantList found;
        if (!walk.hasMatch() || !set.hasMatch())
            return found;
        SqlQuery probe(db,
                       QStringLiteral("select n from (select %1 as n, (%2) as hit from %3 %4 "
                                      "limit %5) where hit limit %6")
                           .arg(number,
                                filtered.mid(walk.capturedLength()),
                                walk.captured(1),
                                shapes.walked.mid(filtered.size()).trimmed())
                           .arg(rows)
                           .arg(end));
        probe.bind(walkedValues).exec();
        while (probe.next())
            found << probe.value(0);
        return found;
    };
    // The walk's statement read by the numbers it found: the page's rows, each with its test; a
    // deeper page walks again rather than bind thousands of numbers.
    const auto walkedBy = [&](const QVariantList &found) {
        values = walkedValues;
        if (found.size() > 10 * Globals::PageSize)
            return shapes.walked;
        QStringList names;
        for (qsizetype i = 0; i < found.size(); ++i) {
            names << QStringLiteral(":wn%1").arg(i);
            values.insert(names.constLast(), found.at(i));
        }
        return QString(shapes.walked)
            .insert(at, QStringLiteral("%1 in (%2) and ").arg(number, names.join(u',')));
    };
    constexpr qint64 NearPages = 5;
    constexpr qint64 WalkedPages = 20;
    const qint64 near = NearPages * end;
    const QVariantList nearFound = walkFinds(near);
    if (nearFound.size() >= end)
        return walkedBy(nearFound);
    const qint64 rows = firstTableRows(db, shapes.matched);
    const qint64 worth = rows < 0 ? 0 : worthWalking(rows, start);
    const bool foretold = !nearFound.isEmpty() && near * end / nearFound.size() <= worth;
    if (foretold) {
        const QVariantList found = walkFinds(worth);
        if (found.size() >= end)
            return walkedBy(found);
    }
    const qint64 driving = rows < 0 ? 0 : drivingMatches(rows, start);
    values = boundIn(shapes.matched, values);
    SqlQuery found(db,
                   QStringLiteral("select count(*) from (select distinct %1 from (%2) limit %3)")
                       .arg(shapes.number, shapes.found)
                       .arg(driving));
    if (found.bind(boundIn(shapes.found, values)).scalar().toLongLong() < driving)
        return shapes.matched;
    const qint64 far = qMin(WalkedPages * end, driving / 2);
    if (!foretold || far > worth) {
        const QVariantList farFound = walkFinds(far);
        if (farFound.size() >= end)
            return walkedBy(farFound);
    }
    return walkedPastMatches(db, shapes.matched, driving, start);
}

// The schema's definition of table, or null.
const Schema::TableDef *tableDefOf(const QString &table)
{
    const auto &all = Schema::tables();
    const auto def = std::find_if(all.cbegin(), all.cend(), [&](const Schema::TableDef &t) {
        return t.name.compare(table, Qt::CaseInsensitive) == 0;
    });
    return def != all.cend() ? &*def : nullptr;
}

// Whether column alone is the primary key of table.
bool isKeyOf(const QString &table, const QString &column)
{
    const Schema::TableDef *def = tableDefOf(table);
    return def && def->key.size() == 1
           && def->key.constFirst().compare(column, Qt::CaseInsensitive) == 0;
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

// The rows of a list "select ... from H as a inner join P as b on a.c=b.k where <filter>" whose
// filter names no column of b (its subqueries' own aliases aside), counted as the rows of H whose
// c is a key of P: where k alone is P's primary key a row of H meets at most one row of P, so the
// count is the same, and the database tests c against P's key index instead of reading P's row
// for each row of H. Where the filter names columns of H, SQLite reads every row it tests and
// would look each one's c up in P's index in the random order of H's rows: it counts instead the
// rows that pass the filter, less those found beforehand by a walk of H's index of c in its order
// whose c is not in P (few, or none), except where the filter's set of a search's matches (a
// union in brackets) drives the count: the walk would read the whole index for a few matches.
// Any other statement is counted as it stands. A count of the first kind whose filter compares
// no column at all reads only H's column c and P's key: on SQLite it reads keys only when c is one
// of H's columns whose changes are counted with its keys (Schema::keyChangeColumns), on
// PostgreSQL when an index of H begins with c.
CountStatement countStatementOf(const QString &filtered, bool sqlite)
{
    static const QRegularExpression joined(
        QStringLiteral(
            "^select (?:(?! from ).)+ from (\\w+) as (\\w+) inner join (\\w+) as (\\w+) on "
            "(\\w+)\\.(\\w+)=(\\w+)\\.(\\w+) where (.*)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = joined.match(filtered.trimmed());
    const QString plain = QStringLiteral("select count(*) from (%1) as listed").arg(filtered);
    if (!match.hasMatch())
        return {plain};
    const QString header = match.captured(2);
    const QString party = match.captured(4);
    QString column = match.captured(6);
    QString key = match.captured(8);
    if (match.captured(5) == party && match.captured(7) == header)
        std::swap(column, key);
    else if (match.captured(5) != header || match.captured(7) != party)
        return {plain};
    const QString filter = match.captured(9);
    static const QRegularExpression grouped(
        QStringLiteral("^select\\s+distinct\\b|\\b(group|having|"
                       "union|limit)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // On SQLite a union within brackets (the numbers that a document list's search finds among
    // its headers and its lines) is a condition on the header's row like any other, whose set of
    // matches drives the count.
    const QList<bool> topLevel = sqlite ? topLevelOf(filtered) : QList<bool>();
    bool matchesFirst = false;
    for (auto it = grouped.globalMatch(filtered); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        if (!sqlite || found.captured(1).compare(u"union", Qt::CaseInsensitive) != 0
            || topLevel.at(found.capturedStart()))
            return {plain};
        matchesFirst = true;
    }
    // So does a set of the keys of the parties found by their name (namedParty).
    matchesFirst = matchesFirst || (sqlite && setOfMatches(filter).hasMatch());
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
    if (sqlite && headerColumns && !matchesFirst)
        return {QStringLiteral("select count(*) from %1 as %2 where %2.rowid not in (select "
                               "missing.rowid from %1 as missing where not exists (select 1 from "
                               "%5 as party where party.%4=missing.%3)) and (%6)")
                    .arg(match.captured(1), header, column, key, table, filter)};
    static const QRegularExpression noComparison(QStringLiteral("^\\(1=1\\)(?: and \\(1=1\\))*$"));
    const bool comparesNothing = noComparison.match(filter).hasMatch();
    // PostgreSQL planned the test of P's key into the filter's scan: a search's estimate of many
    // matches made it walk H in the order of c through the index of c and read every row at
    // random. Behind OFFSET 0 the rows that pass the filter are found first, as the filter is best
    // read, and only their c is tested. A filter that compares nothing counts the values of H's
    // index of c that meet P's key index, both read in their order (Database::listCount()).
    if (!sqlite) {
        if (comparesNothing && leadsAnIndex(match.captured(1), column))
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
        = comparesNothing && headerDef
          && Schema::keyChangeColumns(*headerDef).contains(column, Qt::CaseInsensitive);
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
                     matchesFirst ? QStringLiteral("+") : QString()),
            keysOnly ? Database::CountReads::KeysOnly : Database::CountReads::AnyColumn};
}

// Whether every row of table meets a row of party by its column (a null meets none): the count of
// the column's values that meet none, kept while neither table's keys change (where column is
// among those whose changes are counted with them), is nought.
bool everyPartyThere(Database &db,
                     const QString &table,
                     const QString &column,
                     const QString &party,
                     const QString &key)
{
    const Schema::TableDef *def = tableDefOf(table);
    const bool keysOnly
        = def && Schema::keyChangeColumns(*def).contains(column, Qt::CaseInsensitive);
    // Each value of the column looked up once, in its index's order.
    const QString missing
        = QStringLiteral("select count(*) from (select distinct %1 as c from %2) as used "
                         "where not exists (select 1 from %3 as party where party.%4=used.c)")
              .arg(column, table, party, key);
    return db.listCount(missing,
                        {},
                        keysOnly ? Database::CountReads::KeysOnly : Database::CountReads::AnyColumn)
           == 0;
}

// The page of rows start.. of a list "select ... from H as a where <filter> order by ..., a.K" (K
// H's key), or of H joined (inner or left) to one row of P by P's key, read as the keys of its rows
// first, walked alone, and then its rows whole by their keys; sql otherwise. The walk past the
// rows before the page reads from each only what the filter and the order name, where a walk of
// the whole rows read every row's party and columns (page 400 of 200,000 deliveries, 9,600
// customers read at random). The order ends with H's key, so the page's rows come back in the
// same order.
// Where the filter and the order name no column of P, the walk leaves P out of a left join. SQLite
// reads P's rows themselves by their key, so it leaves P out of an inner join too where every row
// of H meets its party (else the page is read as sql reads it); an unsearched list then walks its
// order's index alone. PostgreSQL walks H alone and looks up the party's key of each row that
// passes the filter: joined, each went through a cache of the parties met that missed for every
// row (page 400 of deliveries, a customer each: half the time in a new session). Where the
// filter or the order names P, PostgreSQL walks H joined to P.
QString keysFirst(Database &db, const QString &sql, QVariantMap &values, qint64 start, int rows)
{
    static const QRegularExpression list(
        QStringLiteral("^select (?:(?! from ).)+ from ((\\w+) as (\\w+)(?: (inner|left) join "
                       "(\\w+) as (\\w+) on (\\w+)\\.(\\w+)=(\\w+)\\.(\\w+))?) where "),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QString filtered = withoutFinalOrder(sql);
    const QString order = sql.mid(filtered.size()).trimmed();
    const QRegularExpressionMatch match = list.match(filtered);
    if (!match.hasMatch() || order.isEmpty())
        return sql;
    const QString table = match.captured(2);
    const QString header = match.captured(3);
    const QString filter = filtered.mid(match.capturedLength(0));
    const QString lastKey = order.section(QLatin1Char(','), -1).simplified().section(u' ', 0, 0);
    if (lastKey.section(QLatin1Char('.'), 0, 0) != header
        || !isKeyOf(table, lastKey.section(QLatin1Char('.'), 1)))
        return sql;
    QString walked = match.captured(1);
    // PostgreSQL: the look-up of each passed row's party, by H's column that meets P's key.
    QString testedColumn;
    QString partyTest;
    if (!match.captured(5).isEmpty()) {
        const QString party = match.captured(6);
        const bool partyRight = match.captured(7) == header && match.captured(9) == party;
        const bool partyLeft = match.captured(7) == party && match.captured(9) == header;
        const QString key = partyRight ? match.captured(10) : match.captured(8);
        const QString column = partyRight ? match.captured(8) : match.captured(10);
        if (!(partyRight || partyLeft) || !isKeyOf(match.captured(5), key))
            return sql;
        const QRegularExpression partyColumn(
            QStringLiteral("(?<![\\w.])%1\\.").arg(QRegularExpression::escape(party)),
            QRegularExpression::UseUnicodePropertiesOption
                | QRegularExpression::CaseInsensitiveOption);
        const bool partyNamed = partyColumn.match(filter + QLatin1Char(' ') + order).hasMatch();
        const bool inner = match.captured(4) == QLatin1String("inner");
        if (db.isSQLite()) {
            if (partyNamed
                || (inner && !everyPartyThere(db, table, column, match.captured(5), key)))
                return sql;
            walked = table + QStringLiteral(" as ") + header;
        } else if (!partyNamed) {
            walked = table + QStringLiteral(" as ") + header;
            if (inner) {
                testedColumn = column;
                partyTest = QStringLiteral("(select true from %1 as walked_party where "
                                           "walked_party.%2=passed.%3)")
                                .arg(match.captured(5), key, column);
            }
        }
    }
    values.insert(QStringLiteral(":keyRows"), rows);
    values.insert(QStringLiteral(":keyStart"), start);
    QString keys
        = QStringLiteral("select %1 from %2 where %3 %4").arg(lastKey, walked, filter, order);
    // The rows that pass the filter, in the list's order, behind OFFSET 0: planned together, the
    // party's test (the cheaper) came first, on every row the walk passes.
    if (!partyTest.isEmpty())
        keys = QStringLiteral("select passed.%1 from (select %2, %3.%4 from %5 where %6 %7 OFFSET "
                              "0) as passed where %8")
                   .arg(lastKey.section(QLatin1Char('.'), 1),
                        lastKey,
                        header,
                        testedColumn,
                        walked,
                        filter,
                        order,
                        partyTest);
    keys += QStringLiteral(" LIMIT :keyRows OFFSET :keyStart");
    return match.captured(0) + lastKey
           + (db.isSQLite() ? QStringLiteral(" in (%1) %2")
                            : QStringLiteral(" = ANY(array(%1)) %2"))
                 .arg(keys, order);
}

} // namespace Server::ListShapes

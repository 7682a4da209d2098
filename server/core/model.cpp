#include "model.h"

#include "datetext.h"
#include "fulltext.h"
#include "globals.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "schemadefs.h"
#include "sqlquery.h"
#include "transaction.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

using namespace Common;

namespace Server {

namespace {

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

// A document list searched on SQLite as searchOf gives it where the list has no party's columns,
// or filtered by its party's name as namedParty gives it: "(a.n in (keys found) and (each
// header's test))", the first such in sql. matched is the list with the keys found alone, walked
// the list with each header's test alone, found the keys' statement and number the column they
// name; all empty when sql holds no such search.
struct SearchShapes
{
    QString matched;
    QString walked;
    QString found;
    QString number;
};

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

// SQLite: the statement of the page from start of a document list searched as shapes splits it,
// without a count, with values cut to it: the walk of the list's order with each header's test
// where the first five pages' worth of rows hold the page (a word that most documents hold, whose
// set would be read whole); else the set of matches, where it holds fewer than drivingMatches
// (counted up to that many); else that walk where the first twenty pages' worth of rows (or half
// as many rows as that count, when fewer) hold the page; else the walk with the set as its filter.
QString
firstPageOfMatches(Database &db, const SearchShapes &shapes, QVariantMap &values, qint64 start)
{
    static const QRegularExpression list(
        QStringLiteral("^select (?:(?! from ).)+ from (.+?) where "),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QString filtered = withoutFinalOrder(shapes.walked);
    const QRegularExpressionMatch walk = list.match(filtered);
    const QVariantMap walkedValues = boundIn(shapes.walked, values);
    const qint64 end = start + Globals::PageSize;
    // Whether the walk's first rows hold the page; it stops at the page's end.
    const auto walkHolds = [&](qint64 rows) {
        if (!walk.hasMatch())
            return false;
        SqlQuery probe(db,
                       QStringLiteral("select count(*) from (select 1 from (select (%1) as hit "
                                      "from %2 %3 limit %4) where hit limit %5)")
                           .arg(filtered.mid(walk.capturedLength()),
                                walk.captured(1),
                                shapes.walked.mid(filtered.size()).trimmed())
                           .arg(rows)
                           .arg(end));
        return probe.bind(walkedValues).scalar().toLongLong() >= end;
    };
    constexpr qint64 NearPages = 5;
    constexpr qint64 WalkedPages = 20;
    if (walkHolds(NearPages * end)) {
        values = walkedValues;
        return shapes.walked;
    }
    const qint64 rows = firstTableRows(db, shapes.matched);
    const qint64 driving = rows < 0 ? 0 : drivingMatches(rows, start);
    values = boundIn(shapes.matched, values);
    SqlQuery found(db,
                   QStringLiteral("select count(*) from (select distinct %1 from (%2) limit %3)")
                       .arg(shapes.number, shapes.found)
                       .arg(driving));
    if (found.bind(boundIn(shapes.found, values)).scalar().toLongLong() < driving)
        return shapes.matched;
    if (walkHolds(qMin(WalkedPages * end, driving / 2))) {
        values = walkedValues;
        return shapes.walked;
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
struct CountStatement
{
    QString sql;
    Database::CountReads reads = Database::CountReads::AnyColumn;
};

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

// Lists read from their start up to this row by OFFSET; a page past it is found from the count,
// and one in the back half of the list from its end.
constexpr qint64 DeepRows = 10000;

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

// Pages from this row on are read by keysFirst.
constexpr qint64 KeysFirstRows = 10 * Globals::PageSize;

} // namespace

const QString Model::NoPermission = QStringLiteral("您没有使用这项功能的权限!");
const QString Model::NoPermissionWide = QStringLiteral("您没有使用这项功能的权限！");
const QString Model::UnknownOperation = QStringLiteral("不能识别的操作标识！");

void Model::setContext(UserLoginInfo *user,
                       Database *db,
                       ShareQuery *query,
                       const QString *peerAddress)
{
    m_user = user;
    m_db = db;
    m_query = query;
    m_peerAddress = peerAddress;
}

bool Model::hasRight(const QString &module, const QString &function)
{
    try {
        SqlQuery query(
            db(),
            QStringLiteral("select ID from authority where ModuleName=:m and FunctionName=:f"));
        query.bind(":m", module).bind(":f", function).exec();
        QList<int> ids;
        while (query.next())
            ids << query.value(0).toInt();
        if (ids.size() != 1)
            return false;
        const int id = ids.first();
        const QString &authority = user().authority;
        return id >= 1 && id <= authority.size() && authority.at(id - 1) == QLatin1Char('1');
    } catch (const std::exception &error) {
        appendLog(QString::fromStdString(error.what()));
        return false;
    }
}

void Model::appendLog(const QString &text)
{
    if (user().uid.isEmpty())
        return;
    Globals::instance().appendLog(logStamp() + QStringLiteral(" 用户：") + user().uid
                                  + QStringLiteral("\r\n 日志：") + text);
}

void Model::writeUserLog(const QString &text)
{
    try {
        Transaction transaction(db());
        SqlQuery(db(),
                 QStringLiteral("Insert Into UserLogs(用户,描述,日期) values(:uid,:stext,:dt)"))
            .bind(":uid", user().uid)
            .bind(":stext", text)
            .bind(":dt", QDateTime::currentDateTime())
            .exec();
        transaction.commit();
    } catch (const std::exception &error) {
        appendLog(QString::fromStdString(error.what()));
    }
}

void Model::addToken(const QString &uid, const QString &token)
{
    SqlQuery(db(),
             QStringLiteral("insert into TokenList(sToken,uid,CreateDateTime) "
                            "values(:sToken,:uid,:CreateDateTime)"))
        .bind(":sToken", token)
        .bind(":uid", uid)
        .bind(":CreateDateTime", QDate::currentDate())
        .exec();
}

void Model::endSessions(const QString &uid)
{
    if (uid != user().uid) {
        execSql(db(), QStringLiteral("delete from TokenList where uid=:uid"), {{":uid", uid}});
        return;
    }
    execSql(db(),
            QStringLiteral("delete from TokenList where uid=:uid and sToken<>:own"),
            {{":uid", uid}, {":own", user().token}});
}

void Model::updateStock(const QVariant &item, const QString &warehouse, double quantity, bool out)
{
    postStock(item, warehouse, quantity, out, false);
}

void Model::updateStockRounded(const QVariant &item,
                               const QString &warehouse,
                               double quantity,
                               bool out)
{
    postStock(item, warehouse, quantity, out, true);
}

void Model::postStock(
    const QVariant &item, const QString &warehouse, double quantity, bool out, bool round6)
{
    const StockPosting posting{
        qRound64(Param::toNumber(item)), warehouse, out ? -quantity : quantity, round6};
    if (m_pendingStock)
        m_pendingStock->append(posting);
    else
        postStockRows({posting});
}

void Model::postPendingStock()
{
    if (!m_pendingStock)
        return;
    const QList<StockPosting> postings = std::exchange(*m_pendingStock, {});
    postStockRows(postings);
}

// Each stock row once, in the order of its lock: the locks of the rows are taken together, by
// every writer in the same order, and held only for the rest of the transaction.
void Model::postStockRows(const QList<StockPosting> &postings)
{
    struct Row
    {
        qint64 key;
        StockPosting change;
    };
    QList<Row> rows;
    for (const StockPosting &posting : postings) {
        const auto same = std::find_if(rows.begin(), rows.end(), [&posting](const Row &row) {
            return row.change.item == posting.item && row.change.warehouse == posting.warehouse
                   && row.change.round6 == posting.round6;
        });
        if (same == rows.end())
            rows.append({stockRowKey(posting.warehouse, posting.item), posting});
        else
            same->change.quantity += posting.quantity;
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return std::tie(a.key, a.change.warehouse, a.change.item, a.change.round6)
               < std::tie(b.key, b.change.warehouse, b.change.item, b.change.round6);
    });
    // The journal first: its lines take no lock, so they stay out of the span the rows are held.
    for (const StockPosting &posting : postings)
        logStockChange(posting.item, posting.warehouse, posting.quantity);
    QList<qint64> keys;
    keys.reserve(rows.size());
    for (const Row &row : std::as_const(rows))
        keys << row.key;
    // The row locks keep one order across writers (and cover a row that does not exist yet), so
    // writers of other rows run beside this one.
    lockStockRows(db(), keys);
    QList<StockPosting> changes;
    changes.reserve(rows.size());
    for (const Row &row : std::as_const(rows))
        changes << row.change;
    if (db().isPostgres()) {
        // Plain postings first: a row made by one is there for a rounded posting of the row.
        for (const bool round6 : {false, true}) {
            QList<StockPosting> kind = changes;
            kind.removeIf([round6](const StockPosting &change) { return change.round6 != round6; });
            for (const StockPosting &change : updateStockRowsTogether(kind, round6))
                insertStockRow(change);
        }
        return;
    }
    for (const StockPosting &change : std::as_const(changes)) {
        if (!updateStockRow(change))
            insertStockRow(change);
    }
}

// One statement changes a row, so concurrent postings never lose an update. False when the row
// does not exist yet.
bool Model::updateStockRow(const StockPosting &change)
{
    static const QString plain
        = QStringLiteral("update 物料仓库明细 set 仓存量=仓存量+:q where 仓库=:w and 物料编号=:id");
    static const QString rounded = QStringLiteral(
        "update 物料仓库明细 set 仓存量=round(仓存量+:q,6) where 仓库=:w and 物料编号=:id");
    SqlQuery update(db(), change.round6 ? rounded : plain);
    update.bind(":q", change.quantity).bind(":w", change.warehouse).bind(":id", change.item).exec();
    return update.numRowsAffected() != 0;
}

// PostgreSQL: the rows of postings of one kind change in one statement, so that a row every
// writer posts to is held for one round trip and the commit instead of one per row. Returns the
// changes whose row does not exist yet.
QList<Model::StockPosting> Model::updateStockRowsTogether(const QList<StockPosting> &changes,
                                                          bool round6)
{
    if (changes.isEmpty())
        return {};
    static const QString update = QStringLiteral(
        "update 物料仓库明细 t set 仓存量=%1 from json_to_recordset(CAST(:rows AS json)) AS "
        "v(w text, id integer, q double precision) where t.仓库=v.w and t.物料编号=v.id "
        "returning t.仓库, t.物料编号");
    static const QString plain = update.arg(QStringLiteral("t.仓存量+v.q"));
    static const QString rounded
        = update.arg(QStringLiteral("round(CAST(t.仓存量+v.q AS numeric),6)"));
    QJsonArray rows;
    for (const StockPosting &change : changes) {
        rows.append(QJsonObject{{QStringLiteral("w"), change.warehouse},
                                {QStringLiteral("id"), change.item},
                                {QStringLiteral("q"), change.quantity}});
    }
    SqlQuery query(db(), round6 ? rounded : plain);
    query.bind(":rows", QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)))
        .exec();
    QSet<std::pair<QString, qint64>> updated;
    while (query.next())
        updated.insert({query.value(0).toString(), query.value(1).toLongLong()});
    QList<StockPosting> missing;
    for (const StockPosting &change : changes) {
        if (!updated.contains({change.warehouse, change.item}))
            missing << change;
    }
    return missing;
}

// A new row starts as a row made with the item would: no opening stock, the item's cost.
void Model::insertStockRow(const StockPosting &change)
{
    SqlQuery(
        db(),
        QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                       "values(:w,:id,:q,(select 货价 from 物料仓库主表 where 物料编号=:id2),0)"))
        .bind(":w", change.warehouse)
        .bind(":id", change.item)
        .bind(":q",
              change.round6 ? QString::number(change.quantity, 'f', 6).toDouble() : change.quantity)
        .bind(":id2", change.item)
        .exec();
}

void Model::logStockChange(const QVariant &item, const QString &warehouse, double signedQuantity)
{
    SqlQuery(db(),
             QStringLiteral("Insert Into 库存变动(物料编号,数量,仓库,日期) Values(:id,:q,:w,:d)"))
        .bind(":id", qRound64(Param::toNumber(item)))
        .bind(":q", signedQuantity)
        .bind(":w", warehouse)
        .bind(":d", DateText::today())
        .exec();
}

void Refusal::raiseIf(const QString &text)
{
    if (!text.isEmpty())
        throw Refusal(text);
}

bool Model::runWrite(QString &msg, const WriteSteps &steps, const std::function<void()> &body)
{
    bool checking = false;
    // Stock is posted after the rest of the write (see postPendingStock).
    QList<StockPosting> pending;
    QList<StockPosting> *const outer = std::exchange(m_pendingStock, &pending);
    const auto stopDeferring = qScopeGuard([this, outer] { m_pendingStock = outer; });
    try {
        inRetriedTransaction(db(), [&] {
            pending.clear();
            checking = true;
            if (steps.check)
                steps.check();
            checking = false;
            // The user-log line commits with the write. Written before it, the line is out of
            // the span that the locks body takes (a number's, the stock rows') are held.
            if (!steps.logText.isEmpty())
                writeUserLog(steps.logText);
            body();
            postPendingStock();
        });
    } catch (const Refusal &refusal) {
        msg = refusal.text;
        return false;
    } catch (const DbError &error) {
        if (checking && !error.isDeadlock())
            throw;
        msg = steps.errorText;
        return false;
    } catch (const std::exception &) {
        if (checking)
            throw;
        msg = steps.errorText;
        return false;
    }
    return true;
}

void Model::openDocumentList(const Params &params,
                             int &recordCount,
                             const QString &sql,
                             const QVariantMap &values)
{
    openList(params, recordCount, sql, values, true, true);
}

void Model::openList(const Params &params,
                     int &recordCount,
                     const QString &listSql,
                     const QVariantMap &listValues,
                     bool paged,
                     bool fromEitherEnd)
{
    // A document list's search on SQLite reads its set of matches, and its first pages may walk
    // the list's order with each header's test instead.
    const SearchShapes shapes
        = fromEitherEnd && db().isSQLite() ? searchShapes(listSql) : SearchShapes{};
    const bool split = !shapes.matched.isEmpty();
    const QString &sql = split ? shapes.matched : listSql;
    const QVariantMap values = split ? boundIn(sql, listValues) : listValues;
    // A list that is not paged answers every row (the session pages it when asked to).
    const QString &recNoName = Protocol::Element::RecordOffset;
    if (!paged || !params.has(recNoName)) {
        shareQuery().open(sql, values);
        return;
    }
    // A RecNo that is not a number fails the request.
    const qint64 recNo = qMax<qint64>(0, Param::integer(params, recNoName));
    const auto openPage =
        [&](const QString &pageSql, QVariantMap pageValues, qint64 from, int rows, bool reversed) {
            const QString keyed = fromEitherEnd && from >= KeysFirstRows
                                      ? keysFirst(db(), pageSql, pageValues, from, rows)
                                      : pageSql;
            if (keyed != pageSql)
                from = 0;
            if (reversed)
                shareQuery().openPageReversed(keyed, pageValues, from, rows);
            else
                shareQuery().openPage(keyed, pageValues, from, rows);
        };
    // The count of the same statement, without its order, up to the limit of a search's matches
    // counted for the page (limited says whether it has one), taken once, when first needed.
    const QString filtered = withoutFinalOrder(sql);
    const qint64 limit = FullText::countLimit(recNo);
    bool limited = false;
    std::optional<qint64> counted;
    const auto countList = [&] {
        if (!counted) {
            QVariantMap countValues = values;
            CountStatement statement{FullText::countStatement(filtered, countValues, limit)};
            limited = !statement.sql.isEmpty();
            if (!limited)
                statement = countStatementOf(filtered, db().isSQLite());
            counted = db().listCount(statement.sql, countValues, statement.reads);
        }
        return *counted;
    };
    // The statement of the page from start of a list of count rows, with its values.
    const auto countedPage = [&](qint64 count, qint64 start, QVariantMap &pageValues) {
        pageValues = values;
        const QString walked
            = fromEitherEnd && db().isSQLite() ? walkedPastMatches(db(), sql, count, start) : sql;
        return FullText::pageStatement(db(), walked, pageValues, count, start);
    };
    if (db().offsetPaging() && !(fromEitherEnd && recNo >= DeepRows)) {
        // The database cuts the page. A page that is not full tells the exact count; a full one
        // tells only that the list goes on, so the count announces one page more and says that it
        // is a lower bound. An empty page past the end is counted below and shows the last page.
        QVariantMap pageValues = values;
        QString pageSql = FullText::pageStatement(db(), sql, pageValues, -1, recNo);
        // SQLite chooses the statement of a page of a search through its text tables whose first
        // rows do not hold the page, or of a document list's set of matches, by the count of the
        // matches: that count is taken first, and the page answers as any other. A document list
        // whose search comes with each header's test chooses without that count.
        if (split) {
            pageValues = listValues;
            pageSql = firstPageOfMatches(db(), shapes, pageValues, recNo);
        } else if (db().isSQLite() && pageSql == sql
                   && (FullText::choosesByCount(sql)
                       || (fromEitherEnd && setOfMatches(sql).hasMatch())))
            pageSql = countedPage(countList(), recNo, pageValues);
        openPage(pageSql, pageValues, recNo, Globals::PageSize, false);
        const int n = shareQuery().rowCount();
        if (n == Globals::PageSize) {
            recordCount
                = int(qMin<qint64>(recNo, INT_MAX - 2 * Globals::PageSize)) + Globals::PageSize + 1;
            shareQuery().setCountIsLowerBound(true);
            return;
        }
        if (n > 0 || recNo == 0) {
            recordCount = int(qMin<qint64>(recNo + n, INT_MAX));
            return;
        }
    }
    // A RecNo past the last page shows the last page.
    const qint64 count = countList();
    const qint64 start
        = qMax<qint64>(0, qMin(count / Globals::PageSize * Globals::PageSize, recNo));
    // A page in the back half of a list whose order ties no two rows is read from the list's end,
    // in the reverse order, so that the walk passes the rows after it instead of those before.
    if (fromEitherEnd && start > 0 && 2 * start >= count && !(limited && count >= limit)) {
        const qint64 rows = qMin<qint64>(Globals::PageSize, count - start);
        QString reversed = reversedOrder(sql);
        if (db().isSQLite())
            reversed = walkedPastMatches(db(), reversed, count, count - start - rows);
        openPage(reversed, values, count - start - rows, int(rows), true);
        recordCount = int(qMin<qint64>(count, INT_MAX));
        return;
    }
    // A list without rows reads only its columns (LIMIT 0), not the table in its order.
    QVariantMap pageValues;
    const QString pageSql = countedPage(count, start, pageValues);
    openPage(pageSql, pageValues, start, count > 0 ? Globals::PageSize : 0, false);
    shareQuery().setCountIsLowerBound(limited && count >= limit);
    recordCount = int(qMin<qint64>(count, INT_MAX));
}

namespace Param {

QString text(const Params &params, const QString &name)
{
    return params.value(name);
}

bool has(const Params &params, const QString &name)
{
    return params.has(name);
}

double toNumber(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::LongLong) {
        return value.toDouble();
    }
    bool ok = false;
    const double number = NumberText::toDouble(value.toString().trimmed(), &ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid number").arg(value.toString()));
    return number;
}

double number(const Params &params, const QString &name)
{
    return toNumber(text(params, name));
}

double numberOr(const Params &params, const QString &name, double fallback)
{
    const QString value = text(params, name).trimmed();
    return value.isEmpty() ? fallback : toNumber(value);
}

qint64 integer(const Params &params, const QString &name)
{
    const QString value = text(params, name).trimmed();
    bool ok = false;
    const qint64 number = NumberText::toInt64(value, &ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer").arg(value));
    return number;
}

int operation(const Params &params)
{
    return NumberText::toIntDef(text(params, Protocol::Element::Operation), Protocol::NoCode);
}

} // namespace Param

} // namespace Server

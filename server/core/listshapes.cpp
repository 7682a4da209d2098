#include "listshapes.h"

#include "fulltext.h"
#include "globals.h"
#include "partygroups.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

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

QList<std::pair<qsizetype, qsizetype>> topLevelSpans(const QString &text, const QString &joiner)
{
    const QList<bool> topLevel = topLevelOf(text);
    QList<std::pair<qsizetype, qsizetype>> spans;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(joiner); at >= 0; at = text.indexOf(joiner, at + 1)) {
        if (topLevel.at(at)) {
            spans.append({from, at});
            from = at + joiner.size();
        }
    }
    spans.append({from, text.size()});
    return spans;
}

QStringList topLevelParts(const QString &text, const QString &joiner)
{
    QStringList parts;
    for (const auto &[begin, end] : topLevelSpans(text, joiner))
        parts << text.mid(begin, end - begin);
    return parts;
}

QString unbracketed(const QString &text)
{
    QString inner = text.trimmed();
    while (inner.startsWith(u'(') && closingBracket(inner, 0) == inner.size() - 1)
        inner = inner.mid(1, inner.size() - 2).trimmed();
    return inner;
}

QString partiesFoundSelect(const QString &key, const QString &column, const QString &table)
{
    return QStringLiteral("select party.%1 as %2 from %3 as party where ").arg(key, column, table);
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

qsizetype openingBracket(const QString &sql, qsizetype close)
{
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        depth += sql.at(i) == u')' ? 1 : sql.at(i) == u'(' ? -1 : 0;
        if (depth == 0)
            return i;
    }
    return -1;
}

namespace {

// The end of the name of the placeholder at i of sql (its ":" and the ASCII letters, digits and
// "_" after it).
qsizetype placeholderEnd(const QString &sql, qsizetype i)
{
    const auto inName = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
               || c == u'_';
    };
    qsizetype end = i + 1;
    while (end < sql.size() && inName(sql.at(end)))
        ++end;
    return end;
}

} // namespace

// The values of the placeholders that sql holds, read in one pass. (A pattern made for each value
// cost a compilation each, most of the work of a new search that binds a walk's documents,
// hundreds of them.)
QVariantMap boundIn(const QString &sql, const QVariantMap &values)
{
    QSet<QStringView> names;
    for (qsizetype i = sql.indexOf(u':'); i >= 0; i = sql.indexOf(u':', i + 1))
        names.insert(QStringView(sql).sliced(i, placeholderEnd(sql, i) - i));
    QVariantMap bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (names.contains(QStringView(it.key())))
            bound.insert(it.key(), it.value());
    }
    return bound;
}

QString withPlaceholderRenamed(const QString &sql, const QString &from, const QString &to)
{
    QString renamed;
    qsizetype done = 0;
    for (qsizetype i = sql.indexOf(from); i >= 0; i = sql.indexOf(from, i + 1)) {
        if (placeholderEnd(sql, i) != i + from.size())
            continue;
        renamed.append(QStringView(sql).sliced(done, i - done)).append(to);
        done = i + from.size();
    }
    return done == 0 ? sql : renamed.append(QStringView(sql).sliced(done));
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

// sql's first table; empty when sql does not begin with one.
QString firstTableOf(const QString &sql)
{
    static const QRegularExpression first(QStringLiteral("^select .+? from (\\w+) as \\w+ "),
                                          QRegularExpression::UseUnicodePropertiesOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    return first.match(sql).captured(1);
}

// The rows of sql's first table: the span of its rowids; -1 when sql does not begin with one.
qint64 firstTableRows(Database &db, const QString &sql)
{
    const QString table = firstTableOf(sql);
    return table.isEmpty() ? -1 : FullText::rowidSpan(db, table).rows;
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

namespace {
QString hitsOfWalk(bool sqlite,
                   const QString &tables,
                   const QString &filter,
                   const QString &order,
                   qint64 from,
                   qint64 rows,
                   const QString &number);
bool walksEveryRow(bool sqlite, const QString &tables, const QString &order);
} // namespace

// Matches of a set of matches read at the cost of one header's test in a walk of a list's order
// (its own columns, its parties' and its lines' look-ups).
constexpr qint64 MatchesPerHeaderTest = 3;

// The rows of a walk of a list of rows with each header's test that cost as much as reading the
// set of matches that such a walk foretells for the page from start: the walk of r rows to the
// page's end foretells (start + a page) * rows / r matches.
qint64 worthWalking(qint64 rows, qint64 start)
{
    return qint64(
        std::ceil(std::sqrt(double((start + Globals::PageSize) * rows) / MatchesPerHeaderTest)));
}

namespace {

const QString MembersPlaceholder = QStringLiteral(":kmembers");

// SQLite: the set of matches of shapes (searchOf's selects of numbers joined by "union all", or
// namedParty's parties) with the rows of each select's text table read once and bound to it
// (":ktrows" and the select's place, a JSON array) into values, where those rows tell that the
// set holds fewer than limit documents; empty otherwise. Each select reads the rows of one table
// that its text table finds, and each such row stands for as many documents as the select's
// table (the headers of a party's rows, the lines of an item's) has rows for each row of that
// table; each text table is read only up to the rows that would make limit (a few pages of its
// index, where reading the matches looks each document up at random). Empty where a select is
// not read through a text table (a column that none holds, a pattern without a run of
// characters): its set is a pass over its table.
QString textRowsBound(Database &db, const SearchShapes &shapes, QVariantMap &values, qint64 limit)
{
    static const QRegularExpression select(
        QStringLiteral("^select \\w+\\.\\w+(?: as \\w+)? from (\\w+) as \\w+ "),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression narrowing(
        QStringLiteral("SELECT rowid FROM ((\\w+)_(?:trgm|bigram)) WHERE \\1 MATCH (:\\w+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString documents = firstTableOf(shapes.matched);
    if (documents.isEmpty())
        return {};
    const auto rowsOf = [&db](const QString &table) {
        return double(qMax<qint64>(1, FullText::rowidSpan(db, table).rows));
    };
    const QString joiner = QStringLiteral(" union all ");
    QStringList parts;
    QVariantMap bound;
    double found = 0;
    for (QString part : topLevelParts(shapes.found, joiner)) {
        const QString table = select.match(part).captured(1);
        const QRegularExpressionMatch text = narrowing.match(part);
        if (table.isEmpty() || !text.hasMatch() || !values.contains(text.captured(3)))
            return {};
        // namedParty's select reads the parties themselves, each standing for its documents.
        const QString searched = text.captured(2);
        const double each = rowsOf(table == searched ? documents : table) / rowsOf(searched);
        const qint64 most = qint64(std::ceil((double(limit) - found) / each)) + 1;
        SqlQuery rows(db,
                      QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH %2 LIMIT %3")
                          .arg(text.captured(1), text.captured(3))
                          .arg(most));
        rows.bind(text.captured(3), values.value(text.captured(3))).exec();
        QJsonArray rowids;
        while (rows.next())
            rowids.append(rows.value(0).toLongLong());
        found += double(rowids.size()) * each;
        if (rowids.size() >= most || found >= double(limit))
            return {};
        const QString placeholder = QStringLiteral(":ktrows%1").arg(parts.size());
        bound.insert(placeholder,
                     QString::fromUtf8(QJsonDocument(rowids).toJson(QJsonDocument::Compact)));
        parts << part.replace(text.capturedStart(),
                              text.capturedLength(),
                              QStringLiteral("select value from json_each(%1)").arg(placeholder));
    }
    values.insert(bound);
    return parts.join(joiner);
}

// The list with the keys found alone (shapes.matched) with its set of matches given as members,
// a JSON array bound under a placeholder of its own, and values cut to it.
QString withSetBound(const SearchShapes &shapes, const QVariantList &members, QVariantMap &values)
{
    const QString &placeholder = MembersPlaceholder;
    const qsizetype open
        = shapes.matched.indexOf(u'(', setOfMatches(shapes.matched).capturedEnd(1));
    const QString sql
        = QString(shapes.matched)
              .replace(open,
                       closingBracket(shapes.matched, open) + 1 - open,
                       QStringLiteral("(select value from json_each(%1))").arg(placeholder));
    values = boundIn(sql, values);
    const QJsonDocument array(QJsonArray::fromVariantList(members));
    values.insert(placeholder, QString::fromUtf8(array.toJson(QJsonDocument::Compact)));
    return sql;
}

// The list with the keys found alone (shapes.matched) where the text tables' rows bound to its
// set (textRowsBound gave found, its values in textValues) find its headers alone: the lines'
// items and the parties' rows found none. Its set is then the headers of those rows that pass
// their own test, given as "a.rowid in (the rows) and (their test)", the rows bound as the
// members of the set: the page reads each of those headers once, by its rowid, where the set read
// first read them all, and the page again by their numbers. values are cut to it. Empty otherwise.
QString headersBound(const SearchShapes &shapes,
                     const QString &found,
                     const QVariantMap &textValues,
                     QVariantMap &values)
{
    static const QRegularExpression rows(
        QStringLiteral("(\\w+)\\.rowid IN \\(select value from json_each\\((:ktrows\\d+)\\)\\)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString table = firstTableOf(shapes.matched);
    const QRegularExpressionMatch set = setOfMatches(shapes.matched);
    const qsizetype at = set.capturedStart();
    const QString alias = shapes.matched.mid(at, shapes.matched.indexOf(u'.', at) - at);
    const QString head
        = QStringLiteral("select header.%1 from %2 as header where ").arg(shapes.number, table);
    QString condition;
    QString placeholder;
    for (const QString &part : topLevelParts(found, QStringLiteral(" union all "))) {
        const QRegularExpressionMatch read = rows.match(part);
        if (!read.hasMatch())
            return {};
        if (textValues.value(read.captured(2)).toString() == QLatin1String("[]"))
            continue;
        if (!condition.isEmpty() || !part.startsWith(head) || read.captured(1) != u"header")
            return {};
        condition = part.mid(head.size());
        condition.replace(read.capturedStart() - head.size(),
                          read.capturedLength(),
                          QStringLiteral("header.rowid in (select value from json_each(%1))")
                              .arg(MembersPlaceholder));
        placeholder = read.captured(2);
    }
    if (condition.isEmpty() || table.isEmpty())
        return {};
    static const QRegularExpression header(QStringLiteral("(?<![\\w.])header\\."),
                                           QRegularExpression::UseUnicodePropertiesOption);
    condition.replace(header, alias + QLatin1Char('.'));
    const qsizetype open = shapes.matched.indexOf(u'(', set.capturedEnd(1));
    const QString sql = QString(shapes.matched)
                            .replace(at, closingBracket(shapes.matched, open) + 1 - at, condition);
    QVariantMap bound = values;
    bound.insert(textValues);
    values = boundIn(sql, bound);
    values.insert(MembersPlaceholder, textValues.value(placeholder));
    return sql;
}

} // namespace

bool bindsSetOfMatches(const QVariantMap &values)
{
    const auto members = values.constFind(MembersPlaceholder);
    return members != values.cend()
           && QJsonDocument::fromJson(members->toString().toUtf8()).array().size()
                  > Globals::PageSize;
}

namespace {

// shapes.walked with each test of a header left out whose select of the set of matches (the select
// in the same place of shapes.found) finds no row in its text table: a key that no item holds (an
// area code, a city) then walks the list's order without looking up each document's lines and
// their items at random, and one that no party holds without its party's test. shapes.walked as
// it is where its tests and the set's selects do not pair up, or where none or all of the selects
// find nothing (an empty set is read, not walked).
QString walkedWithoutEmptyTests(Database &db, const SearchShapes &shapes, const QVariantMap &values)
{
    static const QRegularExpression narrowing(
        QStringLiteral("SELECT rowid FROM ((?:\\w+)_(?:trgm|bigram)) WHERE \\1 MATCH (:\\w+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString &walked = shapes.walked;
    const qsizetype open = setOfMatches(shapes.matched).capturedStart();
    if (open <= 0 || open >= walked.size() || walked.at(open) != u'(')
        return walked;
    const qsizetype close = closingBracket(walked, open);
    const QStringList selects = topLevelParts(shapes.found, QStringLiteral(" union all "));
    const QStringList tests
        = topLevelParts(walked.mid(open + 1, close - open - 1), QStringLiteral(" or "));
    if (close < 0 || selects.size() != tests.size())
        return walked;
    QStringList kept;
    for (qsizetype i = 0; i < selects.size(); ++i) {
        const QRegularExpressionMatch text = narrowing.match(selects.at(i));
        if (text.hasMatch() && values.contains(text.captured(2))) {
            SqlQuery rows(db,
                          QStringLiteral("SELECT 1 FROM %1 WHERE %1 MATCH %2 LIMIT 1")
                              .arg(text.captured(1), text.captured(2)));
            rows.bind(text.captured(2), values.value(text.captured(2))).exec();
            if (!rows.next())
                continue;
        }
        kept << tests.at(i);
    }
    if (kept.isEmpty() || kept.size() == tests.size())
        return walked;
    return walked.left(open + 1) + kept.join(QStringLiteral(" or ")) + walked.mid(close);
}

} // namespace

// SQLite: the statement of the page from start of a document list searched as shapes splits it,
// without a count, with values cut to it. Where the text tables tell that the set of matches holds
// fewer than drivingMatches documents (textRowsBound), the rows of the headers' own text table
// are bound to the page where they alone find documents (headersBound); otherwise the set is read
// first, through the rows of the text tables read for that, and bound to the page where it holds
// that few indeed. Else,
// where a walk of the list's order with each header's test finds the page's rows (the first five
// pages' worth of rows hold them: a word that most documents hold, whose set would be read whole;
// or their matches foretell the page within worthWalking rows and that many rows hold it), the
// page reads the documents it found, each with its test, instead of walking again. Each walk goes
// on from the rows the one before passed, and tests each header with the tests whose selects find
// anything (walkedWithoutEmptyTests).
// Else the set of matches, where it holds fewer than drivingMatches (read up to that many, and
// bound to the page as they were read); else that walk where the first twenty pages' worth of rows
// (or half as many rows as that count, when fewer, and more than the first five pages' worth) hold
// the page; else the walk with the set as its filter.
QString firstPageOfMatches(
    Database &db, const SearchShapes &shapes, QVariantMap &values, qint64 start, qint64 pageRows)
{
    static const QRegularExpression list(
        QStringLiteral("^select (?:(?! from ).)+ from (.+?) where "),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch set = setOfMatches(shapes.matched);
    const qsizetype at = set.capturedStart();
    const QString number = shapes.matched.mid(at, shapes.matched.indexOf(u' ', at) - at);
    const qint64 end = start + pageRows;
    const qint64 rows = firstTableRows(db, shapes.matched);
    const qint64 driving = rows < 0 ? 0 : drivingMatches(rows, start);
    const QVariantMap matchedValues = boundIn(shapes.matched, values);
    // The matches are documents: a set of parties found by their name (namedParty) counts the
    // documents of its parties, each party's read from the header's index of the party's column
    // as the party is found (a test "in (parties)" would read every party first), so that a few
    // parties of many documents each walk the list's order instead of driving. The values of the
    // set are kept as they are read: where they are few, the page binds them, so that the search
    // tables are read once, by this statement.
    const QString table = firstTableOf(shapes.matched);
    const bool ofParties
        = shapes.found.startsWith(QStringLiteral("select party.")) && !table.isEmpty();
    // The set (shapes.found, or the same with its text tables' rows bound) read up to driving
    // matches, once; whether it holds fewer.
    std::optional<QVariantList> members;
    const auto readMembers = [&](const QString &found, const QVariantMap &foundValues) {
        const QString matches
            = ofParties ? QStringLiteral("select found.%2 from (%3) as found cross join %1 as "
                                         "document on document.%2=found.%2")
                              .arg(table, shapes.number, found)
                        : QStringLiteral("select distinct %1 from (%2)").arg(shapes.number, found);
        SqlQuery read(db, QStringLiteral("%1 limit %2").arg(matches).arg(driving));
        read.bind(boundIn(found, foundValues)).exec();
        members.emplace();
        while (read.next())
            *members << read.value(0);
        return qint64(members->size()) < driving;
    };
    const auto setBound = [&] {
        values = matchedValues;
        return withSetBound(shapes, *members, values);
    };
    // A set that its text tables tell is small is read at once: a walk of the list's order would
    // not reach the page (it finds the page where a fifth of the documents it passes match), and
    // that walk tests each header it passes, its parties and its lines at random, where the set
    // reads a few pages of the text tables' indexes and its few documents.
    if (driving > 0) {
        QVariantMap textValues = values;
        const QString found = textRowsBound(db, shapes, textValues, driving);
        if (!found.isEmpty()) {
            QVariantMap headerValues = matchedValues;
            const QString headers = headersBound(shapes, found, textValues, headerValues);
            if (!headers.isEmpty()) {
                values = headerValues;
                return headers;
            }
        }
        if (!found.isEmpty() && readMembers(found, textValues))
            return setBound();
    }
    const QString walked = walkedWithoutEmptyTests(db, shapes, values);
    const QString filtered = withoutFinalOrder(walked);
    const QString order = walked.mid(filtered.size()).trimmed();
    const QRegularExpressionMatch walk = list.match(filtered);
    const QVariantMap walkedValues = boundIn(walked, values);
    // A walk names the documents it found by their headers' rows where the set's column is their
    // party's: the page reads those documents alone, where their parties' keys read every
    // document of each.
    const QString found
        = ofParties ? number.section(u'.', 0, 0) + QStringLiteral(".rowid") : number;
    // The documents of the matches among the walk's first rows, up to the page's end, where it
    // stops; a longer walk goes on from the rows the one before passed.
    QVariantList walkFound;
    qint64 walkedRows = 0;
    const auto walkFinds = [&](qint64 rows) {
        if (!walk.hasMatch() || !set.hasMatch() || rows <= walkedRows || walkFound.size() >= end)
            return walkFound;
        SqlQuery probe(db,
                       QStringLiteral("select n from (%1) where hit limit %2")
                           .arg(hitsOfWalk(db.isSQLite(),
                                           walk.captured(1),
                                           filtered.mid(walk.capturedLength()),
                                           order,
                                           walkedRows,
                                           rows - walkedRows,
                                           found))
                           .arg(end - walkFound.size()));
        probe.bind(walkedValues).exec();
        while (probe.next())
            walkFound << probe.value(0);
        walkedRows = rows;
        return walkFound;
    };
    // The walk's statement read by the documents it found: the page's rows, each with its test
    // (the placeholders of one width, none the start of another's name). A deeper page walks
    // again rather than bind thousands of documents, and so does a list whose walk leaves a
    // group of rows out (hitsOfWalk).
    const bool whole = walk.hasMatch() && walksEveryRow(db.isSQLite(), walk.captured(1), order);
    const auto walkedBy = [&](const QVariantList &documents) {
        values = walkedValues;
        if (!whole || documents.size() > 10 * Globals::PageSize)
            return walked;
        QStringList names;
        for (qsizetype i = 0; i < documents.size(); ++i) {
            names << QStringLiteral(":wn%1").arg(i, 3, 10, QLatin1Char('0'));
            values.insert(names.constLast(), documents.at(i));
        }
        return QString(walked).insert(
            at, QStringLiteral("%1 in (%2) and ").arg(found, names.join(u',')));
    };
    constexpr qint64 NearPages = 5;
    constexpr qint64 WalkedPages = 20;
    const qint64 near = NearPages * end;
    const QVariantList nearFound = walkFinds(near);
    if (nearFound.size() >= end)
        return walkedBy(nearFound);
    const qint64 worth = rows < 0 ? 0 : worthWalking(rows, start);
    const bool foretold = !nearFound.isEmpty() && near * end / nearFound.size() <= worth;
    if (foretold) {
        const QVariantList worthFound = walkFinds(worth);
        if (worthFound.size() >= end)
            return walkedBy(worthFound);
    }
    if (!members && readMembers(shapes.found, values))
        return setBound();
    values = matchedValues;
    const qint64 far = qMin(WalkedPages * end, driving / 2);
    if (far > near && (!foretold || far > worth)) {
        const QVariantList farFound = walkFinds(far);
        if (farFound.size() >= end)
            return walkedBy(farFound);
    }
    return walkedPastMatches(db, shapes.matched, driving, start);
}

namespace {

// SQLite: tables "H as h inner join P as p on h.c=p.k ..." (k P's key) of a list whose order
// begins with a column of P that leads one of P's indexes, as "P as p cross join H as h on
// h.c=p.k ...", the same rows: a walk of the list's order then goes through P's index and each
// party's rows of H in turn, where SQLite read every row of H with its party and sorted them all
// for the walk's first rows (premix making, in its premix's code order). tables as they are
// otherwise.
QString partyIndexFirst(const QString &tables, const QString &order)
{
    static const QRegularExpression joined(
        QStringLiteral("^(\\w+ as (\\w+)) inner join ((\\w+) as (\\w+)) on "
                       "((\\w+)\\.(\\w+)=(\\w+)\\.(\\w+))(.*)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = joined.match(tables);
    if (!match.hasMatch())
        return tables;
    const QString header = match.captured(2);
    const QString party = match.captured(5);
    const bool partyRight = match.captured(7) == header && match.captured(9) == party;
    const bool partyLeft = match.captured(7) == party && match.captured(9) == header;
    const QString key = match.captured(partyRight ? 10 : 8);
    static const QRegularExpression orderBy(QStringLiteral("^order by "),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString first = QString(order)
                              .remove(orderBy)
                              .section(QLatin1Char(','), 0, 0)
                              .simplified()
                              .section(QLatin1Char(' '), 0, 0);
    if ((!partyRight && !partyLeft) || !isKeyOf(match.captured(4), key)
        || first.section(QLatin1Char('.'), 0, 0) != party
        || !leadsAnIndex(match.captured(4), first.section(QLatin1Char('.'), 1)))
        return tables;
    return QStringLiteral("%1 cross join %2 on %3%4")
        .arg(match.captured(3), match.captured(1), match.captured(6), match.captured(11));
}

// The rows from from of the walk of a list "select ... from tables where filter order" with each
// one's number n and hit, the filter as its value: "select number as n, (filter) as hit from
// tables order limit rows offset from" (on SQLite through its party's index, partyIndexFirst), or,
// where partyGroupsOf splits the list, the walk of its group of rows whose party has a name from
// the party's index of that name (the list's order serves no index: its walk sorted every row,
// and so did SQLite's plan of that group from the documents without the tables' statistics). The
// few rows of the other group are left out: the walk only chooses the page's statement.
QString hitsOfWalk(bool sqlite,
                   const QString &tables,
                   const QString &filter,
                   const QString &order,
                   qint64 from,
                   qint64 rows,
                   const QString &number)
{
    const QString hit
        = QStringLiteral("%1 as n, (%2) as hit").arg(number, partiesTestedJoined(tables, filter));
    const PartyGroups groups
        = partyGroupsOf(sqlite, QStringLiteral("select 1 from %1 where 1=1 %2").arg(tables, order));
    const QString walk
        = groups.named.isEmpty()
              ? QStringLiteral("select %1 from %2 %3")
                    .arg(hit, sqlite ? partyIndexFirst(tables, order) : tables, order)
              : QStringLiteral("select %1 %2").arg(hit, groups.namedFromParty);
    return walk + QStringLiteral(" limit %1 offset %2").arg(rows).arg(from);
}

// Whether hitsOfWalk walks every row of the list, none of a group left out.
bool walksEveryRow(bool sqlite, const QString &tables, const QString &order)
{
    return partyGroupsOf(sqlite, QStringLiteral("select 1 from %1 where 1=1 %2").arg(tables, order))
        .named.isEmpty();
}

} // namespace

} // namespace Server::ListShapes

#include "fulltext.h"

#include "database.h"
#include "fulltextorder.h"
#include "fulltextpostgres.h"
#include "globals.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace Server {

namespace FullText {

namespace {

const QString TextPlaceholder = QStringLiteral(":ktext");

// The full-text query that finds every row a LIKE pattern can match: each run of three or more
// characters between the pattern's wildcards as a phrase, which the trigram table finds in any of
// the searched columns, ignoring case. Inside a phrase only '"' is special, and it is doubled.
QString trigramQuery(const QStringList &runs, const QStringList &columns)
{
    QStringList phrases;
    for (QString run : runs) {
        run.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        phrases << QLatin1Char('"') + run + QLatin1Char('"');
    }
    return QStringLiteral("{%1} : (%2)")
        .arg(columns.join(QLatin1Char(' ')), phrases.join(QStringLiteral(" AND ")));
}

// The same through the table of pairs, for runs of two characters, or of one (a token of its
// own): each lower-cased as LIKE and the pair tables' triggers do (ASCII letters only), as the hex
// of its UTF-8 bytes, looked up in the searched columns only (the table holds their pairs apart).
QString bigramQuery(const QStringList &runs, const QStringList &columns)
{
    QStringList tokens;
    for (const QString &run : runs) {
        QByteArray bytes = run.toUtf8();
        for (char &byte : bytes) {
            if (byte >= 'A' && byte <= 'Z')
                byte = char(byte - 'A' + 'a');
        }
        tokens << QLatin1Char('"') + QString::fromLatin1(bytes.toHex()) + QLatin1Char('"');
    }
    return QStringLiteral("{%1} : (%2)")
        .arg(columns.join(QLatin1Char(' ')), tokens.join(QStringLiteral(" AND ")));
}

// The runs of a pattern of several runs that the text table (a full-text table of table whose
// query for a run is query(run)) finds in fewer than a quarter of the table's rows, or every run
// when none is: a run that most rows hold (司 of 有限公司) narrows the search little, and reading
// its list of rows cost several times what checking the rows that the rarer runs find costs. The
// last rowids of the table stand for it, a quarter of its span or 1,024 at most: each run's rows
// there are counted up to a quarter of them only. A quarter of the span of 100,000 customers read
// 6,250 entries of 司 and as many of 金 (现金 of every third payment), most of the work of a
// first search of several runs; 256 tell a run in a quarter of the rows within a few hundredths.
// A single run is kept as it is.
QStringList rarerRuns(Database &db,
                      const QString &table,
                      const QString &textTable,
                      const QStringList &runs,
                      const std::function<QString(const QStringList &)> &query)
{
    if (runs.size() < 2)
        return runs;
    constexpr qint64 MostSampled = 1024;
    const RowidSpan span = rowidSpan(db, table);
    const qint64 sampled = qBound<qint64>(1, span.rows / 4, MostSampled);
    const qint64 common = qMax<qint64>(1, sampled / 4);
    SqlQuery probe(db,
                   QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH :krun "
                                  "AND rowid>=:kfrom LIMIT :kcommon)")
                       .arg(textTable));
    QStringList rarer;
    for (const QString &run : runs) {
        if (probe.bind(":krun", query({run}))
                .bind(":kfrom", span.low + span.rows - sampled)
                .bind(":kcommon", common)
                .scalar()
                .toLongLong()
            < common)
            rarer << run;
    }
    return rarer.isEmpty() ? runs : rarer;
}

// The characters beyond ASCII that the trigram table folds to an ASCII letter of run (the Kelvin
// sign to k, the long s to s), as tokens of the table of pairs; LIKE folds ASCII letters alone.
QStringList foldedToAscii(const QString &run)
{
    QStringList tokens;
    if (run.contains(QLatin1Char('k'), Qt::CaseInsensitive))
        tokens << QStringLiteral("\"e284aa\"");
    if (run.contains(QLatin1Char('s'), Qt::CaseInsensitive))
        tokens << QStringLiteral("\"c5bf\"");
    return tokens;
}

// Whether run (of three characters or more) is found by the trigram table exactly where LIKE
// matches the searched columns of table: no case concerns it, or it is of ASCII alone and none of
// those columns holds a character that the trigram table folds to one of its letters (which the
// table of pairs tells by one look-up).
bool trigramsExact(Database &db,
                   const Schema::TextIndexDef &index,
                   const QStringList &searched,
                   const QString &run)
{
    if (Database::uncased(run))
        return true;
    for (const QChar c : run) {
        if (c.unicode() >= 0x80)
            return false;
    }
    const QStringList folded = foldedToAscii(run);
    if (folded.isEmpty())
        return true;
    SqlQuery odd(db,
                 QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH :folded "
                                "LIMIT 1)")
                     .arg(index.bigramName()));
    return odd.bind(":folded",
                    QStringLiteral("{%1} : (%2)")
                        .arg(searched.join(QLatin1Char(' ')), folded.join(QStringLiteral(" OR "))))
               .scalar()
               .toLongLong()
           == 0;
}

// A pattern that is one run of characters between "%" wildcards that a text table finds exactly
// where LIKE matches the searched columns: one or two characters in the table of pairs, three or
// more that the trigram table finds exactly (trigramsExact(); its phrases match within one
// column).
bool exactRun(Database &db,
              const Schema::TextIndexDef &index,
              const QStringList &searched,
              const QString &pattern)
{
    const QString run = loneRun(pattern);
    const qsizetype length = run.toUcs4().size();
    return (length >= 1 && length <= 2) || (length >= 3 && trigramsExact(db, index, searched, run));
}

// The query text of a narrowing that finds exactly the rows its condition matches.
const QString ExactPlaceholder = QStringLiteral(":kpairs");

// The table's full-text table when it holds every one of columns ("column" or "alias.column"),
// and the alias with its dot; null otherwise.
const Schema::TextIndexDef *
coveringTextIndex(const QString &table, const QStringList &columns, QString *alias)
{
    const Schema::TextIndexDef *index = Schema::textIndex(table);
    if (!index || columns.isEmpty())
        return nullptr;
    const qsizetype dot = columns.constFirst().indexOf(QLatin1Char('.'));
    *alias = columns.constFirst().left(dot + 1);
    for (const QString &column : columns) {
        if (!column.startsWith(*alias)
            || !index->columns.contains(column.mid(alias->size()), Qt::CaseInsensitive))
            return nullptr;
    }
    return index;
}

// The column that the list is ordered by when it is one column of the searched table (under
// alias), alone or followed by the table's integer key, which orders the rows of one value as an
// index of the column (its rowid after it) and the kept order of the column (rowOrder()) do.
// Empty otherwise.
QString sortColumn(const QString &sql, const QString &alias, const QString &table)
{
    static const QRegularExpression order(
        QStringLiteral("\\border by (\\w+\\.)?(\\w+)(?:\\s*,\\s*(\\w+\\.)?(\\w+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch sorted = order.match(sql);
    if (!sorted.hasMatch() || sorted.captured(1) != alias)
        return {};
    const QString tie = sorted.captured(4);
    if (tie.isEmpty())
        return sorted.captured(2);
    const bool keyed
        = sorted.captured(3) == alias && integerKey(table).compare(tie, Qt::CaseInsensitive) == 0;
    return keyed ? sorted.captured(2) : QString();
}

// The column that the list is ordered by when it is one column of the searched table (under
// alias) that an index begins with; empty otherwise.
QString indexedSortColumn(const QString &sql, const QString &alias, const QString &table)
{
    const QString column = sortColumn(sql, alias, table);
    const auto indexed = [&](const Schema::IndexDef &index) {
        return index.table == table
               && index.columns.constFirst().compare(column, Qt::CaseInsensitive) == 0;
    };
    if (column.isEmpty()
        || std::none_of(Schema::indexes().cbegin(), Schema::indexes().cend(), indexed))
        return {};
    return column;
}

// The text table of a narrowing that pageStatement found ("<table>_bigram", "<table>_trgm").
QString textTableOf(const QRegularExpressionMatch &narrowing)
{
    return narrowing.captured(2) + QLatin1Char('_') + narrowing.captured(3);
}

// The share of the table's rows that a walk of the list's sort index passes before the end of
// the page from start of a search that textTable finds exactly, with count matches, estimated from the sort values
// of 32 rows spread over the table's rowids (from low, rows of them) and of about 32 of the
// matches; -1 when the list is not ordered by one column of the searched table (under alias)
// that an index begins with.
double walkedShare(Database &db,
                   const QString &sql,
                   const QString &alias,
                   const QString &table,
                   const QString &textTable,
                   const QVariantMap &values,
                   qint64 count,
                   qint64 start,
                   qint64 low,
                   double rows)
{
    const QString column = indexedSortColumn(sql, alias, table);
    if (column.isEmpty())
        return -1;
    constexpr int Samples = 32;
    QStringList everywhere;
    SqlQuery spread(
        db,
        QStringLiteral(
            "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM k "
            "WHERE i<%1) SELECT (SELECT %2 FROM %3 WHERE rowid=(SELECT min(rowid) FROM %3 "
            "WHERE rowid>=:low+:span*i/%4)) FROM k")
            .arg(Samples - 1)
            .arg(column, table)
            .arg(Samples));
    spread.bind(":low", low).bind(":span", qint64(rows)).exec();
    while (spread.next())
        everywhere << spread.value(0).toString();
    QStringList matched;
    SqlQuery matches(db,
                     QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (SELECT rowid FROM %3 "
                                    "WHERE %3 MATCH %4 AND rowid%:every=0)")
                         .arg(column, table, textTable, ExactPlaceholder));
    matches.bind(ExactPlaceholder, values.value(ExactPlaceholder))
        .bind(":every", qMax<qint64>(1, count / Samples))
        .exec();
    while (matches.next())
        matched << matches.value(0).toString();
    if (matched.isEmpty())
        return -1;
    std::sort(matched.begin(), matched.end());
    const qsizetype end = qMin<qsizetype>(
        matched.size() - 1,
        qsizetype(double(start + Globals::PageSize) / double(count) * double(matched.size())));
    const QString &last = matched.at(end);
    const auto before = std::count_if(everywhere.cbegin(),
                                      everywhere.cend(),
                                      [&last](const QString &value) { return value <= last; });
    return double(before) / double(Samples);
}

// The number of the rows up to the page's end, whose keys a search of pairs chooses first.
const QString KeysPlaceholder = QStringLiteral(":kkeys");

// A search of one pair whose matches are all read: when an index of the table's key and the
// list's sort column is there, the matches' sort values are read from it rather than from their
// rows, and only the keys up to the page's end (ties by key, as the list's index holds them)
// narrow the list; sql otherwise.
QString sortKeysFirst(const QString &sql,
                      const QRegularExpressionMatch &narrowing,
                      QVariantMap &values,
                      qint64 start)
{
    const QString &table = narrowing.captured(2);
    const QString column = sortColumn(sql, narrowing.captured(1), table);
    for (const Schema::IndexDef &index : Schema::sortKeyIndexes()) {
        if (index.table != table || index.columns.at(1).compare(column, Qt::CaseInsensitive) != 0)
            continue;
        values.insert(KeysPlaceholder, start + Globals::PageSize);
        const QString keys
            = QStringLiteral("%1rowid IN (SELECT %2 FROM %3 INDEXED BY %4 WHERE %2 IN (SELECT "
                             "rowid FROM %8 WHERE %8 MATCH %5) ORDER BY %6,%2 LIMIT %7) and ")
                  .arg(narrowing.captured(1),
                       index.columns.constFirst(),
                       table,
                       index.name(),
                       ExactPlaceholder,
                       column,
                       KeysPlaceholder,
                       textTableOf(narrowing));
        return QString(sql).replace(narrowing.capturedStart(), narrowing.capturedLength(), keys);
    }
    return sql;
}

// The statement that reads the rowids of the rows that a narrowing's text table finds, and
// runMatches() that runs it.
QString matchedRowids(const QRegularExpressionMatch &narrowing)
{
    return QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH %2")
        .arg(textTableOf(narrowing), narrowing.captured(4));
}

void runMatches(SqlQuery &matches,
                const QRegularExpressionMatch &narrowing,
                const QVariantMap &values)
{
    matches.bind(narrowing.captured(4), values.value(narrowing.captured(4))).exec();
}

const QString MarkPlaceholder = QStringLiteral(":kmark");
const QString TablePlaceholder = QStringLiteral(":ktable");

// sql with its narrowing replaced by the rows of keys (rowids) read at the table's count of
// changes mark. The list checks in its own statement that the table has not changed since, and
// reads every row the text table finds otherwise (the join's first table is empty while it has
// not, and the text table is not read); the condition after the narrowing drops the keys that
// no longer match.
QString keysStatement(const QString &sql,
                      const QRegularExpressionMatch &narrowing,
                      QVariantMap &values,
                      const QByteArrayList &keys,
                      qint64 mark)
{
    values.insert(KeysPlaceholder, QString::fromLatin1('[' + keys.join(',') + ']'));
    values.insert(MarkPlaceholder, mark);
    values.insert(TablePlaceholder, narrowing.captured(2));
    const QString keysFirst
        = QStringLiteral("%1rowid IN (SELECT value FROM json_each(%2) UNION ALL SELECT b.rowid "
                         "FROM (SELECT 1 FROM %3 WHERE tablename=%4 AND changes<>%5) AS s CROSS "
                         "JOIN %6 AS b WHERE %6 MATCH %7) and ")
              .arg(narrowing.captured(1),
                   KeysPlaceholder,
                   Schema::changesTable(),
                   TablePlaceholder,
                   MarkPlaceholder,
                   textTableOf(narrowing),
                   narrowing.captured(4));
    return QString(sql).replace(narrowing.capturedStart(), narrowing.capturedLength(), keysFirst);
}

// A counted search of one pair placed by the kept order of the list's sort column: only the
// matches' rowids are read (from the table of pairs), and the list reads the rows of the matches
// up to the page's end, whatever their place in the order (a city's customers gather late in the
// name order, where a walk passes most of the index and reading every match's name costs about
// a microsecond each). sql when that order is not kept (placedFirst() asks for it).
QString placedKeysFirst(Database &db,
                        const QString &sql,
                        const QRegularExpressionMatch &narrowing,
                        QVariantMap &values,
                        qint64 count,
                        qint64 start)
{
    const QString &table = narrowing.captured(2);
    const QString column = indexedSortColumn(sql, narrowing.captured(1), table);
    if (column.isEmpty())
        return sql;
    const std::optional<qint64> mark = changesMark(db, table);
    if (!mark)
        return sql;
    const std::shared_ptr<const RowOrder> order = keptRowOrder(db, table, column, *mark);
    if (!order)
        return sql;
    SqlQuery matches(db, matchedRowids(narrowing));
    runMatches(matches, narrowing, values);
    const bool row = matches.next();
    std::optional<PlacedRows> placed = placedRows(
        *order, {}, statementOf(matches), row, std::numeric_limits<qint64>::max(), count);
    if (!placed)
        return sql;
    const auto end = placed->begin()
                     + qsizetype(qMin<qint64>(qint64(placed->size()), start + Globals::PageSize));
    std::nth_element(placed->begin(), end, placed->end());
    QByteArrayList keys;
    for (auto it = placed->begin(); it != end; ++it)
        keys << QByteArray::number(order->rowids[size_t(it->second)]);
    return keysStatement(sql, narrowing, values, keys, *mark);
}

// Whether text is one group of brackets: "(...)" with no bracket closed before its end.
bool oneGroup(const QString &text)
{
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        depth += text.at(i) == u'(' ? 1 : text.at(i) == u')' ? -1 : 0;
        if (depth == 0 && i + 1 < text.size())
            return false;
    }
    return depth == 0 && text.startsWith(u'(');
}

// A list of one table whose only filter is a search, through narrowing: "select ... from <from>
// where (<narrowing><condition>) <order>".
struct SearchedList
{
    QString from;
    QString condition;
    QString order;
};

// sql as a SearchedList; nothing when its filter holds more than the search (the matches up to
// a page's end are then not the list's rows up to it).
std::optional<SearchedList> searchedList(const QString &sql,
                                         const QRegularExpressionMatch &narrowing)
{
    static const QRegularExpression list(
        QStringLiteral("^select .+? from (\\w+(?: as \\w+)?) where \\((.+)\\) (order by [^()]+)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = list.match(sql.trimmed());
    if (!match.hasMatch() || !match.captured(2).startsWith(narrowing.captured(0)))
        return std::nullopt;
    const QString condition = match.captured(2).mid(narrowing.capturedLength());
    if (!oneGroup(condition))
        return std::nullopt;
    return SearchedList{match.captured(1), condition, match.captured(3)};
}

// sql (a list of one table whose filter holds narrowing) without its narrowing: its table (with
// its alias), its filter and its order, captured 1 to 3 of walked.
struct WalkedList
{
    QString walked;
    QRegularExpressionMatch parts;
};

std::optional<WalkedList> walkedList(const QString &sql, const QRegularExpressionMatch &narrowing)
{
    static const QRegularExpression list(
        QStringLiteral("^select .+? from (\\w+(?: as \\w+)?) where (.+) (order by [^()]+)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    WalkedList walked;
    walked.walked = QString(sql).remove(narrowing.capturedStart(), narrowing.capturedLength());
    walked.parts = list.match(walked.walked.trimmed());
    if (!walked.parts.hasMatch())
        return std::nullopt;
    return walked;
}

// SQLite: sql (a list of one table whose filter holds narrowing) without its narrowing, and values
// without its text, when the filter holds for the rows up to the page from start among the first
// five pages' worth of rows of the list's order: the walk of the sort index then stops after the
// page. The probe stops at the page's end (a word in every row reads no more rows than its
// page). Empty otherwise.
QString walkedFirst(Database &db,
                    const QString &sql,
                    const QRegularExpressionMatch &narrowing,
                    QVariantMap &values,
                    qint64 start)
{
    const std::optional<WalkedList> list = walkedList(sql, narrowing);
    if (!list)
        return {};
    const QRegularExpressionMatch &match = list->parts;
    const qint64 end = start + Globals::PageSize;
    QVariantMap filterValues = values;
    filterValues.remove(narrowing.captured(4));
    SqlQuery probe(db,
                   QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM (SELECT (%1) AS hit FROM "
                                  "%2 %3 LIMIT :kwalked) WHERE hit LIMIT :kend)")
                       .arg(match.captured(2), match.captured(1), match.captured(3)));
    if (probe.bind(filterValues)
            .bind(":kwalked", WalkedPages * end)
            .bind(":kend", end)
            .scalar()
            .toLongLong()
        < end)
        return {};
    values = filterValues;
    return list->walked;
}

// The rowids of the first end rows in the list's order of the rows placed (by order) that the
// list's filter without its narrowing holds for: the placed rows are tested in the order's
// places, in batches each twice the one before, from two pages' worth; nothing when the list is
// not of that shape.
std::optional<QByteArrayList> testedKeys(Database &db,
                                         const QString &sql,
                                         const QRegularExpressionMatch &narrowing,
                                         const QVariantMap &values,
                                         const RowOrder &order,
                                         PlacedRows &placed,
                                         qint64 end)
{
    const std::optional<WalkedList> list = walkedList(sql, narrowing);
    if (!list)
        return std::nullopt;
    QVariantMap filterValues = values;
    filterValues.remove(narrowing.captured(4));
    SqlQuery test(
        db,
        QStringLiteral("SELECT %1rowid FROM %2 WHERE %1rowid IN (SELECT value FROM "
                       "json_each(:kbatch)) AND (%3)")
            .arg(narrowing.captured(1), list->parts.captured(1), list->parts.captured(2)));
    QByteArrayList keys;
    qsizetype done = 0;
    for (qsizetype batch = 2 * end; keys.size() < end && done < qsizetype(placed.size());
         batch *= 2) {
        const auto from = placed.begin() + done;
        const auto to = placed.begin() + qMin(qsizetype(placed.size()), done + batch);
        std::nth_element(from, to, placed.end());
        std::sort(from, to);
        QByteArrayList tested;
        for (auto it = from; it != to; ++it)
            tested << QByteArray::number(order.rowids[size_t(it->second)]);
        test.bind(filterValues)
            .bind(":kbatch", QString::fromLatin1('[' + tested.join(',') + ']'))
            .exec();
        QSet<qint64> held;
        while (test.next())
            held.insert(test.value(0).toLongLong());
        for (auto it = from; it != to && keys.size() < end; ++it) {
            if (held.contains(order.rowids[size_t(it->second)]))
                keys << tested.at(it - from);
        }
        done = to - placed.begin();
    }
    return keys;
}

// The tokens of the text table that a narrowing's query looks up: the trigrams of each phrase
// of the trigram table, or each token of the table of pairs.
double textTokens(const QRegularExpressionMatch &narrowing, const QVariantMap &values)
{
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"]|\"\")*)\""));
    const bool trigrams = narrowing.captured(3) == QLatin1String("trgm");
    double tokens = 0;
    QRegularExpressionMatchIterator it
        = quoted.globalMatch(values.value(narrowing.captured(4)).toString());
    while (it.hasNext()) {
        const QString phrase
            = it.next().captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        tokens += trigrams ? qMax<qsizetype>(1, phrase.toUcs4().size() - 2) : 1;
    }
    return tokens;
}

// SQLite, before a search is counted: the statement of the page from start, from the first 64
// rows that the text table finds, whose span of rowids tells about how many it finds. When one
// row in five or more (fewer for a query of several tokens), the walk of the list's order with
// the filter alone (walkedFirst(), and walkProbed is set) when its first rows hold the page.
// When few enough that reading their
// rowids costs less than a walk would, sql with its narrowing replaced by the rows up to the
// page's end, found through the kept order of the list's sort column (asked for, rowOrder()):
// the page then reads only its own rows, wherever the matches lie in the order (names of one
// city), and no count is taken. The rows that a narrowing finds beyond its matches (several
// runs), or that the list's other filters leave out, are told by the filter itself, tested on
// them in the order's places. sql otherwise.
QString placedFirst(Database &db,
                    const QString &sql,
                    const QRegularExpressionMatch &narrowing,
                    QVariantMap &values,
                    qint64 start,
                    bool &walkProbed)
{
    const QString &table = narrowing.captured(2);
    const QString column = indexedSortColumn(sql, narrowing.captured(1), table);
    if (column.isEmpty())
        return sql;
    constexpr qsizetype Sampled = 64;
    SqlQuery matches(db, matchedRowids(narrowing));
    runMatches(matches, narrowing, values);
    std::vector<qint64> sample;
    bool row = matches.next();
    sqlite3_stmt *statement = statementOf(matches);
    for (; row && qsizetype(sample.size()) < Sampled; row = SqlQuery::stepSqlite(statement))
        sample.push_back(sqlite3_column_int64(statement, 0));
    const RowidSpan span = rowidSpan(db, table);
    const double found = row ? double(Sampled) * double(span.rows)
                                   / double(qMax<qint64>(1, sample.back() - span.low + 1))
                             : double(sample.size());
    const qint64 end = start + Globals::PageSize;
    // Reading the rows that a query of several tokens finds reads each token's list (a phrase
    // of Latin letters, 4,400 of 22,000 raw materials, cost three times a walk that found its
    // page): such a search walks first from fewer rows on.
    if (5.0 * found * qMax(1.0, textTokens(narrowing, values)) >= double(span.rows)) {
        walkProbed = true;
        const QString walked = walkedFirst(db, sql, narrowing, values, start);
        if (!walked.isEmpty())
            return walked;
    }
    // As pageStatement() weighs a search of several runs: a rowid read and placed costs about a
    // microsecond less than a row of the walk.
    if (found * found > 32.0 * double(end) * double(span.rows))
        return sql;
    const std::optional<qint64> mark = changesMark(db, table);
    if (!mark)
        return sql;
    const std::shared_ptr<const RowOrder> order = rowOrder(db, table, column, *mark);
    if (!order)
        return sql;
    // The estimate may fall short: the rowids are read up to the most that are counted.
    std::optional<PlacedRows> placed
        = placedRows(*order, sample, statement, row, countLimit(start), qint64(found * 1.25) + 1);
    if (!placed)
        return sql;
    QByteArrayList keys;
    if (narrowing.captured(4) == ExactPlaceholder && searchedList(sql, narrowing)) {
        const auto last = placed->begin() + qMin<qsizetype>(qsizetype(placed->size()), end);
        std::nth_element(placed->begin(), last, placed->end());
        for (auto it = placed->begin(); it != last; ++it)
            keys << QByteArray::number(order->rowids[size_t(it->second)]);
    } else {
        const std::optional<QByteArrayList> tested
            = testedKeys(db, sql, narrowing, values, *order, *placed, end);
        if (!tested)
            return sql;
        keys = *tested;
    }
    return keysStatement(sql, narrowing, values, keys, *mark);
}

} // namespace

// The runs of characters between the pattern's wildcards that have at least length characters
// (the tokenizers count characters, not UTF-16 units), longest first.
QStringList runsOf(const QString &pattern, int length)
{
    static const QRegularExpression wildcards(QStringLiteral("[%_]"));
    QStringList runs;
    for (const QString &run : pattern.split(wildcards, Qt::SkipEmptyParts)) {
        if (run.toUcs4().size() >= length)
            runs << run;
    }
    return runs;
}

// The run of a pattern that is one run of characters between "%" wildcards; empty otherwise.
QString loneRun(const QString &pattern)
{
    static const QRegularExpression shape(QStringLiteral("^%+([^%_]+)%+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return shape.match(pattern).captured(1);
}

QString narrowed(Database &db,
                 const QString &table,
                 const QStringList &columns,
                 const QString &pattern,
                 const QString &condition,
                 QVariantMap &values)
{
    QString alias;
    const Schema::TextIndexDef *index = coveringTextIndex(table, columns, &alias);
    if (!index)
        return condition;
    QStringList searched;
    for (const QString &column : columns)
        searched << column.mid(alias.size());
    if (db.isPostgres())
        return narrowedByPairs(db, *index, alias, searched, pattern, condition, values);
    if (!db.isSQLite())
        return condition;
    const QStringList trigrams = runsOf(pattern, 3);
    QStringList pairs = runsOf(pattern, 2);
    if (pairs.isEmpty())
        pairs = runsOf(pattern, 1);
    if (pairs.isEmpty())
        return condition;
    const QString textTable = trigrams.isEmpty() ? index->bigramName() : index->name();
    const auto queryOf = [&](const QStringList &runs) {
        return trigrams.isEmpty() ? bigramQuery(runs, searched) : trigramQuery(runs, searched);
    };
    const QString query
        = queryOf(rarerRuns(db, table, textTable, trigrams.isEmpty() ? pairs : trigrams, queryOf));
    const QString &placeholder
        = exactRun(db, *index, searched, pattern) ? ExactPlaceholder : TextPlaceholder;
    values.insert(placeholder, query);
    return QStringLiteral("(%1rowid IN (SELECT rowid FROM %2 WHERE %2 MATCH %3) and %4)")
        .arg(alias, textTable, placeholder, condition);
}

RowidSpan rowidSpan(Database &db, const QString &table)
{
    SqlQuery ends(db,
                  QStringLiteral("SELECT (SELECT min(rowid) FROM %1),(SELECT max(rowid) FROM %1)")
                      .arg(table));
    ends.exec();
    ends.next();
    const qint64 low = ends.value(0).toLongLong();
    return {low, ends.value(1).toLongLong() - low + 1};
}

qint64 countLimit(qint64 start)
{
    constexpr qint64 Counted = 10000;
    return (start + Globals::PageSize) / Counted * Counted + Counted;
}

namespace {

// The statement that counts, up to limit, the rows that the narrowing at the start of sql's
// filter finds in its text table, where it narrows sql's own table to exactly its search's
// matches, with values cut to its query text; empty otherwise, and where wholeFilter asks for a
// filter that holds the search alone and it holds more.
QString textRowsStatement(const QString &sql, QVariantMap &values, qint64 limit, bool wholeFilter)
{
    if (!sql.contains(ExactPlaceholder))
        return {};
    static const QRegularExpression list(
        QStringLiteral("^select .+ from (\\w+)(?: as \\w+)? where \\((?:\\w+\\.)?rowid IN "
                       "\\(SELECT rowid FROM (\\w+)_(bigram|trgm) WHERE \\2_\\3 MATCH %1\\) and "
                       "(\\(.*\\))\\)(.*)$")
            .arg(ExactPlaceholder),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = list.match(sql.trimmed());
    if (!match.hasMatch() || match.captured(1) != match.captured(2))
        return {};
    // The search condition is one group, and the whole rest of the filter where so asked.
    if (!oneGroup(match.captured(4)) || (wholeFilter && !match.captured(5).isEmpty()))
        return {};
    values = {{ExactPlaceholder, values.value(ExactPlaceholder)}};
    return QStringLiteral(
               "SELECT count(*) FROM (SELECT 1 FROM %1_%2 WHERE %1_%2 MATCH %3 LIMIT %4)")
        .arg(match.captured(1), match.captured(3), ExactPlaceholder)
        .arg(limit);
}

} // namespace

QString countStatement(const QString &sql, QVariantMap &values, qint64 limit)
{
    return textRowsStatement(sql, values, limit, true);
}

QString choosingCountStatement(const QString &sql, QVariantMap &values, qint64 limit)
{
    QVariantMap counted = values;
    if (!countStatement(sql, counted, limit).isEmpty())
        return {};
    return textRowsStatement(sql, values, limit, false);
}

bool choosesByCount(const QString &sql)
{
    return sql.contains(ExactPlaceholder);
}

QString
pageStatement(Database &db, const QString &sql, QVariantMap &values, qint64 count, qint64 start)
{
    if (db.isPostgres()) {
        const QString found = matchesFirst(db, sql, values, start);
        return found != sql ? found : addressesFirst(sql, start);
    }
    // Most lists have no narrowing; they are not searched for one.
    if (!sql.contains(TextPlaceholder) && !sql.contains(ExactPlaceholder))
        return sql;
    static const QRegularExpression narrowing(
        QStringLiteral("(\\w+\\.)?rowid IN \\(SELECT rowid FROM (\\w+)_(trgm|bigram) WHERE "
                       "\\2_\\3 MATCH (%1|%2)\\) and ")
            .arg(TextPlaceholder, ExactPlaceholder),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = narrowing.match(sql);
    if (!match.hasMatch())
        return sql;
    // Without a count (a page that the database cuts), the walk with the filter alone when the
    // first rows of the list's order hold the page. Otherwise a narrowing that finds exactly the
    // matches gives sql itself, for the caller to count; one that finds more (several runs of
    // characters) chooses below by its rows in the text table instead, counted only up to as
    // many as make the walk the cheaper (counting the matches read each of them).
    if (count < 0) {
        bool walkProbed = false;
        const QString placed = placedFirst(db, sql, match, values, start, walkProbed);
        if (placed != sql)
            return placed;
        const QString walked = walkProbed ? QString() : walkedFirst(db, sql, match, values, start);
        if (!walked.isEmpty() || match.captured(4) == ExactPlaceholder)
            return walked.isEmpty() ? sql : walked;
        const double walkedRows = 32.0 * double(start + Globals::PageSize)
                                  * double(rowidSpan(db, match.captured(2)).rows);
        SqlQuery found(db,
                       QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH %2 "
                                      "LIMIT %3)")
                           .arg(textTableOf(match), TextPlaceholder)
                           .arg(qint64(std::sqrt(walkedRows)) + 1));
        count = found.bind(TextPlaceholder, values.value(TextPlaceholder)).scalar().toLongLong();
    }
    // More matches than were counted (a word that most rows hold, a common character): the walk
    // of the sort index stops after the page, with the search's condition alone when the first
    // five pages' worth of rows hold the page, else with the matches' rowids as its filter.
    if (match.captured(4) == ExactPlaceholder && count >= countLimit(start)) {
        const QString walked = walkedFirst(db, sql, match, values, start);
        return !walked.isEmpty() ? walked : QString(sql).insert(match.capturedStart(), u'+');
    }
    const QString &table = match.captured(2);
    const RowidSpan span = rowidSpan(db, table);
    const qint64 low = span.low;
    const double rows = double(span.rows);
    if (match.captured(4) == ExactPlaceholder) {
        // The text table finds exactly the matches, so walking the sort index with them as a
        // filter reads a table row only for the matches up to the page's end; an index entry
        // walked costs about a fifth of a match read (its row's page is read through the
        // connection's small cache). Even when every match gathers at the end of the sort order
        // (names of one city), walking the whole index costs at most twice the reading of every
        // match once a tenth of the rows match. Below that the walk is taken when a sample says
        // that it passes fewer than five entries for each match before the page's end. Once the
        // order of the sort column is kept, the matches are placed by it instead.
        const auto share = [&] {
            return walkedShare(db,
                               sql,
                               match.captured(1),
                               table,
                               textTableOf(match),
                               values,
                               count,
                               start,
                               low,
                               rows);
        };
        // The keys of the matches up to the page's end stand for the page only where the search
        // is the list's whole filter (materials of one kind keep the others' matches out after).
        if (rows > 10.0 * double(count)) {
            const bool wholeFilter = searchedList(sql, match).has_value();
            const QString placed
                = wholeFilter ? placedKeysFirst(db, sql, match, values, count, start) : sql;
            if (placed != sql)
                return placed;
            const double walked = share();
            if (walked < 0 || walked * rows > 5.0 * double(count))
                return wholeFilter ? sortKeysFirst(sql, match, values, start) : sql;
            return QString(sql).insert(match.capturedStart(), QLatin1Char('+'));
        }
        // Many matches (a word that most names hold, a common character): the filter of the
        // walk is the rowids of every match, gathered first (about half a microsecond each), a
        // walk with the search's own condition compares the columns of each row it passes
        // (about as much). That walk is taken when most rows match, or when a sample says it
        // passes fewer rows than there are matches: it stops after the page. (The sample reads
        // every match's rowid once more.) A list without such an order reads every row it
        // lists: the condition alone reads the table once most rows match.
        const bool sorted = !indexedSortColumn(sql, match.captured(1), table).isEmpty();
        if (2.0 * double(count) > rows || (sorted && share() * rows < double(count))) {
            values.remove(ExactPlaceholder);
            return QString(sql).remove(match.capturedStart(), match.capturedLength());
        }
        return QString(sql).insert(match.capturedStart(), QLatin1Char('+'));
    }
    // Reading a match through the narrowing costs about a microsecond, a row of the sort index
    // walked about four; the walk passes rows/count rows for each row up to the page's end when
    // the matches are spread evenly, and many more when they gather in the sort order (names of
    // one city, words of one trade).
    if (double(count) * double(count) <= 32.0 * double(start + Globals::PageSize) * rows)
        return sql;
    values.remove(match.captured(4));
    return QString(sql).remove(match.capturedStart(), match.capturedLength());
}

} // namespace FullText

} // namespace Server

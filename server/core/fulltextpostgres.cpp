// The statements of the searches on PostgreSQL: the trigram indexes and the index of tagged pairs
// find a search's matches, and a page comes from a walk of the list's order or from the matches'
// row addresses.
#include "fulltextpostgres.h"

#include "database.h"
#include "globals.h"
#include "keptfacts.h"
#include "listshapes.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QRegularExpression>

namespace Server {

namespace FullText {

namespace {

// How far a walk goes on, in pages' worth of rows, where the first one found a fair share of its
// page (PostgreSQL).
constexpr qint64 FurtherPages = 25;
// The pages' worth of rows of a list's order whose matches give a new search's first page where
// the walk does not (matchesAmongFirstRows()).
constexpr qint64 BoundedPages = 2 * FurtherPages;

// The runs of a pattern under placeholders of their own (PostgreSQL).
const QString ShortPlaceholder = QStringLiteral(":kshort%1");
const QString ShownPlaceholder = QStringLiteral(":kshown");
// The tag of the placeholders of the ranges of a column's prefix (rangedTerm()), the column's place.
const QString RangePlaceholder = QStringLiteral("krange%1_");
// The ends of the range of the first rows of a list's order (matchesAmongFirstRows()).
const QString FirstRowsFrom = QStringLiteral(":kfirstfrom");
const QString FirstRowsTo = QStringLiteral(":kfirstto");

// How a search condition joins its columns' terms, and how matchesOf() joins its arms.
const QString TermSeparator = QStringLiteral(" or ");
const QString ArmSeparator = QStringLiteral(" union all ");
// What the first arm of matchesOf() tests before the search's condition.
const QString ConditionArm = QStringLiteral("false and ");

// PostgreSQL: the rows that condition matches, found by tests (each a test of the table's rows
// under alias that an index answers exactly, and their rows together exactly those of condition),
// as their row addresses: "name.ctid = ANY(array(select name.ctid from table as name where false
// and condition union all select name.ctid from table as name where test ...))". The condition
// rides along in an arm that PostgreSQL folds away unread, for a walk of the list's order that
// tests it on each row it passes (matchesFirst()): there it costs less than the indexes' tests.
QString matchesOf(const QString &table,
                  const QString &alias,
                  const QString &condition,
                  const QStringList &tests)
{
    const QString name = alias.isEmpty() ? table : alias.chopped(1);
    const QString from = alias.isEmpty() ? table : table + QStringLiteral(" as ") + name;
    const QString head = QStringLiteral("select %1.ctid from %2 where ").arg(name, from);
    QStringList arms{head + ConditionArm + condition};
    for (const QString &test : tests)
        arms << head + test;
    return QStringLiteral("%1.ctid = ANY(array(%2))").arg(name, arms.join(ArmSeparator));
}

// The spellings of prefix whose lower case is prefix's own, as ILIKE compares both sides: each
// ASCII letter in either case (and i, k as the capital I with a dot and the Kelvin sign, which the
// database's lower case turns into them); none where prefix is empty, holds other characters than
// ASCII letters, digits, "-", "." and "/", or has more than a few spellings.
QStringList spellingsOf(const QString &prefix)
{
    constexpr qsizetype MostSpellings = 16;
    QStringList spellings{QString()};
    for (const QChar c : prefix) {
        const char16_t lower = c.toLower().unicode();
        QString forms(1, c);
        if (lower < 0x80 && QChar::isLetter(lower)) {
            forms = QString(1, QChar(lower)) + QChar(lower).toUpper();
            if (lower == u'i')
                forms += QChar(0x130);
            else if (lower == u'k')
                forms += QChar(0x212A);
        } else if (!(c.unicode() < 0x80 && (c.isDigit() || QStringLiteral("-./").contains(c)))) {
            return {};
        }
        if (spellings.size() * forms.size() > MostSpellings)
            return {};
        QStringList longer;
        for (const QString &spelling : std::as_const(spellings)) {
            for (const QChar form : std::as_const(forms))
                longer << spelling + form;
        }
        spellings = longer;
    }
    return prefix.isEmpty() ? QStringList() : spellings;
}

// PostgreSQL: term (column's test of the pattern, "column ILIKE :k") with the ranges of an index
// of column that hold every text beginning with one of the spellings of the pattern's text before
// its first wildcard, bound under tag, before it: a number's prefix is found in the key's index
// where its trigrams are common to most rows ("SB1" of every number), whose lists the trigram index
// read whole (12 ms for a number of 200,000 write-offs). term itself where the database's
// collation does not order text by its bytes, or column leads no index of table.
QString rangedTerm(const Database &db,
                   const QString &table,
                   const QString &column,
                   const QString &term,
                   const QString &pattern,
                   const QString &tag,
                   QVariantMap &values)
{
    if (!db.collationIsBytewise() || !ListShapes::holdsText(table, column)
        || !(ListShapes::isKeyOf(table, column) || ListShapes::leadsAnIndex(table, column)))
        return term;
    static const QRegularExpression wildcard(QStringLiteral("[%_]"));
    const QStringList spellings = spellingsOf(pattern.section(wildcard, 0, 0));
    const QString operand = term.section(QLatin1Char(' '), 0, 0);
    if (spellings.isEmpty()
        || operand.section(QLatin1Char('.'), -1).compare(column, Qt::CaseInsensitive) != 0)
        return term;
    QStringList ranges;
    for (const QString &spelling : spellings) {
        const QString from = QStringLiteral(":%1%2from").arg(tag).arg(ranges.size());
        const QString to = QStringLiteral(":%1%2to").arg(tag).arg(ranges.size());
        values.insert(from, spelling);
        values.insert(to, ListShapes::pastPrefix(spelling));
        ranges << QStringLiteral("%1>=%2 and %1<%3").arg(operand, from, to);
    }
    return QStringLiteral("(%1) and %2").arg(ranges.join(QStringLiteral(" or ")), term);
}

// PostgreSQL: matchesOf() with each column's term of condition ("(term or term ...)", one term
// for each of the searched columns) as its test, which the table's trigram index answers for
// that column and only that column's term checks again, where the terms combined by "or" were
// checked all for every row the index found (four times the time for a city's 5,000 customers);
// a column that leads an index of its own is found there by the ranges of the pattern's prefix
// (rangedTerm()). The condition itself when it is not of that shape.
QString matchesByColumn(const Database &db,
                        const QString &table,
                        const QString &alias,
                        const QStringList &searched,
                        const QString &pattern,
                        const QString &condition,
                        QVariantMap &values)
{
    if (!condition.startsWith(QLatin1Char('(')) || !condition.endsWith(QLatin1Char(')')))
        return condition;
    QStringList terms = condition.mid(1, condition.size() - 2).split(TermSeparator);
    if (terms.size() != searched.size())
        return condition;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        terms[i] = rangedTerm(
            db, table, searched.at(i), terms.at(i), pattern, RangePlaceholder.arg(i), values);
    }
    return matchesOf(table, alias, condition, terms);
}

// The keys of order ("order by key, ..."), each a column of name's table ("name.column" or
// "column") with its direction; empty when one of them is not.
struct OrderKey
{
    QString column;
    QString direction; // " asc", " desc" or empty
};
QList<OrderKey> orderKeys(const QString &order, const QString &name)
{
    static const QRegularExpression key(QStringLiteral("^(?:(\\w+)\\.)?(\\w+)( (?:asc|desc))?$"),
                                        QRegularExpression::UseUnicodePropertiesOption
                                            | QRegularExpression::CaseInsensitiveOption);
    QList<OrderKey> keys;
    for (const QString &item : order.section(QLatin1Char(' '), 2).split(u',')) {
        const QRegularExpressionMatch match = key.match(item.trimmed());
        if (!match.hasMatch() || (match.hasCaptured(1) && match.captured(1) != name))
            return {};
        keys << OrderKey{match.captured(2), match.captured(3)};
    }
    return keys;
}

// The columns of keys (orderKeys()), each under name ("name.column, ..."); every column
// ("name.*") when there are none.
QString sortedColumns(const QList<OrderKey> &keys, const QString &name)
{
    if (keys.isEmpty())
        return name + QStringLiteral(".*");
    QStringList columns;
    for (const OrderKey &key : keys)
        columns << name + QLatin1Char('.') + key.column;
    return columns.join(QStringLiteral(", "));
}

// order (of the rows of table under name, its keys parsed by orderKeys()) with each key that is
// a text column compared byte by byte (COLLATE "C"), when the database's collation orders text
// so (Database::collationIsBytewise()); order itself otherwise. The same order, sorted faster:
// PostgreSQL compares text under a C library collation such as C.UTF-8 by copying both and
// calling strcoll(), under "C" with memcmp() (a tenth of a search sorting a city's 5,000
// matches). A walk of an index keeps order as it is: the index is built under the database's
// collation.
QString bytewiseOrder(const Database &db,
                      const QString &order,
                      const QList<OrderKey> &keys,
                      const QString &name,
                      const QString &table)
{
    if (!db.collationIsBytewise() || keys.isEmpty())
        return order;
    QStringList sorted;
    for (const OrderKey &key : keys) {
        const bool text = ListShapes::holdsText(table, key.column);
        sorted << name + QLatin1Char('.') + key.column
                      + (text ? QStringLiteral(" COLLATE \"C\"") : QString()) + key.direction;
    }
    return QStringLiteral("order by ") + sorted.join(QStringLiteral(", "));
}

// The range of an order's first key over the first rows of a table in that order
// (firstRowsRange()), kept for every connection of the process to the same database while the
// key's column is not notified as changed (Database::notifiedMark), as missing keys are kept.
struct FirstRows
{
    QString database, table, column;
    qint64 rows = 0;
    bool operator==(const FirstRows &) const = default;
};
using RangeEnds = std::optional<std::pair<QVariant, QVariant>>;

KeptFacts<FirstRows, RangeEnds> &keptRanges()
{
    static KeptFacts<FirstRows, RangeEnds> all(64);
    return all;
}

// PostgreSQL: the first value of table's column in its order and the value rows into it, read
// from the column's index; nothing where the table holds fewer rows. Kept while the column's
// changes (its table's keys' where it is one of them) are not notified: a range that has grown
// stale is still a correct bound, the statement that binds it checks that its rows hold a page.
RangeEnds firstRowsRange(Database &db, const QString &table, const QString &column, qint64 rows)
{
    const Schema::TableDef *def = ListShapes::tableDefOf(table);
    const bool keys = def && Schema::keyChangeColumns(*def).contains(column, Qt::CaseInsensitive);
    // The mark is read before the range: a change committed meanwhile makes the next search read
    // it again.
    const std::optional<qint64> mark
        = def && Schema::countsChanges(*def)
              ? db.notifiedMark({keys ? Schema::keyChangesName(table) : table})
              : std::nullopt;
    const FirstRows question{db.info().databaseKey(), table, column, rows};
    if (mark) {
        if (const std::optional<RangeEnds> kept = keptRanges().find(question, *mark))
            return *kept;
    }
    SqlQuery range(db,
                   QStringLiteral("select (select %1 from %2 order by %1 LIMIT 1), (select %1 "
                                  "from %2 order by %1 OFFSET %3 LIMIT 1)")
                       .arg(column, table)
                       .arg(rows - 1));
    range.exec();
    RangeEnds ends;
    if (range.next() && !range.value(0).isNull() && !range.value(1).isNull())
        ends = std::pair{range.value(0), range.value(1)};
    if (mark)
        keptRanges().keep(question, *mark, ends);
    return ends;
}

// PostgreSQL: the row addresses of the first end rows in order (bytewiseOrder()) of the matches of
// arm ("select name.ctid as row_address, <sort columns> from <from> where (test) ..." of a list
// of one table whose order is keys), read from the matches among the first rows of the order
// alone (BoundedPages pages' worth): the test's index and the index of the order's first key
// each give a bitmap of their rows, and only the rows of both are read. Null where fewer than
// end of them match; empty where the table holds no more rows than those, or the order's first
// key is not an ascending text column that leads an index of table, or text is not ordered by
// its bytes (the sort of the matches must not be one that the order's index gives, which the
// planner would walk testing each row). The first page of a character that most brand names
// hold in their second place, whose first 120 rows in the order hold none and its 24th match
// lies near the 600th, read 8,500 matches for their names.
//
// The range of the first key from the first row to the last of those rows (a prefix of the
// order: nulls sort last) is read beforehand (firstRowsRange(), kept until the column changes)
// and bound under placeholders of its own: with its ends computed within the statement the
// planner took the range to hold a few rows and walked it testing each row (44 ms for 1,200
// rows), or with one end a third of the table, and read every match.
QString matchesAmongFirstRows(Database &db,
                              const QString &table,
                              const QString &name,
                              const QList<OrderKey> &keys,
                              const QString &arm,
                              const QString &order,
                              qint64 end,
                              QVariantMap &values)
{
    if (keys.isEmpty() || !db.collationIsBytewise())
        return {};
    const OrderKey &first = keys.constFirst();
    const bool ascending
        = first.direction.isEmpty()
          || first.direction.trimmed().compare(QStringLiteral("asc"), Qt::CaseInsensitive) == 0;
    if (!ascending || !ListShapes::holdsText(table, first.column)
        || !ListShapes::leadsAnIndex(table, first.column))
        return {};
    const RangeEnds range = firstRowsRange(db, table, first.column, BoundedPages * end);
    if (!range)
        return {};
    values.insert(FirstRowsFrom, range->first);
    values.insert(FirstRowsTo, range->second);
    return QStringLiteral("(select array_agg(row_address) from (select %1.row_address from (%2 and "
                          "%1.%3 >= %4 and %1.%3 <= %5 offset 0) as %1 %6 LIMIT %7) as first_rows "
                          "having count(*) >= %7)")
        .arg(name, arm, first.column, FirstRowsFrom, FirstRowsTo, order)
        .arg(end);
}

} // namespace

// PostgreSQL: the page from start of a list of one table whose filter is a search that matchesOf()
// gave, and of the list's own columns after it ("and 类型=:kind"; sql otherwise). The rows up to
// the page's end are taken from a walk of the list's order when its first rows say that the page
// lies near and that walking there costs less than reading every match (a word that most rows
// hold), or else from the tests' matches, all read through their indexes and sorted by the list's
// order with only the row addresses and sort values kept (the planner walked the sort index for a
// search whose matches gather late in the order, and read every match of a word that most rows
// hold); the page's rows alone are then read whole.
QString matchesFirst(Database &db, const QString &sql, QVariantMap &values, qint64 start)
{
    static const QRegularExpression list(
        QStringLiteral("^select ([^()]+?) from (\\w+)( as (\\w+))? where (\\w+)\\.ctid = "
                       "ANY\\(array\\((select .+)\\)\\)(?: and ([^()]+))? (order by [^()]+)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = list.match(sql.trimmed());
    const QString name = match.captured(4).isEmpty() ? match.captured(2) : match.captured(4);
    if (!match.hasMatch() || match.captured(5) != name)
        return sql;
    const QString from = match.captured(2) + match.captured(3);
    const QString &own = match.captured(7);
    const QString &order = match.captured(8);
    const QString head = QStringLiteral("select %1.ctid from %2 where ").arg(name, from);
    QStringList arms = match.captured(6).split(ArmSeparator);
    if (arms.size() < 2 || !arms.constFirst().startsWith(head + ConditionArm))
        return sql;
    const QString condition = arms.takeFirst().mid(head.size() + ConditionArm.size());
    const QString ownFilter = own.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(own);
    const QList<OrderKey> keys = orderKeys(order, name);
    const QString sorted = sortedColumns(keys, name);
    QStringList sortArms;
    for (const QString &arm : std::as_const(arms)) {
        if (!arm.startsWith(head))
            return sql;
        sortArms << QStringLiteral("select %1.ctid as row_address, %2 from %3 where (%4)%5")
                        .arg(name, sorted, from, arm.mid(head.size()), ownFilter);
    }
    const qint64 end = start + Globals::PageSize;
    // The list's order walked through as far as the page may lie, each row with whether it
    // matches: the walk reads it only as far as it goes.
    const QString walked = QStringLiteral("(select %1.ctid, %2 as hit from %3 where true%4 %5 "
                                          "LIMIT %6)")
                               .arg(name, condition, from, ownFilter, order)
                               .arg(FurtherPages * end);
    // The matches among the first rows of the walk (five pages' worth up to the page's end, at
    // most the reach of a walk for the first page) tell the share of rows that match. The walk
    // is taken whenever that share places the page within its reach: a twentieth of the rows
    // matching places its first page at the 480th row, where reading and sorting every match
    // read a twentieth of the table (5,000 of 100,000 customers). A search whose matches gather
    // later in the order finds too few. Beyond the reach of a first page's walk, it is taken only
    // when the share is fair and the walk passes fewer rows than there are matches (end / share
    // against share * the table's rows as its statistics last counted them; a table not counted
    // yet is taken as large): page 400 of a tenth of 100,000 customers walked the whole table
    // testing every row (a second), where its matches are read in tens of milliseconds.
    const qint64 reach = FurtherPages * Globals::PageSize;
    const qint64 probed = qMin(WalkedPages * end, reach);
    // The share at which the walk to the page with half as far again to spare stays within the
    // rows walked (FurtherPages).
    const qint64 fairShare = (3 * probed + 2 * FurtherPages - 1) / (2 * FurtherPages);
    const QString hits = QStringLiteral("(select count(*) from (select hit from walked LIMIT %1) "
                                        "as probe where hit)")
                             .arg(probed);
    const QString rows = QStringLiteral("(select nullif(greatest(reltuples, 0), 0) from pg_class "
                                        "where oid = '\"%1\"'::regclass)")
                             .arg(match.captured(2));
    const QString near = QStringLiteral("(%1 * %3 >= %4 or %1 >= %2 and coalesce(%1 * %1 * %5 >= "
                                        "%6::float8 * %7, true))")
                             .arg(hits)
                             .arg(fairShare)
                             .arg(reach)
                             .arg(end * probed)
                             .arg(rows)
                             .arg(end)
                             .arg(probed * probed);
    // The walk goes as far as the share says the page lies, with half as far again to spare
    // where its reach allows (the names of a city gather at the start of the order, where every
    // row of the first ones matched, and a page past their end walked the whole table), and at
    // least as far as a first page's walk reaches: it stops at the page's end, so only a walk
    // that does not find the page passes all of those rows. The order groups its rows by more
    // than their first characters: a brand character in the second place of the names met in
    // the rows probed thinned out after them, and a walk of half as far again found 22 rows of
    // its page before all 8,457 matches were read. Where it does not find the page, the matches
    // are read.
    const QString walk = QStringLiteral("(select array_agg(ctid) from (select ctid from (select "
                                        "ctid, hit from walked LIMIT (select greatest(%1 / "
                                        "greatest(%2, 1) + 1, %5))) as passed where hit LIMIT %3) "
                                        "as found where %4 having count(*) >= %3)")
                             .arg(3 * end * probed / 2)
                             .arg(hits)
                             .arg(end)
                             .arg(near)
                             .arg(reach);
    // A row that several tests find is among the matches of each: the first end rows of the list
    // are among the first end * tests of them all. The matches are read apart from the list's
    // order, behind OFFSET 0, and then sorted: planned with it, the planner may walk the sort
    // index through them (the trigram indexes' estimates of many matches), which reads most of
    // the table when they gather late in the order. A materialized CTE kept them apart as well,
    // at the cost of a copy of each match.
    const QString gathered
        = QStringLiteral("array(select %1.row_address from (%2 offset 0) as %1 %3 LIMIT %4)")
              .arg(name,
                   sortArms.join(ArmSeparator),
                   bytewiseOrder(db, order, keys, name, match.captured(2)))
              .arg(end * arms.size());
    // The first page of a search of one test, where the walk did not find it, from the matches
    // among the first rows of the order before all of them.
    const QString firstRows
        = start == 0 && sortArms.size() == 1
              ? matchesAmongFirstRows(db,
                                      match.captured(2),
                                      name,
                                      keys,
                                      sortArms.constFirst(),
                                      bytewiseOrder(db, order, keys, name, match.captured(2)),
                                      end,
                                      values)
              : QString();
    return QStringLiteral("with walked as materialized %1 select %2 from %3 where %4.ctid = "
                          "ANY(coalesce(%5, %6%7))%8 %9")
        .arg(walked,
             match.captured(1),
             from,
             name,
             walk,
             firstRows.isEmpty() ? QString() : firstRows + QStringLiteral(", "),
             gathered,
             ownFilter,
             order);
}

// PostgreSQL: a pattern whose longest text between wildcards has one or two characters gives
// the trigram indexes nothing to look up. The table's index of tagged pairs finds the rows where
// one of the searched columns holds each such run (Schema::patternPairsFunction()): exactly the
// rows that the condition matches when the pattern is one run between "%" wildcards, which are
// then the test of matchesOf() (comparing the columns of each match cost more than reading it).
// Otherwise the condition stays the exact test. A pattern with a run of three characters or more
// is found through the table's trigram index, column by column (matchesByColumn()): looked up
// through the pairs beside its condition, the planner combined them with the trigram indexes,
// whose rows are checked again, and computed each match's pairs anew, 3 s for a city's page. So
// is a pattern that begins with a letter or digit before its first wildcard ("1%"): the trigram
// index finds the columns whose text begins a word with it, where the pairs of a run held at a
// column's start or anywhere else are the same (every address holds a 1), and the list walked its
// order testing every row (2 s for 100,000 customers none of whom matched).
//
// The runs' pairs are computed in subqueries, values the planner does not see and takes each
// to keep a hundredth of the rows: with the condition's own estimate it reads the matches
// through the index and sorts them. An exact search asks for its run a second time with the
// value in sight, which costs nothing (the index reads a run's rows once): the planner reads
// the run's share of the rows from the statistics of the index, where a list that matchesFirst()
// does not page leaves it the choice between the matches and a walk of the sort index.
QString narrowedByPairs(const Database &db,
                        const Schema::TextIndexDef &index,
                        const QString &alias,
                        const QStringList &searched,
                        const QString &pattern,
                        const QString &condition,
                        QVariantMap &values)
{
    if (!runsOf(pattern, 3).isEmpty() || (!pattern.isEmpty() && pattern.front().isLetterOrNumber()))
        return matchesByColumn(db, index.table, alias, searched, pattern, condition, values);
    QStringList runs = runsOf(pattern, 1);
    if (runs.isEmpty())
        return condition;
    runs.removeDuplicates();
    QStringList columns;
    for (const QString &column : index.columns)
        columns << alias + column;
    QStringList places;
    for (const QString &column : searched)
        places << QString::number(index.columns.indexOf(column, Qt::CaseInsensitive) + 1);
    // A run's pairs compared with those of the rows, hidden from the planner or in its sight.
    const auto term = [&](const QString &run, const QString &placeholder, bool hidden) {
        values.insert(placeholder, run);
        const QString pairs
            = QStringLiteral("%1(%2,'{%3}')")
                  .arg(Schema::patternPairsFunction(), placeholder, places.join(QLatin1Char(',')));
        return Schema::rowPairsOf(columns) + QStringLiteral(" && ")
               + (hidden ? QStringLiteral("(select %1)").arg(pairs) : pairs);
    };
    QStringList terms;
    for (const QString &run : runs)
        terms << term(run, ShortPlaceholder.arg(terms.size()), true);
    if (loneRun(pattern).isEmpty())
        return QStringLiteral("(%1 and %2)").arg(condition, terms.join(QStringLiteral(" and ")));
    return matchesOf(
        index.table,
        alias,
        condition,
        {QStringLiteral("%1 and %2")
             .arg(terms.constFirst(), term(runs.constFirst(), ShownPlaceholder, false))});
}

// PostgreSQL: the page from start of a list whose search the pairs find exactly (sql otherwise,
// and for a statement of another shape than columns of one table, a condition and an order). The
// matches are sorted by their sort values and row addresses alone, and only the rows up to the
// page's end are read whole: sorting the whole rows copied each match, a seventh of the statement
// for a city's 5,000 customers.
QString addressesFirst(const QString &sql, qint64 start)
{
    if (!sql.contains(ShownPlaceholder))
        return sql;
    static const QRegularExpression list(
        QStringLiteral("^select ([^()]+?) from (\\w+)( as (\\w+))? where (.+) (order by [^()]+)$"),
        QRegularExpression::UseUnicodePropertiesOption
            | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = list.match(sql.trimmed());
    if (!match.hasMatch())
        return sql;
    const QString table = match.captured(2) + match.captured(3);
    const QString address = (match.captured(4).isEmpty() ? match.captured(2) : match.captured(4))
                            + QStringLiteral(".ctid");
    const QString &order = match.captured(6);
    return QStringLiteral("select ") + match.captured(1) + QStringLiteral(" from ") + table
           + QStringLiteral(" where ") + address + QStringLiteral(" = ANY(array(select ") + address
           + QStringLiteral(" from ") + table + QStringLiteral(" where ") + match.captured(5)
           + QLatin1Char(' ') + order + QStringLiteral(" LIMIT ")
           + QString::number(start + Globals::PageSize) + QStringLiteral(")) ") + order;
}

} // namespace FullText

} // namespace Server

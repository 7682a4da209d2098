#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Server {

class Database;

// Searches through SQLite's full-text tables of searched columns (<table>_trgm, trigram tokenizer;
// <table>_bigram, pairs of characters): a search of '%text%' reads the rows that hold the text
// instead of every row.
namespace FullText {

// condition, a search of columns of one table (each "column" or "alias.column") with pattern, in
// parentheses after "alias.rowid IN (...) and " on SQLite: the rows that the trigram table finds
// for the pattern's runs of three or more characters between its wildcards, or else that the
// table of pairs finds for its runs of two (or of one, a token of its own), never fewer
// than the pattern matches, so that the search reads the rows that hold them instead of every row
// (the query text is bound under :ktext, or :kpairs when it finds exactly the rows the pattern
// matches: one run between "%" wildcards of one or two characters, or of three and more that no
// case concerns or of ASCII letters that no searched column holds a look-alike of, which the
// trigram table matches within a column). On PostgreSQL, when the
// pattern's longest text between wildcards has one or two characters (below the trigram indexes'
// reach), condition and a test that the table's index of pairs answers (the pattern bound under
// :kshort); when it has a run of three or more, or begins with a letter or digit (a word's
// start), the same rows as the row addresses of each column's matches, which the table's trigram
// index finds ("alias.ctid = ANY(array(... union all ...))").
// condition alone for other patterns and for columns the full-text tables do not hold. condition
// is "(term or term ...)", one term for each column in turn. pattern is taken as LIKE takes it
// without an escape character (ESCAPE '' on PostgreSQL).
QString narrowed(Database &db,
                 const QString &table,
                 const QStringList &columns,
                 const QString &pattern,
                 const QString &condition,
                 QVariantMap &values);

// SQLite: the span of a table's rowids, which stands for its size where count(*) would read every
// row (numbers such as customers' begin at 10000); min and max each read one end of the table.
struct RowidSpan
{
    qint64 low = 0;
    qint64 rows = 0;
};
RowidSpan rowidSpan(Database &db, const QString &table);

// The most matches of a search that countStatement() counts for the page from start: a search
// with that many is said to hold at least that many (counting every match of a word that most rows
// hold took several times its page's time), and its page is read from a walk of the sort index.
qint64 countLimit(qint64 start);

// The statement that counts the rows of sql (a list without its final order), up to limit,
// straight from the table of pairs or of trigrams, when its only filter is a search narrowed to
// exactly the rows it matches, with values cut to the query text; empty otherwise.
QString countStatement(const QString &sql, QVariantMap &values, qint64 limit);

// The statement that counts, up to limit, the rows that the text table finds for sql (a list
// without its final order) where its filter holds a narrowing of its own table that finds exactly
// its search's matches and filters the list's own columns after it ("... and 类型=:kind"), with
// values cut to the query text; empty otherwise (countStatement() counts the list then). Those
// rows choose the page's statement as the list's matches do, and the statements that read the
// matches read each of them: counted whole, the list read every match's row.
QString choosingCountStatement(const QString &sql, QVariantMap &values, qint64 limit);

// SQLite: whether pageStatement() chooses the statement of a page of sql by its count of matches
// (sql holds a narrowing of its own table that finds exactly its matches). Without a count it
// places the rows up to the page's end by the kept order of the list's sort column when the text
// table finds few of them, takes the walk of the list's order with the filter alone when the
// first five pages' worth of rows hold the page, and returns sql itself otherwise. A narrowing
// that finds more than its matches (several runs) chooses without a count, by its rows in the
// text table.
bool choosesByCount(const QString &sql);

// The statement that reads the page of a search of count rows from start: sql itself (the matches
// read and sorted), or, when so many of the table's rows match that walking the list's sort index
// reaches the page sooner, sql with its narrowing as a filter of that walk ("+rowid IN", which no
// index serves) or without it (and values without its text): always so once most rows match. On
// PostgreSQL, which does not count (count is -1), a search that the pairs find exactly, or whose
// table's trigram index finds column by column, sorts its matches' row addresses and reads
// only the rows up to the page's end; the latter takes the page from a walk of the list's order
// instead when its first rows say that the page lies near and that the walk passes fewer rows than
// there are matches (a word that most rows hold). The list may filter its own columns after the
// search ("... and 类型=:kind order by ...").
QString
pageStatement(Database &db, const QString &sql, QVariantMap &values, qint64 count, qint64 start);

// SQLite: merges the segments of each text table that holds more than a few into one, a few
// hundred pages in each write transaction. Every token a search looks up is read from each segment
// of its table, and its rows merged across them: the first search of several runs of 100,000
// customers, whose table held ten segments, ran a third of its instructions for that. Returns the
// text tables merged; none on PostgreSQL. Throws DbError.
QStringList mergeSegments(Database &db);

} // namespace FullText

} // namespace Server

#pragma once

#include "database.h"
#include "globals.h"
#include "schemadefs.h"

#include <QRegularExpressionMatch>
#include <QString>
#include <QVariantMap>

#include <optional>

// The statements of a list's pages and counts, made from the list's own statement: its order
// reversed or left out, a document list's search split into its set of matches and each header's
// test, the count that reads the fewest rows, and a deep page read as its keys first.
namespace Server::ListShapes {

// Lists read from their start up to this row by OFFSET; a page past it is found from the count,
// and one in the back half of the list from its end.
constexpr qint64 DeepRows = 10000;
// Pages from this row on are read by keysFirst.
constexpr qint64 KeysFirstRows = 10 * Globals::PageSize;
// PostgreSQL: the placeholder of the numbers of the few documents a document list's search
// found, bound as a JSON array. Each page of such a list is read by keysFirst: the documents
// found are sorted by their own columns, and their parties read for the page's rows alone.
inline const QString FoundDocuments = QStringLiteral(":kfound");
// PostgreSQL: a value of a document list's search that finds more documents than it reads by
// their numbers, but where most headers do not hold the key: its count reads the numbers found
// through the search tables and the lines' index (linesFoundFirst), where a key that most headers
// hold is counted by testing each header. No statement names it.
inline const QString CountsFoundNumbers = QStringLiteral(":kcountsfound");

// A document list's search on SQLite split as searchShapes finds it: matched is the list with the
// keys found alone, walked the list with each header's test alone, found the keys' statement and
// number the column they name; all empty when the list holds no such search.
struct SearchShapes
{
    QString matched;
    QString walked;
    QString found;
    QString number;
};

// A count's statement and what it reads.
struct CountStatement
{
    QString sql;
    Database::CountReads reads = Database::CountReads::AnyColumn;
};

// Whether each character of sql is outside quotes and brackets.
QList<bool> topLevelOf(const QString &sql);
// The place of the bracket that closes the one opened at open in sql; -1 when none does.
qsizetype closingBracket(const QString &sql, qsizetype open);
// The place of the bracket that opens the one closed at close in sql; -1 when none does.
qsizetype openingBracket(const QString &sql, qsizetype close);
// The parts of text that joiner joins outside quotes and brackets, as their places (begin, end)
// or as texts; text alone where joiner joins nothing there.
QList<std::pair<qsizetype, qsizetype>> topLevelSpans(const QString &text, const QString &joiner);
QStringList topLevelParts(const QString &text, const QString &joiner);
// text trimmed, without the brackets that enclose the whole of it.
QString unbracketed(const QString &text);
// The head of a select of the keys of table's parties found by their name, each named column
// (namedParty writes it; a count tells the parties' documents by it).
QString partiesFoundSelect(const QString &key, const QString &column, const QString &table);
// The schema's definition of table, or null; whether column alone is table's primary key;
// whether one of the schema's plain indexes of table begins with column; whether column holds
// text (whose prefixes are ranges of an index of it).
const Schema::TableDef *tableDefOf(const QString &table);
bool isKeyOf(const QString &table, const QString &column);
bool leadsAnIndex(const QString &table, const QString &column);
bool holdsText(const QString &table, const QString &column);
// Whether a list's filter compares no column at all (every filter given "%").
bool comparesNothing(const QString &filter);
// Whether a list's filter compares nothing but that a row of H (under header) has a line of a known
// item, by H's column key ("(1=1) and exists (select 1 from L as line inner join 物料仓库主表 as item
// on ...)", the lines a list of documents with lines requires, see searchOf): a count of it reads
// H's keys alone, and the lines' and items' rows.
bool comparesOnlyLines(const QString &filter, const QString &header, QString &key);

// The first text after which no text that begins with prefix comes, in the order of code points
// (SQLite's, and that of a bytewise collation of PostgreSQL); empty where prefix ends with the
// last code point.
QString pastPrefix(const QString &prefix);

QString withoutFinalOrder(const QString &sql);
QString reversedOrder(const QString &sql);
QRegularExpressionMatch setOfMatches(const QString &sql);
// The values of the placeholders that sql holds.
QVariantMap boundIn(const QString &sql, const QVariantMap &values);
// sql with its placeholder from (a ":" and a name) named to wherever it stands alone, not
// followed by more of a name.
QString withPlaceholderRenamed(const QString &sql, const QString &from, const QString &to);
SearchShapes searchShapes(const QString &sql);
QString walkedPastMatches(Database &db, const QString &sql, qint64 count, qint64 start);
// Whether a page's values bind a document list's set of matches (firstPageOfMatches read it
// whole and bound its members to the page) of more members than a page holds.
bool bindsSetOfMatches(const QVariantMap &values);
// The page of pageRows rows (a whole page but at a list's end) from start.
QString firstPageOfMatches(Database &db,
                           const SearchShapes &shapes,
                           QVariantMap &values,
                           qint64 start,
                           qint64 pageRows = Globals::PageSize);
CountStatement countStatementOf(const QString &filtered, bool sqlite);
// SQLite: statement, a count of a list of H joined to its party P that its set of matches
// drives ("select count(*) from H as a where +a.c in (select k from P) and (filter)", see
// countStatementOf), without the test of each match's party where every row of H names a party
// on file (missingKeys finds none missing, kept while no key changes): each match is then counted
// from the set's index alone, where its row and its party's were read at random. statement as
// it is otherwise.
CountStatement withoutPartyLookUps(Database &db, const CountStatement &statement);
// SQLite: statement, a count "select count(*) from H as a where <filter>" whose filter passes only
// rows whose key is in a set of matches (setOfMatches, a condition joined by "and"), as the
// set's members made distinct and sorted first (sorted_members, see addSortedMembers), each
// looked up in H's key in that order with the rest of the filter: SQLite built an index of the
// members first, then looked each up (a colour of a tenth of the items: 20,000 numbers of
// deliveries). The selects of a set give the same column of the documents, of one type.
// statement as it is otherwise.
CountStatement membersCountedFirst(const CountStatement &statement);
// PostgreSQL: statement, a count of a document list (countStatementOf) searched in its header's own
// columns and its lines' items as a walk of the list tests them ("((a.x LIKE ..) or exists (select
// 1 from L as line inner join 物料仓库主表 as item on ... and (<items>)))"), as the rows whose
// numbers the headers' search tables and the lines' index of their items find (values takes the
// search tables' own), without the test of each row's party where every row of H names a party
// on file (missingKeys): each header was read and tested, and the lines' matches hashed, for a
// colour of a tenth of the items. Only where values hold CountsFoundNumbers; statement as it is
// otherwise.
CountStatement linesFoundFirst(Database &db, const CountStatement &statement, QVariantMap &values);
// The count of filtered (a list's statement without its order) searched for a prefix of its
// table's key that all but a few keys hold, on SQLite and under PostgreSQL's bytewise
// collations; nullopt for any other list.
std::optional<qint64>
countByPrefixRange(Database &db, const QString &filtered, const QVariantMap &values);
QString keysFirst(Database &db, const QString &sql, QVariantMap &values, qint64 start, int rows);
// filter (a list's test of each header, in the select list of a walk of tables) with each test of
// a party's row read by its key (searchOf's "exists (select 1 from P as party where party.k=h.c
// and (...))", namedParty's "(select N from P where k=h.c)") made the same test of the row that
// tables join by that key (inner or left): a row that names no party fails either way.
QString partiesTestedJoined(const QString &tables, const QString &filter);
QString
ofPartyGroup(Database &db, const QString &sql, QVariantMap &values, qint64 &start, int rows);

} // namespace Server::ListShapes

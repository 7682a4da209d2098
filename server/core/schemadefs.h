#pragma once

// Declarations behind Schema::create and Schema::upgrade: the table list, the rights catalogue,
// the dialect mapping and a snapshot of what a database holds.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Server {

class Database;

namespace Schema {

enum class ColumnType {
    Integer,
    Real,
    Numeric,
    VarChar,
    Text,
    Date,
    DateTime,
    Identity,
    BigIdentity
};

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Integer;
    int length = 0; // varchar length, numeric precision
    int scale = 0;  // numeric scale
    bool notNull = false;
    bool widen = false; // an older database may hold it narrower (or as integer): upgrade widens it

    ColumnDef required() const
    {
        ColumnDef c = *this;
        c.notNull = true;
        return c;
    }
    ColumnDef widened() const
    {
        ColumnDef c = *this;
        c.widen = true;
        return c;
    }
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QStringList key; // primary key columns (identity columns carry their own)

    const ColumnDef *column(const QString &name) const;
};

// A secondary index on the columns that lists and queries sort, search, join or range on: line
// tables by their document's number, headers by date and party, the stock journal by item and
// date, registers by name, the cost roll-up's scratch rows by session token.
struct IndexDef
{
    enum class Kind {
        Plain,
        // PostgreSQL only: one GIN trigram index per table of all its searched columns, which
        // serves LIKE and ILIKE with a pattern of any shape ('%text%' too) on any one of them. It
        // needs the extension pg_trgm. One index instead of one per column: the planner opens
        // and sizes every index of a table each time a statement names the table, and a search
        // names it once for each column.
        Trigrams,
        // PostgreSQL only: one GIN index per table of the characters and pairs of neighbouring
        // characters of all its searched columns together (rowPairsFunction()), for patterns
        // whose texts between wildcards have one or two characters, which give the trigram
        // indexes nothing to look up. One index instead of one per column: a row written
        // updates one index of pairs, and a search is one index condition.
        Pairs,
    };

    QString table;
    QStringList columns;
    Kind kind = Kind::Plain;
    // Columns the index keeps in descending order (a document list's order: newest first), and
    // those of them whose nulls come last, as a list's "desc NULLS LAST" sorts them; a plain
    // "desc" puts nulls first on PostgreSQL, and an index in another order than the list's makes
    // it sort the rows it walks.
    QStringList descending;
    QStringList nullsLast;

    // table_column for one column (the name earlier databases have), table_c1_c2 for more;
    // table_column_trigrams and table_column_pairs for the table's indexes of searched columns.
    QString name() const
    {
        if (kind == Kind::Pairs)
            return table + QStringLiteral("_column_pairs");
        if (kind == Kind::Trigrams)
            return table + QStringLiteral("_column_trigrams");
        return table + QLatin1Char('_') + columns.join(QLatin1Char('_'));
    }
    QString createSql(bool postgres = false) const;
};

// Index entries as the index tables declare them: a table and its columns, comma-separated.
struct IndexEntry
{
    const char *table;
    const char *columns; // comma-separated
};

// The index definitions of entries, one each.
QList<IndexDef> indexesOf(const IndexEntry *begin, const IndexEntry *end);

// PostgreSQL: the IMMUTABLE functions that the indexes of pairs rest on, and the statements that
// create them. rowPairsFunction()(VARIADIC text[]) gives the characters and pairs of neighbouring
// characters of each lower-cased text, each tagged with the text's place among the arguments
// ("3:ab"; a null text gives none, and no pair spans two texts). patternPairsFunction()(run,
// places) gives the lower-cased run of one or two characters tagged with each of the places. So
// a column at place i ILIKE '%run%' (ESCAPE '') exactly when rowPairs(..., column, ...) holds
// "i:run", and a row matches in one of the places exactly when its pairs overlap (&&) those of
// the run; an index of rowPairs(all searched columns) answers that for any choice of them.
const QString &rowPairsFunction();
const QString &patternPairsFunction();
// rowPairsFunction() over columns, as the table's index of pairs is made of them.
QString rowPairsOf(const QStringList &columns);
QStringList pairsFunctionsSql();

// SQLite: the searched columns of one table (those that get trigram indexes on PostgreSQL) kept in
// a full-text table of their own, <table>_trgm, with the trigram tokenizer: it finds the rows that
// hold a text of three or more characters in any of the columns from its index, where LIKE
// '%text%' reads every row. Triggers on the table keep it current; it holds its own copy of the
// texts, so a row is removed from it by rowid alone.
//
// Two characters (most Chinese search words) are below the trigram tokenizer's reach, so the same
// columns also go into <table>_bigram: every pair of neighbouring characters of a column, and
// every character alone, lower-cased as LIKE compares them (ASCII only), written as the hex of its
// UTF-8 bytes, one token each (positions from TextPositions), made by the view
// <table>_chars_source. A search of one character so reads one token's rows (as a prefix query of
// the pairs it read every pair that begins with the character, three times a page's time for a
// brand's character). It stores no texts (contentless), so its triggers remove a row by the
// tokens the row held, read from the view before the row changes.
struct TextIndexDef
{
    QString table;
    QStringList columns;

    QString name() const { return table + QStringLiteral("_trgm"); }
    QString bigramName() const { return table + QStringLiteral("_bigram"); }
    QString bigramSourceName() const { return table + QStringLiteral("_chars_source"); }
    // The views of earlier releases, whose tokens left out single characters (and before that the
    // last character): a database that has one gets the table of pairs anew.
    QStringList retiredBigramSourceNames() const
    {
        return {table + QStringLiteral("_pairs_source"), table + QStringLiteral("_bigram_source")};
    }
    // The triggers that keep it current, then the statements that build it afresh from the table.
    QStringList triggerNames() const;
    QStringList createSql(const TableDef &definition) const;
    // The same for the table of pairs and its view (SQLite).
    QStringList bigramTriggerNames() const;
    QStringList bigramSql(const TableDef &definition) const;
};

// SQLite: for each index of a searched table's names (the order of its lists) whose key is the
// table's rowid, an index of the key and the name: the names of the rows that a search of pairs
// finds are read from it, far fewer pages than their rows, and only the rows of the page that
// come first in their order are read from the table.
const QList<IndexDef> &sortKeyIndexes();

// SQLite: the table of the positions 1..n whose characters the pair tables' triggers take, and
// the statements that create and fill it.
const QString &textPositionsTable();
QStringList textPositionsSql();

// SQLite: the changes of every table but the cost roll-up's work tables, counted by triggers in
// TableChanges (one row per table), so that a list's kept count lasts across commits that touch
// none of the tables it reads.
const QString &changesTable();
QStringList changesTableSql();
bool countsChanges(const TableDef &table);
QStringList changeTriggerNames(const TableDef &table);
QStringList changeTriggerSql(const TableDef &table);
// SQLite: a second count of each such table's changes in TableChanges (its row named by
// keyChangesName), of those that can change which rows a join finds: rows added or removed, and
// updates of its key or of its integer columns (the numbers by which a row names another table's
// row). A count that reads no other column of its tables lasts across the other changes (an
// edited remark, a payment's state).
QString keyChangesName(const QString &table);
QStringList keyChangeColumns(const TableDef &table);
QStringList keyChangeTriggerNames(const TableDef &table);
QStringList keyChangeTriggerSql(const TableDef &table);
// PostgreSQL: statement triggers on each such table that notify ChangeListener::changesChannel()
// with the table's name, and with its keyChangesName for inserts, deletes and updates of its
// keyChangeColumns, and add the name to the session's changed names, which the functions that
// follow keep and hand over (Database takes them after a commit of its own).
const QString &noticeFunction();
const QString &takenChangesFunction();
QStringList noticeFunctionsSql();
// The trigger of any change, then that of changes of keys.
QStringList noticeTriggerNames(const TableDef &table);
QStringList noticeTriggerSql(const TableDef &table);

struct RightDef
{
    int id;
    QString module;
    QString function;
};

// Every table of the current shape.
const QList<TableDef> &tables();
// The declared spelling of a column whose name PostgreSQL answers folded to lower case ("price"
// gives "Price"); any other name as it stands.
QString declaredSpelling(const QString &name);
const TableDef &table(const QString &name);
// The definition of a table's column, null when the table or the column is none of the schema's.
const ColumnDef *column(const QString &table, const QString &column);
const QList<IndexDef> &indexes();
// Indexes that earlier databases have and wider ones replace: a header's by its party alone (its
// index by party and number reads a party's documents' numbers from the index alone) and the lines'
// by their document alone (by document and item, each document's test of its line's item reads the
// index alone). The upgrade drops them.
const QList<IndexDef> &retiredIndexes();
// The indexes of the document lists' lines by item and number.
const QList<IndexDef> &lineItemIndexes();
// The trigram indexes of the columns that lists compare with a typed search text, one per table.
const QList<IndexDef> &searchIndexes();
// The indexes of pairs of the same columns, one per table.
const QList<IndexDef> &pairIndexes();
// PostgreSQL: the indexes of searched columns that earlier databases have (trigrams and pairs
// of one column each, then untagged pairs per table), and the functions they rest on (name and
// argument types); the upgrade drops them.
QStringList retiredSearchIndexes();
const QList<std::pair<QString, QString>> &retiredPairsFunctions();
// The same columns per table, for SQLite's full-text tables; textIndex(table) is null for a
// table without searched columns.
const QList<TextIndexDef> &textIndexes();
const TextIndexDef *textIndex(const QString &table);

// The rights catalogue of a new database, and the rights that the upgrade adds to an older one
// (a subset of the catalogue). Right 93 is added on its own: every account is given it.
const QList<RightDef> &rightsCatalogue();
const QList<RightDef> &upgradeRights();
constexpr int CostRight = 93;

// Dialect mapping.
QString columnSql(const Database &db, const ColumnDef &column);
QString createTableSql(const Database &db, const TableDef &table);
// The type as the database reports it for a column of this definition (lower case, no blanks).
QString reportedType(const Database &db, const ColumnDef &column);

// What a database holds: tables and their columns with the type each reports, names lower-cased.
class Shape
{
public:
    static Shape read(Database &db);

    bool hasTable(const QString &table) const;
    bool hasColumn(const QString &table, const QString &column) const;
    // Reported type (lower case, blanks removed); empty when the column is missing.
    QString columnType(const QString &table, const QString &column) const;
    QStringList columns(const QString &table) const; // in table order, lower case
    // Primary key columns in key order (SQLite only; PostgreSQL tables never need it).
    QStringList keyColumns(const QString &table) const;
    bool hasObject(const QString &name) const; // an index, trigger, virtual table or function
    // PostgreSQL: the extension pg_trgm is in the database; it is not but the server has it and
    // the account may create it (the CREATE right on the database).
    bool hasTrigrams() const { return m_trigrams; }
    bool trigramsCreatable() const { return m_trigramsCreatable; }

private:
    struct Column
    {
        QString name;
        QString type;
        int keyPosition; // 0: not part of the primary key
    };
    QHash<QString, QList<Column>> m_tables;
    QStringList m_objects; // names of indexes, triggers and virtual tables, lower case
    bool m_trigrams = false;
    bool m_trigramsCreatable = false;
};

// Length of a reported character type (varchar(n), char(n)), 0 for any other type.
int varcharLength(const QString &reportedType);

// Creates the missing tables of the current shape with their indexes and triggers; returns the
// names of the tables created.
QStringList createMissingTables(Database &db, const Shape &shape);
// Creates the missing indexes, triggers and full-text tables of existing tables, and drops the
// ones of earlier databases that these replace.
void createMissingCompanions(Database &db, const Shape &shape);
// Whether createMissingCompanions() has work to do.
bool companionsMissing(const Database &db, const Shape &shape);

} // namespace Schema

} // namespace Server

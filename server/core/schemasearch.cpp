#include "changelistener.h"
#include "schemadefs.h"

namespace Server {

namespace Schema {

namespace {

// Columns that lists compare with a typed search text (LIKE '%text%'), each of which gets a
// trigram index on PostgreSQL, and the columns of each table together a full-text table on SQLite:
// a search that finds few rows then reads them from the indexes instead of walking the sort index
// through the whole table. A list ORs its searched columns, and
// the planner can use the indexes only when every column of the OR has one, so each list's
// columns are here in full. Left out: columns compared with a value chosen from a list (warehouse,
// paid state, formula class), which the other conditions and indexes narrow, and the user log's
// description, searched within a date range that its date index serves (a trigram index there
// would cost every write, which logs a line).
const IndexEntry searchedColumns[] = {
    {"客户资料", "名称,联系人,财务联系人,地址,电话,手机,邮箱,传真,付款,币别,标记,业务员,备注"},
    {"供应商", "名称,联系人,地址,电话,手机,邮箱,传真,付款,币别,银行卡,备注"},
    {"开票资料", "名称,联系人,地址,电话,税号,帐号,开户行"},
    {"物料仓库主表", "货号,颜色,原货号,分类,环保,适用范围,备注"},
    {"配方主表", "色粉编号,颜色,用料,备注,配料比例,类别,国际色号,产品编号,产品名称,环保"},
    {"副本主表", "色粉编号,颜色,用料,备注,类别,国际色号,产品编号,产品名称"},
    {"物料进仓主表", "备注"},
    {"物料退货主表", "备注"},
    {"物料转移主表", "备注"},
    {"物料报损主表", "备注"},
    {"库存盘点", "备注"},
    {"配粉明细", "备注"},
    {"生产主表", "备注"},
    {"报损主表", "报损单号,备注"},
    {"报价主表", "报价单号,attn,fm,备注"},
    {"供应商报价主表", "报价单号,attn,fm,备注"},
    {"送货主表", "送货单号,备注"},
    {"退货主表", "退货单号,备注"},
    {"收款主表", "收款人,备注"},
    {"付款主表", "备注"},
};

// Each table with searched columns, and those columns.
const QList<IndexDef> &searchedTables()
{
    static const QList<IndexDef> list
        = indexesOf(std::begin(searchedColumns), std::end(searchedColumns));
    return list;
}

} // namespace

const QString &rowPairsFunction()
{
    static const QString name = QStringLiteral("column_pairs");
    return name;
}

const QString &patternPairsFunction()
{
    static const QString name = QStringLiteral("searched_pairs");
    return name;
}

QString rowPairsOf(const QStringList &columns)
{
    return rowPairsFunction() + QLatin1Char('(') + columns.join(QLatin1Char(','))
           + QLatin1Char(')');
}

QStringList pairsFunctionsSql()
{
    // substr and length count characters, not bytes. The pairs of a row are declared as costly
    // as computing them is (COST 100, some microseconds a row): declared cheap, they let the
    // planner read a table whole computing every row's pairs for a run most rows hold, though it
    // charges them as well to each row a bitmap of their index reads, where they are not
    // computed. They are left as they come, repeats too: the index keeps each once. The
    // pattern's function is PL/pgSQL, compiled once per connection: a SQL function with a query
    // is planned again at each call.
    const QString head = QStringLiteral("CREATE OR REPLACE FUNCTION %1(%2) RETURNS text[] "
                                        "LANGUAGE %3 IMMUTABLE PARALLEL SAFE %4AS $$%5$$");
    return {head.arg(rowPairsFunction(),
                     QStringLiteral("VARIADIC t text[]"),
                     QStringLiteral("sql"),
                     QStringLiteral("COST 100 "),
                     QStringLiteral("SELECT array(SELECT i||':'||substr(l,n,w) FROM unnest(t) "
                                    "WITH ORDINALITY AS c(v,i), lower(v) AS l, "
                                    "generate_series(1,length(l)) AS n, "
                                    "generate_series(1,2) AS w)")),
            head.arg(patternPairsFunction(),
                     QStringLiteral("r text, places int[]"),
                     QStringLiteral("plpgsql"),
                     QString(),
                     QStringLiteral("BEGIN RETURN array(SELECT i||':'||lower(r) "
                                    "FROM unnest(places) AS i); END"))};
}

namespace {

// One index of kind per table of searched columns, over all of them.
QList<IndexDef> searchedTableIndexes(IndexDef::Kind kind)
{
    QList<IndexDef> l;
    for (const IndexDef &entry : searchedTables())
        l.append({entry.table, entry.columns, kind, {}, {}});
    return l;
}

} // namespace

const QList<IndexDef> &searchIndexes()
{
    static const QList<IndexDef> list = searchedTableIndexes(IndexDef::Kind::Trigrams);
    return list;
}

const QList<IndexDef> &pairIndexes()
{
    static const QList<IndexDef> list = searchedTableIndexes(IndexDef::Kind::Pairs);
    return list;
}

QStringList retiredSearchIndexes()
{
    QStringList names;
    for (const IndexDef &entry : searchedTables()) {
        for (const QString &column : entry.columns) {
            for (const char *suffix : {"_trgm", "_pairs"})
                names << entry.table + QLatin1Char('_') + column + QLatin1String(suffix);
        }
        names << entry.table + QStringLiteral("_pairs");
    }
    return names;
}

const QList<std::pair<QString, QString>> &retiredPairsFunctions()
{
    static const QList<std::pair<QString, QString>> functions{
        {QStringLiteral("search_pairs"), QStringLiteral("text")},
        {QStringLiteral("row_pairs"), QStringLiteral("text[]")},
        {QStringLiteral("pattern_pairs"), QStringLiteral("text")},
    };
    return functions;
}

const QList<TextIndexDef> &textIndexes()
{
    static const QList<TextIndexDef> list = [] {
        QList<TextIndexDef> l;
        for (const IndexDef &entry : searchedTables())
            l.append({entry.table, entry.columns});
        return l;
    }();
    return list;
}

const QList<IndexDef> &sortKeyIndexes()
{
    static const QList<IndexDef> list = [] {
        QList<IndexDef> l;
        for (const IndexDef &index : indexes()) {
            if (!textIndex(index.table))
                continue;
            const TableDef &definition = table(index.table);
            const ColumnDef *key = definition.key.size() == 1
                                       ? definition.column(definition.key.constFirst())
                                       : nullptr;
            // An index of a sort column alone, or of the sort column and the key (a register's
            // whole order).
            const bool sorted
                = index.columns.size() == 1
                  || (index.columns.size() == 2 && key
                      && index.columns.at(1).compare(key->name, Qt::CaseInsensitive) == 0);
            if (sorted && key && key->type == ColumnType::Integer)
                l.append({index.table,
                          {key->name, index.columns.constFirst()},
                          IndexDef::Kind::Plain,
                          {},
                          {}});
        }
        return l;
    }();
    return list;
}

const TextIndexDef *textIndex(const QString &table)
{
    for (const TextIndexDef &index : textIndexes()) {
        if (index.table.compare(table, Qt::CaseInsensitive) == 0)
            return &index;
    }
    return nullptr;
}

QStringList TextIndexDef::triggerNames() const
{
    return {name() + QStringLiteral("_insert"),
            name() + QStringLiteral("_update"),
            name() + QStringLiteral("_delete")};
}

namespace {

// The columns whose update changes a text table's entries of a row: the searched ones, and the
// integer key that is the row's rowid.
QStringList updatedColumns(const QStringList &columns, const TableDef &definition)
{
    QStringList updated = columns;
    if (definition.key.size() == 1) {
        const ColumnDef *key = definition.column(definition.key.constFirst());
        if (key && key->type == ColumnType::Integer)
            updated << key->name;
    }
    return updated;
}

// A text table kept current by triggers, made anew: its triggers and itself dropped, then
// created and filled, and its insert, update and delete triggers (names in that order) adding
// and removing a row's entries.
QStringList keptTextTableSql(const QString &textTable,
                             const QStringList &triggers,
                             const QString &create,
                             const QString &fill,
                             const QString &table,
                             const QStringList &updated,
                             const QString &added,
                             const QString &removed)
{
    QStringList sql;
    for (const QString &trigger : triggers)
        sql << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger);
    sql << QStringLiteral("DROP TABLE IF EXISTS %1").arg(textTable) << create << fill
        << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
               .arg(triggers.at(0), table, added)
        << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
               .arg(triggers.at(1), updated.join(QLatin1Char(',')), table, removed, added)
        << QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
               .arg(triggers.at(2), table, removed);
    return sql;
}

} // namespace

QStringList TextIndexDef::createSql(const TableDef &definition) const
{
    const QString list = columns.join(QLatin1Char(','));
    const QString added
        = QStringLiteral("INSERT OR REPLACE INTO %1(rowid,%2) VALUES(NEW.rowid,NEW.%3);")
              .arg(name(), list, columns.join(QStringLiteral(",NEW.")));
    const QString removed = QStringLiteral("DELETE FROM %1 WHERE rowid=OLD.rowid;").arg(name());
    return keptTextTableSql(
        name(),
        triggerNames(),
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2,tokenize='trigram')")
            .arg(name(), list),
        QStringLiteral("INSERT INTO %1(rowid,%2) SELECT rowid,%2 FROM %3").arg(name(), list, table),
        table,
        updatedColumns(columns, definition),
        added,
        removed);
}

namespace {

// The pairs of one column of the table's row, and each of its characters alone, as bigram tokens
// (the last character's twice).
QString columnPairs(const QString &table, const QString &column)
{
    const QString value = table + QLatin1Char('.') + column;
    return QStringLiteral("(SELECT group_concat(hex(lower(substr(%1,n,2)))||' '||"
                          "hex(lower(substr(%1,n,1))),' ') FROM %2 WHERE n<=length(%1)) AS %3")
        .arg(value, textPositionsTable(), column);
}

// Longer than any searched column can be: each is a varchar of at most a few hundred characters.
constexpr int TextPositions = 65536;

} // namespace

QStringList TextIndexDef::bigramTriggerNames() const
{
    return {bigramName() + QStringLiteral("_insert"),
            bigramName() + QStringLiteral("_update"),
            bigramName() + QStringLiteral("_delete"),
            bigramName() + QStringLiteral("_replaced")};
}

// The pairs of each row are written once, in a view that the table of pairs is filled from and
// that its triggers read the row's pairs from: every connection holds the schema parsed, and a
// trigger of its own for each column (four per table) made the pairs the largest part of it. A
// row's pairs are removed before its old values go (BEFORE DELETE and BEFORE UPDATE), and added
// once its new values are there.
QStringList TextIndexDef::bigramSql(const TableDef &definition) const
{
    const QString list = columns.join(QLatin1Char(','));
    QStringList pairs;
    for (const QString &column : columns)
        pairs << columnPairs(table, column);
    const QString source = bigramSourceName();
    const QString added = QStringLiteral("INSERT INTO %1(rowid,%2) SELECT * FROM %3 WHERE id=%4;")
                              .arg(bigramName(), list, source);
    const QString removed
        = QStringLiteral("INSERT INTO %1(%1,rowid,%2) SELECT 'delete',* FROM %3 WHERE id=%4;")
              .arg(bigramName(), list, source);
    const QStringList triggers = bigramTriggerNames();
    const QString updated = updatedColumns(columns, definition).join(QLatin1Char(','));
    QStringList sql;
    for (const QString &trigger : triggers)
        sql << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger);
    for (const QString &view : retiredBigramSourceNames())
        sql << QStringLiteral("DROP VIEW IF EXISTS %1").arg(view);
    sql << QStringLiteral("DROP VIEW IF EXISTS %1").arg(source)
        << QStringLiteral("DROP TABLE IF EXISTS %1").arg(bigramName())
        << QStringLiteral(
               "CREATE VIRTUAL TABLE %1 USING fts5(%2,content='',detail=column,tokenize='ascii')")
               .arg(bigramName(), list)
        << QStringLiteral("CREATE VIEW %1 AS SELECT rowid AS id,%2 FROM %3")
               .arg(source, pairs.join(QLatin1Char(',')), table)
        << QStringLiteral("INSERT INTO %1(rowid,%2) SELECT * FROM %3")
               .arg(bigramName(), list, source)
        << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
               .arg(triggers.at(0), table, added.arg(QStringLiteral("NEW.rowid")))
        << QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 BEGIN %4 END")
               .arg(triggers.at(3), updated, table, removed.arg(QStringLiteral("OLD.rowid")))
        << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 END")
               .arg(triggers.at(1), updated, table, added.arg(QStringLiteral("NEW.rowid")))
        << QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 BEGIN %3 END")
               .arg(triggers.at(2), table, removed.arg(QStringLiteral("OLD.rowid")));
    return sql;
}

const QString &textPositionsTable()
{
    static const QString name = QStringLiteral("TextPositions");
    return name;
}

QStringList textPositionsSql()
{
    return {QStringLiteral("CREATE TABLE %1(n INTEGER PRIMARY KEY)").arg(textPositionsTable()),
            QStringLiteral("INSERT INTO %1(n) WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL "
                           "SELECT n+1 FROM p WHERE n<%2) SELECT n FROM p")
                .arg(textPositionsTable())
                .arg(TextPositions)};
}

const QString &changesTable()
{
    static const QString name = QStringLiteral("TableChanges");
    return name;
}

QStringList changesTableSql()
{
    return {QStringLiteral("CREATE TABLE %1(tablename varchar(64) PRIMARY KEY, changes integer "
                           "NOT NULL)")
                .arg(changesTable())};
}

bool countsChanges(const TableDef &table)
{
    // Rows of one transaction, written and dropped in bulk, which no list reads.
    return table.name != QStringLiteral("物料货价计算表")
           && table.name != QStringLiteral("物料计算明细表");
}

QStringList changeTriggerNames(const TableDef &table)
{
    return {table.name + QStringLiteral("_changes_insert"),
            table.name + QStringLiteral("_changes_update"),
            table.name + QStringLiteral("_changes_delete")};
}

namespace {

// The row of counter in TableChanges and the triggers (names: after an insert, an update, a
// delete) that count table's changes in it; updates only of columns where they are given.
QStringList countingTriggerSql(const TableDef &table,
                               const QStringList &triggers,
                               const QString &counter,
                               const QStringList &columns = {})
{
    const QString body = QStringLiteral(" ON %1 BEGIN UPDATE %2 SET changes=changes+1 "
                                        "WHERE tablename='%3'; END")
                             .arg(table.name, changesTable(), counter);
    return {QStringLiteral("INSERT OR IGNORE INTO %1(tablename,changes) VALUES('%2',0)")
                .arg(changesTable(), counter),
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT").arg(triggers.at(0)) + body,
            QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE").arg(triggers.at(1))
                + (columns.isEmpty() ? QString() : QStringLiteral(" OF ") + columns.join(u','))
                + body,
            QStringLiteral("CREATE TRIGGER %1 AFTER DELETE").arg(triggers.at(2)) + body};
}

} // namespace

QStringList changeTriggerSql(const TableDef &table)
{
    return countingTriggerSql(table, changeTriggerNames(table), table.name);
}

QString keyChangesName(const QString &table)
{
    return table + QStringLiteral(":keys");
}

QStringList keyChangeColumns(const TableDef &table)
{
    QStringList columns = table.key;
    for (const ColumnDef &c : table.columns) {
        const bool key = c.type == ColumnType::Integer || c.type == ColumnType::Identity
                         || c.type == ColumnType::BigIdentity;
        if (key && !columns.contains(c.name, Qt::CaseInsensitive))
            columns << c.name;
    }
    return columns;
}

QStringList keyChangeTriggerNames(const TableDef &table)
{
    return {table.name + QStringLiteral("_keys_insert"),
            table.name + QStringLiteral("_keys_update"),
            table.name + QStringLiteral("_keys_delete")};
}

QStringList keyChangeTriggerSql(const TableDef &table)
{
    return countingTriggerSql(
        table, keyChangeTriggerNames(table), keyChangesName(table.name), keyChangeColumns(table));
}

const QString &noticeFunction()
{
    static const QString name = QStringLiteral("table_changed");
    return name;
}

const QString &takenChangesFunction()
{
    static const QString name = QStringLiteral("table_changes_taken");
    return name;
}

QStringList noticeFunctionsSql()
{
    // The names a session has changed are kept in a setting of the session, each between line
    // feeds: a rollback takes the setting back with the changes.
    const QString setting = QStringLiteral("'tintora.changed'");
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$"
                           "DECLARE c text := coalesce(current_setting(%2, true), ''); "
                           "n text := E'\\n'||TG_ARGV[0]||E'\\n'; "
                           "BEGIN PERFORM pg_notify('%3', TG_ARGV[0]); "
                           "IF strpos(c, n) = 0 THEN PERFORM set_config(%2, c||n, false); END IF; "
                           "RETURN NULL; END$$")
                .arg(noticeFunction(), setting, ChangeListener::changesChannel()),
            QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS text LANGUAGE plpgsql AS $$"
                           "DECLARE c text := current_setting(%2, true); "
                           "BEGIN IF c <> '' THEN PERFORM set_config(%2, '', false); END IF; "
                           "RETURN c; END$$")
                .arg(takenChangesFunction(), setting)};
}

QStringList noticeTriggerNames(const TableDef &table)
{
    return {table.name + QStringLiteral("_notify"), table.name + QStringLiteral("_keys_notify")};
}

QStringList noticeTriggerSql(const TableDef &table)
{
    const QString create = QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE%2 OR DELETE OR "
                                          "TRUNCATE ON %3 FOR EACH STATEMENT EXECUTE FUNCTION "
                                          "%4('%5')");
    const QStringList names = noticeTriggerNames(table);
    // A table without keys counts every update as one of its keys, as on SQLite.
    const QStringList keys = keyChangeColumns(table);
    return {create.arg(names.at(0), QString(), table.name, noticeFunction(), table.name),
            create.arg(names.at(1),
                       keys.isEmpty() ? QString() : QStringLiteral(" OF ") + keys.join(u','),
                       table.name,
                       noticeFunction(),
                       keyChangesName(table.name))};
}

} // namespace Schema

} // namespace Server

#include "database.h"
#include "passwordhash.h"
#include "schema.h"
#include "schemadefs.h"
#include "sqlquery.h"
#include "transaction.h"

#include <QDateTime>
#include <QSet>

#include <functional>

namespace Server {

using namespace Qt::Literals::StringLiterals;

namespace Schema {

namespace {

struct Statement
{
    QString sql;
    QVariantMap values;
};

// A column that older databases lack, with the statements that give the existing rows a value.
struct AddedColumn
{
    QString table;
    QString column;
    QList<Statement> fill;
};

// "UPDATE table SET column=:v" with one value.
AddedColumn setTo(const char *table, const char *column, const QVariant &value)
{
    return {QString::fromUtf8(table),
            QString::fromUtf8(column),
            {{QStringLiteral("UPDATE %1 SET %2=:v")
                  .arg(QString::fromUtf8(table), QString::fromUtf8(column)),
              {{":v", value}}}}};
}

AddedColumn bare(const char *table, const char *column)
{
    return {QString::fromUtf8(table), QString::fromUtf8(column), {}};
}

// A fill computed from other columns.
AddedColumn computed(const char *table, const char *column, const char *sql)
{
    return {QString::fromUtf8(table), QString::fromUtf8(column), {{QString::fromUtf8(sql), {}}}};
}

// A line amount computed from its price and weight, to the fen as the server rounds new lines.
AddedColumn lineAmount(const Database &db, const char *table, const char *product)
{
    return {QString::fromUtf8(table),
            QStringLiteral("金额"),
            {{QStringLiteral("UPDATE %1 SET 金额=%2")
                  .arg(QString::fromUtf8(table), fenSql(db, QString::fromUtf8(product))),
              {}}}};
}

// Formula codes of history versions end in "@V" and three digits.
QString historyCondition(const Database &db)
{
    return db.isPostgres() ? QStringLiteral("色粉编号 ~* :pattern")
                           : QStringLiteral("upper(色粉编号) GLOB :pattern");
}

QString historyPattern(const Database &db)
{
    return db.isPostgres() ? QStringLiteral("@V[0-9]{3}$") : QStringLiteral("*@V[0-9][0-9][0-9]");
}

// The column groups in the order they run; each group is rolled back whole when one of its
// statements fails.
QList<QList<AddedColumn>> columnGroups(const Database &db)
{
    const QString now
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString history
        = QStringLiteral("UPDATE 配方主表 SET 历史=:v WHERE ") + historyCondition(db);
    return {
        {bare("开票资料", "电话")},
        {setTo("客户资料", "更新日期", now),
         setTo("客户资料", "付款", u"现金"_s),
         setTo("客户资料", "币别", u"RMB"_s),
         bare("客户资料", "手机"),
         bare("客户资料", "邮箱"),
         bare("客户资料", "银行卡"),
         bare("客户资料", "业务员"),
         bare("客户资料", "财务联系人"),
         setTo("客户资料", "标记", u"一般"_s),
         setTo("客户资料", "发票", u"收据"_s),
         setTo("客户资料", "对帐日", u"1"_s),
         setTo("客户资料", "付款日", u"1"_s)},
        {bare("供应商", "联系人"),
         setTo("供应商", "付款", u"现金"_s),
         setTo("供应商", "币别", u"RMB"_s),
         bare("供应商", "手机"),
         bare("供应商", "邮箱"),
         bare("供应商", "银行卡"),
         setTo("供应商", "发票", u"收据"_s)},
        {setTo("物料仓库主表", "适用范围", u"通用"_s),
         setTo("物料仓库主表", "分类", u"颜料"_s),
         // An item costs what its stock rows say (the dearest row where they differ).
         computed("物料仓库主表",
                  "货价",
                  "UPDATE 物料仓库主表 SET 货价=(SELECT max(b.单价) FROM 物料仓库明细 b "
                  "WHERE b.物料编号=物料仓库主表.物料编号)"),
         setTo("物料仓库主表", "环保", u"ROHS"_s)},
        {bare("报价明细", "备注")},
        {setTo("送货主表", "收款", u"未收款"_s)},
        {bare("送货明细", "备注")},
        {setTo("物料进仓主表", "收款", u"未付款"_s)},
        {setTo("配方主表", "配料比例", u"1:25"_s),
         setTo("配方主表", "配色场地", u"在厂打样"_s),
         setTo("配方主表", "配色师傅", u"无"_s),
         setTo("配方主表", "分类", u"色粉"_s),
         setTo("配方主表", "环保", u"ROHS"_s),
         {u"配方主表"_s,
          u"历史"_s,
          {{QStringLiteral("UPDATE 配方主表 SET 历史=:v"), {{":v", u"否"_s}}},
           {history, {{":v", u"是"_s}, {":pattern", historyPattern(db)}}}}}},
        {setTo("配方明细", "方式", u"代料"_s)},
        {setTo("副本主表", "配料比例", u"1:25"_s),
         setTo("副本主表", "配色场地", u"在厂打样"_s),
         setTo("副本主表", "配色师傅", u"无"_s),
         setTo("副本主表", "分类", u"色粉"_s),
         setTo("副本主表", "环保", u"ROHS"_s)},
        {setTo("副本明细", "方式", u"代料"_s)},
        {setTo("配方主表", "多媒体", QStringLiteral("")),
         setTo("副本主表", "多媒体", QStringLiteral(""))},
        {setTo("生产明细", "方式", u"代料"_s)},
        {computed("生产主表",
                  "客户",
                  "UPDATE 生产主表 SET 客户=(SELECT max(b.客户) FROM 配方主表 b "
                  "WHERE b.物料编号=生产主表.物料编号)")},
        {setTo("送货主表", "运输费", 0),
         setTo("送货主表", "包装费", 0),
         setTo("送货明细", "返利价", 0)},
        {setTo("生产主表", "包装规格", 1)},
        {bare("生产明细", "称重"), bare("生产明细", "称重时间")},
        // The line amount is price times net weight per price unit, to the fen; a line without a
        // price unit (Price 0) has no amount instead of failing the whole group.
        {lineAmount(db, "送货明细", "报价*净重/NULLIF(Price,0)"), setTo("送货明细", "已收金额", 0)},
        {lineAmount(db, "物料进仓明细", "单价*净重"), setTo("物料进仓明细", "已付金额", 0)},
    };
}

// A column of an older database that must be widened: a shorter character column, or an integer
// column that now holds text. Unbounded text is left as it is.
bool needsWidening(const Shape &shape, const TableDef &t, const ColumnDef &c)
{
    if (!c.widen || !shape.hasColumn(t.name, c.name))
        return false;
    const QString type = shape.columnType(t.name, c.name);
    const int length = varcharLength(type);
    if (length > 0)
        return length < c.length;
    return type.contains(QLatin1String("int"));
}

QStringList tablesToWiden(const Shape &shape)
{
    QStringList list;
    for (const TableDef &t : tables()) {
        for (const ColumnDef &c : t.columns) {
            if (needsWidening(shape, t, c)) {
                list << t.name;
                break;
            }
        }
    }
    return list;
}

bool columnsMissing(const Shape &shape)
{
    for (const TableDef &t : tables()) {
        if (!shape.hasTable(t.name))
            return true;
        for (const ColumnDef &c : t.columns) {
            if (!shape.hasColumn(t.name, c.name))
                return true;
        }
    }
    return false;
}

QSet<int> rightIds(Database &db)
{
    QSet<int> ids;
    SqlQuery query(db, QStringLiteral("SELECT ID FROM authority"));
    query.exec();
    while (query.next())
        ids << query.value(0).toInt();
    return ids;
}

bool rightsMissing(Database &db)
{
    const QSet<int> ids = rightIds(db);
    for (const RightDef &r : upgradeRights()) {
        if (!ids.contains(r.id))
            return true;
    }
    return false;
}

int kilogramUnits(Database &db)
{
    return SqlQuery(db, QStringLiteral("SELECT count(*) FROM 计量单位 WHERE 名称=:name"))
        .bind(":name", u"公斤"_s)
        .scalar()
        .toInt();
}

// Formulas of the older release, still typed 色粉 (now 配方). Only such a database also gets its
// class 其它 renamed to 色粉: in a current one 其它 is a class that users choose.
int legacyItems(Database &db)
{
    return SqlQuery(db, QStringLiteral("SELECT count(*) FROM 物料仓库主表 WHERE 类型=:type"))
        .bind(":type", u"色粉"_s)
        .scalar()
        .toInt();
}

// Accounts of an older database whose password column still holds the client's digest: the name
// and the digest.
QList<std::pair<QString, QString>> unhashedAccounts(Database &db)
{
    SqlQuery query(db,
                   QStringLiteral("SELECT uid,passwd FROM system WHERE passwd IS NOT NULL AND "
                                  "substr(passwd,1,%1)<>:prefix")
                       .arg(PasswordHash::prefix().size()));
    query.bind(":prefix", PasswordHash::prefix()).exec();
    QList<std::pair<QString, QString>> accounts;
    while (query.next())
        accounts.append({query.value(0).toString(), query.value(1).toString()});
    return accounts;
}

// The stored digests become hashes of themselves, so every account logs in as before. A row that
// another server converted meanwhile is left as it is.
void hashStoredDigests(Database &db)
{
    for (const auto &[uid, digest] : unhashedAccounts(db)) {
        execSql(db,
                QStringLiteral("UPDATE system SET passwd=:hash WHERE uid=:uid AND passwd=:digest"),
                {{":hash", PasswordHash::hash(digest)}, {":uid", uid}, {":digest", digest}});
    }
}

bool upToDate(Database &db, const Shape &shape)
{
    return !columnsMissing(shape) && tablesToWiden(shape).isEmpty() && !companionsMissing(db, shape)
           && !rightsMissing(db) && kilogramUnits(db) > 0 && legacyItems(db) == 0
           && unhashedAccounts(db).isEmpty();
}

void runStatements(Database &db, const QList<Statement> &statements)
{
    for (const Statement &s : statements)
        execSql(db, s.sql, s.values);
}

void addColumn(Database &db, const QString &table, const QString &column)
{
    const ColumnDef *c = Schema::table(table).column(column);
    Q_ASSERT(c);
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, columnSql(db, *c)));
}

// SQLite cannot change a column's type: the table is built again with the current definition of
// the widened columns; the other columns keep theirs unless they already match the current one.
void rebuildSQLiteTable(Database &db, const Shape &shape, const TableDef &t)
{
    const QStringList existing = shape.columns(t.name);
    QStringList definitions;
    bool inlineKey = false;
    for (const QString &name : existing) {
        const ColumnDef *c = t.column(name);
        const QString oldType = shape.columnType(t.name, name);
        if (c && (needsWidening(shape, t, *c) || reportedType(db, *c) == oldType)) {
            definitions << columnSql(db, *c);
            inlineKey = inlineKey || c->type == ColumnType::Identity
                        || c->type == ColumnType::BigIdentity;
        } else {
            definitions << name + QLatin1Char(' ') + oldType;
        }
    }
    const QStringList key = shape.keyColumns(t.name);
    if (!key.isEmpty() && !inlineKey)
        definitions << QStringLiteral("PRIMARY KEY(%1)").arg(key.join(QLatin1Char(',')));
    const QString scratch = t.name + QStringLiteral("_widened");
    const QString list = existing.join(QLatin1Char(','));
    db.exec(QStringLiteral("CREATE TABLE %1(%2)").arg(scratch, definitions.join(QLatin1Char(','))));
    db.exec(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM %3").arg(scratch, list, t.name));
    // A view that reads the table would fail the rename; its companion makes it again.
    if (const Schema::TextIndexDef *index = Schema::textIndex(t.name)) {
        for (const QString &view :
             QStringList{index->bigramSourceName()} + index->retiredBigramSourceNames())
            db.exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(view));
    }
    db.exec(QStringLiteral("DROP TABLE %1").arg(t.name));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(scratch, t.name));
}

void widenTable(Database &db, const Shape &shape, const TableDef &t)
{
    if (db.isSQLite()) {
        rebuildSQLiteTable(db, shape, t);
        return;
    }
    // PostgreSQL alters no column that a trigger names (the notice of key changes); the step of
    // the indexes makes them again.
    for (const QString &trigger : noticeTriggerNames(t))
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(trigger, t.name));
    for (const ColumnDef &c : t.columns) {
        if (needsWidening(shape, t, c)) {
            db.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE varchar(%3)")
                        .arg(t.name, c.name)
                        .arg(c.length));
        }
    }
}

void addRights(Database &db)
{
    const QSet<int> ids = rightIds(db);
    SqlQuery insert(db,
                    QStringLiteral("INSERT INTO authority(ID,ModuleName,FunctionName) "
                                   "VALUES(:id,:module,:function)"));
    for (const RightDef &r : upgradeRights()) {
        if (ids.contains(r.id))
            continue;
        insert.bind(":id", r.id).bind(":module", r.module).bind(":function", r.function).exec();
        if (r.id != CostRight)
            continue;
        // Every account gets the cost right; the other characters stay as they are (a short
        // string is padded with "0" up to it).
        execSql(
            db,
            QStringLiteral("UPDATE system SET authority=substr(COALESCE(authority,'')||:zeros,1,92)"
                           "||:granted||COALESCE(substr(authority,94),'')"),
            {{":zeros", QString(CostRight - 1, QLatin1Char('0'))}, {":granted", u"1"_s}});
    }
}

class Upgrade
{
public:
    explicit Upgrade(Database &db)
        : m_db(db)
    {}

    // Runs one step inside a savepoint: a failure undoes the step alone and is remembered.
    void step(const QString &name, const std::function<void()> &body)
    {
        const QString savepoint = QStringLiteral("schema_step");
        m_db.savepoint(savepoint);
        try {
            body();
            m_db.releaseSavepoint(savepoint);
        } catch (const DbError &e) {
            m_db.rollbackToSavepoint(savepoint);
            m_db.releaseSavepoint(savepoint);
            m_failures << name + QStringLiteral(": ") + e.text();
        }
    }

    const QStringList &failures() const { return m_failures; }

private:
    Database &m_db;
    QStringList m_failures;
};

} // namespace

void upgrade(Database &db)
{
    if (upToDate(db, Shape::read(db)))
        return;
    Transaction transaction(db);
    Upgrade run(db);

    run.step(QStringLiteral("tables"), [&db] { createMissingTables(db, Shape::read(db)); });
    for (const QList<AddedColumn> &group : columnGroups(db)) {
        run.step(group.first().table, [&db, &group] {
            const Shape shape = Shape::read(db);
            for (const AddedColumn &c : group) {
                if (!shape.hasTable(c.table) || shape.hasColumn(c.table, c.column))
                    continue;
                addColumn(db, c.table, c.column);
                runStatements(db, c.fill);
            }
        });
    }
    run.step(QStringLiteral("columns"), [&db] {
        // Columns of the current shape that no group above fills.
        const Shape shape = Shape::read(db);
        for (const TableDef &t : tables()) {
            for (const ColumnDef &c : t.columns) {
                if (!shape.hasColumn(t.name, c.name))
                    addColumn(db, t.name, c.name);
            }
        }
    });
    for (const QString &name : tablesToWiden(Shape::read(db)))
        run.step(name, [&db, &name] { widenTable(db, Shape::read(db), table(name)); });
    run.step(QStringLiteral("indexes"), [&db] { createMissingCompanions(db, Shape::read(db)); });
    run.step(QStringLiteral("passwords"), [&db] { hashStoredDigests(db); });
    run.step(u"计量单位"_s, [&db] {
        if (kilogramUnits(db) == 0) {
            execSql(db,
                    QStringLiteral("INSERT INTO 计量单位(名称,比率,备注,isDefault) "
                                   "VALUES(:name,:ratio,:remark,:isDefault)"),
                    {{":name", u"公斤"_s},
                     {":ratio", 1000},
                     {":remark", u"1公斤=1000克"_s},
                     {":isDefault", 0}});
        }
    });
    run.step(u"物料仓库主表"_s, [&db] {
        if (legacyItems(db) == 0)
            return;
        execSql(db,
                QStringLiteral("UPDATE 物料仓库主表 SET 类型=:new WHERE 类型=:old"),
                {{":new", u"配方"_s}, {":old", u"色粉"_s}});
        execSql(db,
                QStringLiteral("UPDATE 物料仓库主表 SET 分类=:new WHERE 分类=:old"),
                {{":new", u"色粉"_s}, {":old", u"其它"_s}});
    });
    run.step(QStringLiteral("authority"), [&db] { addRights(db); });

    transaction.commit();
    if (!run.failures().isEmpty())
        throw DbError(QStringLiteral("Schema upgrade: ")
                      + run.failures().join(QStringLiteral("; ")));
}

} // namespace Schema

} // namespace Server

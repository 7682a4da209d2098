#include "backup.h"
#include "database.h"
#include "earlierdatabase.h"
#include "fulltext.h"
#include "globals.h"
#include "passwordhash.h"
#include "schema.h"
#include "schemadefs.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Server;

using namespace Schema;

namespace {

QString plain(const char *text)
{
    return QString::fromUtf8(text);
}

int count(Database &db, const QString &sql)
{
    return SqlQuery(db, sql).scalar().toInt();
}

// Every table with its columns and types (in name order: added columns come last in a table).
QStringList shapeOf(Database &db)
{
    QStringList lines;
    const Shape shape = Shape::read(db);
    for (const QString &table : db.handle().tables(QSql::Tables)) {
        for (const QString &column : shape.columns(table))
            lines << table.toLower() + QLatin1Char('.') + column + QLatin1Char(' ')
                         + shape.columnType(table, column);
    }
    lines.sort();
    return lines;
}

QStringList rowsOf(Database &db, const QString &sql)
{
    QStringList lines;
    SqlQuery query(db, sql);
    query.exec();
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.raw().record().count(); ++i)
            values << query.value(i).toString();
        lines << values.join(QLatin1Char('|'));
    }
    return lines;
}

// The shape and every row of every table.
QStringList describe(Database &db)
{
    QStringList lines = shapeOf(db);
    for (const TableDef &t : tables()) {
        QStringList rows = rowsOf(db, QStringLiteral("SELECT * FROM ") + t.name);
        rows.sort();
        lines << t.name << rows;
    }
    return lines;
}

// The searched columns that have a GIN trigram index (PostgreSQL) or are in their table's
// full-text table with the trigram tokenizer (SQLite), as "table.column", sorted.
QStringList trigramIndexed(Database &db)
{
    QStringList indexed = rowsOf(
        db,
        db.isPostgres()
            ? QStringLiteral("SELECT t.relname||'.'||a.attname FROM pg_index i "
                             "JOIN pg_class t ON t.oid=i.indrelid "
                             "CROSS JOIN unnest(i.indkey::int2[],i.indclass::oid[]) AS k(n,c) "
                             "JOIN pg_opclass o ON o.oid=k.c "
                             "JOIN pg_attribute a ON a.attrelid=t.oid AND a.attnum=k.n "
                             "WHERE o.opcname='gin_trgm_ops'")
            : QStringLiteral("SELECT substr(m.name,1,length(m.name)-5)||'.'||p.name "
                             "FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                             "WHERE m.sql LIKE 'CREATE VIRTUAL TABLE%trigram%'"));
    for (QString &column : indexed)
        column = column.toLower();
    indexed.sort();
    return indexed;
}

// The rows of table whose searched columns hold text, found through its full-text table (SQLite)
// and matched with the table's own rows by rowid; -1 on PostgreSQL, which has none.
int foundByFullText(Database &db, const QString &table, const QString &condition, const char *text)
{
    if (!db.isSQLite())
        return -1;
    return SqlQuery(db,
                    QStringLiteral("SELECT count(*) FROM %1 WHERE rowid IN (SELECT rowid FROM "
                                   "%1_trgm WHERE %1_trgm MATCH :text) AND %2")
                        .arg(table, condition))
        .bind(":text", QLatin1Char('"') + QString::fromUtf8(text) + QLatin1Char('"'))
        .scalar()
        .toInt();
}

// What keeps a database from getting the trigram extension.
enum class TrigramObstacle { None, NoCreateRight, ClashingFunction };

// The connection string with another account in it.
QString asAccount(const QString &connection, const QString &user, const QString &password)
{
    QStringList parts;
    for (const QString &part : connection.split(QLatin1Char(';'))) {
        if (!part.startsWith(QLatin1String("User ID="), Qt::CaseInsensitive)
            && !part.startsWith(QLatin1String("Password="), Qt::CaseInsensitive))
            parts << part;
    }
    parts << QStringLiteral("User ID=") + user << QStringLiteral("Password=") + password;
    return parts.join(QLatin1Char(';'));
}

} // namespace

class SchemaTest : public QObject
{
    Q_OBJECT

private slots:
    void createsEveryTableInItsShape_data();
    void createsEveryTableInItsShape();
    void newDatabaseHasSystemAccountAndCatalogue_data();
    void newDatabaseHasSystemAccountAndCatalogue();
    void catalogueHoldsEveryCheckedPairOnce();
    void repeatedCreateAndUpgradeChangeNothing_data();
    void repeatedCreateAndUpgradeChangeNothing();
    void upgradeBringsEarlierDatabaseUpToDate_data();
    void upgradeBringsEarlierDatabaseUpToDate();
    void searchedColumnsHaveTrigramIndexes_data();
    void searchedColumnsHaveTrigramIndexes();
    void searchesArePlannedForTheirPattern();
    void searchRebuildSaysHowFar_data();
    void searchRebuildSaysHowFar();
    void trigramIndexesComeThroughRestore_data();
    void trigramIndexesComeThroughRestore();
    void failingStepIsUndoneAloneAndRetried_data();
    void failingStepIsUndoneAloneAndRetried();
    void concurrentSessionsSetUpOnce_data();
    void concurrentSessionsSetUpOnce();
    void lengthsAreEnforcedAlike_data();
    void lengthsAreEnforcedAlike();
    void amountsKeepTheirScaleAlike_data();
    void amountsKeepTheirScaleAlike();
    void identityColumnsNumberRows_data();
    void identityColumnsNumberRows();
};

void SchemaTest::createsEveryTableInItsShape_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::createsEveryTableInItsShape()
{
    QFETCH(QString, connection);
    Database db(connection);
    create(db, QStringLiteral("system"));

    const Shape shape = Shape::read(db);
    QCOMPARE(tables().size(), 50);
    for (const TableDef &t : tables()) {
        QVERIFY2(shape.hasTable(t.name), qPrintable(t.name));
        QCOMPARE(shape.columns(t.name).size(), t.columns.size());
        for (const ColumnDef &c : t.columns)
            QCOMPARE(shape.columnType(t.name, c.name), reportedType(db, c));
    }
    QVERIFY(!companionsMissing(db, shape));
    // Names written unquoted and in any ASCII case reach the columns on both databases.
    SqlQuery(db, QStringLiteral("SELECT id, MODULENAME, FunctionName FROM Authority")).exec();
    SqlQuery(db, QStringLiteral("SELECT PoNo, 收款 FROM 送货主表")).exec();
    SqlQuery(db, QStringLiteral("SELECT price, isdefault FROM 送货明细, 计量单位")).exec();
}

void SchemaTest::newDatabaseHasSystemAccountAndCatalogue_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::newDatabaseHasSystemAccountAndCatalogue()
{
    QFETCH(QString, connection);
    Database db(connection);
    create(db, QStringLiteral("system"));

    SqlQuery account(db, QStringLiteral("SELECT uid, passwd, authority, super FROM system"));
    account.exec();
    QVERIFY(account.next());
    QCOMPARE(account.value("uid").toString(), QStringLiteral("system"));
    // A salted hash of the MD5 digest of "system" that the client sends, not the digest itself.
    const QString stored = account.value("passwd").toString();
    QVERIFY(stored != Common::md5Hex(QStringLiteral("system")));
    QVERIFY(PasswordHash::matches(stored, Common::md5Hex(QStringLiteral("system"))));
    QVERIFY(!PasswordHash::matches(stored, Common::md5Hex(QStringLiteral("System"))));
    QCOMPARE(account.value("authority").toString(), QString(128, QLatin1Char('1')));
    QCOMPARE(account.value("super").toInt(), 1);
    QVERIFY(!account.next());

    const int rights = count(db, QStringLiteral("SELECT count(*) FROM authority"));
    QCOMPARE(rights, rightsCatalogue().size());
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM authority WHERE ID<5 OR ID>128")), 0);

    // A second call on a current database leaves accounts and rights alone.
    create(db, QStringLiteral("other"));
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM system")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM authority")), rights);
}

void SchemaTest::catalogueHoldsEveryCheckedPairOnce()
{
    // Every pair that a model asks for, with the identifier it must carry where one is fixed.
    struct Expected
    {
        const char *module;
        QList<const char *> functions;
        int firstId; // 0: any identifier outside the reserved ones
    };
    const QList<Expected> expected = {
        {"计量单位管理", {"新增", "修改", "删除", "查看"}, 0},
        {"仓库管理", {"新增", "修改", "删除", "查看"}, 0},
        {"客户管理", {"新增", "修改", "删除", "查看"}, 0},
        {"供应商管理", {"新增", "修改", "删除", "查看"}, 0},
        {"货号管理", {"新增", "修改", "删除", "查看"}, 0},
        {"配粉管理", {"新增", "修改", "删除", "查看"}, 0},
        {"配粉入库", {"新增", "修改", "删除", "查看"}, 0},
        {"进货管理", {"新增", "修改", "删除", "查看"}, 0},
        {"物料转移", {"新增", "修改", "删除", "查看"}, 0},
        {"物料报损", {"新增", "修改", "删除", "查看"}, 0},
        {"配方管理", {"新增", "修改", "删除", "查看"}, 0},
        {"配方报价", {"新增", "修改", "删除", "查看"}, 0},
        {"生产管理", {"新增", "修改", "删除", "查看"}, 0},
        {"生产报损", {"新增", "修改", "删除", "查看"}, 0},
        {"退货管理", {"新增", "修改", "删除", "查看"}, 0},
        {"库存管理", {"库存查询", "库存盘点", "库存初始化"}, 0},
        {"副本管理", {"恢复", "删除", "查看"}, 0},
        {"送货管理", {"新增", "修改", "删除", "统计", "查看"}, 0},
        {"仓库退货", {"查看", "新增", "修改", "删除"}, 80},
        {"系统设置", {"查看", "新增", "修改", "删除"}, 85},
        {"供应商报价", {"查看", "新增", "修改", "删除"}, 89},
        {"成本管理", {"查看成本"}, 93},
        {"付款管理", {"查看", "新增", "修改", "删除"}, 100},
        {"收款管理", {"查看", "新增", "修改", "删除"}, 106},
    };
    QSet<int> reserved;
    for (int id : {80, 81, 82, 83, 100, 101, 102, 103, 106, 107, 108, 109})
        reserved << id;
    for (int id = 85; id <= 93; ++id)
        reserved << id;

    int pairs = 0;
    for (const Expected &e : expected) {
        int fixedId = e.firstId;
        for (const char *function : e.functions) {
            ++pairs;
            QList<int> ids;
            for (const RightDef &r : rightsCatalogue()) {
                if (r.module == plain(e.module) && r.function == plain(function))
                    ids << r.id;
            }
            const QString what = plain(e.module) + QLatin1Char('/') + plain(function);
            QVERIFY2(ids.size() == 1, qPrintable(what));
            if (fixedId)
                QCOMPARE(ids.first(), fixedId++);
            else
                QVERIFY2(!reserved.contains(ids.first()) && ids.first() > 4, qPrintable(what));
        }
    }
    QCOMPARE(rightsCatalogue().size(), pairs);
    QSet<int> ids;
    for (const RightDef &r : rightsCatalogue())
        ids << r.id;
    QCOMPARE(ids.size(), pairs);
}

void SchemaTest::repeatedCreateAndUpgradeChangeNothing_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::repeatedCreateAndUpgradeChangeNothing()
{
    QFETCH(QString, connection);
    Database db(connection);
    create(db, QStringLiteral("system"));
    upgrade(db);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM 计量单位")), 1);

    // 其它 is a class that users choose now: a later run keeps it.
    db.exec(plain(
        "INSERT INTO 物料仓库主表(物料编号,货号,类型,分类) VALUES(10000,'R1','原材料','其它')"));
    const QStringList withItem = describe(db);
    create(db, QStringLiteral("changed"));
    upgrade(db);
    QCOMPARE(describe(db), withItem);
}

void SchemaTest::upgradeBringsEarlierDatabaseUpToDate_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::upgradeBringsEarlierDatabaseUpToDate()
{
    QFETCH(QString, connection);
    Database db(connection);
    buildEarlierDatabase(db);
    // PostgreSQL: indexes of pairs and of trigrams of one column each and an index of untagged
    // pairs of a table, as earlier releases made them, and their functions; one index of tagged
    // pairs and one of trigrams per table replace them.
    if (db.isPostgres()) {
        db.exec(
            plain("CREATE FUNCTION search_pairs(t text) RETURNS text[] LANGUAGE sql "
                  "IMMUTABLE STRICT AS 'SELECT array(SELECT DISTINCT substr(l,n,w) FROM "
                  "lower(t) AS l, generate_series(1,length(l)) AS n, generate_series(1,2) AS w)'"));
        for (const char *column : {"名称", "地址"})
            db.exec(plain("CREATE INDEX 客户资料_%1_pairs ON 客户资料 USING gin(search_pairs(%1))")
                        .arg(plain(column)));
        db.exec(plain("CREATE FUNCTION row_pairs(VARIADIC t text[]) RETURNS text[] LANGUAGE sql "
                      "IMMUTABLE AS 'SELECT array(SELECT substr(l,n,w) FROM unnest(t) AS c, "
                      "lower(c) AS l, generate_series(1,length(l)) AS n, "
                      "generate_series(1,2) AS w)'"));
        db.exec(plain("CREATE FUNCTION pattern_pairs(p text) RETURNS text[] LANGUAGE sql "
                      "IMMUTABLE STRICT AS 'SELECT ARRAY[lower(p)]'"));
        db.exec(plain("CREATE INDEX 客户资料_pairs ON 客户资料 USING gin(row_pairs(名称,地址))"));
        // A trigram index of each searched column alone.
        db.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
        for (const char *column : {"名称", "地址"})
            db.exec(plain("CREATE INDEX 客户资料_%1_trgm ON 客户资料 USING gin(%1 gin_trgm_ops)")
                        .arg(plain(column)));
    }
    // The indexes of headers by their party alone and of lines by their document alone, of the
    // registers by name and of the documents by date and number, which wider ones replace.
    for (const char *index :
         {"报价主表_客户 ON 报价主表(客户)",
          "物料进仓主表_供应商 ON 物料进仓主表(供应商)",
          "供应商报价主表_供应商 ON 供应商报价主表(供应商)",
          "物料转移明细_转移单号 ON 物料转移明细(转移单号)",
          "物料报损明细_报损单号 ON 物料报损明细(报损单号)",
          "客户资料_名称 ON 客户资料(名称)",
          "物料仓库主表_类型_货号 ON 物料仓库主表(类型,货号)",
          "送货主表_送货日期_送货单号 ON 送货主表(送货日期 DESC,送货单号 DESC)",
          "生产主表_生产日期_生产单号 ON 生产主表(生产日期 DESC,生产单号 DESC)"})
        db.exec(QStringLiteral("CREATE INDEX ") + plain(index));
    create(db, QStringLiteral("system"));
    upgrade(db);

    struct Check
    {
        const char *sql;
        QVariant expected; // a number compares as a number; null: the value is null
    };
    QString clerk = QStringLiteral("01").repeated(64);
    clerk[92] = QLatin1Char('1');
    const QList<Check> checks = {
        {"SELECT 付款||币别||标记||发票 FROM 客户资料", plain("现金RMB一般收据")},
        {"SELECT 对帐日||'/'||付款日 FROM 客户资料", plain("15/5")},
        {"SELECT count(*) FROM 客户资料 WHERE 更新日期 IS NOT NULL", 1},
        {"SELECT 付款||币别||发票 FROM 供应商", plain("现金RMB收据")},
        {"SELECT 适用范围||环保 FROM 物料仓库主表 WHERE 物料编号=10003", plain("通用ROHS")},
        {"SELECT 货价 FROM 物料仓库主表 WHERE 物料编号=10000", 3.0},
        {"SELECT 货价 FROM 物料仓库主表 WHERE 物料编号=10003", QVariant()},
        {"SELECT 类型 FROM 物料仓库主表 WHERE 物料编号=10001", plain("配方")},
        {"SELECT 分类 FROM 物料仓库主表 WHERE 物料编号=10000", plain("色粉")},
        {"SELECT 收款 FROM 送货主表", plain("未收款")},
        {"SELECT 运输费+包装费 FROM 送货主表", 0},
        {"SELECT 金额 FROM 送货明细 WHERE 物料编号=10001", 6.0},
        {"SELECT 金额 FROM 送货明细 WHERE 物料编号=10000", QVariant()},
        {"SELECT sum(已收金额)+sum(返利价) FROM 送货明细", 0},
        {"SELECT 收款 FROM 物料进仓主表", plain("未付款")},
        // 1.005 to the fen, although the binary product lies below the half.
        {"SELECT 金额 FROM 物料进仓明细", 1.01},
        {"SELECT 已付金额 FROM 物料进仓明细", 0},
        {"SELECT 历史 FROM 配方主表 WHERE 物料编号=10001", plain("否")},
        {"SELECT 历史 FROM 配方主表 WHERE 物料编号=10002", plain("是")},
        {"SELECT 配料比例||配色场地||配色师傅||分类||环保||多媒体 FROM 配方主表 WHERE "
         "物料编号=10001",
         plain("1:25在厂打样无色粉ROHS")},
        {"SELECT 配料比例||配色场地||配色师傅||分类||环保||多媒体 FROM 副本主表",
         plain("1:25在厂打样无色粉ROHS")},
        {"SELECT a.方式||b.方式||c.方式 FROM 配方明细 a, 副本明细 b, 生产明细 c",
         plain("代料代料代料")},
        {"SELECT 客户 FROM 生产主表", 10000},
        {"SELECT 包装规格 FROM 生产主表", 1},
        {"SELECT 比率 FROM 计量单位 WHERE 名称='公斤' AND 备注='1公斤=1000克' AND isDefault=0",
         1000},
        {"SELECT authority FROM system WHERE uid='system'", QString(128, QLatin1Char('1'))},
        {"SELECT authority FROM system WHERE uid='clerk'", clerk},
        {"SELECT authority FROM system WHERE uid='short'",
         QStringLiteral("11") + QString(90, QLatin1Char('0')) + QLatin1Char('1')},
        {"SELECT count(*) FROM authority", int(rightsCatalogue().size())},
    };
    // The accounts' digests are stored as hashes of themselves: each logs in as before.
    for (const auto &[uid, digest] :
         {std::pair{"system", "54b53072540eeeb8f8e9343e71f28176"}, std::pair{"clerk", "0"}}) {
        const QString stored
            = SqlQuery(db, QStringLiteral("SELECT passwd FROM system WHERE uid=:u"))
                  .bind(":u", QString::fromLatin1(uid))
                  .scalar()
                  .toString();
        QVERIFY2(PasswordHash::matches(stored, QString::fromLatin1(digest)), uid);
    }
    for (const Check &c : checks) {
        const QVariant value = SqlQuery(db, plain(c.sql)).scalar();
        if (c.expected.isNull())
            QVERIFY2(value.isNull(), c.sql);
        else if (c.expected.typeId() == QMetaType::QString)
            QCOMPARE(value.toString(), c.expected.toString());
        else
            QVERIFY2(value.toDouble() == c.expected.toDouble(), c.sql);
    }

    // Widened columns take what the current release writes.
    execSql(db,
            plain("INSERT INTO 物料仓库主表(物料编号,货号) VALUES(10010,:code)"),
            {{":code", QString(24, QLatin1Char('P'))}});
    execSql(db,
            plain("INSERT INTO 物料退货主表(退货单号) VALUES(:number)"),
            {{":number", QStringLiteral("TH20240305001")}});
    execSql(db, plain("UPDATE 送货主表 SET 仓库=:name"), {{":name", QString(16, QChar(0x4ed3))}});

    Database current(TestDatabases::fresh(db.isPostgres() ? QStringLiteral("postgres")
                                                          : QStringLiteral("sqlite")));
    create(current, QStringLiteral("system"));
    upgrade(current);
    QCOMPARE(shapeOf(db), shapeOf(current));
    QVERIFY(!companionsMissing(db, Shape::read(db)));
    // Every index of the lists and queries, the ones over several columns included.
    const Shape upgradedShape = Shape::read(db);
    for (const IndexDef &index : indexes())
        QVERIFY2(upgradedShape.hasObject(index.name()), qPrintable(index.name()));
    // SQLite: the pairs of characters of the searched columns, with the rows the database held:
    // a two-character search finds them through the pairs.
    if (db.isSQLite()) {
        for (const TextIndexDef &index : textIndexes())
            QVERIFY2(upgradedShape.hasObject(index.bigramName()), qPrintable(index.bigramName()));
        QVariantMap values{{QStringLiteral(":k"), plain("%公司%")}};
        const QString where = FullText::narrowed(
            db, plain("客户资料"), {plain("名称")}, plain("%公司%"), plain("名称 LIKE :k"), values);
        QVERIFY(where.contains(QStringLiteral("客户资料_bigram")));
        QCOMPARE(SqlQuery(db, plain("SELECT 编号 FROM 客户资料 WHERE ") + where)
                     .bind(values)
                     .scalar()
                     .toInt(),
                 10000);
    }

    // SQLite: the same indexes as a new database, the replaced ones gone.
    if (db.isSQLite()) {
        const QString indexes = plain("SELECT name FROM sqlite_master WHERE type='index' "
                                      "ORDER BY 1");
        const QStringList upgradedIndexes = rowsOf(db, indexes);
        QVERIFY(!upgradedIndexes.contains(plain("报价主表_客户")));
        QVERIFY(!upgradedIndexes.contains(plain("送货主表_送货日期_送货单号")));
        QCOMPARE(upgradedIndexes, rowsOf(current, indexes));
    }
    // PostgreSQL: the same indexes and functions as a new database, the replaced ones gone.
    if (db.isPostgres()) {
        const QString objects
            = plain("SELECT indexname FROM pg_indexes WHERE schemaname=current_schema() UNION "
                    "SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid=p.pronamespace "
                    "WHERE n.nspname=current_schema() ORDER BY 1");
        const QStringList upgradedObjects = rowsOf(db, objects);
        QVERIFY(!upgradedObjects.contains(plain("客户资料_名称_pairs")));
        QVERIFY(!upgradedObjects.contains(plain("search_pairs")));
        QVERIFY(!upgradedObjects.contains(plain("客户资料_pairs")));
        QVERIFY(!upgradedObjects.contains(plain("row_pairs")));
        QVERIFY(!upgradedObjects.contains(plain("客户资料_地址_trgm")));
        QVERIFY(!upgradedObjects.contains(plain("物料进仓主表_供应商")));
        QVERIFY(!upgradedObjects.contains(plain("客户资料_名称")));
        QCOMPARE(upgradedObjects, rowsOf(current, objects));
    }

    const QStringList upgraded = describe(db);
    create(db, QStringLiteral("system"));
    upgrade(db);
    QCOMPARE(describe(db), upgraded);
}

void SchemaTest::searchedColumnsHaveTrigramIndexes_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<TrigramObstacle>("obstacle");
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "new") << false << TrigramObstacle::None;
        TestDatabases::newRow(kind, "upgraded") << true << TrigramObstacle::None;
    }
    if (TestDatabases::postgresAvailable()) {
        TestDatabases::newRow(QStringLiteral("postgres"), "account without CREATE right")
            << false << TrigramObstacle::NoCreateRight;
        TestDatabases::newRow(QStringLiteral("postgres"), "upgraded, extension fails")
            << true << TrigramObstacle::ClashingFunction;
    }
}

// On PostgreSQL every searched column gets a trigram index, on SQLite every table with searched
// columns a full-text table of them, in a new and in an upgraded database (where SQLite builds
// the widened tables anew, which may number their rows anew). Where the extension cannot be
// created the schema is completed without them and lists search as before.
void SchemaTest::searchedColumnsHaveTrigramIndexes()
{
    QFETCH(QString, connection);
    QFETCH(bool, earlier);
    QFETCH(TrigramObstacle, obstacle);
    Database owner(connection);
    QString account = connection;
    const QString role = QStringLiteral("limited_%1").arg(QCoreApplication::applicationPid());
    if (obstacle == TrigramObstacle::NoCreateRight) {
        // Tables in the schema public, but no CREATE right on the database.
        owner.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'limited'").arg(role));
        owner.exec(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO %1").arg(role));
        account = asAccount(connection, role, QStringLiteral("limited"));
    } else if (obstacle == TrigramObstacle::ClashingFunction) {
        // A function of the extension's name already there: CREATE EXTENSION fails.
        owner.exec(QStringLiteral("CREATE FUNCTION show_trgm(text) RETURNS text[] "
                                  "LANGUAGE sql AS 'SELECT ARRAY[$1]'"));
    }
    {
        Database db(account);
        if (earlier)
            buildEarlierDatabase(db);
        create(db, QStringLiteral("system"));
        upgrade(db);

        QStringList expected;
        if (obstacle == TrigramObstacle::None) {
            for (const IndexDef &index : searchIndexes()) {
                for (const QString &column : index.columns)
                    expected << index.table + QLatin1Char('.') + column.toLower();
            }
            expected.sort();
        }
        QCOMPARE(trigramIndexed(db), expected);
        // One index per table (as many as of pairs), whatever the number of its searched
        // columns: the planner opens and sizes each index of a table for every time a statement
        // names it.
        if (db.isPostgres()) {
            QCOMPARE(count(db,
                           QStringLiteral("SELECT count(*) FROM pg_index i JOIN pg_opclass o "
                                          "ON o.oid=i.indclass[0] WHERE o.opcname='gin_trgm_ops'")),
                     obstacle == TrigramObstacle::None ? int(pairIndexes().size()) : 0);
        }
        if (earlier && db.isSQLite()) {
            QCOMPARE(foundByFullText(db, plain("客户资料"), plain("名称='甲公司'"), "甲公司"), 1);
            QCOMPARE(foundByFullText(db, plain("物料仓库主表"), plain("物料编号=10002"), "100@v0"),
                     1);
        }
        const Shape shape = Shape::read(db);
        for (const TableDef &t : tables())
            QVERIFY2(shape.hasTable(t.name), qPrintable(t.name));
        for (const IndexDef &index : indexes())
            QVERIFY2(shape.hasObject(index.name()), qPrintable(index.name()));
        // The indexes of pairs need no extension.
        for (const IndexDef &index : pairIndexes())
            QVERIFY2(shape.hasObject(index.name()) == db.isPostgres(), qPrintable(index.name()));
        for (const IndexDef &index : lineItemIndexes())
            QVERIFY2(shape.hasObject(index.name()), qPrintable(index.name()));
        QVERIFY(!companionsMissing(db, shape));
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM authority")),
                 rightsCatalogue().size());
        // A search runs with or without the indexes.
        QCOMPARE(
            count(db,
                  plain("SELECT count(*) FROM 客户资料 WHERE ")
                      + db.likeTerm(plain("名称"), plain("'%无此客户%'"), plain("%无此客户%"))
                      + plain(" OR ")
                      + db.likeTerm(plain("地址"), plain("'%无此地址%'"), plain("%无此地址%"))),
            0);
        // PostgreSQL: a search of two characters in any searched columns of a table is one
        // condition on the very expression of the table's index of pairs (as the database
        // writes both out), which the planner can therefore answer from the index.
        if (db.isPostgres()) {
            static const QRegularExpression pairs(
                QStringLiteral("column_pairs\\(VARIADIC ARRAY\\[[^\\]]*\\]\\)"));
            for (const TextIndexDef &index : textIndexes()) {
                const QString column = QStringLiteral("a.") + index.columns.constLast();
                QVariantMap values;
                QString where = FullText::narrowed(db,
                                                   index.table,
                                                   {column},
                                                   plain("%ab%"),
                                                   column + plain(" ILIKE '%ab%' ESCAPE ''"),
                                                   values);
                for (auto value = values.cbegin(); value != values.cend(); ++value)
                    where.replace(value.key(),
                                  QLatin1Char('\'') + value->toString() + QLatin1Char('\''));
                // Not prepared: PostgreSQL prepares no EXPLAIN.
                QSqlQuery explain(db.handle());
                QVERIFY(explain.exec(QStringLiteral("EXPLAIN SELECT * FROM %1 AS a WHERE %2")
                                         .arg(index.table, where)));
                QString plan;
                while (explain.next())
                    plan += explain.value(0).toString() + QLatin1Char('\n');
                const QString searched = pairs.match(plan).captured();
                const QString indexed
                    = rowsOf(db,
                             QStringLiteral("SELECT pg_get_indexdef(to_regclass('%1'))")
                                 .arg(index.table + QStringLiteral("_column_pairs")))
                          .join(QString());
                QVERIFY2(!searched.isEmpty() && indexed.contains(searched),
                         qPrintable(plan + indexed));
            }
        }
    }
    if (obstacle == TrigramObstacle::NoCreateRight) {
        owner.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        owner.exec(QStringLiteral("DROP ROLE %1").arg(role));
    }
}

// PostgreSQL plans a prepared statement once for all values after five runs. A search's plan
// depends on its pattern (one that finds few rows reads the trigram indexes, one that finds many
// walks the sort index), so a search statement must never run on such a generic plan.
void SchemaTest::searchesArePlannedForTheirPattern()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL's plan cache only");
    Database db(TestDatabases::fresh(QStringLiteral("postgres")));
    create(db, QStringLiteral("system"));
    const QString search = plain("SELECT 编号 FROM 客户资料 WHERE 名称 ILIKE :k0 ESCAPE '' OR "
                                 "地址 ILIKE :k1 ESCAPE '' ORDER BY 名称 LIMIT 24");
    // The plans the search's statement has had since it was prepared, custom and generic.
    const auto plans = [&db] {
        SqlQuery q(
            db,
            QStringLiteral("SELECT coalesce(sum(custom_plans),0),coalesce(sum(generic_plans),"
                           "0) FROM pg_prepared_statements WHERE statement LIKE :search"));
        q.bind(":search", plain("%客户资料%ILIKE%")).exec();
        q.next();
        return std::pair(q.value(0).toInt(), q.value(1).toInt());
    };
    // Prepared once for its first runs, each planned for its pattern; prepared anew before
    // PostgreSQL would plan it once for all patterns.
    for (int i = 0; i < 12; ++i) {
        const QString pattern = plain("%华东路%1%").arg(i);
        SqlQuery(db, search).bind(":k0", pattern).bind(":k1", pattern).exec();
        if (i == 2)
            QCOMPARE(plans(), std::pair(3, 0));
        QCOMPARE(plans().second, 0);
    }
}

void SchemaTest::trigramIndexesComeThroughRestore_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::searchRebuildSaysHowFar_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// The search tables an upgrade builds again are announced with their number, each one as it
// starts and the end, for the tables that hold rows only (an empty one takes no time).
void SchemaTest::searchRebuildSaysHowFar()
{
    QFETCH(QString, connection);
    Database db(connection);
    create(db, QStringLiteral("system"));
    db.exec(plain("INSERT INTO 开票资料(编号,名称) VALUES(1,'甲')"));
    const QStringList tables = {plain("开票资料"), plain("供应商")};
    QString rebuilt;
    if (db.isSQLite()) {
        for (const TextIndexDef &index : textIndexes()) {
            if (!tables.contains(index.table))
                continue;
            for (const QString &trigger : index.triggerNames())
                db.exec(QStringLiteral("DROP TRIGGER ") + trigger);
            db.exec(QStringLiteral("DROP TABLE ") + index.name());
            if (index.table == tables.first())
                rebuilt = index.name();
        }
    } else {
        for (const IndexDef &index : searchIndexes()) {
            if (!tables.contains(index.table))
                continue;
            db.exec(QStringLiteral("DROP INDEX ") + index.name());
            if (index.table == tables.first())
                rebuilt = index.name();
        }
    }
    QVERIFY(!rebuilt.isEmpty());
    Globals::instance().clearLog();
    upgrade(db);
    const QString log = Globals::instance().logList().join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("正在重建搜索表（共 1 个）")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("正在重建搜索表 1/1：") + rebuilt), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("搜索表已重建.")));
    QVERIFY(!companionsMissing(db, Shape::read(db)));

    Globals::instance().clearLog();
    upgrade(db);
    QVERIFY(!Globals::instance().logList().join(u'\n').contains(QStringLiteral("搜索表")));
}

// A backup is restored with the trigram indexes of its searches (and PostgreSQL's extension) or
// SQLite's full-text tables.
void SchemaTest::trigramIndexesComeThroughRestore()
{
    QFETCH(QString, connection);
    QStringList indexed;
    {
        Database db(connection);
        create(db, QStringLiteral("system"));
        indexed = trigramIndexed(db);
    }
    qsizetype searched = 0;
    for (const IndexDef &index : searchIndexes())
        searched += index.columns.size();
    QCOMPARE(indexed.size(), searched);
    QTemporaryDir dir;
    ServerSettings settings;
    settings.dataConnectStr = connection;
    settings.backupPath = dir.path();
    DatabaseBackup backup(settings);
    const BackupOutcome saved = backup.backupInto(dir.path(), QDate(2026, 12, 14));
    QVERIFY2(saved.ok, qPrintable(saved.message));
    {
        Database db(connection);
        if (db.isPostgres())
            db.exec(QStringLiteral("DROP EXTENSION pg_trgm CASCADE"));
        for (const TextIndexDef &index : db.isSQLite() ? textIndexes() : QList<TextIndexDef>()) {
            for (const QString &trigger : index.triggerNames())
                db.exec(QStringLiteral("DROP TRIGGER ") + trigger);
            db.exec(QStringLiteral("DROP TABLE ") + index.name());
        }
        QCOMPARE(trigramIndexed(db), QStringList());
    }
    const BackupOutcome restored = backup.restoreFrom(saved.file);
    QVERIFY2(restored.ok, qPrintable(restored.message));
    Database db(connection);
    QCOMPARE(trigramIndexed(db), indexed);
    QVERIFY(!companionsMissing(db, Shape::read(db)));
}

void SchemaTest::failingStepIsUndoneAloneAndRetried_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::failingStepIsUndoneAloneAndRetried()
{
    QFETCH(QString, connection);
    Database db(connection);
    buildEarlierDatabase(db);
    // A statement day of three digits does not fit the text column it becomes.
    db.exec(plain("UPDATE 客户资料 SET 对帐日=123"));

    QVERIFY_THROWS_EXCEPTION(DbError, upgrade(db));
    Shape shape = Shape::read(db);
    QCOMPARE(varcharLength(shape.columnType(plain("客户资料"), plain("对帐日"))), 0);
    QVERIFY(shape.hasColumn(plain("客户资料"), plain("标记")));
    QVERIFY(shape.hasTable(plain("收款主表")));
    QCOMPARE(count(db, plain("SELECT count(*) FROM 计量单位 WHERE 名称='公斤'")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM authority")), rightsCatalogue().size());

    db.exec(plain("UPDATE 客户资料 SET 对帐日=12"));
    upgrade(db);
    shape = Shape::read(db);
    QCOMPARE(varcharLength(shape.columnType(plain("客户资料"), plain("对帐日"))), 2);
    QCOMPARE(SqlQuery(db, plain("SELECT 对帐日 FROM 客户资料")).scalar().toString(),
             QStringLiteral("12"));
    QCOMPARE(count(db, plain("SELECT count(*) FROM 计量单位 WHERE 名称='公斤'")), 1);
}

void SchemaTest::concurrentSessionsSetUpOnce_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::concurrentSessionsSetUpOnce()
{
    QFETCH(QString, connection);
    QMutex mutex;
    QStringList errors;
    QList<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        threads << QThread::create([&] {
            try {
                Database db(connection);
                create(db, QStringLiteral("system"));
                upgrade(db);
            } catch (const DbError &e) {
                QMutexLocker lock(&mutex);
                errors << e.text();
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : std::as_const(threads)) {
        thread->wait();
        delete thread;
    }
    QCOMPARE(errors, QStringList());

    Database db(connection);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM system")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM authority")), rightsCatalogue().size());
    QCOMPARE(count(db, plain("SELECT count(*) FROM 计量单位")), 1);
}

void SchemaTest::lengthsAreEnforcedAlike_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("fits");
    QTest::addColumn<QString>("tooLong");

    const QString dateNumber = QStringLiteral("TH20240305001");
    for (const QString &kind : TestDatabases::kinds()) {
        const QString connection = TestDatabases::fresh(kind);
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QLatin1String(name)))
                   << connection;
        };
        row("document number") << plain("物料退货主表") << plain("退货单号")
                               << QStringLiteral("TH202403050012345678901X")
                               << QStringLiteral("TH202403050012345678901XY");
        row("date-style number") << plain("供应商报价主表") << plain("报价单号") << dateNumber
                                 << QString(25, QLatin1Char('9'));
        row("chinese characters") << plain("仓库资料") << plain("仓库名")
                                  << QString(16, QChar(0x4ed3)) << QString(17, QChar(0x4ed3));
    }
}

void SchemaTest::lengthsAreEnforcedAlike()
{
    QFETCH(QString, connection);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, fits);
    QFETCH(QString, tooLong);
    Database db(connection);
    create(db, QStringLiteral("system"));

    const QString insert = QStringLiteral("INSERT INTO %1(%2) VALUES(:v)").arg(table, column);
    SqlQuery(db, insert).bind(":v", fits).exec();
    QVERIFY_THROWS_EXCEPTION(DbError, SqlQuery(db, insert).bind(":v", tooLong).exec());
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM ") + table), 1);
}

void SchemaTest::amountsKeepTheirScaleAlike_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::amountsKeepTheirScaleAlike()
{
    QFETCH(QString, connection);
    Database db(connection);
    create(db, QStringLiteral("system"));

    execSql(
        db,
        plain(
            "INSERT INTO 送货明细(送货单号,金额,返利价,已收金额) VALUES(:n,:amount,:rebate,:paid)"),
        {{":n", QStringLiteral("SH1")},
         {":amount", 1.23456},
         {":rebate", 2.3449},
         {":paid", QVariant(QMetaType::fromType<double>())}});
    const auto value = [&db](const char *column) {
        return SqlQuery(db, plain("SELECT %1 FROM 送货明细").arg(plain(column))).scalar();
    };
    QCOMPARE(value("金额").toDouble(), 1.235);
    QCOMPARE(value("返利价").toDouble(), 2.34);
    QVERIFY(value("已收金额").isNull());

    execSql(db, plain("UPDATE 送货明细 SET 已收金额=:paid"), {{":paid", 0.1 + 0.2}});
    QCOMPARE(value("已收金额").toDouble(), 0.3);
    QCOMPARE(count(db, plain("SELECT count(*) FROM 送货明细 WHERE 已收金额=0.3")), 1);
}

void SchemaTest::identityColumnsNumberRows_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void SchemaTest::identityColumnsNumberRows()
{
    QFETCH(QString, connection);
    Database db(connection);
    create(db, QStringLiteral("system"));

    for (int i = 0; i < 2; ++i) {
        SqlQuery(db, QStringLiteral("INSERT INTO UserLogs(用户,描述,日期) VALUES(:u,:d,:t)"))
            .bind(":u", QStringLiteral("system"))
            .bind(":d", QStringLiteral("x"))
            .bind(":t", QStringLiteral("2024-03-05 10:11:12"))
            .exec();
        SqlQuery(db, QStringLiteral("INSERT INTO Synclog(dlog,uid) VALUES(:d,:u)"))
            .bind(":d", QStringLiteral("x"))
            .bind(":u", QStringLiteral("system"))
            .exec();
    }
    QCOMPARE(count(db, QStringLiteral("SELECT max(序号) FROM UserLogs")), 2);
    QCOMPARE(count(db, QStringLiteral("SELECT max(AutoID) FROM Synclog")), 2);
    // Dates compare as day texts on both databases.
    QCOMPARE(count(db,
                   QStringLiteral("SELECT count(*) FROM UserLogs WHERE 日期>='2024-03-05' "
                                  "AND 日期<'2024-03-06'")),
             2);
}

QTEST_GUILESS_MAIN(SchemaTest)
#include "tst_schema.moc"

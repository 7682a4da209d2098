#include "backup.h"
#include "changelistener.h"
#include "missingkeys.h"
#include "sessionfixture.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Server;

namespace {

const QString CountSql = QStringLiteral("select count(*) from 客户资料 as c");

// Who writes between two counts of a list, and how.
enum class Writer {
    OtherCommits,    // a connection of another program (a raw connection), committed
    OtherRollsBack,  // the same, rolled back
    ProcessCommits,  // another connection of this process, in a transaction it commits
    ProcessAutoWrite // another connection of this process, a statement outside a transaction
};

// Count statements run while countRecorder() observes.
int &countsRun()
{
    static int run = 0;
    return run;
}

void countRecorder(Database &, const QString &sql, const QVariantMap &)
{
    if (sql.startsWith(QLatin1String("select count(")))
        ++countsRun();
}

struct Counted
{
    qint64 count = -1;
    bool counted = false; // a count statement ran
};

Counted countOf(Database &db,
                const QString &sql = CountSql,
                Database::CountReads reads = Database::CountReads::AnyColumn)
{
    countsRun() = 0;
    SqlQuery::setObserver(countRecorder);
    const qint64 count = db.listCount(sql, {}, reads);
    SqlQuery::setObserver(nullptr);
    return {count, countsRun() > 0};
}

// A connection of its own that no code of the process knows of, as another program's.
QSqlDatabase rawConnection(const QString &connection)
{
    static int opened = 0;
    const ConnectionInfo info = ConnectionInfo::parse(connection);
    const QString name = QStringLiteral("raw%1").arg(++opened);
    QSqlDatabase db;
    if (info.kind == ConnectionInfo::Kind::SQLite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(info.file);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(info.host);
        db.setPort(info.port);
        db.setDatabaseName(info.database);
        db.setUserName(info.user);
        db.setPassword(info.password);
    }
    if (!db.open())
        qWarning("%s", qPrintable(db.lastError().text()));
    return db;
}

bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return false;
}

void addCustomers(Database &db, int from, int to)
{
    for (int i = from; i <= to; ++i)
        execSql(db,
                QStringLiteral("insert into 客户资料(编号,名称) values(:n,:name)"),
                {{":n", i}, {":name", QStringLiteral("客户%1").arg(i)}});
}

// The schema on a new database of the kind, with its session gone again.
QString schemaDatabase(const QString &connection)
{
    SessionFixture f(connection);
    return connection;
}

// Counts the list until its count is kept: on PostgreSQL the first count starts the process's
// listening connection, and counts are kept only once it listens.
bool countKept(Database &db)
{
    countOf(db);
    if (db.isPostgres() && !ChangeListener::waitUntilListening(db.info(), 10000))
        return false;
    countOf(db);
    return !countOf(db).counted;
}

// Statements that read the values missing from a party while missingReader() observes.
int &missingReads()
{
    static int run = 0;
    return run;
}

void missingReader(Database &, const QString &sql, const QVariantMap &)
{
    if (sql.contains(QLatin1String(" where not exists (select 1 from 客户资料 as party ")))
        ++missingReads();
}

struct Missing
{
    QStringList values; // sorted, a null as "null"; "many" where none are named
    bool read = false;  // read anew, not kept
};

// The deliveries' customers that name no customer on file. On PostgreSQL they are kept only
// while the process listens: the listening connection is started and waited for first.
Missing missingOf(Database &db)
{
    if (db.isPostgres()) {
        db.notifiedMark({});
        if (!ChangeListener::waitUntilListening(db.info(), 10000))
            return {{QStringLiteral("not listening")}, false};
    }
    missingReads() = 0;
    SqlQuery::setObserver(missingReader);
    const std::optional<QVariantList> values = ListShapes::missingKeys(db,
                                                                       QStringLiteral("送货主表"),
                                                                       QStringLiteral("客户"),
                                                                       QStringLiteral("客户资料"),
                                                                       QStringLiteral("编号"));
    SqlQuery::setObserver(nullptr);
    Missing missing{{}, missingReads() > 0};
    for (const QVariant &value : values ? *values : QVariantList{QStringLiteral("many")})
        missing.values << (value.isNull() ? QStringLiteral("null") : value.toString());
    missing.values.sort();
    return missing;
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class ListCountsTest : public QObject
{
    Q_OBJECT

private slots:
    void keptUntilTheirTablesChange_data();
    void keptUntilTheirTablesChange();
    void keyChangesNotified_data();
    void keyChangesNotified();
    void firstCountKept();
    void writersDoNotWaitForEachOther();
    void lostListenerKeepsNothing();
    void restoreDropsKeptCounts_data();
    void restoreDropsKeptCounts();
    void missingKeysKeptUntilTheirKeysChange_data();
    void missingKeysKeptUntilTheirKeysChange();
};

void ListCountsTest::keptUntilTheirTablesChange_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("count"); // after the write
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "another program commits") << Writer::OtherCommits << 11;
        TestDatabases::newRow(kind, "another program rolls back") << Writer::OtherRollsBack << 10;
        TestDatabases::newRow(kind, "the process commits") << Writer::ProcessCommits << 11;
        TestDatabases::newRow(kind, "the process writes outside a transaction")
            << Writer::ProcessAutoWrite << 11;
    }
}

// A list's count is kept while none of its tables changes, on PostgreSQL through the
// notifications of the tables' triggers: a commit elsewhere is seen once its notification has
// come (at once on SQLite), a rollback changes nothing, and a commit of the process itself is seen
// by the next count at once, before its notification.
void ListCountsTest::keptUntilTheirTablesChange()
{
    QFETCH(QString, connection);
    QFETCH(Writer, writer);
    QFETCH(int, count);
    schemaDatabase(connection);
    Database db(connection);
    addCustomers(db, 1, 10);
    QVERIFY(countKept(db));
    QCOMPARE(countOf(db).count, 10);

    switch (writer) {
    case Writer::OtherCommits: {
        QSqlDatabase other = rawConnection(connection);
        QVERIFY(run(other, QStringLiteral("insert into 客户资料(编号,名称) values(11,'客户11')")));
        // Seen with the notification, which comes a moment after the commit.
        QTRY_COMPARE(countOf(db).count, count);
        break;
    }
    case Writer::OtherRollsBack: {
        QSqlDatabase other = rawConnection(connection);
        QVERIFY(other.transaction());
        QVERIFY(run(other, QStringLiteral("insert into 客户资料(编号,名称) values(11,'客户11')")));
        QVERIFY(other.rollback());
        // Time enough for a notification, if one came.
        QTest::qWait(300);
        const Counted counted = countOf(db);
        QCOMPARE(counted.count, count);
        QVERIFY(!counted.counted);
        break;
    }
    case Writer::ProcessCommits:
    case Writer::ProcessAutoWrite: {
        // Each count right after the commit, before the notification can have come.
        Database other(connection);
        for (int i = 11; i < 16; ++i) {
            if (writer == Writer::ProcessCommits) {
                Transaction transaction(other);
                addCustomers(other, i, i);
                transaction.commit();
            } else {
                addCustomers(other, i, i);
            }
            QCOMPARE(countOf(db).count, i);
        }
        execSql(other, QStringLiteral("delete from 客户资料 where 编号 > :n"), {{":n", count}});
        QCOMPARE(countOf(db).count, count);
        break;
    }
    }
    // Kept again once counted.
    QTRY_VERIFY(!countOf(db).counted);
    QCOMPARE(countOf(db).count, count);
}

void ListCountsTest::keyChangesNotified_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("counted");
    const QList<std::pair<const char *, std::pair<const char *, bool>>> rows{
        {"a row added", {"insert into 送货主表(送货单号,客户) values('SH9',2)", true}},
        {"a row removed", {"delete from 送货主表 where 送货单号='SH1'", true}},
        {"its party set to what it was",
         {"update 送货主表 set 客户=客户 where 送货单号='SH1'", true}},
        {"its key changed", {"update 送货主表 set 送货单号='SH8' where 送货单号='SH1'", true}},
        {"its remark changed", {"update 送货主表 set 备注='改' where 送货单号='SH1'", false}},
        {"its date and state changed",
         {"update 送货主表 set 送货日期='2026-01-02',收款='已收' where 送货单号='SH1'", false}},
    };
    for (const QString &kind : TestDatabases::kinds()) {
        for (const auto &[name, row] : rows)
            TestDatabases::newRow(kind, name) << QString::fromUtf8(row.first) << row.second;
    }
}

// A count that reads only the keys of its tables is kept across their other changes (a
// remark, a date, a payment's state) and counted anew after a change of a key: on PostgreSQL
// the trigger of key changes notifies inserts, deletes and updates that set a key column.
void ListCountsTest::keyChangesNotified()
{
    QFETCH(QString, connection);
    QFETCH(QString, statement);
    QFETCH(bool, counted);
    schemaDatabase(connection);
    Database db(connection);
    execSql(db, QStringLiteral("insert into 送货主表(送货单号,客户,备注) values('SH1',1,'')"));
    const QString sql = QStringLiteral("select count(*) from 送货主表 as h");
    constexpr auto keys = Database::CountReads::KeysOnly;
    countOf(db, sql, keys);
    if (db.isPostgres())
        QVERIFY(ChangeListener::waitUntilListening(db.info(), 10000));
    countOf(db, sql, keys);
    QVERIFY(!countOf(db, sql, keys).counted);
    QSqlDatabase other = rawConnection(connection);
    QVERIFY(run(other, statement));
    if (counted) {
        // Counted anew once, as soon as the notification has come.
        QDeadlineTimer deadline(5000);
        while (!countOf(db, sql, keys).counted && !deadline.hasExpired())
            QTest::qWait(10);
        QVERIFY(!deadline.hasExpired());
    } else {
        QTest::qWait(300);
        QVERIFY(!countOf(db, sql, keys).counted);
    }
}

// PostgreSQL: the process's first count of a database is kept at once, as its listening
// connection's first attempt is waited for: the next count of the list, which the user's next
// page asks, is not taken again (a new server counted the last page of 200,000 deliveries twice).
void ListCountsTest::firstCountKept()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL not available");
    const QString connection = schemaDatabase(TestDatabases::fresh(QStringLiteral("postgres")));
    Database db(connection);
    addCustomers(db, 1, 10);
    QVERIFY(countOf(db).counted);
    QVERIFY(!countOf(db).counted);
}

// PostgreSQL: the triggers that notify the changes take no lock, so that two transactions
// writing the same tables on different connections run side by side (a row of counts per table
// would make the second wait for the first to end).
void ListCountsTest::writersDoNotWaitForEachOther()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL not available");
    const QString connection = schemaDatabase(TestDatabases::fresh(QStringLiteral("postgres")));
    QSqlDatabase first = rawConnection(connection);
    QSqlDatabase second = rawConnection(connection);
    QVERIFY(run(second, QStringLiteral("SET statement_timeout = 5000")));
    QVERIFY(first.transaction());
    QVERIFY(second.transaction());
    for (QSqlDatabase *db : {&first, &second}) {
        const int n = db == &first ? 1 : 2;
        QVERIFY(
            run(*db, QStringLiteral("insert into 客户资料(编号,名称) values(%1,'客户%1')").arg(n)));
        QVERIFY(run(
            *db, QStringLiteral("insert into 送货主表(送货单号,客户) values('SH%1',%1)").arg(n)));
        QVERIFY(run(*db, QStringLiteral("update 客户资料 set 编号=编号 where 编号=%1").arg(n)));
    }
    QVERIFY(second.commit());
    QVERIFY(first.commit());
}

// PostgreSQL: a commit made while the listening connection is lost sends its notification to
// nobody; the counts kept before are dropped, and counts are kept again once it listens anew.
void ListCountsTest::lostListenerKeepsNothing()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL not available");
    const QString connection = schemaDatabase(TestDatabases::fresh(QStringLiteral("postgres")));
    Database db(connection);
    addCustomers(db, 1, 10);
    QVERIFY(countKept(db));
    QSqlDatabase other = rawConnection(connection);
    QVERIFY(run(other,
                QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                               "datname=current_database() AND query LIKE 'LISTEN %'")));
    QVERIFY(run(other, QStringLiteral("insert into 客户资料(编号,名称) values(11,'客户11')")));
    QTRY_COMPARE(countOf(db).count, 11);
    QVERIFY(ChangeListener::waitUntilListening(db.info(), 10000));
    QTRY_VERIFY(!countOf(db).counted);
    QCOMPARE(countOf(db).count, 11);
}

void ListCountsTest::restoreDropsKeptCounts_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// A restore replaces the database under the kept counts and the kept values missing from a
// party: the next count and values are the restored database's. On PostgreSQL the process's listening connection must not keep the restore from
// renaming the database.
void ListCountsTest::restoreDropsKeptCounts()
{
    QFETCH(QString, connection);
    schemaDatabase(connection);
    QTemporaryDir dir;
    ServerSettings settings;
    settings.dataConnectStr = connection;
    settings.backupPath = dir.path();
    DatabaseBackup backup(settings);
    {
        Database db(connection);
        addCustomers(db, 1, 10);
        execSql(db, QStringLiteral("insert into 送货主表(送货单号,客户) values('SH1',11)"));
    }
    const BackupOutcome saved = backup.backupInto(dir.path(), QDate(2026, 12, 14));
    QVERIFY2(saved.ok, qPrintable(saved.message));
    {
        Database db(connection);
        addCustomers(db, 11, 12);
        QVERIFY(countKept(db));
        QCOMPARE(countOf(db).count, 12);
        QCOMPARE(missingOf(db).values, QStringList());
        QVERIFY(!missingOf(db).read);
    }
    if (ConnectionInfo::parse(connection).kind == ConnectionInfo::Kind::PostgreSQL)
        QVERIFY(ChangeListener::waitUntilListening(ConnectionInfo::parse(connection), 0));
    const BackupOutcome restored = backup.restoreFrom(saved.file);
    QVERIFY2(restored.ok, qPrintable(restored.message));
    Database db(connection);
    QCOMPARE(countOf(db).count, 10);
    QVERIFY(countKept(db));
    QCOMPARE(countOf(db).count, 10);
    QCOMPARE(missingOf(db).values, QStringList{QStringLiteral("11")});
}

void ListCountsTest::missingKeysKeptUntilTheirKeysChange_data()
{
    TestDatabases::addColumn();
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("missing"); // after the statement; before it 3 and null
    const QStringList same{QStringLiteral("3"), QStringLiteral("null")};
    const struct
    {
        const char *name;
        Writer writer;
        const char *statement;
        QStringList missing;
    } rows[] = {
        {"the missing customer added",
         Writer::OtherCommits,
         "insert into 客户资料(编号,名称) values(3,'客户3')",
         {"null"}},
        {"a named customer removed",
         Writer::OtherCommits,
         "delete from 客户资料 where 编号=1",
         {"1", "3", "null"}},
        {"a delivery names a missing customer",
         Writer::OtherCommits,
         "update 送货主表 set 客户=4 where 送货单号='SH1'",
         {"3", "4", "null"}},
        {"a delivery of a missing customer added",
         Writer::OtherCommits,
         "insert into 送货主表(送货单号,客户) values('SH4',5)",
         {"3", "5", "null"}},
        {"the process adds the missing customer",
         Writer::ProcessCommits,
         "insert into 客户资料(编号,名称) values(3,'客户3')",
         {"null"}},
        {"the missing customer added and rolled back",
         Writer::OtherRollsBack,
         "insert into 客户资料(编号,名称) values(3,'客户3')",
         same},
        {"a delivery's remark changed",
         Writer::OtherCommits,
         "update 送货主表 set 备注='改' where 送货单号='SH1'",
         same},
        {"a customer's name changed",
         Writer::OtherCommits,
         "update 客户资料 set 名称='改' where 编号=1",
         same},
    };
    for (const QString &kind : TestDatabases::kinds()) {
        for (const auto &row : rows) {
            TestDatabases::newRow(kind, row.name)
                << row.writer << QString::fromUtf8(row.statement) << row.missing;
        }
    }
}

// The values of a join's column that name no party on file (which a deep page's walk tests in
// place of the join) are kept while neither the column nor the party's keys change: on PostgreSQL
// through the notifications of the tables' triggers, this process's own commits seen at once.
// Another program's change of either is seen (as soon as its notification has come), a rollback
// and a change of another column are not.
void ListCountsTest::missingKeysKeptUntilTheirKeysChange()
{
    QFETCH(QString, connection);
    QFETCH(Writer, writer);
    QFETCH(QString, statement);
    QFETCH(QStringList, missing);
    schemaDatabase(connection);
    Database db(connection);
    addCustomers(db, 1, 2);
    execSql(db,
            QStringLiteral("insert into 送货主表(送货单号,客户,备注) values('SH1',1,''),"
                           "('SH2',3,''),('SH3',null,'')"));
    const QStringList before{QStringLiteral("3"), QStringLiteral("null")};
    QCOMPARE(missingOf(db).values, before);
    QVERIFY(!missingOf(db).read);
    if (writer == Writer::ProcessCommits) {
        Database other(connection);
        Transaction transaction(other);
        execSql(other, statement);
        transaction.commit();
        QCOMPARE(missingOf(db).values, missing);
    } else {
        QSqlDatabase other = rawConnection(connection);
        if (writer == Writer::OtherRollsBack)
            QVERIFY(other.transaction());
        QVERIFY(run(other, statement));
        if (writer == Writer::OtherRollsBack)
            QVERIFY(other.rollback());
        if (missing == before) {
            // Time enough for a notification, if one came.
            QTest::qWait(300);
            QVERIFY(!missingOf(db).read);
        }
        QTRY_COMPARE(missingOf(db).values, missing);
    }
    QVERIFY(!missingOf(db).read);
}

QTEST_GUILESS_MAIN(ListCountsTest)
#include "tst_listcounts.moc"

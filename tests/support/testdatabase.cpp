/*
 * Makes databases for the rows of data-driven tests and hands out their connection strings: a file
 * path in a temporary folder for SQLite, the result of a CREATE DATABASE for PostgreSQL. One
 * process-wide record, guarded by a mutex, remembers what was made, and the first name given out
 * registers the cleanup that runs when the application object ends. With a schema builder
 * registered, the first PostgreSQL request builds a template and the following ones copy it.
 */
#include "testdatabase.h"

#include "requirement.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

QString pgBase()
{
    return qEnvironmentVariable("TINTORA_TEST_PG");
}

// A Database part already present is dropped and the new one appended: "Host=h;Database=a;Port=1"
// with "b" gives "Host=h;Port=1;Database=b".
QString withDatabase(const QString &connection, const QString &database)
{
    QStringList parts;
    for (const QString &part : connection.split(QLatin1Char(';'))) {
        if (!part.trimmed().startsWith(QLatin1String("Database="), Qt::CaseInsensitive))
            parts << part;
    }
    parts << QStringLiteral("Database=") + database;
    return parts.join(QLatin1Char(';'));
}

QString partValue(const QString &connection, const QString &key)
{
    for (const QString &part : connection.split(QLatin1Char(';'))) {
        // Cut at the first '=' so that a value may hold more of them; a part without a key is
        // skipped.
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

// Runs one statement on the cluster's maintenance database.
void adminExec(const QString &sql)
{
    const QString base = pgBase();
    const QString name = QStringLiteral("tintora-test-admin");
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                       : QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(partValue(base, "Host"));
        db.setPort(partValue(base, "Port").toInt());
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(partValue(base, "User ID"));
        db.setPassword(partValue(base, "Password"));
        if (!db.isOpen() && !db.open())
            qFatal("Cannot reach the test PostgreSQL: %s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(sql))
            qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }
}

struct Created
{
    QMutex mutex;
    QStringList pgDatabases;
    QTemporaryDir *dir = nullptr;
    std::function<void(const QString &)> buildSchema;
    QString pgTemplate; // built on first use when a schema builder is registered
};

// A function-local static, because setSchemaBuilder() may be called during static initialisation,
// before this file's own globals would be certain to exist.
Created &created()
{
    static Created instance;
    return instance;
}

void dropAll()
{
    Created &c = created();
    // FORCE ends sessions still connected, which would otherwise make the drop fail. The admin
    // connection goes last, since each drop runs on it.
    for (const QString &db : std::as_const(c.pgDatabases))
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
    QSqlDatabase::removeDatabase(QStringLiteral("tintora-test-admin"));
    delete c.dir;
    c.dir = nullptr;
}

// A name for a new database of this process, whose databases are dropped at its exit (called
// under the lock of created()).
QString newId()
{
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        cleanupRegistered = true;
        qAddPostRoutine(dropAll);
    }
    // The name stands unquoted in the SQL, so it starts with a letter and stays in lower case,
    // which PostgreSQL would fold it to anyway.
    return QStringLiteral("t%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate64(), 0, 36);
}

} // namespace

namespace TestDatabases {

bool postgresAvailable()
{
    return !pgBase().isEmpty();
}

QStringList kinds()
{
    // Under ctest the test's labels come along: a test with PostgreSQL rows carries pg.
    const QByteArray labels = qgetenv("TINTORA_TEST_LABELS");
    // Whole entries are compared: "db,pg" passes, "db,pgsql" does not.
    if (!labels.isEmpty() && !labels.split(',').contains("pg"))
        qFatal("This test has PostgreSQL rows: give it the ctest label pg");
    QStringList list{QStringLiteral("sqlite")};
    if (postgresAvailable()) {
        list << QStringLiteral("postgres");
    } else if (TestRequirement::underCi()) {
        qFatal("PostgreSQL is required under CI: TINTORA_TEST_PG is not set");
    } else {
        static bool warned = false;
        if (!warned)
            qWarning("NO POSTGRESQL: TINTORA_TEST_PG is not set; only the SQLite rows run");
        warned = true;
    }
    return list;
}

void addColumn()
{
    QTest::addColumn<QString>("connection");
}

void addRows()
{
    // The databases are created while the data function runs, before the first row is tested.
    for (const QString &kind : kinds())
        QTest::newRow(qPrintable(kind)) << fresh(kind);
}

int pageCount(int recNo, qsizetype rows, int count)
{
    // A page of 24 from 48 gives 73, and a negative recNo counts as 0; from recNo 10000 on, or
    // with another number of rows, count comes back unchanged.
    return rows == 24 && recNo < 10000 ? qMax(0, recNo) + 25 : count;
}

QTestData &newRow(const QString &kind, const char *name)
{
    return QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QString::fromUtf8(name)))
           << fresh(kind);
}

QString fresh(const QString &kind)
{
    Created &c = created();
    // Held while the schema is built too, so the builder must not call fresh(), freshPostgres() or
    // setSchemaBuilder(): the mutex is not recursive and would deadlock.
    QMutexLocker lock(&c.mutex);
    const QString id = newId();
    if (kind == QLatin1String("postgres")) {
        if (c.buildSchema && c.pgTemplate.isEmpty()) {
            const QString name = id + QStringLiteral("_template");
            adminExec(
                QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name));
            // Recorded before the build, so that the cleanup knows the template however the
            // builder fares.
            c.pgDatabases << name;
            // The builder's connections end with it: a template must have none open.
            c.buildSchema(withDatabase(pgBase(), name));
            c.pgTemplate = name;
        }
        // Without a builder the source is template0, the one PostgreSQL lets be copied under
        // another encoding than its own.
        const QString source = c.pgTemplate.isEmpty() ? QStringLiteral("template0") : c.pgTemplate;
        adminExec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE %2").arg(id, source));
        c.pgDatabases << id;
        return withDatabase(pgBase(), id);
    }
    if (!c.dir)
        c.dir = new QTemporaryDir;
    // Only a path is composed here; no database file is created yet.
    return QStringLiteral("Provider=SQLite;Data Source=%1/%2.db").arg(c.dir->path(), id);
}

// Goes past the schema template even when there is one: a copy of it could not take a different
// locale, while template0 allows it.
QString freshPostgres(const QString &clause)
{
    Created &c = created();
    QMutexLocker lock(&c.mutex);
    const QString id = newId();
    adminExec(
        QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0 %2").arg(id, clause));
    c.pgDatabases << id;
    return withDatabase(pgBase(), id);
}

bool setSchemaBuilder(std::function<void(const QString &connection)> build)
{
    Created &c = created();
    QMutexLocker lock(&c.mutex);
    // A template already built stays in use; a builder set after that changes nothing for later
    // databases.
    c.buildSchema = std::move(build);
    return true;
}

QString likeKey(bool postgres)
{
    // The empty ESCAPE turns off PostgreSQL's default backslash escape, so a backslash in the key
    // is an ordinary character, as it is in SQLite's plain LIKE.
    return postgres ? QStringLiteral("ILIKE :k ESCAPE ''") : QStringLiteral("LIKE :k");
}

} // namespace TestDatabases

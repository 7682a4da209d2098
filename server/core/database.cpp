#include "database.h"

#include "changelistener.h"
#include "plannerstatistics.h"
#include "schemadefs.h"
#include "sqlquery.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Server {

namespace {

QAtomicInt connectionCounter;

// The PostgreSQL driver warns on the console for every statement it cannot free on a connection
// that is gone: dozens of lines during an outage, which the log's one line of the loss and one of
// the return already tell. Other messages reach the handler that was there.
QtMessageHandler previousHandler = nullptr;

void withoutDriverNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

void quietDriverNoise()
{
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(withoutDriverNoise); });
}

// The running program's name, kept to the characters a connection option takes unquoted.
QString applicationName()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    name.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != u'_' && c != u'-'; });
    return name.isEmpty() ? QStringLiteral("tintora") : name.left(63);
}

QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

constexpr qsizetype KeptStatements = 128;
// Of them, searches on PostgreSQL, and the runs each is kept for (see keepStatement()).
constexpr qsizetype KeptSearches = 4;
constexpr int ValuePlannedRuns = 5;
// SQLite's page cache of each connection: room for what a page of a searched list reads again
// (the inner pages of the indexes it walks). With 512 KiB the searched pages of 100,000 customers
// came no faster and 32 sessions paging held 12 MiB more; below 128 KiB they slow down.
constexpr int CacheKiB = 128;
constexpr qsizetype KeptCounts = 4;     // lists a session pages through side by side
constexpr qsizetype SharedCounts = 128; // lists and searches that the sessions of the process page

// Counts of lists and searches, taken outside a write transaction under a mark of counted
// changes, for every connection of the process to the same file: a user who opens a list that
// another has just counted (or counted before in a session now ended), or pages on through a
// search, finds the count kept while none of its tables has changed.
struct SharedCount
{
    std::pair<quint64, quint64> file; // SQLite
    QString database;                 // PostgreSQL: server, database and account
    QString sql;
    QVariantMap values;
    quint64 owner = 0; // see Database::setCountOwner()
    qint64 mark = 0;
    qint64 count = 0;
};

std::atomic<quint64> countOwners{0};
std::mutex sharedCountsMutex;
QList<SharedCount> &sharedCounts() // newest last
{
    static QList<SharedCount> counts;
    return counts;
}

sqlite3 *nativeSqlite(const QSqlDatabase &db)
{
    const QVariant raw = db.driver()->handle();
    if (!raw.isValid() || qstrcmp(raw.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(raw.data());
}

// A statement that changes tables: prepared statements of the connection are then made anew.
bool changesSchema(QStringView sql)
{
    sql = sql.trimmed();
    for (const char *verb : {"create", "alter", "drop"}) {
        const QLatin1String word(verb);
        if (sql.startsWith(word, Qt::CaseInsensitive)
            && (sql.size() == word.size() || sql.at(word.size()).isSpace()))
            return true;
    }
    return false;
}

// SQLite's process-wide settings, made once before its first connection opens (later they are
// refused). Its defaults keep the queries of one process from scaling across threads: every
// allocation is counted for its memory statistics under one process-wide mutex, and every
// temporary b-tree of a statement (an IN list, a sort, a count over a subquery) takes a page cache
// of 20 pages in one block, whose release makes glibc hand the memory back to the system
// (madvise), which flushes the TLB of every CPU that runs a thread of the process.
void configureSqlite()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        return true;
    }();
    Q_UNUSED(configured);
}

// Device and inode of a file; {0, 0} when it is not there.
std::pair<quint64, quint64> fileIdentity(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

quint32 bigEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

} // namespace

QString ConnectionInfo::value(const QString &connectionString, const QString &key)
{
    for (const QString &part : connectionString.split(QLatin1Char(';'))) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

ConnectionInfo ConnectionInfo::parse(const QString &connectionString)
{
    ConnectionInfo info;
    const QString provider = value(connectionString, QStringLiteral("Provider"));
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        info.kind = Kind::SQLite;
        info.file = value(connectionString, QStringLiteral("Data Source"));
    } else if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        info.kind = Kind::PostgreSQL;
        info.host = value(connectionString, QStringLiteral("Host"));
        bool ok = false;
        const int port = value(connectionString, QStringLiteral("Port")).toInt(&ok);
        if (ok && port > 0)
            info.port = port;
        info.database = value(connectionString, QStringLiteral("Database"));
        info.user = value(connectionString, QStringLiteral("User ID"));
        info.password = value(connectionString, QStringLiteral("Password"));
    }
    return info;
}

QString Database::fileProblem(const QString &connectionString)
{
    const ConnectionInfo info = ConnectionInfo::parse(connectionString);
    if (info.kind != ConnectionInfo::Kind::SQLite || info.file.isEmpty())
        return {};
    const QFileInfo about(info.file);
    if (!about.exists())
        return {};
    const auto problem = [&](const QString &reason) {
        return QStringLiteral("数据库文件 %1 %2").arg(about.absoluteFilePath(), reason);
    };
    if (!about.isFile())
        return problem(QStringLiteral("不是文件"));
    QFile file(info.file);
    if (!file.open(QIODevice::ReadOnly))
        return problem(QStringLiteral("无法读取：") + file.errorString());
    // Every write would fail, and SQLite would make its shared-memory file read-only too, which
    // keeps failing once the database is writable again. The log files are made in the folder.
    if (::access(QFile::encodeName(info.file).constData(), W_OK) != 0)
        return problem(QStringLiteral("无法写入（只读）"));
    for (const QString &side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString sideFile = info.file + side;
        if (QFileInfo::exists(sideFile)
            && ::access(QFile::encodeName(sideFile).constData(), W_OK) != 0)
            return QStringLiteral("数据库文件 %1 无法写入（只读）")
                .arg(QFileInfo(sideFile).absoluteFilePath());
    }
    if (::access(QFile::encodeName(about.absolutePath()).constData(), W_OK | X_OK) != 0)
        return problem(QStringLiteral("所在的文件夹无法写入"));
    // An empty file is a new database to SQLite.
    const qint64 size = file.size();
    if (size == 0)
        return {};
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return problem(QStringLiteral("不是 SQLite 数据库"));
    const quint32 pageSize = bigEndian(header, 16, 2) == 1 ? 65536 : bigEndian(header, 16, 2);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return problem(QStringLiteral("不是 SQLite 数据库"));
    // The page count of the header holds when its change counter is current; a write-ahead log
    // that is not empty may still hold pages the file has not received yet.
    const bool countValid = bigEndian(header, 24, 4) == bigEndian(header, 92, 4);
    const qint64 pages = bigEndian(header, 28, 4);
    const bool logPending = QFileInfo(info.file + QStringLiteral("-wal")).size() > 0;
    if (size % pageSize != 0 || (countValid && !logPending && size < pages * pageSize))
        return problem(QStringLiteral("不完整（文件被截断）"));
    return {};
}

bool Database::fileLocked(const QString &connectionString)
{
    const ConnectionInfo info = ConnectionInfo::parse(connectionString);
    if (info.kind != ConnectionInfo::Kind::SQLite || !QFileInfo(info.file).isFile())
        return false;
    const QString name
        = QStringLiteral("tintora-probe-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    bool locked = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(info.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery probe(db);
            locked = !probe.exec(QStringLiteral("BEGIN IMMEDIATE"))
                     && (probe.lastError().nativeErrorCode() == QLatin1String("5")
                         || probe.lastError().nativeErrorCode() == QLatin1String("6"));
            if (!locked)
                probe.exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return locked;
}

bool Database::fileReplaced() const
{
    return isSQLite() && fileIdentity(m_info.file) != m_fileIdentity;
}

bool Database::statisticsOutdated() const
{
    return isSQLite() && m_statisticsGeneration != PlannerStatistics::generation();
}

Database::Database(const QString &connectionString)
    : m_info(ConnectionInfo::parse(connectionString))
    , m_name(QStringLiteral("tintora-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
    , m_countOwner(newCountOwner())
    , m_statisticsGeneration(PlannerStatistics::generation())
{
    QSqlDatabase db;
    switch (m_info.kind) {
    case ConnectionInfo::Kind::SQLite:
        if (m_info.file.isEmpty())
            throw DbError(QStringLiteral("No database file in the connection string"));
        configureSqlite();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_info.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        break;
    case ConnectionInfo::Kind::PostgreSQL:
        quietDriverNoise();
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(m_info.host);
        db.setPort(m_info.port);
        db.setDatabaseName(m_info.database);
        db.setUserName(m_info.user);
        db.setPassword(m_info.password);
        m_sharedDatabase = m_info.databaseKey();
        // The program's name tells an administrator (and a refused restore) who is connected.
        db.setConnectOptions(
            QStringLiteral("connect_timeout=10;application_name=%1").arg(applicationName()));
        break;
    case ConnectionInfo::Kind::None:
        throw DbError(QStringLiteral("Unknown provider in the connection string"));
    }
    if (!db.open()) {
        const QString message = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw DbError(message.isEmpty() ? QStringLiteral("Cannot open the database") : message);
    }
    m_handle = db;
    if (isSQLite()) {
        m_offsetPaging = true;
        m_fileIdentity = fileIdentity(m_info.file);
        enableWal();
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Every session has a connection of its own, and SQLite's default page cache of 2 MiB
        // each filled by paging a large list; the system's file cache holds the pages anyway.
        exec(QStringLiteral("PRAGMA cache_size=-%1").arg(CacheKiB));
    } else {
        exec(QStringLiteral("SET client_min_messages TO WARNING"));
        // The pages of a list are in memory (or on a solid-state disk), where a page read at random
        // costs little more than one in sequence. At the default (4) the planner scanned a table
        // of 10,000 customers whole, comparing a search with eleven columns of every row
        // (30 ms), rather than read the columns' trigram indexes (0.5 ms).
        exec(QStringLiteral("SET random_page_cost = 1.1"));
        // A list's count compares a search with every row, and the planner's cost of that passes
        // the default thresholds of just-in-time compilation: compiling it (about 300 ms) cost
        // as much as the count itself, again in every new session, for a statement of some
        // hundred milliseconds at most.
        exec(QStringLiteral("SET jit = off"));
        // The server's version, and the database's collation with its provider (PostgreSQL 15
        // and later; an ICU collation orders by its own rules whatever datcollate says).
        QSqlQuery facts(db);
        if (facts.exec(QStringLiteral("SELECT current_setting('server_version_num'), datcollate, "
                                      "to_jsonb(d)->>'datlocprovider' FROM pg_database d "
                                      "WHERE datname = current_database()"))
            && facts.next()) {
            m_offsetPaging = facts.value(0).toInt() / 10000 > 10;
            static const QRegularExpression bytewise(QStringLiteral("^(C|POSIX|C\\.UTF-?8)$"),
                                                     QRegularExpression::CaseInsensitiveOption);
            const QString provider = facts.value(2).toString();
            m_bytewiseCollation = (provider.isEmpty() || provider == QLatin1String("c"))
                                  && bytewise.match(facts.value(1).toString()).hasMatch();
        }
    }
}

Database::~Database()
{
    m_statements.clear();
    // Closing the last connection to a file removes its write-ahead log and shared memory by
    // name; once the file was replaced, those names belong to the new file's connections.
    if (m_handle.isOpen() && fileReplaced()) {
        if (sqlite3 *native = nativeSqlite(m_handle)) {
            int persist = 1;
            sqlite3_file_control(native, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        }
    }
    if (m_handle.isOpen())
        m_handle.close();
    m_handle = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void Database::leaveThread()
{
    if (QSqlDriver *driver = m_handle.driver())
        driver->moveToThread(nullptr);
}

void Database::enterThread()
{
    if (QSqlDriver *driver = m_handle.driver())
        driver->moveToThread(QThread::currentThread());
}

// Kept rather than looked up by name: that lookup takes a lock of every connection in the process.
QString
Database::likeTerm(const QString &operand, const QString &placeholder, const QString &pattern) const
{
    if (!isPostgres())
        return operand + QStringLiteral(" LIKE ") + placeholder;
    return operand + (uncased(pattern) ? QStringLiteral(" LIKE ") : QStringLiteral(" ILIKE "))
           + placeholder + QStringLiteral(" ESCAPE ''");
}

bool Database::uncased(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool ascii = c < 0x80 && !QChar::isLetter(c);
        const bool uncased
            = category == QChar::Letter_Other || category == QChar::Number_DecimalDigit
              || (category >= QChar::Punctuation_Connector && category <= QChar::Punctuation_Other)
              || category == QChar::Separator_Space;
        if (!ascii && !uncased)
            return false;
    }
    return true;
}

QSqlDatabase Database::handle() const
{
    return m_handle;
}

bool Database::takeStatement(const QString &sql, QSqlQuery &query, int &runs)
{
    const auto kept = m_statements.find(sql);
    if (kept == m_statements.end())
        return false;
    query = std::move(kept->second.query);
    runs = kept->second.runs;
    // A value left bound from the former use must not stand in for one the caller forgot. (By
    // name: binding by position would add names of its own to a statement that repeats one.)
    for (const QString &name : std::as_const(kept->second.bound))
        query.bindValue(name, QVariant());
    m_statements.erase(kept);
    return true;
}

void Database::keepStatement(const QString &sql,
                             QSqlQuery &&query,
                             const QStringList &bound,
                             int runs)
{
    // Finished, so that SQLite's statement holds no read snapshot while it is kept.
    query.finish();
    // PostgreSQL plans the first five runs of a prepared statement for their values, and may
    // plan it once for all values from the sixth on. A search's plan depends on its pattern (one
    // that finds few rows reads the trigram indexes, one that finds many walks the sort index
    // and stops after the page): a search is kept for five runs at most, and is then prepared
    // anew, and only a few at a time (each holds a few hundred KiB of the database server).
    const bool search = isPostgres() && sql.contains(QLatin1String("LIKE "));
    if (search
        && (runs >= ValuePlannedRuns
            || std::count_if(m_statements.cbegin(), m_statements.cend(), [](const auto &kept) {
                   return kept.second.search;
               }) >= KeptSearches)) {
        return;
    }
    if (changesSchema(sql)) {
        forgetStatements();
        return;
    }
    if (m_statements.contains(sql))
        return;
    if (m_statements.size() >= KeptStatements)
        m_statements.erase(m_statements.begin());
    m_statements.emplace(sql, KeptStatement{std::move(query), bound, runs, search});
}

void Database::forgetStatements()
{
    m_statements.clear();
    m_counts.clear();
    m_noticesMissing = false;
}

void Database::withoutParallelWorkers(const std::function<void()> &body)
{
    if (!isPostgres()) {
        body();
        return;
    }
    // Each worker is a new server process, which loads the catalog entries anew and reads the
    // shared pages it meets for the first time several times as slowly as a process that has met
    // them, so that a count of 200,000 deliveries took three to five times as long with two
    // workers as without. After a failed statement the setting is reset as well, unless the
    // rollback of its transaction has taken it back.
    exec(QStringLiteral("SET max_parallel_workers_per_gather = 0"));
    const auto reset = qScopeGuard([this] {
        if (!m_writeState.failed)
            QSqlQuery(handle()).exec(QStringLiteral("RESET max_parallel_workers_per_gather"));
    });
    body();
}

qint64 Database::listCount(const QString &countSql,
                           const QVariantMap &values,
                           CountReads reads,
                           const CountBasis &basis)
{
    const auto count = [&] {
        return isPostgres() ? postgresCount(countSql, values, reads)
                            : SqlQuery(*this, countSql).bind(values).scalar().toLongLong();
    };
    // The mark is read before counting: a change committed meanwhile makes the next page count
    // again.
    const std::optional<std::pair<qint64, qint64>> kept = countMark(countSql, reads, basis);
    if (!kept)
        return count();
    const std::pair<qint64, qint64> mark = *kept;
    // A search is kept for the session that counted it: another session's new search counts
    // anew, as a user's first search does.
    const quint64 owner = values.isEmpty() ? 0 : m_countOwner;
    for (qsizetype i = 0; i < m_counts.size(); ++i) {
        if (m_counts.at(i).sql == countSql && m_counts.at(i).values == values
            && m_counts.at(i).owner == owner) {
            KeptCount kept = m_counts.takeAt(i);
            if (kept.mark == mark) {
                m_counts.append(kept);
                return kept.count;
            }
            break;
        }
    }
    // A mark of counted changes (SQLite) or of notified ones (PostgreSQL) means the same rows to
    // every connection to the database, so the count is kept for them all: the sessions on SQLite
    // take turns on the connections, and the next page of a search seldom comes to the
    // connection that counted it; on PostgreSQL another user opens the list that one has counted.
    // A data_version mark is the connection's own.
    const bool shared = mark.second == -1;
    const auto same = [&](const SharedCount &kept) {
        return kept.file == m_fileIdentity && kept.database == m_sharedDatabase
               && kept.mark == mark.first && kept.sql == countSql && kept.values == values
               && kept.owner == owner;
    };
    if (m_counts.size() >= KeptCounts)
        m_counts.removeFirst();
    if (shared) {
        std::lock_guard lock(sharedCountsMutex);
        const QList<SharedCount> &counts = sharedCounts();
        const auto kept = std::find_if(counts.crbegin(), counts.crend(), same);
        if (kept != counts.crend()) {
            m_counts.append({countSql, values, owner, mark, kept->count});
            return kept->count;
        }
    }
    m_counts.append({countSql, values, owner, mark, count()});
    if (shared) {
        std::lock_guard lock(sharedCountsMutex);
        QList<SharedCount> &counts = sharedCounts();
        counts.removeIf(same);
        if (counts.size() >= SharedCounts)
            counts.removeFirst();
        counts.append({m_fileIdentity,
                       m_sharedDatabase,
                       countSql,
                       values,
                       owner,
                       mark.first,
                       m_counts.last().count});
    }
    return m_counts.last().count;
}

qint64 Database::postgresCount(const QString &countSql, const QVariantMap &values, CountReads reads)
{
    // A count of keys alone merges the two indexes in their order: the planner hashed the
    // party's keys, read from its whole rows, and looked each row's value up in them, three
    // times the time for 200,000 deliveries and their customers.
    const bool merged = reads == CountReads::KeysOnly;
    qint64 counted = 0;
    withoutParallelWorkers([&] {
        if (merged)
            exec(QStringLiteral("SET enable_hashjoin = off"));
        const auto reset = qScopeGuard([this, merged] {
            if (merged && !m_writeState.failed)
                QSqlQuery(handle()).exec(QStringLiteral("RESET enable_hashjoin"));
        });
        counted = SqlQuery(*this, countSql).bind(values).scalar().toLongLong();
    });
    return counted;
}

std::optional<std::pair<qint64, qint64>>
Database::countMark(const QString &countSql, CountReads reads, const CountBasis &basis)
{
    static const QRegularExpression countedTable(
        QStringLiteral("^select count\\(\\*\\) from (\\w+) as "),
        QRegularExpression::UseUnicodePropertiesOption);
    // A count inside a write transaction sees the transaction's own changes, which a rollback
    // takes back while the counts of changes may reach the same mark again: it is not kept.
    if (isPostgres()) {
        const QString &basisSql = basis.sql.isEmpty() ? countSql : basis.sql;
        QStringList tables = countedTables(countSql);
        const QStringList &basisTables = countedTables(basisSql);
        if (basisTables.isEmpty())
            tables.clear();
        for (const QString &table : basisTables) {
            if (!tables.isEmpty() && !tables.contains(table))
                tables << table;
        }
        // The connection's own changes are taken first, so that its next page after a write of
        // its own counts anew; a database whose triggers cannot tell keeps nothing.
        if (m_writeState.open || tables.isEmpty() || !takeOwnChanges())
            return std::nullopt;
        const qint64 mark
            = ChangeListener::mark(m_info,
                                   changeNames(tables,
                                               basis.sql.isEmpty() ? reads : basis.reads,
                                               countedTable.match(basisSql).captured(1)),
                                   applicationName());
        if (mark < 0)
            return std::nullopt;
        return std::pair<qint64, qint64>{mark, -1};
    }
    sqlite3 *native = isSQLite() ? nativeSqlite(m_handle) : nullptr;
    if (!native || sqlite3_get_autocommit(native) == 0)
        return std::nullopt;
    return changeMark(countedTables(countSql), reads, countedTable.match(countSql).captured(1));
}

bool Database::takeOwnChanges()
{
    // A database without the function (one the schema has not reached yet) is not asked again
    // until the schema changes.
    if (m_noticesMissing)
        return false;
    QString taken;
    try {
        taken = SqlQuery(*this, QStringLiteral("select %1()").arg(Schema::takenChangesFunction()))
                    .scalar()
                    .toString();
    } catch (const DbError &error) {
        m_noticesMissing = error.code() == QLatin1String("42883");
        return false;
    }
    if (!taken.isEmpty())
        ChangeListener::bump(m_info, taken.split(u'\n', Qt::SkipEmptyParts));
    return true;
}

void Database::statementRan(QStringView sql)
{
    if (!isPostgres() || m_writeState.open)
        return;
    sql = sql.trimmed();
    for (const char *verb : {"insert", "update", "delete", "truncate", "merge"}) {
        if (sql.startsWith(QLatin1String(verb), Qt::CaseInsensitive)) {
            takeOwnChanges();
            return;
        }
    }
}

void Database::transactionCommitted()
{
    transactionEnded();
    if (isPostgres())
        takeOwnChanges();
}

quint64 Database::newCountOwner()
{
    return ++countOwners;
}

void Database::forgetSharedCounts()
{
    std::lock_guard lock(sharedCountsMutex);
    sharedCounts().clear();
}

const QStringList &Database::countedTables(const QString &sql)
{
    const auto kept = m_countedTables.constFind(sql);
    if (kept != m_countedTables.cend())
        return *kept;
    struct Named
    {
        QRegularExpression word;
        QString table;
        bool counted;
    };
    static const QList<Named> names = [] {
        QList<Named> list;
        for (const Schema::TableDef &table : Schema::tables()) {
            // A table's full-text tables stand for it.
            list.append({QRegularExpression(QStringLiteral("(?<!\\w)%1(?:_trgm|_bigram)?(?!\\w)")
                                                .arg(QRegularExpression::escape(table.name)),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption),
                         table.name,
                         Schema::countsChanges(table)});
        }
        return list;
    }();
    QStringList tables;
    for (const Named &name : names) {
        if (!name.word.match(sql).hasMatch())
            continue;
        if (!name.counted) {
            tables.clear();
            break;
        }
        tables << name.table;
    }
    if (m_countedTables.size() >= KeptStatements)
        m_countedTables.clear();
    return *m_countedTables.insert(sql, tables);
}

QStringList
Database::changeNames(const QStringList &tables, CountReads reads, const QString &counted)
{
    QStringList names;
    for (const QString &table : tables) {
        const bool keys = reads == CountReads::KeysOnly
                          || (reads == CountReads::CountedKeysOnly
                              && table.compare(counted, Qt::CaseInsensitive) == 0);
        names << (keys ? Schema::keyChangesName(table) : table);
    }
    return names;
}

std::pair<qint64, qint64>
Database::changeMark(const QStringList &tables, CountReads reads, const QString &counted)
{
    if (!tables.isEmpty()) {
        const QStringList changed = changeNames(tables, reads, counted);
        QStringList placeholders;
        QVariantMap names;
        for (int i = 0; i < changed.size(); ++i) {
            placeholders << QStringLiteral(":t%1").arg(i);
            names.insert(placeholders.last(), changed.at(i));
        }
        SqlQuery mark(
            *this,
            QStringLiteral("select sum(changes), count(*) from %1 where tablename in (%2)")
                .arg(Schema::changesTable(), placeholders.join(QLatin1Char(','))));
        mark.bind(names).exec();
        mark.next();
        // Every table's row is there (the schema's triggers keep them): the sum of their counts
        // changes with any change of them, committed or this connection's own.
        if (mark.value(1).toLongLong() == tables.size())
            return {mark.value(0).toLongLong(), -1};
    }
    SqlQuery mark(*this,
                  QStringLiteral("select data_version, total_changes() from pragma_data_version"));
    mark.exec();
    mark.next();
    return {mark.value(0).toLongLong(), mark.value(1).toLongLong()};
}

// Switching a new file to WAL needs it alone for a moment; SQLite answers "database is locked"
// at once (without its busy handler) while several first connections open it together, so wait
// for the others as the busy timeout would.
void Database::enableWal()
{
    QDeadlineTimer deadline(30000);
    for (;;) {
        try {
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            return;
        } catch (const DbError &error) {
            // Only a lock is worth the wait: a file that is no database stays one.
            if (!error.isBusy() || deadline.hasExpired())
                throw;
            QThread::msleep(20);
        }
    }
}

void Database::exec(const QString &sql)
{
    checkTransaction();
    if (changesSchema(sql))
        forgetStatements();
    QSqlQuery query(handle());
    if (!query.exec(sql))
        statementFailed(errorText(query.lastError()), query.lastError().nativeErrorCode());
    statementRan(sql);
}

void Database::execTransactionStatement(const QString &sql)
{
    if (isSQLite())
        SqlQuery(*this, sql).exec();
    else
        exec(sql);
}

void Database::transactionBegun()
{
    m_writeState.open = true;
    m_writeState.failed = false;
    m_writeState.savepoints.clear();
    m_writeState.heldLocks.clear();
    m_writeState.heldStockRows.clear();
    m_writeState.askedStockRows.clear();
}

void Database::transactionEnded()
{
    m_writeState.open = false;
    m_writeState.failed = false;
    m_writeState.savepoints.clear();
    m_writeState.heldLocks.clear();
    m_writeState.heldStockRows.clear();
    m_writeState.askedStockRows.clear();
}

void Database::savepoint(const QString &name)
{
    execTransactionStatement(QStringLiteral("SAVEPOINT ") + name);
    m_writeState.savepoints.append(name);
}

void Database::releaseSavepoint(const QString &name)
{
    execTransactionStatement(QStringLiteral("RELEASE SAVEPOINT ") + name);
    m_writeState.savepoints.removeLast();
}

void Database::rollbackToSavepoint(const QString &name)
{
    exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
}

void Database::statementFailed(const QString &text, const QString &code)
{
    if (isPostgres() && m_writeState.open && !m_writeState.failed) {
        QSqlQuery undo(handle());
        if (!m_writeState.savepoints.isEmpty()) {
            undo.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_writeState.savepoints.last());
        } else {
            undo.exec(QStringLiteral("ROLLBACK"));
            m_writeState.failed = true;
        }
    }
    throw DbError(text, code);
}

void Database::checkTransaction() const
{
    if (m_writeState.failed)
        throw DbError(QStringLiteral("The transaction has failed and was rolled back"));
}

bool Database::tableExists(const QString &table) const
{
    const QStringList tables = handle().tables(QSql::Tables);
    for (const QString &name : tables) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace Server

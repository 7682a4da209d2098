#include "database.h"

#include "plannerstatistics.h"
#include "schemadefs.h"
#include "sortedmembers.h"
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
// (the inner pages of the indexes it walks) and for the pages of the account and its right, which
// every call reads before its page (at 128 KiB the rows of an unsearched page pushed them out,
// and each call read them from the file again). With 512 KiB the searched pages of 100,000
// customers came no faster and 32 sessions paging held 12 MiB more; below 128 KiB they slow down.
constexpr int CacheKiB = 192;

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

// The running program's name, kept to the characters a connection option takes unquoted.
QString Database::applicationName()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    name.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != u'_' && c != u'-'; });
    return name.isEmpty() ? QStringLiteral("tintora") : name.left(63);
}

sqlite3 *Database::nativeSqlite(const QSqlDatabase &db)
{
    const QVariant raw = db.driver()->handle();
    if (!raw.isValid() || qstrcmp(raw.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(raw.data());
}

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

Database::FileIdentity Database::currentFileIdentity() const
{
    return fileIdentity(m_info.file);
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
        // SQLite plans a statement by the values bound to its LIKE and GLOB patterns (a fixed
        // prefix can bound an index of the column), and so prepares it anew at its next run
        // whenever one of them is bound again: every run of a kept search statement was parsed
        // and planned once more. LIKE, which ignores case, can use none of our indexes (they
        // compare binary), and a GLOB that should bound its index says so with a range.
        sqlite3_db_config(nativeSqlite(db), SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // Every session has a connection of its own, and SQLite's default page cache of 2 MiB
        // each filled by paging a large list; the system's file cache holds the pages anyway.
        exec(QStringLiteral("PRAGMA cache_size=-%1").arg(CacheKiB));
        addSortedMembers(nativeSqlite(db));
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

void Database::withSetting(const QString &setting,
                           const QString &value,
                           const std::function<void()> &body)
{
    if (!isPostgres()) {
        body();
        return;
    }
    // After a failed statement the setting is reset as well, unless the rollback of its
    // transaction has taken it back.
    exec(QStringLiteral("SET %1 = %2").arg(setting, value));
    const auto reset = qScopeGuard([this, &setting] {
        if (!m_writeState.failed)
            QSqlQuery(handle()).exec(QStringLiteral("RESET ") + setting);
    });
    body();
}

void Database::withoutParallelWorkers(const std::function<void()> &body)
{
    // Each worker is a new server process, which loads the catalog entries anew and reads the
    // shared pages it meets for the first time several times as slowly as a process that has met
    // them, so that a count of 200,000 deliveries took three to five times as long with two
    // workers as without.
    withSetting(QStringLiteral("max_parallel_workers_per_gather"), QStringLiteral("0"), body);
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

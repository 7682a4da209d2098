#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

struct sqlite3;

namespace Server {

// A database failure (driver error, constraint, a value that does not convert). Caught at the
// model boundary, where the operation's transaction rolls back and its update-error text is sent.
class DbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    // code: the database's error code where it has one (PostgreSQL: the SQLSTATE).
    explicit DbError(const QString &message, const QString &code = QString())
        : std::runtime_error(message.toStdString())
        , m_code(code)
    {}
    QString text() const { return QString::fromStdString(what()); }
    const QString &code() const { return m_code; }
    // PostgreSQL chose this transaction to end a deadlock between concurrent writers.
    bool isDeadlock() const { return m_code == QLatin1String("40P01"); }
    // SQLite: another connection holds the lock this statement needs (SQLITE_BUSY, SQLITE_LOCKED).
    bool isBusy() const { return m_code == QLatin1String("5") || m_code == QLatin1String("6"); }
    // The database cannot take the statement whatever it says: a file that is read-only, cannot
    // be opened, is damaged or has no room (SQLite), a read-only or full database (PostgreSQL).
    bool isUnusable() const
    {
        static const QStringList codes = {QStringLiteral("8"),
                                          QStringLiteral("10"),
                                          QStringLiteral("11"),
                                          QStringLiteral("13"),
                                          QStringLiteral("14"),
                                          QStringLiteral("26"),
                                          QStringLiteral("25006"),
                                          QStringLiteral("53100")};
        return codes.contains(m_code);
    }

private:
    QString m_code;
};

// Parsed ADO-style connection string:
//   Provider=SQLite;Data Source=<file>
//   Provider=PostgreSQL;Host=..;Port=..;Database=..;User ID=..;Password=..
struct ConnectionInfo
{
    enum class Kind { None, SQLite, PostgreSQL };
    Kind kind = Kind::None;
    QString file; // SQLite
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;

    static ConnectionInfo parse(const QString &connectionString);
    // PostgreSQL: the server, database and account, which name the database within the process.
    QString databaseKey() const
    {
        return QStringLiteral("%1:%2/%3/%4").arg(host).arg(port).arg(database, user);
    }
    // Value of one key (case ignored), without the "=": empty when the key is absent.
    static QString value(const QString &connectionString, const QString &key);
};

// One open connection, owned by the thread that created it (Qt SQL's rule). Each instance has its
// own connection name, removed again when the instance goes.
class Database
{
public:
    // Opens the connection; throws DbError when it cannot.
    explicit Database(const QString &connectionString);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Why the connection string's database file cannot be this system's database: a SQLite file
    // that exists but is no file, cannot be read or written (nor its log files, nor its folder),
    // is not SQLite or is cut short. Empty when it is sound, missing (a new one is made) or not a
    // file database.
    static QString fileProblem(const QString &connectionString);
    // Whether another program keeps the SQLite file of the connection string from taking a write
    // for longer than a moment (a transaction or an exclusive lock of its own). False for a file
    // that is missing or no SQLite file; nothing is created.
    static bool fileLocked(const QString &connectionString);

    // The SQLite file on disk is no longer the one this connection opened (replaced or removed
    // under it); a connection to it would read and write a file that is gone.
    bool fileReplaced() const;
    // The device and inode of the SQLite file at the connection's path now, which fileReplaced()
    // compares with the file opened: the pool looks a file up once for all its connections.
    using FileIdentity = std::pair<quint64, quint64>;
    FileIdentity currentFileIdentity() const;
    bool fileReplaced(const FileIdentity &current) const
    {
        return isSQLite() && current != m_fileIdentity;
    }
    // SQLite reads the planner statistics as the connection opens: a pass of
    // PlannerStatistics::refresh() has changed them since (the pool closes such a connection).
    bool statisticsOutdated() const;

    // A connection handed from one thread to the next (ConnectionPool), as Qt moves its objects:
    // the thread that used it last leaves it, then the thread that uses it next enters it.
    void leaveThread();
    void enterThread();

    bool isPostgres() const { return m_info.kind == ConnectionInfo::Kind::PostgreSQL; }
    bool isSQLite() const { return m_info.kind == ConnectionInfo::Kind::SQLite; }
    const ConnectionInfo &info() const { return m_info; }
    QSqlDatabase handle() const;

    // Lists are cut by LIMIT/OFFSET in the statement itself (SQLite, PostgreSQL 11 and later)
    // instead of being counted whole; the paged replies then announce one page beyond a full one.
    bool offsetPaging() const { return m_offsetPaging; }
    // PostgreSQL: the database's collation orders text as COLLATE "C" does, byte by byte (the C
    // library's C, POSIX and C.UTF-8), so that a sort may ask for "C" and get the same order.
    bool collationIsBytewise() const { return m_bytewiseCollation; }

    // "operand LIKE placeholder" for a pattern bound to placeholder, whose "%" and "_" are its
    // only wildcards. PostgreSQL ignores case as SQLite's LIKE does (ILIKE) and takes a backslash
    // literally; for a pattern of which no character has a case it compares with LIKE, which
    // finds the same rows without folding the case of every text compared (half the time of a
    // search of Chinese or of digits).
    QString
    likeTerm(const QString &operand, const QString &placeholder, const QString &pattern) const;
    // Whether no character of text has a case: Chinese, digits, punctuation, spaces and ASCII
    // signs. Every way of ignoring case (LIKE's of ASCII letters, ILIKE's and the text tables'
    // of every letter) then finds text as it is.
    static bool uncased(const QString &text);

    // Where the connection's write transaction stands (kept by Transaction, OperationScope and the
    // schema upgrade).
    struct WriteState
    {
        bool open = false;      // a write transaction is open on the connection
        bool scoped = false;    // an operation scope commits it at its end
        bool failed = false;    // a failed statement has rolled it back (PostgreSQL)
        QStringList savepoints; // innermost last
        QString lockKind;       // the lock a new write transaction takes (PostgreSQL)
        QString lockKey;
        QSet<QString> heldLocks; // locks taken in the open transaction, held until it ends
        // Stock row locks (see lockStockRow): those held outside savepoints, every one asked in
        // the open transaction, and those the next transaction takes first because this one had
        // to give up on their order.
        QSet<qint64> heldStockRows;
        QList<qint64> askedStockRows;
        QList<qint64> stockRowsFirst;
    };
    WriteState &writeState() { return m_writeState; }

    // Runs one statement without parameters (DDL, pragmas); throws DbError.
    void exec(const QString &sql);
    // Runs a statement that every write transaction runs (BEGIN, COMMIT, savepoints); SQLite
    // keeps it prepared for the next transaction. Throws DbError.
    void execTransactionStatement(const QString &sql);

    // The write transaction and its savepoints, kept by Transaction and the schema upgrade. On
    // PostgreSQL a failed statement aborts the transaction and the server refuses everything after
    // it, Qt's own DEALLOCATE of prepared statements included. So a statement that fails there
    // undoes the transaction at once (back to the innermost savepoint when there is one), and
    // statements after it fail here, without reaching the server or running outside the
    // transaction, until the transaction ends.
    void transactionBegun();
    void transactionEnded();
    // transactionEnded() after a COMMIT: on PostgreSQL the tables the transaction changed
    // count as changed for the process at once (ChangeListener), before their notifications.
    void transactionCommitted();
    // Called after each statement that ran: a write outside a transaction (committed by itself)
    // is taken as transactionCommitted() takes a transaction's.
    void statementRan(QStringView sql);
    bool transactionFailed() const { return m_writeState.failed; }
    void savepoint(const QString &name);
    void releaseSavepoint(const QString &name);
    void rollbackToSavepoint(const QString &name);
    // Called by every statement that failed; throws DbError(text, code) after the clean-up above.
    [[noreturn]] void statementFailed(const QString &text, const QString &code = QString());
    // Throws DbError when the transaction has already failed.
    void checkTransaction() const;
    // Prepared statements kept for their next use on this connection, by their text (SqlQuery).
    // take moves a kept one into query, with the placeholders bound in its former use set to
    // null, and the times it has run since it was prepared into runs, and returns true; keep
    // stores a finished one with those placeholder names and runs. Statements that change the
    // schema empty the store.
    bool takeStatement(const QString &sql, QSqlQuery &query, int &runs);
    void keepStatement(const QString &sql, QSqlQuery &&query, const QStringList &bound, int runs);
    void forgetStatements();

    // body run with a PostgreSQL setting of this session set to value, and the setting reset after
    // it; on SQLite body alone.
    void
    withSetting(const QString &setting, const QString &value, const std::function<void()> &body);
    // body run without parallel workers on PostgreSQL (a worker's start costs more than a list's
    // count or deep page gains), as it is elsewhere.
    void withoutParallelWorkers(const std::function<void()> &body);
    // body run without parallel workers and, on PostgreSQL, without hash joins: a join of two
    // tables by their keys alone then merges their indexes in their order, where the planner
    // hashed one table's keys, read from its whole rows, and looked each row of the other up in
    // them (a count of 200,000 deliveries and their customers: three times the time).
    void mergingKeys(const std::function<void()> &body);

    // The row count of a list (countSql counts its rows), kept for the next page of the same list
    // while it cannot have changed. SQLite: while no table it reads has changed (their counts
    // of changes), or, for a list that reads a table whose changes are not counted, while no
    // connection has committed a change (data_version) and this one has changed no row
    // (total_changes). PostgreSQL: while no table it reads has been notified as changed
    // (ChangeListener) nor changed by a commit of this process; it counts without parallel
    // workers, and counts anew while nothing listens and for a list that reads a table whose
    // changes are not notified.
    // A count taken outside a write transaction under counts of changes or notifications is kept
    // for every connection of the process to the same database; a search's count (searched, with
    // a value bound) only for the owner that counted it (setCountOwner()).
    // A count that reads only its tables' keys (Schema::keyChangeColumns) is kept while none of
    // them changes (Schema::keyChangesName); on PostgreSQL it merges their indexes instead of
    // hashing one table's keys. A count that reads only the keys of the table it counts ("select
    // count(*) from H as ...") and any column of the others is kept while neither H's keys nor
    // the others change.
    enum class CountReads { AnyColumn, KeysOnly, CountedKeysOnly };
    // What a count's value rests on where another statement of the same count shows it better
    // than countSql: the tables that statement names and what it reads (on PostgreSQL the shape
    // SQLite counts the list by, which reads keys alone where the list's rows depend on nothing
    // else). Empty: countSql and its reads.
    struct CountBasis
    {
        QString sql;
        CountReads reads; // AnyColumn when value-initialised
    };
    qint64 listCount(const QString &countSql,
                     const QVariantMap &values,
                     CountReads reads = CountReads::AnyColumn,
                     const CountBasis &basis = {},
                     bool searched = true);
    // Whose searches' counts the connection keeps and finds now: by default the connection's
    // own, a session's while the session holds it (a session on SQLite has another connection of
    // the pool at each call). The owners come from newCountOwner().
    void setCountOwner(quint64 owner) { m_countOwner = owner; }
    static quint64 newCountOwner();
    // Drops the kept counts of every connection (a file restored in place starts its counts of
    // changes anew).
    static void forgetSharedCounts();
    // PostgreSQL: the mark of the notified changes of names (table names, or their
    // Schema::keyChangesName), the connection's own committed changes taken first: it changes
    // with each change of one of them. None inside a write transaction (a rollback takes its
    // changes back), while nothing listens, and where the schema's triggers cannot tell.
    std::optional<qint64> notifiedMark(const QStringList &names);

    bool tableExists(const QString &table) const;

private:
    void enableWal();
    // The SQLite handle under db; null on other databases.
    static sqlite3 *nativeSqlite(const QSqlDatabase &db);
    // The running program's name, kept to the characters a connection option takes unquoted.
    static QString applicationName();

    ConnectionInfo m_info;
    QString m_name;
    QSqlDatabase m_handle;
    struct KeptStatement
    {
        QSqlQuery query;
        QStringList bound;
        int runs = 0;
        bool search = false; // planned for its values at each run (PostgreSQL)
    };
    // A standard map, which moves its statements: a QSqlQuery is not meant to be copied.
    std::unordered_map<QString, KeptStatement> m_statements;
    struct KeptCount
    {
        QString sql;
        QVariantMap values;
        quint64 owner = 0;              // of a search
        std::pair<qint64, qint64> mark; // changeMark() when it was counted
        qint64 count = 0;
    };
    // The tables of the schema that sql names, each of which counts its changes; empty when it
    // names one that does not.
    const QStringList &countedTables(const QString &sql);
    // The names of the changes of tables that a count that reads them as reads says relies on
    // (counted: the table it counts).
    static QStringList
    changeNames(const QStringList &tables, CountReads reads, const QString &counted);
    std::pair<qint64, qint64>
    changeMark(const QStringList &tables, CountReads reads, const QString &counted);
    // The mark a count of countSql is kept with; none when it is not kept.
    std::optional<std::pair<qint64, qint64>>
    countMark(const QString &countSql, CountReads reads, const CountBasis &basis);
    qint64 postgresCount(const QString &countSql, const QVariantMap &values, CountReads reads);
    // PostgreSQL: marks the tables this connection's committed writes changed (the notice
    // triggers note them in the session) as changed for the process; false when they cannot be
    // read.
    bool takeOwnChanges();
    QHash<QString, QStringList> m_countedTables;
    QList<KeptCount> m_counts; // newest last
    quint64 m_countOwner = 0;
    QString m_sharedDatabase;      // PostgreSQL: ConnectionInfo::databaseKey()
    bool m_noticesMissing = false; // PostgreSQL: takeOwnChanges() found no function
    bool m_offsetPaging = false;
    bool m_bytewiseCollation = false;
    WriteState m_writeState;
    quint64 m_statisticsGeneration = 0; // PlannerStatistics::generation() as it opened
    // Device and inode of the SQLite file as opened.
    FileIdentity m_fileIdentity{0, 0};
};

} // namespace Server

#pragma once

#include <QSqlDatabase>
#include <QString>

#include <stdexcept>

// A database failure (driver error, constraint, a value that does not convert). Caught at the
// model boundary, where the operation's transaction rolls back and its update-error text is sent.
class DbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString text() const { return QString::fromStdString(what()); }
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

    bool isPostgres() const { return m_info.kind == ConnectionInfo::Kind::PostgreSQL; }
    bool isSQLite() const { return m_info.kind == ConnectionInfo::Kind::SQLite; }
    const ConnectionInfo &info() const { return m_info; }
    QSqlDatabase handle() const;

    // Lists are cut by LIMIT/OFFSET in the statement itself (PostgreSQL 11 and later) instead of
    // being counted whole; the paged replies then announce one page beyond a full one.
    bool offsetPaging() const { return m_offsetPaging; }

    // Dialect words.
    QString likeOperator() const { return isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"); }

    // Runs one statement without parameters (DDL, pragmas); throws DbError.
    void exec(const QString &sql);
    bool tableExists(const QString &table) const;
    bool columnExists(const QString &table, const QString &column) const;

private:
    void enableWal();

    ConnectionInfo m_info;
    QString m_name;
    bool m_offsetPaging = false;
};

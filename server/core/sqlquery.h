#pragma once

#include "database.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

struct sqlite3_stmt;

namespace Server {

// One statement with bound values, prepared once per connection: the connection keeps it for the
// next SqlQuery of the same text (finished, its values unbound). Dates and date-times are bound as
// text (yyyy-MM-dd, yyyy-MM-dd HH:mm:ss), which both databases compare correctly. Every failure
// throws DbError.
//
//   SqlQuery q(db, "select 名称 from 客户 where 编号=:id");
//   q.bind(":id", 10000).exec();
//   while (q.next()) ... q.value("名称")
class SqlQuery
{
public:
    SqlQuery(Database &db, const QString &sql);
    ~SqlQuery();
    SqlQuery(const SqlQuery &) = delete;
    SqlQuery &operator=(const SqlQuery &) = delete;

    SqlQuery &bind(const QString &placeholder, const QVariant &value);
    // Binds every value under its placeholder.
    SqlQuery &bind(const QVariantMap &values);
    SqlQuery &exec();

    bool next() { return m_query.next(); }
    QVariant value(int index) const { return m_query.value(index); }
    // Field by name, ASCII case ignored (PostgreSQL folds unquoted names to lower case).
    QVariant value(const QString &name) const;
    int numRowsAffected() const { return m_query.numRowsAffected(); }
    QSqlQuery &raw() { return m_query; }

    // Runs the statement and returns the first column of the first row (null when no row).
    QVariant scalar();
    // Runs the statement and counts its rows.
    int countRows();

    static QVariant bindable(const QVariant &value);

    // The SQLite statement under the query once it has run; null on other databases. The rows
    // after the first (next()) can be stepped on it without a QVariant per value, Qt resetting it.
    sqlite3_stmt *sqliteStatement() const;
    // Steps an SQLite statement to its next row: false once there is none. Throws DbError.
    static bool stepSqlite(sqlite3_stmt *statement);

    // Called with every statement just before it runs, with its bound values: for tools that look
    // at what the server runs (the query-plan printer). Set it before any session starts.
    using Observer = void (*)(Database &db, const QString &sql, const QVariantMap &values);
    static void setObserver(Observer observer);

private:
    Database &m_db;
    QSqlQuery m_query;
    QString m_sql;
    bool m_prepared = false;
    int m_runs = 0;       // since the statement was prepared
    QStringList m_bound;  // the placeholders bound, unbound again when the statement is kept
    QVariantMap m_values; // kept only while an observer is set
};

// Runs one statement with positional or named values and returns the number of rows it changed.
int execSql(Database &db, const QString &sql, const QVariantMap &values = {});

// SQL for an amount of money at the fen, rounded half away from zero as NumberText::toFen rounds:
// a stored amount or a computed product. PostgreSQL rounds the value as numeric (a float by its
// 15 significant digits); SQLite's round() works on the binary value, where 1.005 and a stored
// 20.415 lie just below the half, so the value is raised by far less than its 15th digit first.
QString fenSql(const Database &db, const QString &expression);

} // namespace Server

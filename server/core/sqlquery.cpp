/*
 * Runs SQL through Qt with statements that the connection reuses. The constructor takes a kept
 * statement from the Database or prepares a new one, bind and exec work on it, and the destructor
 * hands it back with its bound names and run count. Transaction checks and the reporting of failed
 * statements go through the Database too. An observer, one for the whole process, sees each exec
 * before it runs.
 */
#include "sqlquery.h"

#include "datetext.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

namespace Server {

namespace {

SqlQuery::Observer observer = nullptr;

} // namespace

void SqlQuery::setObserver(Observer newObserver)
{
    observer = newObserver;
}

sqlite3_stmt *SqlQuery::sqliteStatement() const
{
    // Qt hands out the driver's handle in a QVariant, so the type name is checked before its data
    // is read as a statement pointer.
    const QVariant handle = m_query.result() ? m_query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

bool SqlQuery::stepSqlite(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    // Any other code throws, a busy database included.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))));
    return rc == SQLITE_ROW;
}

SqlQuery::SqlQuery(Database &db, const QString &sql)
    : m_db(db)
    , m_query(db.handle())
    , m_sql(sql)
{
    db.checkTransaction();
    if (db.takeStatement(sql, m_query, m_runs)) {
        m_prepared = true;
        return;
    }
    // Set before prepare, as Qt requires; rows can then only be read forwards, which spares
    // caching them.
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql)) {
        const QSqlError error = m_query.lastError();
        db.statementFailed(error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                           error.nativeErrorCode());
    }
    m_prepared = true;
}

SqlQuery::~SqlQuery()
{
    if (m_prepared)
        m_db.keepStatement(m_sql, std::move(m_query), m_bound, m_runs);
}

QVariant SqlQuery::bindable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return Common::DateText::dateText(value.toDate());
    case QMetaType::QDateTime:
        return Common::DateText::dateTimeText(value.toDateTime());
    default:
        return value;
    }
}

SqlQuery &SqlQuery::bind(const QString &placeholder, const QVariant &value)
{
    // "id" and ":id" become the same name, so m_bound lists a placeholder once however it is
    // written.
    const QString name
        = placeholder.startsWith(QLatin1Char(':')) ? placeholder : QLatin1Char(':') + placeholder;
    m_query.bindValue(name, bindable(value));
    if (!m_bound.contains(name))
        m_bound.append(name);
    // An observer set after this bind sees the statement without this value.
    if (observer)
        m_values.insert(name, bindable(value));
    return *this;
}

SqlQuery &SqlQuery::bind(const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        bind(it.key(), it.value());
    return *this;
}

SqlQuery &SqlQuery::exec()
{
    m_db.checkTransaction();
    if (observer)
        observer(m_db, m_sql, m_values);
    // Counted before the run, so a failed run counts too.
    ++m_runs;
    if (!m_query.exec()) {
        const QSqlError error = m_query.lastError();
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        m_db.statementFailed(text.trimmed(), error.nativeErrorCode());
    }
    m_db.statementRan(m_sql);
    return *this;
}

QVariant SqlQuery::value(const QString &name) const
{
    const QSqlRecord record = m_query.record();
    for (int i = 0; i < record.count(); ++i) {
        // Of several fields with the same name the first wins. The record is fetched on each call,
        // so the overload by index is cheaper in long loops.
        if (record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return m_query.value(i);
    }
    throw DbError(QStringLiteral("Field '%1' not found").arg(name));
}

QVariant SqlQuery::scalar()
{
    exec();
    return next() ? value(0) : QVariant();
}

int SqlQuery::countRows()
{
    exec();
    int n = 0;
    while (next())
        ++n;
    return n;
}

int execSql(Database &db, const QString &sql, const QVariantMap &values)
{
    // The temporary lives to the end of the full expression, so the row count is read before the
    // destructor gives the statement back.
    return SqlQuery(db, sql).bind(values).exec().numRowsAffected();
}

QString fenSql(const Database &db, const QString &expression)
{
    if (db.isPostgres())
        return QStringLiteral("round(CAST(%1 AS numeric),2)").arg(expression);
    // For 1.005 the raised product is about 100.50000000001, which rounds to 101 and gives 1.01.
    // The inner parentheses keep an expression such as a+b whole.
    return QStringLiteral("(round((%1)*(1+1e-13)*100)/100)").arg(expression);
}

} // namespace Server

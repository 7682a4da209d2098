#include "transaction.h"

#include "sqlquery.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <utility>

namespace Server {

namespace {

constexpr int Attempts = 20;

void quietly(Database &db, const QString &sql)
{
    QSqlQuery(db.handle()).exec(sql);
}

} // namespace

Transaction::Transaction(Database &db)
    : m_db(db)
{
    Database::WriteState &state = db.writeState();
    if (state.open) {
        m_savepoint = QStringLiteral("tintora_%1").arg(state.savepoints.size() + 1);
        db.savepoint(m_savepoint);
        m_open = true;
        return;
    }
    if (db.isPostgres()) {
        db.exec(QStringLiteral("BEGIN"));
        db.transactionBegun();
        try {
            lockForWrite(db, state.lockKind, state.lockKey);
        } catch (...) {
            if (!db.transactionFailed())
                quietly(db, QStringLiteral("ROLLBACK"));
            db.transactionEnded();
            throw;
        }
    } else {
        db.execTransactionStatement(QStringLiteral("BEGIN IMMEDIATE"));
        db.transactionBegun();
    }
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    Database::WriteState &state = m_db.writeState();
    if (!m_savepoint.isEmpty()) {
        // A failed statement has rolled the whole transaction back already.
        if (!state.failed) {
            quietly(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
            quietly(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        }
        if (!state.savepoints.isEmpty())
            state.savepoints.removeLast();
        return;
    }
    if (!state.failed)
        quietly(m_db, QStringLiteral("ROLLBACK"));
    m_db.transactionEnded();
}

void Transaction::commit()
{
    if (!m_savepoint.isEmpty()) {
        m_db.releaseSavepoint(m_savepoint);
    } else if (!m_db.writeState().scoped) {
        m_db.execTransactionStatement(QStringLiteral("COMMIT"));
        m_db.transactionCommitted();
    }
    m_open = false;
}

void lockForWrite(Database &db, const QString &kind, const QString &key)
{
    if (!db.isPostgres())
        return;
    // A lock taken once is held to the end of the transaction: postings of many lines ask again.
    // Only locks outside savepoints are remembered, as rolling a savepoint back releases its own.
    Database::WriteState &state = db.writeState();
    const QString name = kind + QLatin1Char('\n') + key;
    if (state.open && state.heldLocks.contains(name))
        return;
    // Never null: hashtext(NULL) would take no lock at all.
    SqlQuery(db, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:k), hashtext(:key))"))
        .bind(":k", QStringLiteral("kind ") + kind)
        .bind(":key", QStringLiteral("key ") + key)
        .exec();
    if (state.open && state.savepoints.isEmpty())
        state.heldLocks.insert(name);
}

// A hash of the warehouse, the same in every server process, and the item. Single-key advisory
// locks are apart from the two-key locks of lockForWrite.
qint64 stockRowKey(const QString &warehouse, qint64 item)
{
    quint32 hash = 2166136261u; // FNV-1a
    for (const char byte : warehouse.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return qint64((quint64(hash) << 32) | quint32(item));
}

namespace {

// Waits for the locks of the keys, one after the other in the order given, in one statement.
void waitForStockRows(Database &db, const QList<qint64> &keys)
{
    QStringList list;
    list.reserve(keys.size());
    for (const qint64 key : keys)
        list << QString::number(key);
    SqlQuery(db,
             QStringLiteral("SELECT pg_advisory_xact_lock(k) FROM unnest(CAST(:keys AS bigint[])) "
                            "WITH ORDINALITY AS u(k,n) ORDER BY n"))
        .bind(":keys", QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}'))
        .exec();
}

bool tryStockRow(Database &db, qint64 key)
{
    return SqlQuery(db, QStringLiteral("SELECT pg_try_advisory_xact_lock(:k)"))
        .bind(":k", key)
        .scalar()
        .toBool();
}

void stockRowTaken(Database::WriteState &state, qint64 key)
{
    state.askedStockRows.append(key);
    // Rolling a savepoint back releases the locks taken inside it.
    if (state.savepoints.isEmpty())
        state.heldStockRows.insert(key);
}

} // namespace

void lockStockRow(Database &db, const QString &warehouse, qint64 item)
{
    lockStockRows(db, {stockRowKey(warehouse, item)});
}

void lockStockRows(Database &db, QList<qint64> keys)
{
    Database::WriteState &state = db.writeState();
    if (!db.isPostgres() || !state.open)
        return;
    if (!state.stockRowsFirst.isEmpty())
        keys += std::exchange(state.stockRowsFirst, {});
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    keys.removeIf([&state](qint64 key) { return state.heldStockRows.contains(key); });
    const auto highest
        = std::max_element(state.askedStockRows.cbegin(), state.askedStockRows.cend());
    QList<qint64> waited;
    for (const qint64 key : std::as_const(keys)) {
        if (highest != state.askedStockRows.cend() && key <= *highest) {
            if (!tryStockRow(db, key)) {
                state.stockRowsFirst = state.askedStockRows + keys;
                db.statementFailed(QStringLiteral("Stock rows locked in another order; retried"),
                                   QStringLiteral("40P01"));
            }
            stockRowTaken(state, key);
        } else {
            waited << key;
        }
    }
    if (waited.isEmpty())
        return;
    waitForStockRows(db, waited);
    for (const qint64 key : std::as_const(waited))
        stockRowTaken(state, key);
}

OperationScope::OperationScope(Database &db)
    : m_db(db)
{
    db.writeState().scoped = true;
}

OperationScope::~OperationScope()
{
    if (m_finished)
        return;
    try {
        finish();
    } catch (const std::exception &) {
        // The call has answered already; its writes are rolled back.
    }
}

void OperationScope::finish()
{
    m_finished = true;
    Database::WriteState &state = m_db.writeState();
    state.scoped = false;
    if (!state.open)
        return;
    try {
        m_db.execTransactionStatement(QStringLiteral("COMMIT"));
    } catch (...) {
        if (!m_db.transactionFailed())
            quietly(m_db, QStringLiteral("ROLLBACK"));
        m_db.transactionEnded();
        throw;
    }
    m_db.transactionCommitted();
}

void inRetriedTransaction(Database &db, const std::function<void()> &body)
{
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(db);
            body();
            transaction.commit();
            return;
        } catch (const DbError &error) {
            if (!error.isDeadlock() || attempt == Attempts || db.writeState().open)
                throw;
        }
        // Apart for a moment, so that the writers that met do not meet again at once.
        QThread::usleep(QRandomGenerator::global()->bounded(1000 * attempt, 5000 * attempt));
    }
}

} // namespace Server

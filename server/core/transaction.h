#pragma once

#include "database.h"

#include <functional>

namespace Server {

// One write transaction. SQLite: BEGIN IMMEDIATE, its one writer. PostgreSQL: BEGIN and a
// transaction-level lock on the write's kind (see TransactionLockScope), so that writes of one kind ("largest
// plus one" numbers, name checks) run one at a time across sessions and servers while writes of
// other kinds run beside them; stock changes in one statement and row locks keep the rest right.
// Call commit() explicitly; a guard that goes out of scope uncommitted rolls back.
//
// Inside an OperationScope the first Transaction begins the call's transaction and its commit only
// marks its work done; a later Transaction of the same call (the user-log line) joins it as a
// savepoint, and the scope commits everything at its end.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit(); // throws DbError

private:
    Database &m_db;
    QString m_savepoint; // set when joined to the call's open transaction
    bool m_open = false;
};

// Takes the lock of (kind, key) inside the open transaction until it ends (PostgreSQL); SQLite's
// write transaction holds its one writer already. Throws DbError.
void lockForWrite(Database &db, const QString &kind, const QString &key = QString());

// Takes the lock of one stock row inside the open transaction until it ends (PostgreSQL), so that
// writers of different rows run side by side. Rows are locked in one order across all writers: a
// lock that sorts after every stock row lock the transaction asked for is waited for; one that
// sorts before is only taken when it is free. When it is not, the transaction is given up as a
// deadlock (throws DbError) and inRetriedTransaction runs it again, taking the rows it had asked
// for first and in order. Throws DbError.
void lockStockRow(Database &db, const QString &warehouse, qint64 item);
// The same for the rows of several keys at once: the locks it waits for are taken in one
// statement.
void lockStockRows(Database &db, QList<qint64> keys);
// The key of a stock row's lock: rows locked in the order of their keys never wait in a circle.
qint64 stockRowKey(const QString &warehouse, qint64 item);

// The writes of one client call as one transaction, the user-log line included (see Transaction).
// finish() commits; the destructor commits what was marked done when finish() was not called.
class OperationScope
{
public:
    explicit OperationScope(Database &db);
    ~OperationScope();
    OperationScope(const OperationScope &) = delete;
    OperationScope &operator=(const OperationScope &) = delete;

    void finish(); // throws DbError when the commit fails (everything is then rolled back)

private:
    Database &m_db;
    bool m_finished = false;
};

// Runs body in a write transaction and commits; a deadlock between concurrent writers (one of them
// is chosen and rolled back by PostgreSQL) runs it again, a few times. Other errors reach the
// caller after the rollback.
void inRetriedTransaction(Database &db, const std::function<void()> &body);

} // namespace Server

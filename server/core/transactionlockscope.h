#pragma once

#include "database.h"

namespace Server {

// Takes no lock itself: it names the lock (kind, key) that the write transactions beginning while
// it lives take (PostgreSQL); the former kind and key come back at its end. The session names the
// kind of every call by its function code.
class TransactionLockScope
{
public:
    TransactionLockScope(Database &db, const QString &kind, const QString &key = QString());
    ~TransactionLockScope();
    TransactionLockScope(const TransactionLockScope &) = delete;
    TransactionLockScope &operator=(const TransactionLockScope &) = delete;

private:
    Database &m_db;
    QString m_kind;
    QString m_key;
};

} // namespace Server

/*
 * Swaps the lock name in the connection's write state and restores it, so nested scopes must end
 * in reverse order.
 */
#include "transactionlockscope.h"

namespace Server {

TransactionLockScope::TransactionLockScope(Database &db, const QString &kind, const QString &key)
    : m_db(db)
    , m_kind(db.writeState().lockKind)
    , m_key(db.writeState().lockKey)
{
    db.writeState().lockKind = kind;
    db.writeState().lockKey = key;
}

TransactionLockScope::~TransactionLockScope()
{
    m_db.writeState().lockKind = m_kind;
    m_db.writeState().lockKey = m_key;
}

} // namespace Server

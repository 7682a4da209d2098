#include "transaction.h"

#include <QSqlQuery>

Transaction::Transaction(Database &db)
    : m_db(db)
{
    if (db.isPostgres()) {
        db.exec(QStringLiteral("BEGIN"));
        db.transactionBegun();
        try {
            db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(WriteLockKey));
        } catch (...) {
            if (!db.transactionFailed())
                QSqlQuery(db.handle()).exec(QStringLiteral("ROLLBACK"));
            db.transactionEnded();
            throw;
        }
        m_open = true;
    } else {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.transactionBegun();
        m_open = true;
    }
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // A failed statement has rolled the transaction back already.
    if (!m_db.transactionFailed()) {
        QSqlQuery rollback(m_db.handle());
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
    m_db.transactionEnded();
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_db.transactionEnded();
    m_open = false;
}

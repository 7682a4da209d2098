#include "transaction.h"

#include <QSqlQuery>

Transaction::Transaction(Database &db)
    : m_db(db)
{
    if (db.isPostgres()) {
        db.exec(QStringLiteral("BEGIN"));
        try {
            db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(WriteLockKey));
        } catch (...) {
            QSqlQuery(db.handle()).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        m_open = true;
    } else {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_open = true;
    }
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    QSqlQuery rollback(m_db.handle());
    rollback.exec(QStringLiteral("ROLLBACK"));
}

void Transaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    m_open = false;
}

#include "connectionpool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace Server {

ConnectionPool::~ConnectionPool()
{
    // After the application object has ended, Qt SQL may have dropped its drivers already: what
    // is still idle then goes with the process.
    for (auto &idle : m_idle)
        static_cast<void>(idle.second.release());
}

ConnectionPool &ConnectionPool::sessions()
{
    static ConnectionPool pool;
    static const bool closesWithApplication = [] {
        qAddPostRoutine([] { sessions().clear(); });
        return true;
    }();
    Q_UNUSED(closesWithApplication);
    return pool;
}

bool ConnectionPool::pools(const QString &connectionString)
{
    return ConnectionInfo::parse(connectionString).kind == ConnectionInfo::Kind::SQLite;
}

qsizetype ConnectionPool::maxIdle()
{
    return std::max(4, QThread::idealThreadCount()) + 4;
}

std::unique_ptr<Database> ConnectionPool::take(const QString &connectionString)
{
    std::vector<std::unique_ptr<Database>> stale;
    std::unique_ptr<Database> db;
    {
        const std::lock_guard lock(m_mutex);
        while (!m_idle.empty() && !db) {
            auto [string, last] = std::move(m_idle.back());
            m_idle.pop_back();
            if (string == connectionString && !last->fileReplaced())
                db = std::move(last);
            else
                stale.push_back(std::move(last));
        }
    }
    for (auto &gone : stale)
        gone->enterThread();
    if (db)
        db->enterThread();
    return db;
}

void ConnectionPool::give(const QString &connectionString, std::unique_ptr<Database> db)
{
    if (!db || db->writeState().open)
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (qsizetype(m_idle.size()) < maxIdle()) {
            db->leaveThread();
            m_idle.emplace_back(connectionString, std::move(db));
            return;
        }
    }
}

void ConnectionPool::clear()
{
    std::vector<std::pair<QString, std::unique_ptr<Database>>> idle;
    {
        const std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
    }
    for (auto &entry : idle)
        entry.second->enterThread();
}

qsizetype ConnectionPool::idleCount() const
{
    const std::lock_guard lock(m_mutex);
    return qsizetype(m_idle.size());
}

} // namespace Server

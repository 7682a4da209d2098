#include "connectionpool.h"

#include "readturns.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <malloc.h>
#include <optional>

namespace Server {

namespace {

void closeIdleSessionConnections()
{
    ConnectionPool::sessions().clear();
}

} // namespace

ConnectionPool::~ConnectionPool()
{
    // A library that holds the pool (the web service under its host) can be unloaded before the
    // application object ends, and its routine with it.
    qRemovePostRoutine(closeIdleSessionConnections);
    // After the application object has ended, Qt SQL may have dropped its drivers already: what
    // is still idle then goes with the process.
    for (Idle &idle : m_idle)
        static_cast<void>(idle.db.release());
}

ConnectionPool &ConnectionPool::sessions()
{
    static ConnectionPool pool;
    static const bool closesWithApplication = [] {
        qAddPostRoutine(closeIdleSessionConnections);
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
    return ReadTurns::sessionPlaces();
}

std::unique_ptr<Database> ConnectionPool::take(const QString &connectionString)
{
    std::vector<std::unique_ptr<Database>> stale;
    std::unique_ptr<Database> db;
    {
        const std::lock_guard lock(m_mutex);
        // The file is looked up once: every call took as many system calls as idle connections.
        std::optional<Database::FileIdentity> file;
        for (auto idle = m_idle.begin(); idle != m_idle.end();) {
            if (idle->connectionString == connectionString && !file)
                file = idle->db->currentFileIdentity();
            if (idle->connectionString == connectionString && !idle->db->fileReplaced(*file)
                && !idle->db->statisticsOutdated()) {
                ++idle;
                continue;
            }
            stale.push_back(std::move(idle->db));
            idle = m_idle.erase(idle);
        }
        // The connection this thread left last, if it is idle: its memory is in the thread's
        // malloc arena and still in the caches of the core the thread ran on. 8 clients paging
        // at once answered up to a third fewer pages when each call took whichever was left last.
        auto chosen = std::find_if(m_idle.rbegin(), m_idle.rend(), [](const Idle &idle) {
            return idle.thread == QThread::currentThread();
        });
        if (chosen == m_idle.rend())
            chosen = m_idle.rbegin();
        if (chosen != m_idle.rend()) {
            db = std::move(chosen->db);
            m_idle.erase(std::next(chosen).base());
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
    if (!db || db->writeState().open || db->statisticsOutdated())
        return;
    const std::lock_guard lock(m_mutex);
    if (qsizetype(m_idle.size()) >= maxIdle())
        return; // closed here, on the thread that used it
    db->leaveThread();
    m_idle.push_back({connectionString, std::move(db), QThread::currentThread()});
}

void ConnectionPool::clear()
{
    std::vector<Idle> idle;
    {
        const std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
    }
    for (Idle &entry : idle)
        entry.db->enterThread();
}

void ConnectionPool::join()
{
    const std::lock_guard lock(m_mutex);
    ++m_sessions;
}

void ConnectionPool::leave()
{
    std::vector<Idle> closed;
    bool quiet = false;
    {
        const std::lock_guard lock(m_mutex);
        Q_ASSERT(m_sessions > 0);
        --m_sessions;
        // SQLite's connections left longest ago go first; PostgreSQL's stay for the next login.
        qsizetype surplus = qsizetype(std::count_if(
                                m_idle.cbegin(),
                                m_idle.cend(),
                                [](const Idle &idle) { return pools(idle.connectionString); }))
                            - m_sessions;
        for (auto it = m_idle.begin(); it != m_idle.end() && surplus > 0;) {
            if (pools(it->connectionString)) {
                closed.push_back(std::move(*it));
                it = m_idle.erase(it);
                --surplus;
            } else {
                ++it;
            }
        }
        quiet = m_sessions == 0;
    }
    for (Idle &entry : closed)
        entry.db->enterThread();
    const bool freed = !closed.empty();
    closed.clear();
    // Every arena keeps what the threads of the sessions freed in it, spread between the blocks
    // still in use, where the heap's own trimming at its top does not reach.
    if (quiet && freed)
        malloc_trim(0);
}

qsizetype ConnectionPool::idleCount() const
{
    const std::lock_guard lock(m_mutex);
    return qsizetype(m_idle.size());
}

} // namespace Server

#pragma once

#include "database.h"

#include <QString>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QThread;

namespace Server {

// The SQLite connections that the sessions of the process take turns on. Each connection parses
// the whole schema for itself (about 820 KiB) and keeps a page cache and prepared statements, about
// 1 MiB in all; the reads that run at once are as few as the cores (ReadTurns). So a session on
// SQLite holds a connection for one call only and leaves it here for the next call of any session:
// 32 sessions paging work on as many connections as reads run at once, in place of 32. A
// PostgreSQL connection is a server process that keeps what it has read and planned: it stays with
// its session, and comes here when the session ends, for the next session to log in on, whatever
// its thread.
class ConnectionPool
{
public:
    ConnectionPool() = default;
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // The process's pool; its connections close as the application object ends.
    static ConnectionPool &sessions();
    // Whether connections to the database of connectionString are taken from a pool (SQLite).
    static bool pools(const QString &connectionString);

    // A connection left idle for the database of connectionString, now the calling thread's: the
    // one this thread left last, or else the one left last; null when none is idle. Idle connections
    // to a file that was replaced since, or to another database, and those that plan with
    // statistics that have changed since they opened, are closed.
    std::unique_ptr<Database> take(const QString &connectionString);
    // Leaves a connection that the calling thread has finished with for the next call. One with a
    // write transaction still open, one whose statistics are outdated and one more than MaxIdle
    // are closed instead.
    void give(const QString &connectionString, std::unique_ptr<Database> db);
    // Closes every idle connection.
    void clear();
    qsizetype idleCount() const;

    // A session that takes its connections from this pool started, or ended. As it ends, idle
    // SQLite connections beyond one for each session left are closed (a PostgreSQL one holds its
    // memory in its server process, and waits for the next login); when none is left, the heap's
    // free pages go back to the system, so that a server whose clients are gone holds what it
    // held before they came.
    void join();
    void leave();

    // As many as the reads that run at once (ReadTurns): the writes and logins beside them open
    // connections of their own, closed as they come back when the pool holds this many.
    static qsizetype maxIdle();

private:
    mutable std::mutex m_mutex;
    struct Idle
    {
        QString connectionString;
        std::unique_ptr<Database> db;
        const QThread *thread = nullptr; // that left it
    };
    std::vector<Idle> m_idle; // last left last
    qsizetype m_sessions = 0; // that joined and have not left
};

} // namespace Server

#pragma once

#include "fairorder.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class QThread;

namespace Rpc {

// The threads that run sessions. A logged-in session has a thread to itself until it ends, so a
// slow call of one session never holds up another. A session that has not logged in borrows a
// thread for each of its calls: at most MaxLent such calls run at once, the others wait their
// turn, so connections that never log in cannot make the process grow by a thread each. The
// waiting calls take turns by client address (those of preferred addresses first), so a crowd of
// calls from a few addresses does not hold up the one call of another. Threads are
// kept for reuse after their session ends (up to a few idle ones) and made anew when none is idle.
class RpcSessionThreads
{
public:
    // Runs on the lent thread (its context); ends with endLoan().
    using Job = std::function<void(QObject *context)>;

    RpcSessionThreads() = default;
    ~RpcSessionThreads();
    RpcSessionThreads(const RpcSessionThreads &) = delete;
    RpcSessionThreads &operator=(const RpcSessionThreads &) = delete;

    // An object on a thread that runs nothing else until release(); work queued to it with
    // QMetaObject::invokeMethod runs there in the order it was queued.
    QObject *acquire();
    // Hands the thread of a context back; called on that thread once its session is destroyed.
    void release(QObject *context);
    // Runs job on an acquired thread as soon as fewer than MaxLent jobs run so: the jobs of
    // preferred addresses first, and the addresses taking turns (see Common::FairOrder).
    void lend(Job job, const QString &address = QString(), bool preferred = false);
    // From the job, on its thread: keep hands the thread over to the job's session for good
    // (release() gives it back); otherwise the thread is released. The next waiting job starts.
    void endLoan(QObject *context, bool keep);
    // Waits until no job waits and every acquired thread has been released, then ends every
    // thread.
    void shutdown();

    int busyCount() const;

    static constexpr size_t MaxIdle = 8;
    static constexpr int MaxLent = 16;

private:
    void start(Job job);
    void reapRetired();

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<QObject *> m_idle;
    std::vector<QThread *> m_retired; // told to quit, joined and deleted at the next chance
    Common::FairOrder<Job> m_waiting; // jobs waiting for a loan
    int m_busy = 0;
    int m_lent = 0;
};

} // namespace Rpc

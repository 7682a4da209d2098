#pragma once

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <vector>

class QThread;

namespace Rpc {

// The threads that run sessions: each session has a thread to itself from its creation to its
// destruction, so a slow call of one session never holds up another. Threads are kept for reuse
// after their session ends (up to a few idle ones) and made anew when none is idle.
class RpcSessionThreads
{
public:
    RpcSessionThreads() = default;
    ~RpcSessionThreads();
    RpcSessionThreads(const RpcSessionThreads &) = delete;
    RpcSessionThreads &operator=(const RpcSessionThreads &) = delete;

    // An object on a thread that runs nothing else until release(); work queued to it with
    // QMetaObject::invokeMethod runs there in the order it was queued.
    QObject *acquire();
    // Hands the thread of a context back; called on that thread once its session is destroyed.
    void release(QObject *context);
    // Waits until every acquired thread has been released, then ends every thread.
    void shutdown();

    int busyCount() const;

    static constexpr size_t MaxIdle = 8;

private:
    void reapRetired();

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<QObject *> m_idle;
    std::vector<QThread *> m_retired; // told to quit, joined and deleted at the next chance
    int m_busy = 0;
};

} // namespace Rpc

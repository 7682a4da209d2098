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
// thread for each of its calls, in one of two lanes: quick calls (Connect, the account names for
// the login box) and slow ones (a login's password check), so that quick calls never wait behind
// password checks. In each lane at most MaxLent such calls run at once, the others wait their
// turn, so connections that never log in cannot make the process grow by a thread each. The
// waiting calls take turns by client address and its precedence (usual addresses, then new ones,
// then failing ones; see Common::FairOrder), and failing addresses hold at most MaxLentFailing
// of a lane's threads, so a crowd of guessers does not hold up the one call of another address.
// Threads are kept for reuse after their session ends (up to a few idle ones) and made anew when
// none is idle.
class RpcSessionThreads
{
public:
    // Runs on the lent thread (its context); ends with endLoan().
    using Job = std::function<void(QObject *context)>;

    enum class Lane { Quick, Slow };

    // Which lane a call takes and where in it it waits.
    struct Turn
    {
        Lane lane = Lane::Slow;
        QString address;
        Common::Precedence precedence = Common::Precedence::New;
    };

    RpcSessionThreads() = default;
    ~RpcSessionThreads();
    RpcSessionThreads(const RpcSessionThreads &) = delete;
    RpcSessionThreads &operator=(const RpcSessionThreads &) = delete;

    // An object on a thread that runs nothing else until release(); work queued to it with
    // QMetaObject::invokeMethod runs there in the order it was queued.
    QObject *acquire();
    // Hands the thread of a context back; called on that thread once its session is destroyed.
    void release(QObject *context);
    // Runs job on an acquired thread as soon as its lane has room for it (see the class).
    void lend(Job job, const Turn &turn);
    // From the job, on its thread, with the turn it was lent for: keep hands the thread over to
    // the job's session for good (release() gives it back); otherwise the thread is released. The
    // next waiting jobs start.
    void endLoan(QObject *context, bool keep, const Turn &turn);
    // Waits until no job waits and every acquired thread has been released, then ends every
    // thread.
    void shutdown();

    int busyCount() const;

    static constexpr size_t MaxIdle = 8;
    static constexpr int MaxLent = 16;
    static constexpr int MaxLentFailing = MaxLent / 2;

private:
    struct LaneState
    {
        Common::FairOrder<Job> waiting;
        int lent = 0;
        int failing = 0; // of lent, those of failing addresses

        bool room(bool failingJob) const
        {
            return lent < MaxLent && (!failingJob || failing < MaxLentFailing);
        }
    };

    void start(Job job);
    void reapRetired();

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<QObject *> m_idle;
    std::vector<QThread *> m_retired; // told to quit, joined and deleted at the next chance
    LaneState m_lanes[2];             // by Lane
    int m_busy = 0;
};

} // namespace Rpc

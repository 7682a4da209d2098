#include "rpcsessionthreads.h"

#include <QThread>

#include <atomic>

namespace Rpc {

namespace {

std::atomic<int> threadNumber{0};

} // namespace

RpcSessionThreads::~RpcSessionThreads()
{
    shutdown();
}

QObject *RpcSessionThreads::acquire()
{
    {
        std::lock_guard lock(m_mutex);
        reapRetired();
        ++m_busy;
        if (!m_idle.empty()) {
            QObject *context = m_idle.back();
            m_idle.pop_back();
            return context;
        }
    }
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("rpc-session-%1").arg(++threadNumber));
    // Without an owning thread the object may be quit, joined and deleted from any thread.
    thread->moveToThread(nullptr);
    auto *context = new QObject;
    context->moveToThread(thread);
    QObject::connect(
        thread, &QThread::finished, context, [context] { delete context; }, Qt::DirectConnection);
    thread->start();
    return context;
}

void RpcSessionThreads::release(QObject *context)
{
    std::lock_guard lock(m_mutex);
    --m_busy;
    if (m_idle.size() < MaxIdle) {
        m_idle.push_back(context);
    } else {
        QThread *thread = context->thread();
        thread->quit();
        m_retired.push_back(thread);
    }
    m_released.notify_all();
}

void RpcSessionThreads::lend(Job job, const Turn &turn)
{
    const bool failing = turn.precedence == Common::Precedence::Failing;
    {
        std::lock_guard lock(m_mutex);
        LaneState &lane = m_lanes[int(turn.lane)];
        if (!lane.room(failing)) {
            lane.waiting.push(turn.address, turn.precedence, std::move(job));
            return;
        }
        ++lane.lent;
        lane.failing += failing ? 1 : 0;
    }
    start(std::move(job));
}

// The next jobs acquire their threads before this one is released, so that shutdown() never
// sees a moment with neither a waiting job nor a busy thread while one is under way.
void RpcSessionThreads::endLoan(QObject *context, bool keep, const Turn &turn)
{
    std::vector<Job> next;
    {
        std::lock_guard lock(m_mutex);
        LaneState &lane = m_lanes[int(turn.lane)];
        --lane.lent;
        lane.failing -= turn.precedence == Common::Precedence::Failing ? 1 : 0;
        while (lane.lent < MaxLent && lane.waiting.ready(lane.failing < MaxLentFailing)) {
            Common::Precedence precedence = Common::Precedence::New;
            next.push_back(lane.waiting.pop(&precedence));
            ++lane.lent;
            lane.failing += precedence == Common::Precedence::Failing ? 1 : 0;
        }
    }
    for (Job &job : next)
        start(std::move(job));
    if (!keep)
        release(context);
}

void RpcSessionThreads::start(Job job)
{
    QObject *context = acquire();
    QMetaObject::invokeMethod(
        context, [context, job = std::move(job)] { job(context); }, Qt::QueuedConnection);
}

void RpcSessionThreads::shutdown()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] {
        return m_busy == 0 && m_lanes[0].waiting.empty() && m_lanes[1].waiting.empty();
    });
    for (QObject *context : m_idle) {
        QThread *thread = context->thread();
        thread->quit();
        m_retired.push_back(thread);
    }
    m_idle.clear();
    reapRetired();
}

int RpcSessionThreads::busyCount() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

// Under the lock. A retired thread was released from its own thread, so it may still be
// finishing that call: wait() joins it.
void RpcSessionThreads::reapRetired()
{
    for (QThread *thread : m_retired) {
        thread->wait();
        delete thread;
    }
    m_retired.clear();
}

} // namespace Rpc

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

void RpcSessionThreads::lend(Job job, const QString &address, bool preferred)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_lent >= MaxLent) {
            m_waiting.push(address, preferred, std::move(job));
            return;
        }
        ++m_lent;
    }
    start(std::move(job));
}

// The next job acquires its thread before this one is released, so that shutdown() never sees
// a moment with neither a waiting job nor a busy thread while one is under way.
void RpcSessionThreads::endLoan(QObject *context, bool keep)
{
    Job next;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.empty()) {
            --m_lent;
        } else {
            next = m_waiting.pop();
        }
    }
    if (next)
        start(std::move(next));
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
    m_released.wait(lock, [this] { return m_busy == 0 && m_waiting.empty(); });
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

/*
 * Hands each job either straight to an idle thread or, when none may take it, to a fair queue that
 * threads look at after each job. The job slots, idle list, queue and failing count are shared
 * under one mutex, which is released only while a job runs or a thread sleeps.
 */
#include "workerpool.h"

namespace Isapi {

WorkerPool::WorkerPool(size_t threads)
{
    const size_t count = std::max<size_t>(1, threads);
    // Five threads allow two failing jobs at once; a single thread still allows one, or such jobs
    // would wait until shutdown.
    m_failingLimit = std::max<size_t>(1, count / 2);
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < count; ++i) {
        m_workers.push_back(std::make_unique<Worker>());
        Worker *worker = m_workers.back().get();
        worker->thread = std::thread([this, worker] { run(*worker); });
    }
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job,
                         const QString &address,
                         Common::Precedence precedence)
{
    const bool failing = precedence == Common::Precedence::Failing;
    std::lock_guard lock(m_mutex);
    if (m_idle.empty() || (failing && !failingAllowed())) {
        m_queue.push(address, precedence, Job{std::move(job), failing});
        return;
    }
    Worker *worker = m_idle.back();
    m_idle.pop_back();
    if (failing)
        ++m_failingRunning;
    worker->job = Job{std::move(job), failing};
    worker->wake.notify_one();
}

void WorkerPool::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto &worker : m_workers)
            worker->wake.notify_one();
    }
    for (const auto &worker : m_workers) {
        if (worker->thread.joinable())
            worker->thread.join();
    }
}

WorkerPool::Job WorkerPool::take()
{
    Job job = m_queue.pop();
    if (job.failing)
        ++m_failingRunning;
    return job;
}

void WorkerPool::run(Worker &worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        Job job;
        if (worker.job.run) {
            job = std::move(worker.job);
            worker.job = {};
        } else if (m_queue.ready(failingAllowed() || m_stopping)) {
            // Stopping lifts the failing limit, so that queued failing jobs are all run before the
            // threads end.
            job = take();
        } else if (m_stopping) {
            return;
        } else {
            m_idle.push_back(&worker);
            worker.wake.wait(lock, [&] { return worker.job.run || m_stopping; });
            // enqueue() takes a worker off the idle list when giving it a job; one woken only by
            // shutdown() must remove itself.
            if (!worker.job.run)
                std::erase(m_idle, &worker);
            continue;
        }
        lock.unlock();
        job.run();
        lock.lock();
        if (job.failing)
            --m_failingRunning;
    }
}

} // namespace Isapi

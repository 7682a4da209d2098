#include "workerpool.h"

namespace Isapi {

WorkerPool::WorkerPool(size_t threads)
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < std::max<size_t>(1, threads); ++i) {
        m_workers.push_back(std::make_unique<Worker>());
        Worker *worker = m_workers.back().get();
        worker->thread = std::thread([this, worker] { run(*worker); });
    }
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    if (m_idle.empty()) {
        m_queue.push_back(std::move(job));
        return;
    }
    Worker *worker = m_idle.back();
    m_idle.pop_back();
    worker->job = std::move(job);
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

void WorkerPool::run(Worker &worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::function<void()> job;
        if (worker.job) {
            job = std::move(worker.job);
            worker.job = nullptr;
        } else if (!m_queue.empty()) {
            job = std::move(m_queue.front());
            m_queue.pop_front();
        } else if (m_stopping) {
            return;
        } else {
            m_idle.push_back(&worker);
            worker.wake.wait(lock, [&] { return worker.job || m_stopping; });
            if (!worker.job)
                std::erase(m_idle, &worker);
            continue;
        }
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace Isapi

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Isapi {

// The threads that serve the web host's requests. The thread that became idle last takes the
// next job, so that under light load the same few threads serve every request and what they keep
// stays warm (the web service keeps a database connection per thread). Jobs wait in order while
// every thread is busy.
class WorkerPool
{
public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void enqueue(std::function<void()> job);
    // Runs the jobs already queued, then ends every thread.
    void shutdown();

private:
    struct Worker
    {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> job;
    };

    void run(Worker &worker);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker *> m_idle; // the last one to become idle at the back
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
};

} // namespace Isapi

#pragma once

#include "fairorder.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Isapi {

// The threads that serve the web host's requests. The thread that became idle last takes the
// next job, so that under light load the same few threads serve every request and what they keep
// stays warm (the web service keeps a database connection per thread). While every thread is
// busy, jobs wait and take turns by their client's address: usual addresses first, then new
// ones, then failing ones (whose recent logins all failed), each address in turn within its kind;
// jobs of failing addresses hold at most half of the threads, so the others stay free for
// everyone else.
class WorkerPool
{
public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void enqueue(std::function<void()> job,
                 const QString &address = {},
                 Common::Precedence precedence = Common::Precedence::Usual);
    // Runs the jobs already queued, then ends every thread.
    void shutdown();

private:
    struct Job
    {
        std::function<void()> run;
        bool failing = false;
    };

    struct Worker
    {
        std::thread thread;
        std::condition_variable wake;
        Job job;
    };

    void run(Worker &worker);
    bool failingAllowed() const { return m_failingRunning < m_failingLimit; }
    // Under m_mutex: the next job, counted in when failing.
    Job take();

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker *> m_idle; // the last one to become idle at the back
    Common::FairOrder<Job> m_queue;
    size_t m_failingLimit = 1;
    size_t m_failingRunning = 0;
    bool m_stopping = false;
};

} // namespace Isapi

#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>

// Writers of one kind, each on a thread of its own for the whole run (a connection stays on the
// thread that opened it), all writing during the slices of time they are given. Each thread
// makes its writer first (a connection, a login); the writer is then called with the number of
// the writer and the count of its earlier writes until the slice ends.
class Writers
{
public:
    using Write = std::function<void(int writer, int written)>;
    using MakeWriter = std::function<Write(int writer)>;

    Writers(int count, const MakeWriter &make)
        : m_count(count)
    {
        for (int w = 0; w < count; ++w) {
            m_threads << QThread::create([this, make, w] { work(make, w); });
            m_threads.last()->start();
        }
        m_finished.acquire(count);
    }

    ~Writers()
    {
        m_stop = true;
        m_go.release(m_count);
        for (QThread *thread : std::as_const(m_threads)) {
            thread->wait();
            delete thread;
        }
        if (m_failed)
            std::fprintf(stderr, "some writes failed\n");
    }

    void run(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        m_deadline = QDeadlineTimer(milliseconds);
        m_go.release(m_count);
        m_finished.acquire(m_count);
        m_nsecs += clock.nsecsElapsed();
    }

    // Writes per second over the slices run so far.
    double rate() const { return m_nsecs > 0 ? m_done * 1e9 / double(m_nsecs) : 0; }

    // Runs a and b in turns of half a second (a b, b a, ...) for seconds each, so that both meet
    // the same load of the machine and the same size of the database.
    static void alternate(Writers &a, Writers &b, int seconds)
    {
        constexpr int Slice = 500;
        for (int turn = 0; turn < seconds * 1000 / Slice; ++turn) {
            (turn % 2 == 0 ? a : b).run(Slice);
            (turn % 2 == 0 ? b : a).run(Slice);
        }
    }

private:
    void work(const MakeWriter &make, int w)
    {
        Write write;
        try {
            write = make(w);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "writer %d: %s\n", w, error.what());
            m_failed = true;
        }
        m_finished.release();
        for (int r = 0;;) {
            m_go.acquire();
            if (m_stop)
                return;
            try {
                for (; write && !m_deadline.hasExpired(); ++r) {
                    write(w, r);
                    ++m_done;
                }
            } catch (const std::exception &error) {
                std::fprintf(stderr, "writer %d: %s\n", w, error.what());
                m_failed = true;
                write = nullptr;
            }
            m_finished.release();
        }
    }

    const int m_count;
    QList<QThread *> m_threads;
    QSemaphore m_go;
    QSemaphore m_finished;
    QDeadlineTimer m_deadline;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<long> m_done{0};
    qint64 m_nsecs = 0;
};

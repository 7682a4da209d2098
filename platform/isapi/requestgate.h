#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Isapi {

// Where connections of the web host wait for their next request, header and body, all on one
// thread, so that slow or idle clients hold no worker thread. A connection over the limit in total
// or from its address is answered 503 and closed at once; a request header not complete within
// the header time-out is answered 408, one too long 431, and one that announces a body above the
// request limit 413 at once, without reading the body; a body (of a declared length, or chunked)
// not complete within the request time-out from the request's start is answered 408, a chunked
// body above the request limit 413, a malformed one 400, and one that would take the bodies held
// here past their budget 503; the connection then closes. A complete request is handed to the
// worker callback with the bytes read so far; the worker gives the connection back with resume()
// or closes it with close().
class RequestGate
{
public:
    struct Limits
    {
        int maxConnections = 512;
        int maxPerAddress = 32;
        std::chrono::milliseconds headerTimeout{10000};
        std::chrono::milliseconds requestTimeout{60000};
        uint64_t maxRequestBytes = 30000000;
        uint64_t maxBufferedBytes = 256 * 1024 * 1024; // bodies held here at a time
    };

    // socket, the bytes read ahead (the whole request and what followed), requests served before
    // on it.
    using Handler = std::function<void(int socket, std::string readAhead, int served)>;

    RequestGate(const Limits &limits, Handler handler);
    ~RequestGate();
    RequestGate(const RequestGate &) = delete;
    RequestGate &operator=(const RequestGate &) = delete;

    void start();
    // Closes every connection, those at a worker included (their reads and writes fail).
    void stop();

    // From any thread: takes a newly accepted socket over.
    void admit(int socket);
    // From a worker: the connection waits for its next request.
    void resume(int socket, std::string unread, int served);
    // From a worker: the connection ends.
    void close(int socket);

    static constexpr size_t MaxHeaderBytes = 16 * 1024;

private:
    struct Waiting
    {
        std::string buffer;
        std::chrono::steady_clock::time_point deadline;
        int served = 0;
        bool lingering = false; // refused: reading away what the client still sends
        size_t drained = 0;
        std::chrono::steady_clock::time_point started; // of the request waited for
        size_t requestStart = 0;                       // its first byte in the buffer
        size_t bodyStart = 0;                          // once its header is complete
        long long length = -1;                         // the body's declared length
        bool chunked = false;
    };

    void run();
    void watch(int socket, std::string readAhead, int served);
    void readFrom(int socket);
    // A whole request in the buffer: hand it over or refuse it; false while incomplete.
    bool takeRequest(int socket);
    // Takes the header once complete; false while incomplete or refused (*refused then).
    bool takeHeader(Waiting &waiting, int socket, bool *refused);
    size_t bufferedBytes() const;
    void refuse(int socket, const char *status); // answers, lingers, then closes
    void drop(int socket);                       // closes a waiting connection
    void release(int socket);                    // under m_mutex: counts it out and closes

    void expire();
    void wake();

    Limits m_limits;
    Handler m_handler;
    int m_epoll = -1;
    int m_wakeup = -1;
    std::thread m_thread;
    bool m_stopping = false;

    std::mutex m_mutex;
    std::map<int, Waiting> m_waiting;    // on this thread, waiting for a header
    std::set<int> m_atWorker;            // handed to a worker
    std::map<int, std::string> m_peerOf; // every open connection's address
    std::map<std::string, int> m_perAddress;
    std::vector<std::pair<int, Waiting>> m_incoming; // queued by admit() and resume()
};

} // namespace Isapi

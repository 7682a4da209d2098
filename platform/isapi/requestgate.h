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
// thread, so that slow or idle clients hold no worker thread. When the limit of connections in
// total or from an address is reached, the connection that has waited here longest for a whole
// request and whose going makes room is closed for the newcomer, so that idle strangers never
// keep a caller out; without one (all at a worker) the newcomer is answered 503 and closed. A
// connection from a trusted proxy begins with a PROXY header (v1 or v2) that names its client,
// whose address it then counts for and reports; one without a valid header is closed, and so is
// a connection from another address that begins with such a header. A request header not complete within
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
        std::string trustedProxies; // addresses of load balancers, comma-separated
    };

    // socket, the bytes read ahead (the whole request and what followed), requests served before
    // on it, the client's address.
    using Handler
        = std::function<void(int socket, std::string readAhead, int served, std::string peer)>;

    RequestGate(const Limits &limits, Handler handler);
    ~RequestGate();
    RequestGate(const RequestGate &) = delete;
    RequestGate &operator=(const RequestGate &) = delete;

    void start();
    // Closes every connection, those at a worker included (their reads and writes fail).
    void stop();

    // From any thread: takes a newly accepted socket over.
    void admit(int socket);
    // Reports connections closed for their PROXY header (from the gate's thread).
    void onProxyHeaderRefused(std::function<void(const std::string &peer)> report);
    // From a worker: the connection waits for its next request.
    void resume(int socket, std::string unread, int served);
    // From a worker: the connection ends.
    void close(int socket);

    static constexpr size_t MaxHeaderBytes = 16 * 1024;

private:
    // What must begin a new connection's stream.
    enum class Start {
        Taken,      // decided: requests follow
        NoHeader,   // from an address that may not send a PROXY header
        WantHeader, // from a trusted proxy
    };

    struct Waiting
    {
        Start start = Start::Taken;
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
    void watch(int socket, Waiting incoming);
    enum class StartTaken { Taken, NeedMore, Closed };
    // Takes the start of a new connection's stream: a trusted proxy's PROXY header, or for others
    // the proof that there is none.
    StartTaken takeStart(Waiting &waiting, int socket);
    void refuseProxyHeader(int socket); // reports and closes
    void readFrom(int socket);
    // A whole request in the buffer: hand it over or refuse it; false while incomplete.
    bool takeRequest(int socket);
    // Takes the header once complete; false while incomplete or refused (*refused then).
    bool takeHeader(Waiting &waiting, int socket, bool *refused);
    size_t bufferedBytes() const;
    void refuse(int socket, const char *status); // answers, lingers, then closes
    void drop(int socket);                       // closes a waiting connection
    void release(int socket);                    // under m_mutex: counts it out and closes
    // Under m_mutex: closes connections waiting here, longest waiting first, until one from peer
    // (counted for it when perAddress) fits; never self. False when none makes room.
    bool makeRoom(const std::string &peer, bool perAddress, int self);
    void countOut(int socket); // under m_mutex
    void closeEvicted(const std::vector<int> &sockets);

    void expire();
    void wake();

    Limits m_limits;
    Handler m_handler;
    int m_epoll = -1;
    int m_wakeup = -1;
    std::thread m_thread;
    bool m_stopping = false;

    std::mutex m_mutex;
    std::map<int, Waiting> m_waiting; // on this thread, waiting for a header
    struct Open
    {
        std::string peer;
        bool perAddress = true;    // counted for its address (not while awaiting a PROXY header)
        uint64_t waitingSince = 0; // its place in m_waitingOrder; 0 while at a worker
    };

    std::set<int> m_atWorker;   // handed to a worker
    std::map<int, Open> m_open; // every open connection
    std::map<std::string, int> m_perAddress;
    std::map<uint64_t, int> m_waitingOrder; // connections not at a worker, longest waiting first
    uint64_t m_sequence = 0;
    std::vector<int> m_evicted; // counted out to make room; the gate's thread closes them
    std::vector<std::pair<int, Waiting>> m_incoming; // queued by admit() and resume()
    std::function<void(const std::string &)> m_proxyHeaderRefused;
};

} // namespace Isapi

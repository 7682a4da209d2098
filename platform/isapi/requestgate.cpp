/*
 * Holds client connections while their requests arrive and passes each request on once it is
 * complete. admit() counts a new socket in and queues it; the gate's thread in run() watches it
 * with epoll, gathers and checks its bytes and calls the handler. Whoever gets the socket there
 * must give it back through resume() or close(). m_waiting belongs to the gate's thread until
 * stop() has joined it, while the counts, the queues and the set of sockets at workers are shared
 * under m_mutex. Other threads change the queues first and then call wake().
 */
#include "requestgate.h"

#include "proxyheader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Common;

namespace Isapi {

namespace {

// Gives the address in numeric form, so no name lookup can delay the caller. The text is the key
// under which connections are counted; it is empty when the socket has no peer any more.
std::string peerOf(int socket)
{
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    char host[NI_MAXHOST] = {};
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::getnameinfo(reinterpret_cast<const sockaddr *>(&address),
                         length,
                         host,
                         sizeof(host),
                         nullptr,
                         0,
                         NI_NUMERICHOST)
               != 0)
        return {};
    std::string text = host;
    // IPv4 clients of a dual-stack socket count with their IPv4 address.
    if (text.rfind("::ffff:", 0) == 0 && text.find('.') != std::string::npos)
        text.erase(0, 7);
    return text;
}

// Only the text is lowered, so prefix must be given in lower case. The position must not lie
// beyond the end of text, or the unsigned subtraction wraps; the callers step over a line end they
// have just found, which keeps to this.
bool startsWithIgnoringCase(const std::string &text, size_t at, const char *prefix)
{
    const size_t length = std::strlen(prefix);
    if (text.size() - at < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    }
    return true;
}

// The Content-Length of a header block; -1 when there is none or it is not a plain number.
long long contentLength(const std::string &header)
{
    size_t at = header.find("\r\n");
    while (at != std::string::npos && at < header.size()) {
        at += 2;
        if (startsWithIgnoringCase(header, at, "content-length:")) {
            // 15 is the length of "content-length:". When nothing follows, digit is npos or stands
            // on the line end, the loop does not run and the result is -1.
            size_t digit = header.find_first_not_of(" \t", at + 15);
            long long value = 0;
            bool any = false;
            while (digit < header.size()
                   && std::isdigit(static_cast<unsigned char>(header[digit]))) {
                // Checked before the multiplication, so value stays below about 10 times 2^50 and
                // cannot overflow. The capped result is still far above the highest request limit
                // that the settings accept.
                if (value > (1LL << 50))
                    return 1LL << 50;
                value = value * 10 + (header[digit++] - '0');
                any = true;
            }
            return any ? value : -1;
        }
        at = header.find("\r\n", at);
    }
    return -1;
}

// The value of a header field (name in lower case), in lower case; empty when it is absent.
std::string headerValue(const std::string &header, const char *name)
{
    const size_t nameLength = std::strlen(name);
    size_t at = header.find("\r\n");
    while (at != std::string::npos && at < header.size()) {
        at += 2;
        if (startsWithIgnoringCase(header, at, name) && header.size() > at + nameLength
            && header[at + nameLength] == ':') {
            const size_t end = header.find("\r\n", at);
            // The value keeps the blanks around it. The callers look for a word inside it, so they
            // need no trimming.
            std::string value = header.substr(at + nameLength + 1,
                                              end == std::string::npos ? std::string::npos
                                                                       : end - at - nameLength - 1);
            std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) {
                return char(std::tolower(c));
            });
            return value;
        }
        at = header.find("\r\n", at);
    }
    return {};
}

// The end of a chunked body that starts at from (after its trailer), Incomplete while more must
// come, Malformed for framing that is none; *size is the sum of the chunk sizes announced so far.
constexpr long long Incomplete = -1;
constexpr long long Malformed = -2;
long long chunkedEnd(const std::string &buffer, size_t from, uint64_t *size)
{
    *size = 0;
    // Each call walks the body from its start again and keeps nothing between calls. For "4", CR
    // LF, "Wiki", CR LF, "0", CR LF, CR LF from position 0, the first line ends at 1, the next
    // chunk starts at 1 + 2 + 4 + 2 = 9, its line ends at 10, and the result is 14.
    size_t at = from;
    for (;;) {
        const size_t lineEnd = buffer.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return buffer.size() - at > 1024 ? Malformed : Incomplete;
        uint64_t chunk = 0;
        size_t digit = at;
        for (; digit < lineEnd && std::isxdigit(static_cast<unsigned char>(buffer[digit]));
             ++digit) {
            // Keeps the number below about 2^44, so that neither the multiplication nor the sum
            // for next can overflow.
            if (chunk > (uint64_t(1) << 40))
                return Malformed;
            const char c = char(std::tolower(static_cast<unsigned char>(buffer[digit])));
            chunk = chunk * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        // A size line needs at least one hex digit. What follows a ";" or a space is skipped.
        if (digit == at || (digit < lineEnd && buffer[digit] != ';' && buffer[digit] != ' '))
            return Malformed;
        *size += chunk;
        if (chunk == 0) {
            // The trailer ends with an empty line.
            if (buffer.compare(lineEnd + 2, 2, "\r\n") == 0)
                return (long long)(lineEnd + 4);
            const size_t end = buffer.find("\r\n\r\n", lineEnd);
            return end == std::string::npos ? Incomplete : (long long)(end + 4);
        }
        // The chunk's size was added to *size before its bytes are here, so the caller can refuse
        // a body that is too large as soon as the size is announced.
        const size_t next = lineEnd + 2 + chunk + 2;
        if (buffer.size() < next)
            return Incomplete;
        if (buffer.compare(next - 2, 2, "\r\n") != 0)
            return Malformed;
        at = next;
    }
}

// A refusal: an empty body, and the end of the connection.
void answer(int socket, const char *status)
{
    // Sent without waiting and without a signal for a closed peer, as one slow client must not
    // hold up the calling thread. Only the sending side is shut down, so the socket can still be
    // read.
    const std::string reply
        = std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    ::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(socket, SHUT_WR);
}

// After a refusal, what the client still sends is read away for this long (or up to this much)
// before the socket closes, so that the close does not reset the connection before the client
// has read the answer.
constexpr auto LingerTime = std::chrono::seconds(2);
constexpr size_t LingerBytes = 4 * 1024 * 1024;

} // namespace

RequestGate::RequestGate(const Limits &limits, Handler handler)
    : m_limits(limits)
    , m_handler(std::move(handler))
    , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
    , m_wakeup(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // The event descriptor is watched like a socket, so that a write to it ends the wait in run().
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.fd = m_wakeup;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeup, &event);
}

RequestGate::~RequestGate()
{
    stop();
    ::close(m_wakeup);
    ::close(m_epoll);
}

// The thread reads the limits, the handler and the report function without a lock, so these must
// be in place before this call.
void RequestGate::start()
{
    m_thread = std::thread(&RequestGate::run, this);
}

void RequestGate::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // The thread has ended, so its m_waiting can be touched here. Evicted sockets are counted out
    // already and only need closing. Sockets at workers are shut down but not closed: their
    // workers still use the descriptor and close it through close() or resume(). A second call, as
    // from the destructor, finds nothing left to release.
    std::lock_guard lock(m_mutex);
    for (auto &[socket, waiting] : m_waiting)
        release(socket);
    m_waiting.clear();
    for (auto &[socket, waiting] : m_incoming)
        release(socket);
    m_incoming.clear();
    for (int socket : m_evicted)
        ::close(socket);
    m_evicted.clear();
    for (int socket : m_atWorker)
        ::shutdown(socket, SHUT_RDWR);
}

void RequestGate::admit(int socket)
{
    const std::string peer = peerOf(socket);
    // Gone before its address could be read (a balancer's health check that resets at once):
    // nothing to serve and nothing to refuse.
    if (peer.empty()) {
        ::close(socket);
        return;
    }
    // A trusted proxy carries many clients over connections from one address, so its connections
    // are not counted per address until takeStart() knows the client.
    const bool trusted
        = !m_limits.trustedProxies.empty() && addressListed(peer, m_limits.trustedProxies);
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping && makeRoom(peer, !trusted, -1)) {
            Open &open = m_open[socket];
            open.peer = peer;
            open.perAddress = !trusted;
            // The sequence number is both the key in m_waitingOrder and the measure of age: the
            // smallest number has waited longest.
            open.waitingSince = ++m_sequence;
            m_waitingOrder[open.waitingSince] = socket;
            if (open.perAddress)
                ++m_perAddress[peer];
            ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
            const int on = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            Waiting waiting;
            waiting.start = trusted ? Start::WantHeader : Start::NoHeader;
            m_incoming.emplace_back(socket, std::move(waiting));
            // Marks the socket as taken over. Any other value left at the end of the block means
            // it was refused and must be answered and closed here.
            socket = -1;
        }
    }
    if (socket >= 0) {
        answer(socket, "503 Service Unavailable");
        ::close(socket);
    }
    // Needed after a refusal too, as makeRoom() may have evicted connections before it gave up,
    // and only the gate's thread closes those.
    wake();
}

void RequestGate::onProxyHeaderRefused(std::function<void(const std::string &)> report)
{
    // Set without a lock and read by the gate's thread, so call this before start().
    m_proxyHeaderRefused = std::move(report);
}

bool RequestGate::makeRoom(const std::string &peer, bool perAddress, int self)
{
    // Evicts one connection per round until there is room; the caller holds m_mutex. With a limit
    // of 32 and 32 connections of one address, the oldest waiting one goes, 31 remain and the next
    // round returns true. If all 32 are at workers, there is no victim and the result is false.
    for (;;) {
        const auto count = m_perAddress.find(peer);
        const bool addressFull
            = perAddress && count != m_perAddress.end() && count->second >= m_limits.maxPerAddress;
        // A connection named by its PROXY header (self) is counted in total already.
        const bool totalFull = self < 0 && int(m_open.size()) >= m_limits.maxConnections;
        if (!addressFull && !totalFull)
            return true;
        // The longest waiting one of the address that holds the most connections: a crowd from
        // a few addresses gives way before a lone caller whose request is on its way.
        auto victim = m_waitingOrder.end();
        // Starting at -1 lets a connection that counts 0, one not counted per address, be chosen
        // when there is no other.
        int most = -1;
        for (auto entry = m_waitingOrder.begin(); entry != m_waitingOrder.end(); ++entry) {
            const Open &open = m_open.at(entry->second);
            if (entry->second == self || (addressFull && (!open.perAddress || open.peer != peer)))
                continue;
            const auto held = m_perAddress.find(open.peer);
            const int count = open.perAddress && held != m_perAddress.end() ? held->second : 0;
            // Strictly greater, so that among equals the first one found stays, which is the
            // longest waiting.
            if (count > most) {
                most = count;
                victim = entry;
            }
        }
        if (victim == m_waitingOrder.end())
            return false;
        // Read before countOut(), which erases the entry that victim points to.
        const int socket = victim->second;
        countOut(socket);
        m_evicted.push_back(socket);
    }
}

void RequestGate::countOut(int socket)
{
    const auto found = m_open.find(socket);
    if (found == m_open.end())
        return;
    // An address whose count falls to 0 loses its entry, so the map does not grow with every
    // address ever seen.
    if (found->second.perAddress) {
        const auto count = m_perAddress.find(found->second.peer);
        if (count != m_perAddress.end() && --count->second <= 0)
            m_perAddress.erase(count);
    }
    m_waitingOrder.erase(found->second.waitingSince);
    m_open.erase(found);
}

void RequestGate::closeEvicted(const std::vector<int> &sockets)
{
    // These were counted out in makeRoom(), so only the watch, the buffer and the descriptor are
    // left to clear. Until this close the number cannot be given to a new connection.
    for (int socket : sockets) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
        m_waiting.erase(socket);
        ::close(socket);
    }
}

void RequestGate::resume(int socket, std::string unread, int served)
{
    {
        std::lock_guard lock(m_mutex);
        m_atWorker.erase(socket);
        if (m_stopping) {
            release(socket);
            return;
        }
        // The connection stayed in m_open while a worker had it, so nothing is counted again. It
        // gets a new sequence number and is thus the youngest of the waiting ones.
        Open &open = m_open[socket];
        open.waitingSince = ++m_sequence;
        m_waitingOrder[open.waitingSince] = socket;
        Waiting waiting;
        waiting.buffer = std::move(unread);
        waiting.served = served;
        m_incoming.emplace_back(socket, std::move(waiting));
    }
    wake();
}

void RequestGate::close(int socket)
{
    std::lock_guard lock(m_mutex);
    m_atWorker.erase(socket);
    release(socket);
}

// A connection closed to make room is counted out already and closed by the gate's thread.
void RequestGate::release(int socket)
{
    if (!m_open.count(socket))
        return;
    countOut(socket);
    ::close(socket);
}

void RequestGate::wake()
{
    // The eventfd adds up what is written until it is read. Several calls may therefore end in one
    // round, which is enough because run() takes the queues whole.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeup, &one, sizeof(one));
}

void RequestGate::run()
{
    epoll_event events[64];
    for (;;) {
        int timeoutMs = 1000;
        const auto now = std::chrono::steady_clock::now();
        for (const auto &[socket, waiting] : m_waiting) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.deadline - now);
            // The 1 makes up for the cut-off fraction: with 0.4 ms left the wait is 1 ms instead
            // of a busy loop at 0. A deadline 5 ms past gives -4, raised to 0, and without a near
            // deadline the wait is 1000 ms.
            timeoutMs = std::clamp(int(left.count()) + 1, 0, timeoutMs);
        }
        const int count = ::epoll_wait(m_epoll, events, 64, timeoutMs);
        std::vector<std::pair<int, Waiting>> incoming;
        std::vector<int> evicted;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            // Both queues are taken under one lock. A socket that was evicted before it was ever
            // watched therefore shows up in both lists of the same round and is skipped below.
            incoming.swap(m_incoming);
            evicted.swap(m_evicted);
        }
        for (int i = 0; i < count; ++i) {
            if (events[i].data.fd == m_wakeup) {
                uint64_t value = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wakeup, &value, sizeof(value));
            } else if (m_waiting.count(events[i].data.fd)) {
                readFrom(events[i].data.fd);
            }
        }
        // After the events of this round, so that none of them names a closed descriptor.
        closeEvicted(evicted);
        for (auto &[socket, waiting] : incoming) {
            if (std::find(evicted.begin(), evicted.end(), socket) == evicted.end())
                watch(socket, std::move(waiting));
        }
        expire();
    }
}

void RequestGate::watch(int socket, Waiting incoming)
{
    Waiting &waiting = m_waiting[socket];
    waiting = Waiting{};
    waiting.start = incoming.start;
    waiting.buffer = std::move(incoming.buffer);
    waiting.served = incoming.served;
    // The time starts anew for each request, so on a kept connection it also covers the pause
    // before the next request.
    waiting.started = std::chrono::steady_clock::now();
    waiting.deadline = waiting.started + m_limits.headerTimeout;
    epoll_event event = {};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &event);
    // A pipelined request may be complete already; otherwise data that came meanwhile is read.
    if (!takeRequest(socket))
        readFrom(socket);
}

void RequestGate::readFrom(int socket)
{
    char chunk[8192];
    for (;;) {
        const ssize_t received = ::recv(socket, chunk, sizeof(chunk), 0);
        if (received > 0) {
            // Looked up anew for each piece, as takeRequest() may have erased the entry.
            Waiting &waiting = m_waiting[socket];
            if (waiting.lingering) {
                waiting.drained += size_t(received);
                if (waiting.drained > LingerBytes) {
                    drop(socket);
                    return;
                }
                // After a refusal the bytes are only counted and thrown away, until the client
                // closes, too much has come or expire() ends the connection.
                continue;
            }
            waiting.buffer.append(chunk, size_t(received));
            // Large bodies count against what the gate holds in all; small ones never matter.
            if (waiting.buffer.size() > 1024 * 1024
                && bufferedBytes() > m_limits.maxBufferedBytes) {
                refuse(socket, "503 Service Unavailable");
                // The connection is lingering now, so the loop goes on and drains what the client
                // still sends.
                continue;
            }
            if (takeRequest(socket))
                return;
            continue;
        }
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Closed by the client, or failed.
        drop(socket);
        return;
    }
}

bool RequestGate::takeHeader(Waiting &waiting, int socket, bool *refused)
{
    // Blank lines before a request are allowed and skipped.
    const size_t start = waiting.buffer.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        waiting.buffer.clear();
        return false;
    }
    const size_t end = waiting.buffer.find("\r\n\r\n", start);
    // While the end is not found, all that has come counts as header, so a header without an end
    // is refused as well.
    if ((end == std::string::npos ? waiting.buffer.size() : end) - start > MaxHeaderBytes) {
        refuse(socket, "431 Request Header Fields Too Large");
        *refused = true;
        return false;
    }
    if (end == std::string::npos)
        return false;
    // The 2 keeps the line end of the last field. With CR LF, "GET / HTTP/1.1" and an empty line
    // after it, start is 2, end is 16, and the body starts at 20.
    const std::string header = waiting.buffer.substr(start, end - start + 2);
    const long long length = contentLength(header);
    if (length >= 0 && uint64_t(length) > m_limits.maxRequestBytes) {
        refuse(socket, "413 Payload Too Large");
        *refused = true;
        return false;
    }
    waiting.requestStart = start;
    waiting.bodyStart = end + 4;
    waiting.length = length;
    waiting.chunked = headerValue(header, "transfer-encoding").find("chunked") != std::string::npos;
    // A client that waits for the go-ahead before it sends its body gets it here, where the body
    // is read.
    if (headerValue(header, "expect").find("100-continue") != std::string::npos
        && (waiting.chunked || length > 0)) {
        static const char proceed[] = "HTTP/1.1 100 Continue\r\n\r\n";
        ::send(socket, proceed, sizeof(proceed) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // Counted from the same start as the header's time, not added to it: with the defaults, a
    // header that took 10 seconds leaves 50 for the body.
    waiting.deadline = waiting.started + m_limits.requestTimeout;
    return true;
}

RequestGate::StartTaken RequestGate::takeStart(Waiting &waiting, int socket)
{
    const std::string_view stream = waiting.buffer;
    // From a peer that is not a trusted proxy, bytes that begin like a PROXY header end the
    // connection, so that such a peer cannot choose the address it is counted under.
    if (waiting.start == Start::NoHeader) {
        const ProxyHeader::Status status = ProxyHeader::begins(stream);
        if (status == ProxyHeader::Status::NeedMore)
            return StartTaken::NeedMore;
        if (status != ProxyHeader::Status::Absent) {
            refuseProxyHeader(socket);
            return StartTaken::Closed;
        }
    } else {
        const ProxyHeader::Result header = ProxyHeader::parse(stream);
        if (header.status == ProxyHeader::Status::NeedMore)
            return StartTaken::NeedMore;
        if (header.status != ProxyHeader::Status::Complete) {
            refuseProxyHeader(socket);
            return StartTaken::Closed;
        }
        bool room = false;
        {
            std::lock_guard lock(m_mutex);
            const auto open = m_open.find(socket);
            // Gone: closed to make room, and closed by this thread at its next round.
            if (open == m_open.end())
                return StartTaken::Closed;
            // A header that names no source leaves the connection counted under the proxy's own
            // address.
            const std::string client = header.source.empty() ? open->second.peer : header.source;
            // Passing the socket as self keeps it from being evicted to make room for itself.
            room = makeRoom(client, true, socket);
            if (room) {
                Open &counted = m_open[socket];
                counted.peer = client;
                counted.perAddress = true;
                ++m_perAddress[client];
            }
        }
        // makeRoom() may have queued evicted sockets; without this they could stay open until the
        // wait in run() times out.
        wake();
        if (!room) {
            refuse(socket, "503 Service Unavailable");
            return StartTaken::Closed;
        }
        // The rest of the buffer now begins with the HTTP request, as takeHeader() expects.
        waiting.buffer.erase(0, header.length);
    }
    waiting.start = Start::Taken;
    return StartTaken::Taken;
}

void RequestGate::refuseProxyHeader(int socket)
{
    std::string peer;
    {
        std::lock_guard lock(m_mutex);
        const auto open = m_open.find(socket);
        if (open != m_open.end())
            peer = open->second.peer;
    }
    // Called after the lock is released, so that the report function does not run under m_mutex.
    // The peer was copied because drop() removes its entry.
    if (m_proxyHeaderRefused)
        m_proxyHeaderRefused(peer);
    drop(socket);
}

bool RequestGate::takeRequest(int socket)
{
    // Returns true when there is nothing more to read for now, because the request was handed
    // over, refused or its connection closed, and false while more bytes must come.
    Waiting &waiting = m_waiting[socket];
    if (waiting.start != Start::Taken) {
        const StartTaken taken = takeStart(waiting, socket);
        if (taken != StartTaken::Taken)
            return taken == StartTaken::Closed;
    }
    // 0 stands for a header not taken yet. takeHeader() sets at least 4, so a complete header is
    // examined only once, however many pieces the body comes in.
    if (waiting.bodyStart == 0) {
        bool refused = false;
        if (!takeHeader(waiting, socket, &refused))
            return refused;
    }
    if (waiting.chunked) {
        uint64_t size = 0;
        const long long end = chunkedEnd(waiting.buffer, waiting.bodyStart, &size);
        if (end == Malformed || size > m_limits.maxRequestBytes) {
            refuse(socket, end == Malformed ? "400 Bad Request" : "413 Payload Too Large");
            return true;
        }
        if (end == Incomplete)
            return false;
    } else if (waiting.length > 0
               && waiting.buffer.size() < waiting.bodyStart + uint64_t(waiting.length)) {
        return false;
    }
    std::string peer;
    {
        std::lock_guard lock(m_mutex);
        const auto open = m_open.find(socket);
        if (open == m_open.end())
            return true; // closed to make room; closed by this thread at its next round
        // Out of the waiting order, the connection can no longer be evicted, yet it stays in
        // m_open and keeps counting towards the limits. In m_atWorker, stop() can find it.
        m_waitingOrder.erase(open->second.waitingSince);
        open->second.waitingSince = 0;
        peer = open->second.peer;
        m_atWorker.insert(socket);
    }
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
    // Takes along whatever came after this request, so a pipelined one is not lost; resume()
    // brings back what was not used.
    std::string readAhead = waiting.buffer.substr(waiting.requestStart);
    const int served = waiting.served;
    m_waiting.erase(socket);
    // Comes last and without the lock: the handler's side may call resume() or close() before it
    // returns, and both lock m_mutex. It runs in the gate's thread, so a handler that blocks stops
    // all waiting connections.
    m_handler(socket, std::move(readAhead), served, std::move(peer));
    return true;
}

size_t RequestGate::bufferedBytes() const
{
    // Walks all waiting connections, which is why readFrom() asks only once a single buffer has
    // passed 1 MiB.
    size_t total = 0;
    for (const auto &[socket, waiting] : m_waiting)
        total += waiting.buffer.size();
    return total;
}

void RequestGate::drop(int socket)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
    m_waiting.erase(socket);
    std::lock_guard lock(m_mutex);
    release(socket);
}

void RequestGate::refuse(int socket, const char *status)
{
    answer(socket, status);
    // The connection stays in m_waiting and in the counts while it lingers. Clearing the buffer
    // takes its bytes out of bufferedBytes() at once.
    Waiting &waiting = m_waiting[socket];
    waiting.lingering = true;
    waiting.buffer.clear();
    waiting.deadline = std::chrono::steady_clock::now() + LingerTime;
}

void RequestGate::expire()
{
    const auto now = std::chrono::steady_clock::now();
    // Collected first, because drop() erases from the map that the loop above walks. A connection
    // refused here gets a new deadline and is dropped when that one has passed too.
    std::vector<int> late;
    for (const auto &[socket, waiting] : m_waiting) {
        if (waiting.deadline <= now)
            late.push_back(socket);
    }
    for (int socket : late) {
        // An idle kept-alive connection just ends; a request begun and not finished is told why.
        const Waiting &waiting = m_waiting[socket];
        if (waiting.lingering || (waiting.buffer.empty() && waiting.served > 0)) {
            drop(socket);
        } else {
            refuse(socket, "408 Request Timeout");
        }
    }
}

} // namespace Isapi

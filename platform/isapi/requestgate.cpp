#include "requestgate.h"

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

namespace Isapi {

namespace {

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
            size_t digit = header.find_first_not_of(" \t", at + 15);
            long long value = 0;
            bool any = false;
            while (digit < header.size()
                   && std::isdigit(static_cast<unsigned char>(header[digit]))) {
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

// A refusal: an empty body, and the end of the connection.
void answer(int socket, const char *status)
{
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
    std::lock_guard lock(m_mutex);
    for (auto &[socket, waiting] : m_waiting)
        release(socket);
    m_waiting.clear();
    for (auto &[socket, waiting] : m_incoming)
        release(socket);
    m_incoming.clear();
    for (int socket : m_atWorker)
        ::shutdown(socket, SHUT_RDWR);
}

void RequestGate::admit(int socket)
{
    const std::string peer = peerOf(socket);
    {
        std::lock_guard lock(m_mutex);
        const int total = int(m_peerOf.size());
        const auto found = m_perAddress.find(peer);
        const int fromPeer = found == m_perAddress.end() ? 0 : found->second;
        if (!m_stopping && total < m_limits.maxConnections && fromPeer < m_limits.maxPerAddress) {
            m_peerOf[socket] = peer;
            ++m_perAddress[peer];
            ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
            const int on = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            m_incoming.emplace_back(
                socket, Waiting{{}, std::chrono::steady_clock::now() + m_limits.headerTimeout, 0});
            socket = -1;
        }
    }
    if (socket >= 0) {
        answer(socket, "503 Service Unavailable");
        ::close(socket);
    } else {
        wake();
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
        m_incoming.emplace_back(socket,
                                Waiting{std::move(unread),
                                        std::chrono::steady_clock::now() + m_limits.headerTimeout,
                                        served});
    }
    wake();
}

void RequestGate::close(int socket)
{
    std::lock_guard lock(m_mutex);
    m_atWorker.erase(socket);
    release(socket);
}

void RequestGate::release(int socket)
{
    const auto found = m_peerOf.find(socket);
    if (found != m_peerOf.end()) {
        const auto count = m_perAddress.find(found->second);
        if (count != m_perAddress.end() && --count->second <= 0)
            m_perAddress.erase(count);
        m_peerOf.erase(found);
    }
    ::close(socket);
}

void RequestGate::wake()
{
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
            timeoutMs = std::clamp(int(left.count()) + 1, 0, timeoutMs);
        }
        const int count = ::epoll_wait(m_epoll, events, 64, timeoutMs);
        std::vector<std::pair<int, Waiting>> incoming;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            incoming.swap(m_incoming);
        }
        for (int i = 0; i < count; ++i) {
            if (events[i].data.fd == m_wakeup) {
                uint64_t value = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_wakeup, &value, sizeof(value));
            } else if (m_waiting.count(events[i].data.fd)) {
                readFrom(events[i].data.fd);
            }
        }
        for (auto &[socket, waiting] : incoming)
            watch(socket, std::move(waiting.buffer), waiting.served);
        expire();
    }
}

void RequestGate::watch(int socket, std::string readAhead, int served)
{
    Waiting &waiting = m_waiting[socket];
    waiting.buffer = std::move(readAhead);
    waiting.served = served;
    waiting.deadline = std::chrono::steady_clock::now() + m_limits.headerTimeout;
    epoll_event event = {};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, socket, &event);
    // A pipelined request may be complete already; otherwise data that came meanwhile is read.
    if (!takeHeader(socket))
        readFrom(socket);
}

void RequestGate::readFrom(int socket)
{
    char chunk[8192];
    for (;;) {
        const ssize_t received = ::recv(socket, chunk, sizeof(chunk), 0);
        if (received > 0) {
            Waiting &waiting = m_waiting[socket];
            if (waiting.lingering) {
                waiting.drained += size_t(received);
                if (waiting.drained > LingerBytes) {
                    drop(socket);
                    return;
                }
                continue;
            }
            waiting.buffer.append(chunk, size_t(received));
            if (takeHeader(socket))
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

bool RequestGate::takeHeader(int socket)
{
    Waiting &waiting = m_waiting[socket];
    // Blank lines before a request are allowed and skipped.
    const size_t start = waiting.buffer.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        waiting.buffer.clear();
        return false;
    }
    const size_t end = waiting.buffer.find("\r\n\r\n", start);
    if (end == std::string::npos) {
        if (waiting.buffer.size() - start > MaxHeaderBytes) {
            refuse(socket, "431 Request Header Fields Too Large");
            return true;
        }
        return false;
    }
    if (end - start > MaxHeaderBytes) {
        refuse(socket, "431 Request Header Fields Too Large");
        return true;
    }
    const long long length = contentLength(waiting.buffer.substr(start, end - start + 2));
    if (length >= 0 && uint64_t(length) > m_limits.maxRequestBytes) {
        refuse(socket, "413 Payload Too Large");
        return true;
    }
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, socket, nullptr);
    std::string readAhead = waiting.buffer.substr(start);
    const int served = waiting.served;
    m_waiting.erase(socket);
    {
        std::lock_guard lock(m_mutex);
        m_atWorker.insert(socket);
    }
    m_handler(socket, std::move(readAhead), served);
    return true;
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
    Waiting &waiting = m_waiting[socket];
    waiting.lingering = true;
    waiting.buffer.clear();
    waiting.deadline = std::chrono::steady_clock::now() + LingerTime;
}

void RequestGate::expire()
{
    const auto now = std::chrono::steady_clock::now();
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

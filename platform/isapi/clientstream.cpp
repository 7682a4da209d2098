/*
 * Gives the HTTP library blocking-style input and output over a non-blocking socket. Reads drain
 * the read-ahead buffer before touching the socket; both directions try the system call first and
 * poll only when it would block. The socket is not closed here, so its owner must keep it open
 * while the stream is used.
 */
#include "clientstream.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace Isapi {

namespace {

// Numeric flags avoid DNS lookups; on failure ip and port keep the caller's values.
void addressText(const sockaddr_storage &address, socklen_t length, std::string &ip, int &port)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&address),
                      length,
                      host,
                      sizeof(host),
                      service,
                      sizeof(service),
                      NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

} // namespace

ClientStream::ClientStream(
    int socket, std::string readAhead, std::string peer, int readTimeoutMs, int writeTimeoutMs)
    : m_socket(socket)
    , m_readAhead(std::move(readAhead))
    , m_peer(std::move(peer))
    , m_readTimeoutMs(readTimeoutMs)
    , m_writeTimeoutMs(writeTimeoutMs)
{}

bool ClientStream::wait(short events, int timeoutMs) const
{
    pollfd entry = {m_socket, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // Errors and hang-ups also count as ready, so the next recv or send reports them.
        return ready > 0;
    }
}

bool ClientStream::is_readable() const
{
    return m_offset < m_readAhead.size() || wait(POLLIN, m_readTimeoutMs);
}

bool ClientStream::is_writable() const
{
    return wait(POLLOUT, m_writeTimeoutMs);
}

ssize_t ClientStream::read(char *ptr, size_t size)
{
    // With 300 bytes buffered and size 4096, this returns 300 at once rather than waiting for the
    // socket to fill the rest.
    if (m_offset < m_readAhead.size()) {
        const size_t count = std::min(size, m_readAhead.size() - m_offset);
        std::memcpy(ptr, m_readAhead.data() + m_offset, count);
        m_offset += count;
        return ssize_t(count);
    }
    for (;;) {
        const ssize_t received = ::recv(m_socket, ptr, size, 0);
        // Zero means the peer closed its sending side and is passed on as end of stream.
        if (received >= 0)
            return received;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait(POLLIN, m_readTimeoutMs))
            return -1;
    }
}

ssize_t ClientStream::write(const char *ptr, size_t size)
{
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE,
        // which would by default end the process. The count may be less than size, leaving the
        // rest to the caller.
        const ssize_t sent = ::send(m_socket, ptr, size, MSG_NOSIGNAL);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait(POLLOUT, m_writeTimeoutMs))
            return -1;
    }
}

void ClientStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (::getpeername(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        addressText(address, length, ip, port);
    // Only the address is replaced; port still belongs to the directly connected peer.
    if (!m_peer.empty())
        ip = m_peer;
}

void ClientStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        addressText(address, length, ip, port);
}

} // namespace Isapi

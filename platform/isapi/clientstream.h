#pragma once

#include <httplib.h>
#include <string>

namespace Isapi {

// The HTTP library's stream over one accepted, non-blocking socket, starting with the bytes that
// were read ahead of it (the request header the gate has read, and whatever followed). Reads and
// writes wait at most their time-out for the socket. The remote address is the client's, as the
// request gate counted it (a trusted proxy's PROXY header names it).
class ClientStream : public httplib::Stream
{
public:
    ClientStream(
        int socket, std::string readAhead, std::string peer, int readTimeoutMs, int writeTimeoutMs);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_socket; }

    // The read-ahead bytes not consumed yet: the start of a pipelined next request.
    std::string unread() const { return m_readAhead.substr(m_offset); }

private:
    bool wait(short events, int timeoutMs) const;

    int m_socket;
    std::string m_readAhead;
    std::string m_peer;
    size_t m_offset = 0;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
};

} // namespace Isapi

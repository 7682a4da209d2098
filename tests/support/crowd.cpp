/*
 * Keeps a crowd of TCP connections open to a server on this machine, spread over many loopback
 * source addresses. One thread polls the sockets without blocking: it connects, sends the
 * greeting, discards replies and reopens whatever was lost. start() sizes the member list before
 * that thread begins, and stop() joins it before closing the sockets, so the list needs no lock.
 * Callers follow progress through the counters.
 */
#include "crowd.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

Crowd::Crowd(quint16 port, int addresses, int perAddress, QByteArray greeting, int first)
    : m_port(port)
    , m_addresses(addresses)
    , m_perAddress(perAddress)
    , m_greeting(std::move(greeting))
    , m_first(first)
{}

Crowd::~Crowd()
{
    // Destroying a std::thread that is still joinable would end the program.
    stop();
}

QByteArray Crowd::connectFrame()
{
    const QByteArray body
        = QJsonDocument(
              QJsonObject{{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "Connect"},
                          {"params",
                           QJsonObject{{"ProgID", "TintoraSvr.Tintora"},
                                       {"CLSID", "{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}"}}}})
              .toJson(QJsonDocument::Compact);
    // The length counts the bytes of the body alone, without the header and the blank line.
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Each connection takes a descriptor, so the soft limit is raised to the hard one, for the whole
// process. If that fails, the old limit stays.
void Crowd::raiseFileLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void Crowd::start()
{
    m_members.resize(size_t(m_addresses * m_perAddress));
    // With three per address, members 0 to 2 get address 0 and members 3 to 5 get address 1.
    for (size_t i = 0; i < m_members.size(); ++i)
        m_members[i].address = int(i) / m_perAddress;
    m_stopping = false;
    m_thread = std::thread(&Crowd::run, this);
}

void Crowd::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    // Safe to repeat only in effect: after the join, members already closed have fd -1 and are
    // skipped.
    for (Member &member : m_members)
        closeMember(member);
    m_open = 0;
}

bool Crowd::waitOpen(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_open.load() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void Crowd::openMember(Member &member)
{
    member.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (member.fd < 0)
        return;
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    // Offset within the loopback network: a first of 2 and a member address of 3 give 5. The port
    // stays 0, so the system picks one.
    from.sin_addr.s_addr = htonl(0x7F000000u + quint32(m_first + member.address));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(member.fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0
        || (::connect(member.fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0
            && errno != EINPROGRESS)) {
        ::close(member.fd);
        member.fd = -1;
        return;
    }
    // Set even if connect() finished at once, so that run() counts every opening in one place.
    member.connecting = true;
    member.sent = 0;
}

void Crowd::closeMember(Member &member)
{
    if (member.fd < 0)
        return;
    ::close(member.fd);
    member.fd = -1;
    // A member still connecting was never added to m_open.
    if (!member.connecting)
        --m_open;
    member.connecting = false;
}

void Crowd::run()
{
    std::vector<pollfd> polled;
    std::vector<Member *> owners;
    char discard[4096];
    while (!m_stopping) {
        polled.clear();
        owners.clear();
        for (Member &member : m_members) {
            if (member.fd < 0)
                openMember(member);
            if (member.fd < 0)
                continue;
            // POLLOUT is requested only while there is something to write; an idle socket is
            // nearly always writable and would keep poll() from waiting.
            const bool writing = member.connecting || member.sent < m_greeting.size();
            polled.push_back({member.fd, short(POLLIN | POLLRDHUP | (writing ? POLLOUT : 0)), 0});
            owners.push_back(&member);
        }
        // The timeout bounds how long stop() waits, and spaces out retries when no socket could be
        // opened.
        if (::poll(polled.data(), polled.size(), 50) <= 0)
            continue;
        for (size_t i = 0; i < polled.size(); ++i) {
            Member &member = *owners[i];
            const short events = polled[i].revents;
            if (!events)
                continue;
            if (member.connecting && (events & (POLLOUT | POLLERR | POLLHUP))) {
                // Writability alone doesn't prove success; SO_ERROR holds the outcome of the
                // connect.
                int error = 0;
                socklen_t length = sizeof(error);
                ::getsockopt(member.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    closeMember(member);
                    continue;
                }
                member.connecting = false;
                ++m_open;
            }
            if (!member.connecting && member.sent < m_greeting.size() && (events & POLLOUT)) {
                // A partial send resumes at member.sent in a later pass.
                const ssize_t sent = ::send(member.fd,
                                            m_greeting.constData() + member.sent,
                                            size_t(m_greeting.size() - member.sent),
                                            MSG_NOSIGNAL);
                if (sent > 0)
                    member.sent += int(sent);
            }
            if (events & (POLLIN | POLLRDHUP | POLLERR | POLLHUP)) {
                const ssize_t got = ::recv(member.fd, discard, sizeof(discard), 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    closeMember(member);
                    // Failed connects and sockets closed by stop() are not counted here.
                    ++m_closed;
                }
            }
        }
    }
}

/*
 * Keeps a set of slots filled with connections that send one Connect call and then stay silent.
 * Each round of runLoginFlood fills the empty slots through openStranger, pauses, and polls for
 * sockets the server has closed, whose slots are refilled in the next round. A slot's index
 * decides its source address, so a replacement comes from the same address as the connection it
 * replaces.
 */
#include "soakflood.h"

#include "soakclient.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PerAddress = 30;

const QByteArray ConnectCall
    = R"({"jsonrpc":"2.0","id":1,"method":"Connect","params":{"ProgID":"TintoraSvr.Tintora",)"
      R"("CLSID":"{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}"}})";

// A connection from 127.0.3.<slot / PerAddress + 1> that has sent Connect; -1 when the server
// does not take it (not listening, over a limit).
int openStranger(quint16 port, int slot)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    // Slots 0 to 29 get last byte 1, and slot 65 gets 65 / 30 + 1 = 3. The port stays 0, which
    // lets the system choose one.
    from.sin_addr.s_addr = htonl(0x7F000300 + quint32(slot / PerAddress + 1));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The length covers the JSON body only, not the header or the blank line.
    const QByteArray frame
        = "Content-Length: " + QByteArray::number(ConnectCall.size()) + "\r\n\r\n" + ConnectCall;
    // bind() must precede connect() to fix the source address. A partly sent frame counts as a
    // failure, and MSG_NOSIGNAL keeps a peer that has already closed from ending the process with
    // SIGPIPE.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0
        || ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void runLoginFlood(const SoakLedger &ledger, int connections, SoakFlood &flood)
{
    // poll() skips negative descriptors and reports no events for them, so empty slots can stay in
    // the array.
    std::vector<pollfd> sockets(size_t(connections), pollfd{-1, POLLIN, 0});
    while (!ledger.stop) {
        for (size_t slot = 0; slot < sockets.size(); ++slot) {
            if (sockets[slot].fd >= 0)
                continue;
            sockets[slot].fd = openStranger(ledger.port, int(slot));
            if (sockets[slot].fd >= 0)
                ++flood.opened;
        }
        // A round at most every 100 ms, so that connections refused at once are not retried in a
        // busy loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::poll(sockets.data(), sockets.size(), 200) <= 0)
            continue;
        for (pollfd &socket : sockets) {
            if (socket.fd < 0 || socket.revents == 0)
                continue;
            char chunk[1024];
            // A positive count is data from the server, read and dropped so that poll() does not
            // report it again; zero means that the server closed the connection.
            if (::recv(socket.fd, chunk, sizeof(chunk), MSG_DONTWAIT) <= 0) {
                ::close(socket.fd);
                socket.fd = -1;
                ++flood.closed;
            }
        }
    }
    // Connections still open at the stop are closed from this side and not counted in closed.
    for (const pollfd &socket : sockets) {
        if (socket.fd >= 0)
            ::close(socket.fd);
    }
}

/*
 * Sends a frame without blocking through the socket's descriptor and leaves the unsent rest to
 * Qt's buffer, bypassing that buffer only while it is empty so that bytes keep their order.
 */
#include "framewriter.h"

#include <QTcpSocket>

#include <cerrno>
#include <sys/socket.h>

namespace Rpc {

void writeFrame(QTcpSocket &socket, const QByteArray &frame)
{
    qsizetype sent = 0;
    if (socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState) {
        const auto descriptor = int(socket.socketDescriptor());
        while (sent < frame.size()) {
            const ssize_t written = ::send(descriptor,
                                           frame.constData() + sent,
                                           size_t(frame.size() - sent),
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0)
                sent += written;
            else if (written == 0 || errno != EINTR)
                break;
        }
    }
    // If the system took 4 of 10 bytes, the last 6 go to Qt.
    if (sent < frame.size())
        socket.write(sent == 0 ? frame : frame.sliced(sent));
}

} // namespace Rpc

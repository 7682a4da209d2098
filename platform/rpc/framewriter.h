#pragma once

#include <QByteArray>

class QTcpSocket;

namespace Rpc {

// Writes a frame to a connected socket: straight to the system when nothing waits before it in
// the socket's buffer, and what the system does not take at once into that buffer, which Qt
// writes as the peer reads (and where a failure shows as usual). Qt's own write copies every frame
// into its buffer and writes it from a later turn of the event loop or a wait for writing: a
// system call or two more per call, and with the GLib event loop the socket's write notification
// turned on and off, two more wake-ups of the thread's loop.
void writeFrame(QTcpSocket &socket, const QByteArray &frame);

} // namespace Rpc

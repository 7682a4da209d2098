#pragma once

#include "rpcprotocol.h"
#include "rpcsessionthreads.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QTcpSocket;

namespace Rpc {

class RpcWorker;
struct RpcServerShared;
struct RpcSessionSlot;

// One client connection on its I/O thread: frames the byte stream, answers what needs no
// session, and hands each call of its session to a thread, one call at a time; while a call
// runs, no further frame is read. Until the session accepts large frames (a login) only small
// frames are read, each call runs on a thread lent for it, and the connection is closed when it
// has not called Connect within the connect time-out or logged in within the login time-out (of
// the client's time: the time its calls wait for the server does not count). From the login on,
// the connection lives on the thread its session logged in on, where its calls run and their
// replies are written, each before the next call. A connection from a trusted proxy first reads
// the PROXY header that names its client, whose address it then counts for and gives its
// session; any other that begins with such a header is closed. The connection deletes itself
// once the socket is closed; the session then ends.
class RpcConnection : public QObject
{
    Q_OBJECT

public:
    RpcConnection(QTcpSocket *socket,
                  quint64 id,
                  const QString &peer,
                  bool awaitingHeader,
                  std::shared_ptr<RpcServerShared> shared,
                  RpcWorker *worker);
    ~RpcConnection() override;

    // Drops the connection at once and ends its session.
    void abort();

private:
    void readFrames();
    // Takes what begins the stream: the PROXY header of a trusted proxy, or for others the
    // proof that there is none. False while more must come or when the connection is closed.
    bool takeStart(QByteArray &bytes);
    // Marks the connection busy for a call; false (and closed) when it was closed to make room.
    bool beginCall();
    void idleTimeout();
    void finish();
    void endSession();
    void send(const QByteArray &frame);
    void sendMessage(const QJsonObject &message);
    void closeAfterReply(const QJsonObject &message);
    void closeWhenSent();
    // A frame before the session exists: only Connect runs.
    void answerWithoutSession(const QByteArray &body);
    void startSession(const QJsonValue &id);
    void dispatch(const QByteArray &body);
    // Runs call on a thread lent in lane; its frame is the reply (none when empty).
    void runLent(RpcSessionThreads::Lane lane, std::function<QByteArray(RpcSessionSlot &)> call);
    void takeReply(const QByteArray &frame, bool sessionUp, bool largeFrames);
    void moveTo(QObject *own);

    QTcpSocket *m_socket;
    quint64 m_id;
    QString m_peer;
    QByteArray m_start;    // the first bytes, until takeStart() has decided on them
    bool m_started;        // the start of the stream is taken
    bool m_awaitingHeader; // from a trusted proxy: a PROXY header must begin the stream
    std::shared_ptr<RpcServerShared> m_shared;
    RpcWorker *m_worker;
    FrameReader m_reader;
    QTimer m_idleTimer;
    QTimer m_connectTimer;
    QTimer m_loginTimer;
    std::shared_ptr<RpcSessionSlot> m_slot;
    bool m_sessionUp = false;
    bool m_loggedIn = false; // the session accepted large frames and has a thread of its own
    bool m_moved = false;    // the connection lives on that thread
    bool m_busy = false;     // a call is on the session's thread
    bool m_closing = false;  // answered a frame that ends the stream; closing
    bool m_finished = false;
    qint64 m_loginLeftMs = 0; // of the login time-out, as it stood when the client's time last ran
    QElapsedTimer m_clientTime; // since the last reply (or the start), while no call runs

    friend struct RpcSessionSlot;
};

} // namespace Rpc

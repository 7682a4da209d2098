#include "rpcconnection.h"

#include "rpcdispatch.h"
#include "rpcworker.h"

#include <QTcpSocket>

#include <exception>
#include <malloc.h>

namespace Rpc {

// What a connection and its session's thread share. The session is used on that thread alone;
// connection is cleared (under the mutex) when the connection goes, so late replies are dropped.
struct RpcSessionSlot
{
    QObject *context = nullptr;
    std::unique_ptr<RpcSession> session;
    std::mutex mutex;
    RpcConnection *connection = nullptr;

    // From the session's thread: hands a reply to the connection if it is still there.
    void deliver(const QByteArray &frame, bool sessionUp, bool largeFrames)
    {
        std::lock_guard lock(mutex);
        if (!connection)
            return;
        RpcConnection *target = connection;
        QMetaObject::invokeMethod(
            target,
            [target, frame, sessionUp, largeFrames] {
                target->takeReply(frame, sessionUp, largeFrames);
            },
            Qt::QueuedConnection);
    }
};

namespace {

// Freed memory goes back to the system after replies of this size and when a session ends, so
// that a burst of large replies does not stay in the process.
constexpr qsizetype TrimAfterBytes = 1024 * 1024;

// Qt reads at most this much ahead of the frames; the kernel holds the rest of a busy client's
// stream and slows it down.
constexpr qint64 ReadAheadBytes = 256 * 1024;

// The client would refuse a frame above the limit and lose the stream; tell it why instead.
QByteArray replyFrame(const QJsonObject &message)
{
    if (message.isEmpty())
        return {};
    const QByteArray frame = encodeFrame(message);
    if (frameBodySize(frame) <= MaxFrameSize)
        return frame;
    return encodeFrame(
        errorMessage(message.value("id"),
                     FrameTooLarge,
                     QStringLiteral("Reply of %1 bytes exceeds the limit of %2 bytes")
                         .arg(frameBodySize(frame))
                         .arg(MaxFrameSize)));
}

} // namespace

RpcConnection::RpcConnection(QTcpSocket *socket,
                             quint64 id,
                             const QString &peer,
                             std::shared_ptr<RpcServerShared> shared,
                             RpcWorker *worker)
    : QObject(worker)
    , m_socket(socket)
    , m_id(id)
    , m_peer(peer)
    , m_shared(std::move(shared))
    , m_worker(worker)
    , m_reader(MaxLoginFrameSize, &m_shared->budget)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(ReadAheadBytes);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &RpcConnection::idleTimeout);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &RpcConnection::abort);
    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::readFrames);
    connect(m_socket, &QTcpSocket::disconnected, this, &RpcConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    m_idleTimer.start(m_shared->idleTimeoutMs.load());
    m_connectTimer.start(m_shared->connectTimeoutMs.load());
}

RpcConnection::~RpcConnection()
{
    endSession();
}

void RpcConnection::abort()
{
    m_socket->abort();
    finish();
}

void RpcConnection::idleTimeout()
{
    if (!m_busy)
        abort();
}

void RpcConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_idleTimer.stop();
    m_connectTimer.stop();
    endSession();
    deleteLater();
}

// The session is destroyed on its own thread once the call under way there has ended; the
// thread is then free for another session.
void RpcConnection::endSession()
{
    if (!m_slot)
        return;
    {
        std::lock_guard lock(m_slot->mutex);
        m_slot->connection = nullptr;
    }
    QMetaObject::invokeMethod(
        m_slot->context,
        [slot = m_slot, shared = m_shared, worker = m_worker, id = m_id, peer = m_peer] {
            if (slot->session) {
                slot->session.reset();
                --shared->sessionCount;
                emit worker->sessionEnded(id, peer);
            }
            malloc_trim(0);
            shared->sessionThreads.release(slot->context);
        },
        Qt::QueuedConnection);
    m_slot.reset();
    m_sessionUp = false;
    m_busy = false;
}

void RpcConnection::send(const QByteArray &frame)
{
    m_socket->write(frame);
    m_socket->flush();
}

void RpcConnection::sendMessage(const QJsonObject &message)
{
    send(replyFrame(message));
}

// The stream cannot go on: answer, end the session and close once the answer is out; a peer that
// does not read it is dropped after the connect time-out.
void RpcConnection::closeAfterReply(const QJsonObject &message)
{
    sendMessage(message);
    endSession();
    m_closing = true;
    m_idleTimer.stop();
    m_connectTimer.start(m_shared->connectTimeoutMs.load());
    m_socket->disconnectFromHost();
}

void RpcConnection::readFrames()
{
    if (m_finished || m_closing || m_busy)
        return;
    m_reader.append(m_socket->readAll());
    QByteArray body;
    qint64 announced = 0;
    while (!m_finished && !m_closing && !m_busy) {
        switch (m_reader.next(body, &announced)) {
        case FrameReader::Event::NeedMore:
            m_idleTimer.start(m_shared->idleTimeoutMs.load());
            return;
        case FrameReader::Event::Frame:
            if (m_sessionUp)
                dispatch(body);
            else
                answerWithoutSession(body);
            break;
        case FrameReader::Event::TooLarge:
            if (announced > m_reader.maxFrameSize() && m_reader.maxFrameSize() < MaxFrameSize) {
                closeAfterReply(errorMessage(
                    QJsonValue::Null,
                    FrameTooLarge,
                    QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes before login")
                        .arg(announced)
                        .arg(m_reader.maxFrameSize())));
                return;
            }
            sendMessage(
                announced > m_reader.maxFrameSize()
                    ? errorMessage(
                        QJsonValue::Null,
                        FrameTooLarge,
                        QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes")
                            .arg(announced)
                            .arg(m_reader.maxFrameSize()))
                    : errorMessage(QJsonValue::Null,
                                   ServerBusy,
                                   QStringLiteral("The server is busy: message of %1 bytes refused")
                                       .arg(announced)));
            break;
        case FrameReader::Event::BadHeader:
            closeAfterReply(errorMessage(
                QJsonValue::Null, BadFrameHeader, QStringLiteral("Malformed message header")));
            return;
        }
    }
}

void RpcConnection::answerWithoutSession(const QByteArray &body)
{
    const Call call = parseCall(body);
    QJsonObject reply = call.refusal;
    if (reply.isEmpty()) {
        if (call.method != Method::Connect) {
            reply = errorMessage(call.id,
                                 NotConnected,
                                 QStringLiteral("Not connected: the first call must be Connect"));
        } else if (reply = checkConnect(call); reply.isEmpty()) {
            startSession(call.notification ? QJsonValue(QJsonValue::Undefined) : call.id);
            return;
        }
    }
    if (!call.notification)
        sendMessage(reply);
}

// The factory runs on the session's thread, so the session's resources belong to that thread.
void RpcConnection::startSession(const QJsonValue &id)
{
    m_slot = std::make_shared<RpcSessionSlot>();
    m_slot->connection = this;
    m_slot->context = m_shared->sessionThreads.acquire();
    m_busy = true;
    m_connectTimer.stop();
    m_idleTimer.stop();
    QMetaObject::invokeMethod(
        m_slot->context,
        [slot = m_slot,
         shared = m_shared,
         worker = m_worker,
         connectionId = m_id,
         peer = m_peer,
         id] {
            QJsonObject reply;
            try {
                slot->session = shared->factory();
            } catch (const std::exception &e) {
                reply = errorMessage(id, MethodFailed, QString::fromUtf8(e.what()));
            } catch (...) {
                reply = errorMessage(id, MethodFailed, QStringLiteral("Unknown error"));
            }
            if (slot->session) {
                ++shared->sessionCount;
                emit worker->sessionStarted(connectionId, peer);
                reply = resultMessage(id, QJsonObject{{"bRet", true}});
            } else if (reply.isEmpty()) {
                reply = errorMessage(
                    id, MethodFailed, QStringLiteral("The server could not start a session"));
            }
            const bool up = slot->session != nullptr;
            slot->deliver(id.isUndefined() ? QByteArray() : replyFrame(reply),
                          up,
                          up && slot->session->acceptsLargeFrames(peer));
        },
        Qt::QueuedConnection);
}

void RpcConnection::dispatch(const QByteArray &body)
{
    m_busy = true;
    m_idleTimer.stop();
    QMetaObject::invokeMethod(
        m_slot->context,
        [slot = m_slot, body, peer = m_peer] {
            const QByteArray frame = replyFrame(answer(*slot->session, body, peer));
            slot->deliver(frame, true, slot->session->acceptsLargeFrames(peer));
            if (frame.size() >= TrimAfterBytes || body.size() >= TrimAfterBytes)
                malloc_trim(0);
        },
        Qt::QueuedConnection);
}

void RpcConnection::takeReply(const QByteArray &frame, bool sessionUp, bool largeFrames)
{
    if (m_finished || m_closing)
        return;
    m_busy = false;
    if (!frame.isEmpty())
        send(frame);
    if (!m_sessionUp) {
        if (sessionUp) {
            m_sessionUp = true;
        } else {
            endSession();
            m_connectTimer.start(m_shared->connectTimeoutMs.load());
        }
    }
    m_reader.setMaxFrameSize(largeFrames ? MaxFrameSize : MaxLoginFrameSize);
    m_idleTimer.start(m_shared->idleTimeoutMs.load());
    readFrames();
}

} // namespace Rpc

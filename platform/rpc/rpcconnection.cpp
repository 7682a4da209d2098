#include "rpcconnection.h"

#include "framewriter.h"
#include "proxyheader.h"
#include "rpcdispatch.h"
#include "rpcworker.h"

#include <QTcpSocket>

#include <cerrno>
#include <exception>
#include <sys/socket.h>
#include <utility>

using namespace Common;

namespace Rpc {

// What a connection and its session share. The session is used by one call at a time, on a lent
// thread or its own (context); connection is cleared (under the mutex) when the connection goes,
// so late replies are dropped.
struct RpcSessionSlot
{
    std::unique_ptr<RpcSession> session;
    std::mutex mutex;
    RpcConnection *connection = nullptr;
    QObject *context = nullptr; // the session's own thread, from its login on
    bool onLoan = false;        // a call waits for or runs on a lent thread

    QObject *ownThread()
    {
        std::lock_guard lock(mutex);
        return context;
    }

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

// Qt reads at most this much ahead of the frames; the kernel holds the rest of a busy client's
// stream and slows it down.
constexpr qint64 ReadAheadBytes = 256 * 1024;

// One call of a session, on the thread it runs on. Every call asks for the server's periodic trim:
// the memory a call frees stays in the malloc arena of its thread, between blocks still in use,
// where the heap's own trimming at its top does not reach. 32 clients paging with one new search
// in seven held every arena at the most it had ever taken until the load ended (their small
// replies asked for no trim), 5 to 6 MiB above what trims once a second leave.
QByteArray answerCall(RpcSession &session,
                      const QByteArray &body,
                      const QString &peer,
                      RpcServerShared &shared)
{
    const QByteArray frame = answer(session, body, peer);
    if (!shared.trimWanted.load(std::memory_order_relaxed))
        shared.trimWanted = true;
    return frame;
}

// Destroys an ended session on the thread that calls it and counts it out.
void endHere(std::unique_ptr<RpcSession> session,
             RpcServerShared &shared,
             RpcWorker *worker,
             quint64 connectionId,
             const QString &peer)
{
    if (!session)
        return;
    session.reset();
    --shared.sessionCount;
    shared.trimWanted = true;
    emit worker->sessionEnded(connectionId, peer);
}

} // namespace

RpcConnection::RpcConnection(QTcpSocket *socket,
                             quint64 id,
                             const QString &peer,
                             bool awaitingHeader,
                             std::shared_ptr<RpcServerShared> shared,
                             RpcWorker *worker)
    : QObject(worker)
    , m_socket(socket)
    , m_id(id)
    , m_peer(peer)
    , m_started(false)
    , m_awaitingHeader(awaitingHeader)
    , m_shared(std::move(shared))
    , m_worker(worker)
    , m_reader(MaxLoginFrameSize, &m_shared->budget)
{
    m_socket->setParent(this);
    // Children, so that they move with the connection to its session's thread.
    for (QTimer *timer : {&m_idleTimer, &m_connectTimer, &m_loginTimer})
        timer->setParent(this);
    m_socket->setReadBufferSize(ReadAheadBytes);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &RpcConnection::idleTimeout);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &RpcConnection::abort);
    m_loginTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, &RpcConnection::abort);
    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::readFrames);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_moved && m_socket->bytesToWrite() == 0)
            readFrames();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &RpcConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    m_idleTimer.start(m_shared->idleTimeoutMs.load());
    m_connectTimer.start(m_shared->connectTimeoutMs.load());
    m_loginLeftMs = m_shared->loginTimeoutMs.load();
    m_loginTimer.start(int(m_loginLeftMs));
    m_clientTime.start();
}

RpcConnection::~RpcConnection()
{
    endSession();
    if (m_moved)
        m_shared->removeMoved(this);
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
    m_loginTimer.stop();
    // Counted out at once, so that the client's next connection finds its place free.
    m_shared->leave(m_id);
    endSession();
    deleteLater();
}

// A session with a thread of its own is destroyed there once the call under way has ended, and
// the thread is then free for another session; one with a call on a lent thread is destroyed by
// that call; one without a thread is destroyed here.
void RpcConnection::endSession()
{
    if (!m_slot)
        return;
    std::unique_ptr<RpcSession> idle;
    QObject *context = nullptr;
    {
        std::lock_guard lock(m_slot->mutex);
        m_slot->connection = nullptr;
        context = m_slot->context;
        if (!context && !m_slot->onLoan)
            idle = std::move(m_slot->session);
    }
    if (context) {
        QMetaObject::invokeMethod(
            context,
            [slot = m_slot, shared = m_shared, worker = m_worker, id = m_id, peer = m_peer] {
                endHere(std::move(slot->session), *shared, worker, id, peer);
                shared->sessionThreads.release(slot->context);
            },
            Qt::QueuedConnection);
    } else {
        endHere(std::move(idle), *m_shared, m_worker, m_id, m_peer);
    }
    m_slot.reset();
    m_sessionUp = false;
    m_busy = false;
}

void RpcConnection::send(const QByteArray &frame)
{
    writeFrame(*m_socket, frame);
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
    closeWhenSent();
}

void RpcConnection::closeWhenSent()
{
    endSession();
    m_shared->release(m_id);
    m_closing = true;
    m_idleTimer.stop();
    m_connectTimer.start(m_shared->connectTimeoutMs.load());
    m_socket->disconnectFromHost();
}

// On the session's own thread a reply still being written goes out before the next call runs,
// which would hold it up.
void RpcConnection::readFrames()
{
    if (m_finished || m_closing || m_busy || (m_moved && m_socket->bytesToWrite() > 0))
        return;
    QByteArray bytes = m_socket->readAll();
    if (!m_started && !takeStart(bytes))
        return;
    m_reader.append(bytes);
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

bool RpcConnection::takeStart(QByteArray &bytes)
{
    m_start += bytes;
    bytes.clear();
    const std::string_view stream(m_start.constData(), size_t(m_start.size()));
    if (!m_awaitingHeader) {
        const ProxyHeader::Status status = ProxyHeader::begins(stream);
        if (status == ProxyHeader::Status::NeedMore)
            return false;
        if (status != ProxyHeader::Status::Absent) {
            emit m_worker->proxyHeaderRefused(m_peer);
            abort();
            return false;
        }
    } else {
        const ProxyHeader::Result header = ProxyHeader::parse(stream);
        if (header.status == ProxyHeader::Status::NeedMore)
            return false;
        if (header.status != ProxyHeader::Status::Complete) {
            emit m_worker->proxyHeaderRefused(m_peer);
            abort();
            return false;
        }
        if (!header.source.empty())
            m_peer = QString::fromStdString(header.source);
        if (!m_shared->admitProxied(m_id, m_peer)) {
            abort();
            return false;
        }
        m_start.remove(0, qsizetype(header.length));
    }
    m_started = true;
    bytes = std::exchange(m_start, QByteArray());
    return true;
}

// The login deadline counts the client's time only: it stops while a call waits its turn or runs
// on the server (a login behind a crowd of guessers still gets its answer) and goes on after the
// reply.
bool RpcConnection::beginCall()
{
    if (!m_loggedIn && !m_shared->claim(m_id)) {
        abort();
        return false;
    }
    if (!m_loggedIn) {
        m_loginLeftMs -= m_clientTime.elapsed();
        m_loginTimer.stop();
    }
    m_busy = true;
    return true;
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

// The factory runs on a lent thread, like every call before the login.
void RpcConnection::startSession(const QJsonValue &id)
{
    if (!beginCall())
        return;
    m_slot = std::make_shared<RpcSessionSlot>();
    m_slot->connection = this;
    m_connectTimer.stop();
    m_idleTimer.stop();
    runLent(RpcSessionThreads::Lane::Quick,
            [shared = m_shared, worker = m_worker, connectionId = m_id, peer = m_peer, id](
                RpcSessionSlot &slot) {
                QJsonObject reply;
                try {
                    slot.session = shared->factory(peer);
                } catch (const std::exception &e) {
                    reply = errorMessage(id, MethodFailed, QString::fromUtf8(e.what()));
                } catch (...) {
                    reply = errorMessage(id, MethodFailed, QStringLiteral("Unknown error"));
                }
                if (slot.session) {
                    ++shared->sessionCount;
                    emit worker->sessionStarted(connectionId, peer);
                    reply = resultMessage(id, QJsonObject{{"bRet", true}});
                } else if (reply.isEmpty()) {
                    reply = errorMessage(
                        id, MethodFailed, QStringLiteral("The server could not start a session"));
                }
                return id.isUndefined() ? QByteArray() : replyFrame(reply);
            });
}

void RpcConnection::dispatch(const QByteArray &body)
{
    if (!beginCall())
        return;
    m_idleTimer.stop();
    if (m_moved) {
        // On the session's own thread: answered here, and the next frame is read after it.
        const QByteArray frame = answerCall(*m_slot->session, body, m_peer, *m_shared);
        m_busy = false;
        if (!frame.isEmpty())
            send(frame);
        m_reader.setMaxFrameSize(m_slot->session->acceptsLargeFrames(m_peer) ? MaxFrameSize
                                                                             : MaxLoginFrameSize);
        m_idleTimer.start(m_shared->idleTimeoutMs.load());
        return;
    }
    const auto lane = quickBeforeLogin(*m_slot->session, body) ? RpcSessionThreads::Lane::Quick
                                                               : RpcSessionThreads::Lane::Slow;
    runLent(lane, [body, shared = m_shared, peer = m_peer](RpcSessionSlot &slot) {
        return answerCall(*slot.session, body, peer, *shared);
    });
}

// On the lent thread: the call (skipped when the connection went while it waited), then the
// session either keeps the thread, having logged in, or leaves it; a session whose connection
// went meanwhile ends there.
void RpcConnection::runLent(RpcSessionThreads::Lane lane,
                            std::function<QByteArray(RpcSessionSlot &)> call)
{
    {
        std::lock_guard lock(m_slot->mutex);
        m_slot->onLoan = true;
    }
    RpcSessionThreads::Turn turn;
    turn.lane = lane;
    turn.address = m_peer;
    if (m_shared->precedence)
        turn.precedence = m_shared->precedence(m_peer);
    m_shared->sessionThreads.lend(
        [slot = m_slot,
         shared = m_shared,
         worker = m_worker,
         id = m_id,
         peer = m_peer,
         turn,
         call = std::move(call)](QObject *context) {
            bool open = false;
            {
                std::lock_guard lock(slot->mutex);
                open = slot->connection != nullptr;
            }
            const QByteArray frame = open ? call(*slot) : QByteArray();
            const bool up = slot->session != nullptr;
            const bool large = up && slot->session->acceptsLargeFrames(peer);
            if (up && !large)
                slot->session->leaveThread();
            std::unique_ptr<RpcSession> ended;
            bool keep = false;
            {
                std::lock_guard lock(slot->mutex);
                slot->onLoan = false;
                if (!slot->connection) {
                    ended = std::move(slot->session);
                } else if (large) {
                    slot->context = context;
                    keep = true;
                }
            }
            endHere(std::move(ended), *shared, worker, id, peer);
            shared->sessionThreads.endLoan(context, keep, turn);
            slot->deliver(frame, up, large);
        },
        turn);
}

void RpcConnection::takeReply(const QByteArray &frame, bool sessionUp, bool largeFrames)
{
    if (m_finished || m_closing)
        return;
    m_busy = false;
    // Counted as logged in before the client reads the reply, so its next connection finds room.
    if (largeFrames && !m_loggedIn) {
        m_loggedIn = true;
        m_loginTimer.stop();
        m_shared->loggedIn(m_id);
    } else if (!m_loggedIn) {
        m_shared->release(m_id);
    }
    if (!frame.isEmpty())
        send(frame);
    if (!m_loggedIn) {
        if (m_loginLeftMs <= 0) {
            closeWhenSent();
            return;
        }
        m_loginTimer.start(int(m_loginLeftMs));
        m_clientTime.restart();
    }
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
    if (QObject *own = m_loggedIn ? m_slot->ownThread() : nullptr) {
        moveTo(own);
        return;
    }
    readFrames();
}

// The logged-in session's calls are answered on its own thread from now on, which therefore
// reads and writes the connection too: a call no longer goes from this I/O thread to the
// session's and its reply back, three threads woken where one is. The frames already read go on
// there: the call to read them is queued before the move, which takes it along. Once moved, the
// connection may be gone at any moment, so this thread touches it no more.
void RpcConnection::moveTo(QObject *own)
{
    m_worker->handOver(m_id);
    setParent(nullptr);
    m_moved = true;
    m_shared->addMoved(this);
    QMetaObject::invokeMethod(this, &RpcConnection::readFrames, Qt::QueuedConnection);
    moveToThread(own->thread());
}

} // namespace Rpc

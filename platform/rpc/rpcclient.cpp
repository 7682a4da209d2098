/*
 * Carries JSON-RPC calls over one TCP connection and matches replies to calls by id. Blocking
 * calls send a frame and then read until their reply comes; asynchronous ones leave a completion
 * in m_async, which is posted to the application's event loop. Both kinds read the same stream
 * through m_reader, so whoever reads a reply meant for another call completes it or parks it in
 * m_arrived. m_generation changes whenever a connection is opened or closed, which tells code that
 * was waiting that its socket is gone. A connection must be opened before calls are made.
 */
#include "rpcclient.h"

#include "framewriter.h"
#include "rpcregistration.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <utility>

namespace Rpc {

RpcError::RpcError(const QString &message, int code)
    : std::runtime_error(message.toStdString())
    , m_code(code)
{}

RpcClient::RpcClient() = default;

// Calls still pending get their failure posted, so their completions may run after this object is
// gone and must not rely on it.
RpcClient::~RpcClient()
{
    disconnectFromServer();
}

// Accepts a host, host:port or a bracketed IPv6 address: "[::1]:8080" gives "::1" and 8080. Text
// with several colons and no brackets, such as "::1", is taken whole as the host with the default
// port. The outputs are written only on success.
bool RpcClient::parseAddress(const QString &text, QString &host, quint16 &port, bool *portGiven)
{
    const QString address = text.trimmed();
    QString hostText = address;
    QString portText;
    bool hasPort = false;
    if (address.startsWith(QLatin1Char('['))) {
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        hostText = address.mid(1, close - 1);
        const QString rest = address.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            hasPort = true;
            portText = rest.mid(1);
        }
    } else if (address.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = address.indexOf(QLatin1Char(':'));
        hostText = address.left(colon);
        hasPort = true;
        portText = address.mid(colon + 1);
    }
    if (hostText.isEmpty())
        return false;
    quint16 parsedPort = DefaultPort;
    if (hasPort) {
        bool ok = false;
        // toUShort() refuses an empty text and numbers above 65535, so "host:" and "host:70000"
        // both fail; zero has to be refused separately.
        parsedPort = portText.toUShort(&ok);
        if (!ok || parsedPort == 0)
            return false;
    }
    host = hostText;
    port = parsedPort;
    if (portGiven)
        *portGiven = hasPort;
    return true;
}

// Names other than localhost and the machine's own are not looked up: they count as remote, even
// if they would resolve to this machine.
bool RpcClient::isLocalHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.isLoopback())
        return true;
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        address = QHostAddress(ipv4);
    return QNetworkInterface::allAddresses().contains(address);
}

// timeoutMs limits only the opening of the socket; the Connect call that follows has the ordinary
// call time-out.
void RpcClient::connectTo(const QString &host, quint16 port, int timeoutMs)
{
    QString error;
    if (!openSocket(host, port, timeoutMs, &error, nullptr))
        throw RpcError(error);
    createServerObject();
}

// Tries the connection first and starts the registered program only when that is refused on this
// machine, then keeps trying until the program listens.
void RpcClient::connectOrLaunch(const QString &address, int timeoutMs)
{
    QString host;
    quint16 port = 0;
    bool portGiven = false;
    if (!parseAddress(address, host, port, &portGiven))
        throw RpcError(QStringLiteral("Invalid server address: %1").arg(address));
    std::optional<RpcRegistration> registration;
    if (isLocalHost(host)) {
        // Without a port in the address, the registered server's port replaces the default one;
        // with a port, only a registration for that very port counts.
        registration = portGiven ? RpcRegistration::read(port) : RpcRegistration::readDefault();
        if (registration && !portGiven)
            port = registration->port;
    }

    QString error;
    bool refused = false;
    if (openSocket(host, port, timeoutMs, &error, &refused)) {
        createServerObject();
        return;
    }
    // A time-out or another error does not show that the server is not running, so only a refusal
    // leads to a launch.
    if (!refused || !registration)
        throw RpcError(error);
    // The argument list goes to the program as it is; no shell sees it.
    if (!QProcess::startDetached(registration->program, {QStringLiteral("-EMBEDDING")})) {
        throw RpcError(QStringLiteral("Cannot start the server program %1: %2")
                           .arg(registration->program, error));
    }
    // The loop also ends as soon as an attempt fails for a reason other than refusal. The deadline
    // is checked between attempts, so the last one may run past it by up to timeoutMs.
    const QDeadlineTimer deadline(LaunchWaitMs);
    while (refused && !deadline.hasExpired()) {
        if (m_waitHandler)
            waitFor([] { return false; }, QDeadlineTimer(200));
        else
            QThread::msleep(200);
        if (openSocket(host, port, timeoutMs, &error, &refused)) {
            createServerObject();
            return;
        }
    }
    throw RpcError(error);
}

// Does nothing when there is no socket, so it may be called repeatedly.
void RpcClient::disconnectFromServer()
{
    if (!m_socket)
        return;
    // Signals are cut before abort(), which would otherwise emit disconnected and report the
    // pending calls as a lost connection.
    QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
    m_socket->abort();
    m_socket.reset();
    m_reader.reset();
    m_arrived.clear();
    // Makes blocking calls further up the stack, waiting on the old socket, give up instead of
    // touching it.
    ++m_generation;
    failAsync(
        RpcError(QStringLiteral("The connection to the server at %1 was closed").arg(m_server)));
}

bool RpcClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool RpcClient::checkConnection()
{
    // A zero wait lets the socket notice that the peer has closed; its state alone shows only what
    // Qt has processed so far.
    if (isConnected() && m_socket->bytesAvailable() == 0)
        m_socket->waitForReadyRead(0);
    return isConnected();
}

bool RpcClient::process(const QString &params, QString &result)
{
    return textCall(Method::Process, params, result);
}

bool RpcClient::request(const QString &params, QString &result)
{
    return textCall(Method::Request, params, result);
}

// The result arrives in one of two ways: decoded straight from the frame into text, with an empty
// reply object, or as ordinary JSON, for instance when another call read the reply and parked it.
bool RpcClient::textCall(Method method, const QString &params, QString &result)
{
    TextResult text;
    const QJsonObject reply = call(method, {{"Params", params}}, &text);
    if (text.read) {
        result = std::move(text.text);
        return text.ok;
    }
    result = reply.value("sResult").toString();
    return reply.value("bRet").toBool();
}

void RpcClient::processAsync(const QString &params, Completion done)
{
    textCallAsync(Method::Process, params, std::move(done));
}

void RpcClient::requestAsync(const QString &params, Completion done)
{
    textCallAsync(Method::Request, params, std::move(done));
}

// Even a failure to send reaches the caller through the completion, posted and not called from
// here, so callers have one path for errors.
void RpcClient::textCallAsync(Method method, const QString &params, Completion done)
{
    qint64 id = 0;
    try {
        id = send(method, {{"Params", params}});
    } catch (const RpcError &error) {
        post(std::move(done), {false, {}, error});
        return;
    }
    m_async.insert(id, std::move(done));
    if (m_callTimeoutMs > 0) {
        // The socket is the timer's context, so closing the connection drops the timer too. If the
        // reply came first, take() returns an empty completion and nothing is posted twice.
        QTimer::singleShot(m_callTimeoutMs, m_socket.get(), [this, id] {
            if (Completion done = m_async.take(id)) {
                post(std::move(done),
                     {false,
                      {},
                      RpcError(QStringLiteral("The server at %1 did not answer within %2 seconds")
                                   .arg(m_server)
                                   .arg(m_callTimeoutMs / 1000.0))});
            }
        });
    }
}

// With no asynchronous call pending the bytes stay in the socket, where a blocking readReply()
// fetches them itself.
void RpcClient::readArrived()
{
    if (m_async.isEmpty() || !m_socket)
        return;
    m_reader->append(m_socket->readAll());
    QByteArray body;
    for (;;) {
        switch (m_reader->next(body)) {
        case FrameReader::Event::NeedMore:
            return;
        case FrameReader::Event::TooLarge:
        case FrameReader::Event::BadHeader:
            disconnectFromServer();
            return;
        case FrameReader::Event::Frame:
            break;
        }
        const QJsonObject reply = QJsonDocument::fromJson(body).object();
        const qint64 id = reply.value("id").toInteger();
        // A reply nobody waits for, such as one that came after its time-out, is dropped.
        if (!completeAsync(id, reply) && m_waiting.contains(id))
            m_arrived.insert(id, reply);
    }
}

// Returns false when the id belongs to no pending asynchronous call, so that the caller can look
// for a blocking one. Removing the entry first ensures that a call completes only once.
bool RpcClient::completeAsync(qint64 id, const QJsonObject &reply)
{
    Completion done = m_async.take(id);
    if (!done)
        return false;
    AsyncResult result;
    const QJsonObject answer = reply.value("result").toObject();
    if (reply.value("error").isObject()) {
        const QJsonObject error = reply.value("error").toObject();
        result.error = RpcError(error.value("message").toString(), error.value("code").toInt());
    } else if (!reply.value("result").isObject()) {
        result.error
            = RpcError(QStringLiteral("The server at %1 sent a malformed reply").arg(m_server));
    } else {
        result.ok = answer.value("bRet").toBool();
        result.text = answer.value("sResult").toString();
    }
    post(std::move(done), std::move(result));
    return true;
}

void RpcClient::failAsync(const RpcError &error)
{
    // Emptying the table before posting leaves nothing for a late reply or timer to complete
    // again.
    const QHash<qint64, Completion> calls = std::exchange(m_async, {});
    for (const Completion &done : calls)
        post(done, {false, {}, error});
}

// Queues the completion on the application object, so it runs in that object's thread from its
// event loop and not inside the client's own code. Without a running event loop it does not run.
void RpcClient::post(Completion done, AsyncResult result)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done = std::move(done), result = std::move(result)] { done(result); },
        Qt::QueuedConnection);
}

bool RpcClient::dataSynch(const QString &params)
{
    return call(Method::DataSynch, {{"Params", params}}).value("bRet").toBool();
}

// Base64 turns 3 bytes into 4 characters, so 30 MB of data takes 40 MB of the frame size that
// send() limits.
bool RpcClient::sendAttachment(const QString &name, const QByteArray &data)
{
    const QJsonObject params{{"sFileName", name},
                             {"Attachment", QString::fromLatin1(data.toBase64())}};
    return call(Method::SendAttachment, params).value("bRet").toBool();
}

// data goes both ways: its present content is sent along, and the decoded reply replaces it even
// when the server returns false. It stays as it was when an exception is thrown.
bool RpcClient::getAttachment(const QString &name, QByteArray &data)
{
    const QJsonObject params{{"sFileName", name},
                             {"Attachment", QString::fromLatin1(data.toBase64())}};
    const QJsonObject reply = call(Method::GetAttachment, params);
    auto decoded = QByteArray::fromBase64Encoding(reply.value("Attachment").toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(QStringLiteral("The server at %1 sent a malformed attachment").arg(m_server));
    data = std::move(*decoded);
    return reply.value("bRet").toBool();
}

// On failure it fills error, which must not be null, and closes the half-made connection. With a
// wait handler it can also throw, when the wait is stopped or the connection is replaced
// meanwhile.
bool RpcClient::openSocket(
    const QString &host, quint16 port, int timeoutMs, QString *error, bool *refused)
{
    disconnectFromServer();
    // disconnectFromServer() leaves the number alone when there was no socket, so the new
    // connection gets its own here.
    ++m_generation;
    m_server = QStringLiteral("%1:%2").arg(host).arg(port);
    m_socket = std::make_unique<QTcpSocket>();
    m_reader = std::make_unique<FrameReader>();
    m_socket->connectToHost(host, port);
    bool connected = false;
    if (m_waitHandler) {
        QTcpSocket *socket = m_socket.get();
        const quint64 generation = m_generation;
        try {
            waitFor(
                [socket] {
                    // Unconnected ends the wait as well: the attempt has failed, for example by
                    // refusal.
                    return socket->state() == QAbstractSocket::ConnectedState
                           || socket->state() == QAbstractSocket::UnconnectedState;
                },
                QDeadlineTimer(timeoutMs));
        } catch (const RpcError &) {
            // Code run by the wait handler may have opened another connection, which must not be
            // closed here.
            if (m_generation == generation)
                disconnectFromServer(); // given up: a late connection must not stay half made
            throw;
        }
        connected = m_socket->state() == QAbstractSocket::ConnectedState;
    } else {
        connected = m_socket->waitForConnected(timeoutMs);
    }
    if (connected) {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { readArrived(); });
        QObject::connect(m_socket.get(), &QTcpSocket::disconnected, [this] {
            failAsync(RpcError(
                QStringLiteral("The connection to the server at %1 was lost").arg(m_server)));
        });
        return true;
    }
    // The error and its text have to be read before disconnectFromServer() destroys the socket.
    if (refused)
        *refused = m_socket->error() == QAbstractSocket::ConnectionRefusedError;
    // A socket still looking up or connecting has met no error yet, so the time-out is named
    // instead: 2500 ms reads as 2.5 seconds.
    const QString reason
        = m_socket->state() == QAbstractSocket::UnconnectedState
              ? m_socket->errorString()
              : QStringLiteral("no answer within %1 seconds").arg(timeoutMs / 1000.0);
    *error = QStringLiteral("Cannot connect to the server at %1: %2").arg(m_server, reason);
    disconnectFromServer();
    return false;
}

// A connection whose Connect call failed is of no use to later calls, so it is closed, unless
// another has taken its place by then.
void RpcClient::createServerObject()
{
    const quint64 generation = m_generation;
    try {
        call(Method::Connect, {{"ProgID", QLatin1String(ProgId)}, {"CLSID", QLatin1String(ClsId)}});
    } catch (...) {
        if (m_generation == generation)
            disconnectFromServer();
        throw;
    }
}

QJsonObject RpcClient::call(Method method, const QJsonObject &params, TextResult *text)
{
    const qint64 id = send(method, params);
    return readReply(id, text);
}

// Returns the id by which the reply will be recognised. Finding the connection gone also cleans it
// up, which fails the pending asynchronous calls.
qint64 RpcClient::send(Method method, const QJsonObject &params)
{
    if (!isConnected()) {
        disconnectFromServer();
        throw RpcError(QStringLiteral("Not connected to the server"));
    }
    const qint64 id = m_nextId++;
    const QJsonObject message{
        {"jsonrpc", "2.0"}, {"id", id}, {"method", methodName(method)}, {"params", params}};
    const QByteArray frame = encodeFrame(message);
    // Refused before anything is written, so the connection remains usable for further calls.
    if (frameBodySize(frame) > MaxFrameSize) {
        throw RpcError(QStringLiteral("The call is too large to send (%1 bytes, at most %2)")
                           .arg(frameBodySize(frame))
                           .arg(MaxFrameSize));
    }
    writeFrame(*m_socket, frame);
    return id;
}

// Reads frames until the one for id comes, passing on those of other calls. Calls can nest,
// because a wait handler may run code that makes another call on this client.
QJsonObject RpcClient::readReply(qint64 id, TextResult *text)
{
    const QDeadlineTimer deadline = m_callTimeoutMs > 0 ? QDeadlineTimer(m_callTimeoutMs)
                                                        : QDeadlineTimer(QDeadlineTimer::Forever);
    // Tells whoever else reads the stream to park this reply instead of dropping it; the guard
    // withdraws the id on every way out, exceptions included.
    m_waiting.insert(id);
    const auto done = qScopeGuard([this, id] { m_waiting.remove(id); });
    const quint64 generation = m_generation;
    QByteArray body;
    for (;;) {
        // A call made while this one waited may have read its answer.
        if (const auto arrived = m_arrived.constFind(id); arrived != m_arrived.cend()) {
            const QJsonObject reply = *arrived;
            m_arrived.remove(id);
            return takeReply(reply);
        }
        // Must precede any use of m_reader, which goes away with the connection.
        if (m_generation != generation || !m_socket)
            throw RpcError(
                QStringLiteral("The connection to the server at %1 was lost").arg(m_server));
        switch (m_reader->next(body)) {
        case FrameReader::Event::TooLarge:
        case FrameReader::Event::BadHeader:
            fail(QStringLiteral("The server at %1 sent a malformed reply").arg(m_server));
        case FrameReader::Event::Frame: {
            // A text result is taken directly from the frame; the empty object returned then means
            // that the answer is in text.
            if (text && decodeResultFrame(body, id, text->ok, text->text)) {
                text->read = true;
                return {};
            }
            const QJsonDocument document = QJsonDocument::fromJson(body);
            if (!document.isObject())
                fail(QStringLiteral("The server at %1 sent a malformed reply").arg(m_server));
            const QJsonObject reply = document.object();
            const QJsonValue replyId = reply.value("id");
            // A JSON-RPC server answers with a null id when it could not make out the request's,
            // so such an error is taken as this call's.
            if (replyId.toInteger() == id || (replyId.isNull() && reply.value("error").isObject()))
                return takeReply(reply);
            if (completeAsync(replyId.toInteger(), reply))
                continue;
            if (m_waiting.contains(replyId.toInteger()))
                m_arrived.insert(replyId.toInteger(), reply);
            continue; // else the late answer of a call that timed out or was given up
        }
        case FrameReader::Event::NeedMore:
            break;
        }

        // Checked only once the frames already received are used up, so a reply that has been read
        // counts even after the deadline.
        if (deadline.hasExpired()) {
            throw RpcError(QStringLiteral("The server at %1 did not answer within %2 seconds")
                               .arg(m_server)
                               .arg(m_callTimeoutMs / 1000.0));
        }
        if (m_waitHandler) {
            QTcpSocket *socket = m_socket.get();
            waitFor(
                [this, socket, id] {
                    return socket->bytesAvailable() > 0
                           || socket->state() != QAbstractSocket::ConnectedState
                           || m_arrived.contains(id);
                },
                deadline);
            // While the handler ran, readArrived() or a nested call may have read this reply; it
            // is taken at the top of the loop, even if the connection has closed since.
            if (m_arrived.contains(id))
                continue;
        } else {
            // Waits in steps of at most a second: 30000 ms left gives 1000, 400 left gives 400.
            // Without a deadline remainingTime() is -1, which Qt takes as no limit.
            const int wait = int(qMin<qint64>(deadline.remainingTime(), 1000));
            // The request has to leave Qt's buffer before an answer can be expected.
            if (m_socket->bytesToWrite() > 0)
                m_socket->waitForBytesWritten(wait);
            else
                m_socket->waitForReadyRead(wait);
        }
        // A closed socket may still hold the last reply, so the loss is reported only when no
        // bytes are left.
        if (m_socket->state() != QAbstractSocket::ConnectedState
            && m_socket->bytesAvailable() == 0) {
            fail(QStringLiteral("The connection to the server at %1 was lost: %2")
                     .arg(m_server, m_socket->errorString()));
        }
        m_reader->append(m_socket->readAll());
    }
}

// An error sent by the server leaves the connection open, since the exchange itself worked; a
// reply without a result object closes it.
QJsonObject RpcClient::takeReply(const QJsonObject &reply)
{
    if (reply.value("error").isObject()) {
        const QJsonObject error = reply.value("error").toObject();
        throw RpcError(error.value("message").toString(), error.value("code").toInt());
    }
    if (!reply.value("result").isObject())
        fail(QStringLiteral("The server at %1 sent a malformed reply").arg(m_server));
    return reply.value("result").toObject();
}

// Runs the wait handler until ready() holds, the deadline passes or the connection changes.
// Callers must test for expiry themselves, as it is not reported here.
void RpcClient::waitFor(const std::function<bool()> &ready, QDeadlineTimer deadline)
{
    const quint64 generation = m_generation;
    // The generation is compared first because ready() may use a socket pointer that is invalid
    // once the connection has changed.
    const bool waited
        = m_waitHandler([&] { return m_generation != generation || ready(); }, deadline);
    if (m_generation != generation)
        throw RpcError(QStringLiteral("The connection to the server at %1 was lost").arg(m_server));
    // False from the handler means giving up, not expiry: the 200 ms pause in connectOrLaunch(),
    // whose condition is never met, works only if expiry returns true.
    if (!waited)
        throw RpcError(QStringLiteral("Stopped waiting for the server at %1").arg(m_server),
                       RpcError::StoppedCode);
}

// Throws in every case, which callers rely on: the malformed-frame cases in readReply() have no
// break after it.
void RpcClient::fail(const QString &message)
{
    disconnectFromServer();
    throw RpcError(message);
}

} // namespace Rpc

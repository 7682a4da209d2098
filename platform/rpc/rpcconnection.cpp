#include "rpcconnection.h"

#include "rpcworker.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <exception>

namespace {

// The client's address as text; IPv4 clients of a dual-stack listener appear in IPv4 form, so
// that peer lists written as "127.0.0.1" match them.
QString peerText(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QJsonObject resultMessage(const QJsonValue &id, const QJsonObject &result)
{
    return QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
}

// Reads the parameters of one call, by name from an object or by position from an array.
class CallParams
{
public:
    explicit CallParams(const QJsonValue &params)
        : m_params(params)
    {}

    bool text(const char *name, int index, QString &out)
    {
        const QJsonValue value = find(name, index);
        if (!value.isString())
            return fail(QStringLiteral("%1 must be a string").arg(QLatin1String(name)));
        out = value.toString();
        return true;
    }

    // Base64 text; a missing optional value gives an empty array.
    bool bytes(const char *name, int index, bool required, QByteArray &out)
    {
        const QJsonValue value = find(name, index);
        if (value.isUndefined() && !required) {
            out.clear();
            return true;
        }
        if (!value.isString())
            return fail(QStringLiteral("%1 must be Base64 text").arg(QLatin1String(name)));
        const QString text = value.toString();
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        // toLatin1 turns characters outside Latin-1 into '?', which the decoder refuses.
        if (!decoded)
            return fail(QStringLiteral("%1 must be Base64 text").arg(QLatin1String(name)));
        out = std::move(*decoded);
        return true;
    }

    QString error() const { return QStringLiteral("Invalid params: ") + m_error; }

private:
    QJsonValue find(const char *name, int index) const
    {
        if (m_params.isObject())
            return m_params.toObject().value(QLatin1String(name));
        if (m_params.isArray()) {
            const QJsonArray array = m_params.toArray();
            if (index < array.size())
                return array.at(index);
        }
        return QJsonValue(QJsonValue::Undefined);
    }

    bool fail(const QString &text)
    {
        m_error = text;
        return false;
    }

    QJsonValue m_params;
    QString m_error;
};

} // namespace

RpcConnection::RpcConnection(QTcpSocket *socket,
                             quint64 id,
                             std::shared_ptr<RpcServerShared> shared,
                             QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_peer(peerText(socket->peerAddress()))
    , m_shared(std::move(shared))
{
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &RpcConnection::idleTimeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &RpcConnection::readFrames);
    connect(m_socket, &QTcpSocket::disconnected, this, &RpcConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    restartIdleTimer();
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
    // The timer may have run out while another connection's call held this thread, with this
    // client's next request already waiting in the socket: read it instead of closing.
    if (m_socket->waitForReadyRead(0))
        return;
    abort();
}

void RpcConnection::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_idleTimer.stop();
    endSession();
    deleteLater();
}

void RpcConnection::endSession()
{
    if (!m_session)
        return;
    m_session.reset();
    --m_shared->sessionCount;
    emit sessionEnded(m_id, m_peer);
}

void RpcConnection::restartIdleTimer()
{
    m_idleTimer.start(m_shared->idleTimeoutMs.load());
}

void RpcConnection::send(const QJsonObject &message)
{
    QByteArray frame = Rpc::encodeFrame(message);
    // The client would refuse a larger frame and lose the stream; tell it why instead.
    if (Rpc::frameBodySize(frame) > Rpc::MaxFrameSize) {
        frame = Rpc::encodeFrame(
            Rpc::errorMessage(message.value("id"),
                              Rpc::FrameTooLarge,
                              QStringLiteral("Reply of %1 bytes exceeds the limit of %2 bytes")
                                  .arg(Rpc::frameBodySize(frame))
                                  .arg(Rpc::MaxFrameSize)));
    }
    m_socket->write(frame);
    m_socket->flush();
}

void RpcConnection::readFrames()
{
    if (m_finished)
        return;
    restartIdleTimer();
    m_reader.append(m_socket->readAll());
    QByteArray body;
    qint64 announced = 0;
    while (!m_finished) {
        switch (m_reader.next(body, &announced)) {
        case Rpc::FrameReader::Event::NeedMore:
            restartIdleTimer();
            return;
        case Rpc::FrameReader::Event::Frame: {
            const QJsonObject reply = answer(body);
            if (!reply.isEmpty() && !m_finished)
                send(reply);
            break;
        }
        case Rpc::FrameReader::Event::TooLarge:
            send(Rpc::errorMessage(
                QJsonValue::Null,
                Rpc::FrameTooLarge,
                QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes")
                    .arg(announced)
                    .arg(Rpc::MaxFrameSize)));
            break;
        case Rpc::FrameReader::Event::BadHeader:
            // Without a frame boundary nothing further can be read: answer, end the session and
            // close once the answer is out (the idle timer aborts a peer that does not read it).
            send(Rpc::errorMessage(
                QJsonValue::Null, Rpc::BadFrameHeader, QStringLiteral("Malformed message header")));
            endSession();
            m_socket->disconnectFromHost();
            return;
        }
    }
}

QJsonObject RpcConnection::answer(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return Rpc::errorMessage(QJsonValue::Null,
                                 Rpc::ParseError,
                                 QStringLiteral("Parse error: ") + parseError.errorString());
    }
    if (!document.isObject()) {
        return Rpc::errorMessage(QJsonValue::Null,
                                 Rpc::InvalidRequest,
                                 QStringLiteral("Invalid request: not a JSON object"));
    }
    const QJsonObject message = document.object();
    const QJsonValue id = message.value("id");
    const bool idValid = id.isUndefined() || id.isNull() || id.isString() || id.isDouble();
    const QJsonValue replyId = idValid && !id.isUndefined() ? id : QJsonValue(QJsonValue::Null);
    const QJsonValue params = message.value("params");
    if (!idValid || message.value("jsonrpc") != QLatin1String("2.0")
        || !message.value("method").isString()) {
        return Rpc::errorMessage(replyId, Rpc::InvalidRequest, QStringLiteral("Invalid request"));
    }

    const QString name = message.value("method").toString();
    const std::optional<Rpc::Method> method = Rpc::methodFromName(name);
    QJsonObject reply;
    if (!method) {
        reply = Rpc::errorMessage(
            replyId, Rpc::MethodNotFound, QStringLiteral("Method not found: ") + name);
    } else if (!(params.isUndefined() || params.isObject() || params.isArray())) {
        reply = Rpc::errorMessage(
            replyId, Rpc::InvalidParams, QStringLiteral("Invalid params: not an object or array"));
    } else if (*method == Rpc::Method::Connect) {
        reply = connectSession(replyId, params);
    } else if (!m_session) {
        reply = Rpc::errorMessage(replyId,
                                  Rpc::NotConnected,
                                  QStringLiteral("Not connected: the first call must be Connect"));
    } else {
        reply = callSession(*method, replyId, params);
    }
    // A notification (no id) is carried out but never answered.
    return id.isUndefined() ? QJsonObject() : reply;
}

QJsonObject RpcConnection::connectSession(const QJsonValue &id, const QJsonValue &params)
{
    CallParams call(params);
    QString progId;
    QString clsId;
    if (!call.text("ProgID", 0, progId) || !call.text("CLSID", 1, clsId))
        return Rpc::errorMessage(id, Rpc::InvalidParams, call.error());
    if (progId.compare(QLatin1String(Rpc::ProgId), Qt::CaseInsensitive) != 0
        || clsId.compare(QLatin1String(Rpc::ClsId), Qt::CaseInsensitive) != 0) {
        return Rpc::errorMessage(id, Rpc::WrongClass, QStringLiteral("Class not registered"));
    }
    if (m_session) {
        return Rpc::errorMessage(
            id, Rpc::InvalidRequest, QStringLiteral("This connection already has a session"));
    }
    try {
        m_session = m_shared->factory();
    } catch (const std::exception &e) {
        return Rpc::errorMessage(id, Rpc::MethodFailed, QString::fromUtf8(e.what()));
    } catch (...) {
        return Rpc::errorMessage(id, Rpc::MethodFailed, QStringLiteral("Unknown error"));
    }
    if (!m_session) {
        return Rpc::errorMessage(
            id, Rpc::MethodFailed, QStringLiteral("The server could not start a session"));
    }
    ++m_shared->sessionCount;
    emit sessionStarted(m_id, m_peer);
    return resultMessage(id, QJsonObject{{"bRet", true}});
}

QJsonObject
RpcConnection::callSession(Rpc::Method method, const QJsonValue &id, const QJsonValue &params)
{
    CallParams call(params);
    QJsonObject result;
    try {
        if (method == Rpc::Method::Process || method == Rpc::Method::Request) {
            QString text;
            if (!call.text("Params", 0, text))
                return Rpc::errorMessage(id, Rpc::InvalidParams, call.error());
            QString reply;
            const bool ok = method == Rpc::Method::Process ? m_session->process(text, reply)
                                                           : m_session->request(text, reply);
            result = {{"bRet", ok}, {"sResult", reply}};
        } else if (method == Rpc::Method::DataSynch) {
            QString text;
            if (!call.text("Params", 0, text))
                return Rpc::errorMessage(id, Rpc::InvalidParams, call.error());
            result = {{"bRet", m_session->dataSynch(text, m_peer)}};
        } else {
            const bool sending = method == Rpc::Method::SendAttachment;
            QString name;
            QByteArray data;
            if (!call.text("sFileName", 0, name) || !call.bytes("Attachment", 1, sending, data))
                return Rpc::errorMessage(id, Rpc::InvalidParams, call.error());
            if (sending) {
                result = {{"bRet", m_session->sendAttachment(name, data)}};
            } else {
                const bool ok = m_session->getAttachment(name, data);
                result = {{"bRet", ok}, {"Attachment", QString::fromLatin1(data.toBase64())}};
            }
        }
    } catch (const std::exception &e) {
        return Rpc::errorMessage(id, Rpc::MethodFailed, QString::fromUtf8(e.what()));
    } catch (...) {
        return Rpc::errorMessage(id, Rpc::MethodFailed, QStringLiteral("Unknown error"));
    }
    return resultMessage(id, result);
}

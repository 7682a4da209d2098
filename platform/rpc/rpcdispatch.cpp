/*
 * Turns the body of one JSON-RPC frame into a call on a session and the outcome into the reply
 * frame. Parsing yields either a method to run or a ready refusal, and an answer passes a refusal
 * straight to the encoder without touching the session. Parameters are read when the method runs,
 * so a wrong one is reported under the call's own id. Connect is checked apart from the other
 * methods, because it comes before a session exists. Nothing is kept between calls except what the
 * session itself holds.
 */
#include "rpcdispatch.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace Rpc {

namespace {

// Reads the parameters of one call, by name from an object or by position from an array.
class CallParams
{
public:
    explicit CallParams(const QJsonValue &params)
        : m_params(params)
    {}

    // On false, out is untouched and error() holds the reason; error() has a meaning only after a
    // failed read.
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
        // An explicit JSON null is not undefined, so it is refused below even where the value is
        // optional.
        if (value.isUndefined() && !required) {
            out.clear();
            return true;
        }
        if (!value.isString())
            return fail(QStringLiteral("%1 must be Base64 text").arg(QLatin1String(name)));
        const QString text = value.toString();
        // Without the abort option the decoder would skip invalid characters and return altered
        // data as if it were good.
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
    // Absent params, a missing name and a short array all come out as Undefined, so callers handle
    // one case. With params ["a.txt"], index 0 gives "a.txt" and index 1 gives Undefined.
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

// An empty refusal is the sign of success; method is assigned only then, so test refusal before
// using it.
Call parseCall(const QByteArray &body)
{
    Call call;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        call.refusal = errorMessage(QJsonValue::Null,
                                    ParseError,
                                    QStringLiteral("Parse error: ") + parseError.errorString());
        return call;
    }
    if (!document.isObject()) {
        call.refusal = errorMessage(
            QJsonValue::Null, InvalidRequest, QStringLiteral("Invalid request: not a JSON object"));
        return call;
    }
    const QJsonObject message = document.object();
    const QJsonValue id = message.value("id");
    const bool idValid = id.isUndefined() || id.isNull() || id.isString() || id.isDouble();
    // The id is echoed in every reply, so an unusable one becomes null: 7 stays 7, while [7] is
    // refused under a null id.
    call.id = idValid && !id.isUndefined() ? id : QJsonValue(QJsonValue::Null);
    call.params = message.value("params");
    if (!idValid || message.value("jsonrpc") != QLatin1String("2.0")
        || !message.value("method").isString()) {
        call.refusal = errorMessage(call.id, InvalidRequest, QStringLiteral("Invalid request"));
        return call;
    }
    // Only a missing id makes a notification; "id": null is a call that gets its answer. A refusal
    // set below can still belong to a notification, whose reply answer() drops.
    call.notification = id.isUndefined();
    const QString name = message.value("method").toString();
    const std::optional<Method> method = methodFromName(name);
    if (!method) {
        call.refusal
            = errorMessage(call.id, MethodNotFound, QStringLiteral("Method not found: ") + name);
    } else if (!(call.params.isUndefined() || call.params.isObject() || call.params.isArray())) {
        call.refusal = errorMessage(
            call.id, InvalidParams, QStringLiteral("Invalid params: not an object or array"));
    } else {
        call.method = *method;
    }
    return call;
}

// An empty object means accepted. Both identifiers must match, in any letter case.
QJsonObject checkConnect(const Call &call)
{
    CallParams params(call.params);
    QString progId;
    QString clsId;
    if (!params.text("ProgID", 0, progId) || !params.text("CLSID", 1, clsId))
        return errorMessage(call.id, InvalidParams, params.error());
    if (progId.compare(QLatin1String(ProgId), Qt::CaseInsensitive) != 0
        || clsId.compare(QLatin1String(ClsId), Qt::CaseInsensitive) != 0) {
        return errorMessage(call.id, WrongClass, QStringLiteral("Class not registered"));
    }
    return {};
}

QJsonObject resultMessage(const QJsonValue &id, const QJsonObject &result)
{
    return QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
}

// An empty message gives an empty frame, which the connection takes as nothing to send.
QByteArray replyFrame(const QJsonObject &message)
{
    if (message.isEmpty())
        return {};
    return checkedFrame(encodeFrame(message), message.value("id"));
}

// The limit applies to the body without its header, and a body of exactly MaxFrameSize passes. A
// larger reply is replaced by an error under the same id, so the caller still gets an answer
// instead of waiting.
QByteArray checkedFrame(const QByteArray &frame, const QJsonValue &id)
{
    if (frameBodySize(frame) <= MaxFrameSize)
        return frame;
    return encodeFrame(
        errorMessage(id,
                     FrameTooLarge,
                     QStringLiteral("Reply of %1 bytes exceeds the limit of %2 bytes")
                         .arg(frameBodySize(frame))
                         .arg(MaxFrameSize)));
}

// What the session throws becomes a MethodFailed reply, so a failing method does not end the
// connection. A method that returns false is no error: it gives a normal result with bRet false.
QByteArray callSession(RpcSession &session, const Call &call, const QString &peer)
{
    CallParams params(call.params);
    const QJsonValue &id = call.id;
    QJsonObject result;
    try {
        switch (call.method) {
        case Method::Connect:
            return replyFrame(errorMessage(
                id, InvalidRequest, QStringLiteral("This connection already has a session")));
        case Method::Process:
        case Method::Request: {
            QString text;
            if (!params.text("Params", 0, text))
                return replyFrame(errorMessage(id, InvalidParams, params.error()));
            QString reply;
            const bool ok = call.method == Method::Process ? session.process(text, reply)
                                                           : session.request(text, reply);
            // This frame is encoded straight from the text, without a result object, so it skips
            // replyFrame() and needs the size check here.
            return checkedFrame(encodeResultFrame(id, ok, reply), id);
        }
        case Method::DataSynch: {
            QString text;
            if (!params.text("Params", 0, text))
                return replyFrame(errorMessage(id, InvalidParams, params.error()));
            result = {{"bRet", session.dataSynch(text, peer)}};
            break;
        }
        case Method::SendAttachment:
        case Method::GetAttachment: {
            const bool sending = call.method == Method::SendAttachment;
            QString name;
            QByteArray data;
            // Attachment is required for sending only; for GetAttachment a missing one reaches the
            // session as empty data.
            if (!params.text("sFileName", 0, name) || !params.bytes("Attachment", 1, sending, data))
                return replyFrame(errorMessage(id, InvalidParams, params.error()));
            if (sending) {
                result = {{"bRet", session.sendAttachment(name, data)}};
            } else {
                // data goes in with the client's bytes and is sent back whatever ok says, so a
                // session that leaves it alone returns those same bytes.
                const bool ok = session.getAttachment(name, data);
                result = {{"bRet", ok}, {"Attachment", QString::fromLatin1(data.toBase64())}};
            }
            break;
        }
        }
    } catch (const std::exception &e) {
        return replyFrame(errorMessage(id, MethodFailed, QString::fromUtf8(e.what())));
    } catch (...) {
        return replyFrame(errorMessage(id, MethodFailed, QStringLiteral("Unknown error")));
    }
    return replyFrame(resultMessage(id, result));
}

// Chooses the lane before the call is lent a thread. Bodies that will be refused count as quick,
// since answering them does not run a session method; calls other than Process and Request count
// as slow.
bool quickBeforeLogin(const RpcSession &session, const QByteArray &body)
{
    const Call call = parseCall(body);
    if (!call.refusal.isEmpty())
        return true;
    if (call.method != Method::Process && call.method != Method::Request)
        return false;
    QString text;
    // The session is asked only when the text could be read.
    return !CallParams(call.params).text("Params", 0, text) || session.quickBeforeLogin(text);
}

QByteArray answer(RpcSession &session, const QByteArray &body, const QString &peer)
{
    const Call call = parseCall(body);
    QByteArray reply
        = call.refusal.isEmpty() ? callSession(session, call, peer) : replyFrame(call.refusal);
    // A notification has run by now, with all its effects; only its reply is dropped, errors
    // included.
    return call.notification ? QByteArray() : reply;
}

} // namespace Rpc

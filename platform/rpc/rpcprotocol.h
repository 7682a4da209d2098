#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <atomic>
#include <optional>

namespace Rpc {

// The wire contract of the application server's RPC transport.
//
// TCP carries JSON-RPC 2.0 messages, each framed as "Content-Length: N\r\n\r\n" followed by N
// bytes of UTF-8 JSON (further header lines are ignored; header names ignore case). A connection
// stands for one server object: its first call is Connect with the class's ProgID and CLSID, after
// which it owns one session until it closes. Methods may be named or given by dispatch id:
//
//   Connect         {ProgID, CLSID}              -> {bRet}
//   Process         "20000007" {Params}          -> {bRet, sResult}
//   SendAttachment  "301" {sFileName, Attachment} -> {bRet}
//   GetAttachment   "302" {sFileName, Attachment} -> {bRet, Attachment}
//   Request         "303" {Params}               -> {bRet, sResult}
//   DataSynch       "304" {Params}               -> {bRet}
//
// Parameters come as an object (by name) or as an array (in the order above). Byte arrays travel
// as Base64 text. Every failure is a JSON-RPC error object; its message is readable text.

inline constexpr quint16 DefaultPort = 2110;

// Largest frame body accepted once logged in. A larger frame is refused from its header alone, before any of its
// body is read; the reader then discards the announced body as it arrives, so the stream stays
// in step and the connection remains usable.
inline constexpr qint64 MaxFrameSize = 256LL * 1024 * 1024;
// Largest frame read before the connection's session is logged in: Connect, the login and the
// account names for the login box are a few kilobytes. A larger one closes the connection.
inline constexpr qint64 MaxLoginFrameSize = 16 * 1024;
// Bytes that the frames under way of all connections of a server may hold together; a frame
// that would pass it is refused like a frame above the limit, and its connection stays usable.
inline constexpr qint64 MaxBufferedTotal = 512LL * 1024 * 1024;
// Largest frame header; a longer one (or one without a valid Content-Length) leaves the stream
// without a known frame boundary, so the connection is answered once and then closed.
inline constexpr int MaxHeaderSize = 8 * 1024;

inline constexpr char ProgId[] = "TintoraSvr.Tintora";
inline constexpr char ClsId[] = "{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}";

enum class Method { Connect, Process, SendAttachment, GetAttachment, Request, DataSynch };

// By name (ignoring case, as late binding does) or by dispatch id.
std::optional<Method> methodFromName(const QString &nameOrId);
QString methodName(Method method);

// JSON-RPC error codes: the standard ones, then this transport's own.
enum ErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    MethodFailed = -32000,   // an error escaped the session; the message is its text
    NotConnected = -32001,   // a call before Connect
    WrongClass = -32002,     // Connect with another ProgID or CLSID
    FrameTooLarge = -32003,  // body above MaxFrameSize
    BadFrameHeader = -32004, // no usable Content-Length; the connection closes
    ServerBusy = -32005,     // the frames under way of all clients hold too much; retry later
};

QByteArray encodeFrame(const QJsonObject &message);
// The frame of the result {bRet, sResult} of a call: the bytes encodeFrame gives for
// {"id", "jsonrpc": "2.0", "result": {"bRet": ok, "sResult": text}}, the text (an envelope of
// many megabytes) escaped once straight into the frame instead of copied into a JSON document.
QByteArray encodeResultFrame(const QJsonValue &id, bool ok, QStringView text);
// Reads the body of a frame that encodeResultFrame made for the call id with a text of ASCII
// characters; false, leaving ok and text, for any other body (read those as JSON).
bool decodeResultFrame(const QByteArray &body, qint64 id, bool &ok, QString &text);
// The body length of a frame that encodeFrame made.
qint64 frameBodySize(const QByteArray &frame);
QJsonObject errorMessage(const QJsonValue &id, int code, const QString &text);

// Bytes reserved by the frames under way of several readers, on any threads.
class BufferBudget
{
public:
    explicit BufferBudget(qint64 limit = MaxBufferedTotal)
        : m_limit(limit)
    {}

    // False, reserving nothing, when the bytes would pass the limit.
    bool reserve(qint64 bytes);
    void release(qint64 bytes) { m_used -= bytes; }
    qint64 used() const { return m_used.load(); }

private:
    const qint64 m_limit;
    std::atomic<qint64> m_used{0};
};

// Splits a byte stream into frame bodies. Feed it whatever the socket delivered; then take frames
// with next() until it answers NeedMore.
class FrameReader
{
public:
    enum class Event {
        NeedMore,  // no complete frame yet
        Frame,     // body holds one frame body
        TooLarge,  // a frame above the limit was announced; its body will be skipped
        BadHeader, // the stream cannot be framed any further
    };

    // A budget, when given, must outlive the reader: each frame reserves its body there once its
    // header is read, and a frame the budget refuses is skipped as TooLarge.
    explicit FrameReader(qint64 maxFrameSize = MaxFrameSize, BufferBudget *budget = nullptr);
    ~FrameReader();
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // Takes effect from the next frame header on.
    void setMaxFrameSize(qint64 maxFrameSize) { m_maxFrameSize = maxFrameSize; }
    qint64 maxFrameSize() const { return m_maxFrameSize; }

    void append(const QByteArray &data);
    // announced receives the length a TooLarge frame announced (at most maxFrameSize() when the
    // budget refused it).
    Event next(QByteArray &body, qint64 *announced = nullptr);

    // Bytes held for an incomplete frame (skipped bytes are not held).
    qint64 bufferedSize() const { return m_buffer.size(); }
    // Bytes of memory the buffer holds for them.
    qint64 bufferedRoom() const { return m_buffer.capacity(); }

private:
    void releaseRoom();

    qint64 m_maxFrameSize;
    BufferBudget *m_budget;
    QByteArray m_buffer;
    qint64 m_bodyLength = -1; // length of the frame whose header has been read
    qint64 m_skip = 0;        // bytes of a refused body still to discard
    bool m_broken = false;
};

} // namespace Rpc

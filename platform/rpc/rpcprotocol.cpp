/*
 * Turns JSON-RPC messages into frames with a Content-Length header and cuts a received byte stream
 * back into frame bodies. encodeResultFrame and decodeResultFrame are shortcuts around the JSON
 * document for a flag and a long text, and both depend on the compact, key-sorted bytes
 * QJsonDocument writes. On the receiving side FrameReader::append collects bytes and next is
 * either waiting for a header, waiting for m_bodyLength bytes, or discarding m_skip bytes. Readers
 * can share one BufferBudget, where a body stays reserved from its header until it is handed out
 * or the reader is destroyed.
 */
#include "rpcprotocol.h"

#include <QJsonDocument>

#include <cstring>

namespace Rpc {

namespace {

struct MethodEntry
{
    Method method;
    const char *name;
    // Null for a method that can be called by name alone; methodFromName tests for that before
    // comparing.
    const char *dispatchId;
};

constexpr MethodEntry kMethods[] = {
    {Method::Connect, "Connect", nullptr},
    {Method::Process, "Process", "20000007"},
    {Method::SendAttachment, "SendAttachment", "301"},
    {Method::GetAttachment, "GetAttachment", "302"},
    {Method::Request, "Request", "303"},
    {Method::DataSynch, "DataSynch", "304"},
};

const QByteArray kHeaderEnd("\r\n\r\n");

// Parses the header lines (without the blank line); -1 when no single valid Content-Length.
qint64 contentLength(const QByteArray &header)
{
    // -1 means both "not seen yet" and "invalid", so a header without Content-Length fails without
    // a separate check.
    qint64 length = -1;
    for (const QByteArray &line : header.split('\n')) {
        // Splitting at the line feed leaves a carriage return on the lines, except on the last,
        // whose line end belongs to kHeaderEnd.
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        const int colon = text.indexOf(':');
        if (colon < 0) {
            if (text.trimmed().isEmpty())
                continue;
            return -1;
        }
        if (text.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray value = text.mid(colon + 1).trimmed();
        // Eighteen digits stay below the qint64 maximum, which has nineteen, so the conversion
        // below cannot overflow.
        if (value.isEmpty() || value.size() > 18)
            return -1;
        // toLongLong would also accept a sign, so "+5" and "-5" have to be refused here.
        for (char c : value) {
            if (c < '0' || c > '9')
                return -1;
        }
        const qint64 parsed = value.toLongLong();
        // A repeated header is accepted when it agrees: 5 and 5 gives 5, while 5 and 6 leaves the
        // frame boundary in doubt and fails.
        if (length >= 0 && parsed != length)
            return -1;
        length = parsed;
    }
    return length;
}

// Expects 0 to 15. The letters are lower case to match the bytes of QJsonDocument.
char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// Escapes text as a JSON string's content the way QJsonDocument writes it: the quote, the
// backslash and control characters escaped, other characters as UTF-8, a lone surrogate as
// \uXXXX. Counts the bytes when out is null, else writes them there too.
qsizetype escapeJson(QStringView text, char *out)
{
    qsizetype size = 0;
    const auto put = [&out, &size](char c) {
        if (out)
            *out++ = c;
        ++size;
    };
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    while (at != end) {
        const char16_t unit = *at++;
        if (unit >= 0x20 && unit < 0x80 && unit != '"' && unit != '\\') {
            put(char(unit));
            continue;
        }
        // What is left below 0x80 is a quote, a backslash or a control character, all of which
        // need a backslash.
        if (unit < 0x80) {
            put('\\');
            switch (unit) {
            case '"':
                put('"');
                break;
            case '\\':
                put('\\');
                break;
            case '\b':
                put('b');
                break;
            case '\f':
                put('f');
                break;
            case '\n':
                put('n');
                break;
            case '\r':
                put('r');
                break;
            case '\t':
                put('t');
                break;
            default:
                put('u');
                put('0');
                put('0');
                put(hexDigit(unit >> 4));
                put(hexDigit(unit & 0xf));
                break;
            }
        } else if (unit < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 becomes c3 a9.
            put(char(0xc0 | (unit >> 6)));
            put(char(0x80 | (unit & 0x3f)));
        } else if (!QChar::isSurrogate(unit)) {
            put(char(0xe0 | (unit >> 12)));
            put(char(0x80 | ((unit >> 6) & 0x3f)));
            put(char(0x80 | (unit & 0x3f)));
        } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
            // The low surrogate is consumed here too, so the pair gives one four-byte sequence:
            // d83d de00 is U+1F600 and becomes f0 9f 98 80.
            const char32_t code = QChar::surrogateToUcs4(unit, *at++);
            put(char(0xf0 | (code >> 18)));
            put(char(0x80 | ((code >> 12) & 0x3f)));
            put(char(0x80 | ((code >> 6) & 0x3f)));
            put(char(0x80 | (code & 0x3f)));
        } else {
            put('\\');
            put('u');
            for (int shift = 12; shift >= 0; shift -= 4)
                put(hexDigit((unit >> shift) & 0xf));
        }
    }
    return size;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the content of a JSON string of ASCII characters up to its closing quote into out (room
// for as many units as bytes); the number of units, or -1 for anything else.
qsizetype unescapeAsciiJson(const char *at, const char *end, char16_t *out)
{
    char16_t *const start = out;
    while (at != end) {
        const uchar c = uchar(*at++);
        // An unescaped quote has to be the last byte before end. One found earlier means the body
        // has more members than the expected text.
        if (c == '"')
            return at == end ? out - start : -1;
        // Raw control characters are not valid JSON, and bytes from 0x80 up would need UTF-8
        // decoding; both are left to the JSON reader.
        if (c < 0x20 || c >= 0x80)
            return -1;
        if (c != '\\') {
            *out++ = c;
            continue;
        }
        if (at == end)
            return -1;
        switch (*at++) {
        case '"':
            *out++ = u'"';
            break;
        case '\\':
            *out++ = u'\\';
            break;
        case '/':
            *out++ = u'/';
            break;
        case 'b':
            *out++ = u'\b';
            break;
        case 'f':
            *out++ = u'\f';
            break;
        case 'n':
            *out++ = u'\n';
            break;
        case 'r':
            *out++ = u'\r';
            break;
        case 't':
            *out++ = u'\t';
            break;
        case 'u': {
            // Checked before the loop, which reads four bytes without looking at end.
            if (end - at < 4)
                return -1;
            uint unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(*at++);
                if (digit < 0)
                    return -1;
                unit = unit << 4 | uint(digit);
            }
            // A surrogate is left to the JSON reader, which checks its pair.
            if (QChar::isSurrogate(unit))
                return -1;
            *out++ = char16_t(unit);
            break;
        }
        default:
            return -1;
        }
    }
    // The input ran out before a closing quote.
    return -1;
}

} // namespace

// Names match in any case, dispatch ids exactly: "request" and "303" both give Method::Request.
// Unknown text gives nullopt.
std::optional<Method> methodFromName(const QString &nameOrId)
{
    for (const MethodEntry &entry : kMethods) {
        if (nameOrId.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.method;
        if (entry.dispatchId && nameOrId == QLatin1String(entry.dispatchId))
            return entry.method;
    }
    return std::nullopt;
}

// A method without a row in kMethods gives an empty string, so a new enum value needs a row there
// as well.
QString methodName(Method method)
{
    for (const MethodEntry &entry : kMethods) {
        if (entry.method == method)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

QByteArray encodeFrame(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The length counts UTF-8 bytes, not characters, because the reader cuts the stream by bytes.
    return "Content-Length: " + QByteArray::number(body.size()) + kHeaderEnd + body;
}

// Serializes the message once with an empty text, which settles how the id is written, then
// splices the escaped text between its quotes. A first pass of escapeJson measures the text and a
// second writes it, so the frame is sized once. For id 7, ok true and the text a plus a line feed,
// the empty message has 60 bytes and the text 3, giving Content-Length: 63.
QByteArray encodeResultFrame(const QJsonValue &id, bool ok, QStringView text)
{
    // The message with an empty text ends in the text's quotes and the two objects' braces.
    const QByteArray empty
        = QJsonDocument(QJsonObject{{"id", id},
                                    {"jsonrpc", "2.0"},
                                    {"result", QJsonObject{{"bRet", ok}, {"sResult", ""}}}})
              .toJson(QJsonDocument::Compact);
    // The three bytes are the closing quote and two braces. This holds because "result" sorts last
    // in the message and "sResult" last in the result; a member sorting after either would put the
    // text in the wrong place.
    const qsizetype head = empty.size() - 3;
    const qsizetype textSize = escapeJson(text, nullptr);
    QByteArray frame
        = "Content-Length: " + QByteArray::number(empty.size() + textSize) + kHeaderEnd;
    const qsizetype start = frame.size();
    frame.resize(start + empty.size() + textSize);
    // Taken after the resize, which may move the data.
    char *out = frame.data() + start;
    std::memcpy(out, empty.constData(), head);
    escapeJson(text, out + head);
    std::memcpy(out + head + textSize, empty.constData() + head, 3);
    return frame;
}

// Compares the body with the expected bytes instead of parsing it, so another id, a different
// member order or added white space gives false even when the JSON is valid.
bool decodeResultFrame(const QByteArray &body, qint64 id, bool &ok, QString &text)
{
    const QByteArray head
        = "{\"id\":" + QByteArray::number(id) + ",\"jsonrpc\":\"2.0\",\"result\":{\"bRet\":";
    if (!body.startsWith(head) || !body.endsWith("\"}}"))
        return false;
    qsizetype at = head.size();
    bool flag = false;
    if (body.mid(at, 4) == "true") {
        flag = true;
        at += 4;
    } else if (body.mid(at, 5) == "false") {
        at += 5;
    } else {
        return false;
    }
    // Includes the opening quote of the text, so at then stands on its first character.
    const QByteArray key(",\"sResult\":\"");
    if (body.mid(at, key.size()) != key)
        return false;
    at += key.size();
    const char *end = body.constData() + body.size() - 2; // after the closing quote
    // One unit per byte is enough room, since an escape takes more bytes than the one unit it
    // yields. The size cannot be negative: the key ends in a quote, and the last quote of the body
    // stands just before end.
    QString decoded(end - body.constData() - at, Qt::Uninitialized);
    const qsizetype units = unescapeAsciiJson(
        body.constData() + at, end, reinterpret_cast<char16_t *>(decoded.data()));
    if (units < 0)
        return false;
    decoded.truncate(units);
    // The results are set after the last check, which keeps the promise that a failed call leaves
    // them alone.
    ok = flag;
    text = std::move(decoded);
    return true;
}

qint64 frameBodySize(const QByteArray &frame)
{
    // The first kHeaderEnd is the header's own, as the header comes before the body.
    return frame.size() - frame.indexOf(kHeaderEnd) - kHeaderEnd.size();
}

QJsonObject errorMessage(const QJsonValue &id, int code, const QString &text)
{
    return QJsonObject{
        {"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", text}}}};
}

// A failed exchange reloads used, so the limit is tested again against the new total. With a limit
// of 100 and 70 used, two threads asking for 20 each cannot both succeed: one reaches 90, the
// other then sees 110 and is refused.
bool BufferBudget::reserve(qint64 bytes)
{
    qint64 used = m_used.load();
    do {
        if (used + bytes > m_limit)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return true;
}

FrameReader::FrameReader(qint64 maxFrameSize, BufferBudget *budget)
    : m_maxFrameSize(maxFrameSize)
    , m_budget(budget)
{}

FrameReader::~FrameReader()
{
    // Gives back the reservation of a body that was never completed; otherwise the shared budget
    // would stay smaller for the other readers. Lengths of -1 and 0 have nothing reserved.
    if (m_budget && m_bodyLength > 0)
        m_budget->release(m_bodyLength);
}

void FrameReader::append(const QByteArray &data)
{
    if (m_broken)
        return;
    qint64 offset = 0;
    // Bytes of a refused body are dropped before they reach the buffer, so skipping a large frame
    // takes no memory.
    if (m_skip > 0) {
        offset = qMin<qint64>(m_skip, data.size());
        m_skip -= offset;
    }
    if (offset < data.size())
        m_buffer.append(data.constData() + offset, data.size() - offset);
}

// Reports at most one event per call and keeps its place in the members, so a caller repeats it
// until NeedMore.
FrameReader::Event FrameReader::next(QByteArray &body, qint64 *announced)
{
    // BadHeader is reported once; later calls give NeedMore, which ends the caller's loop.
    if (m_broken)
        return Event::NeedMore;
    if (m_skip > 0) {
        // Data appended before the refusal was known still holds part of the refused body.
        const qint64 dropped = qMin<qint64>(m_skip, m_buffer.size());
        m_buffer.remove(0, dropped);
        m_skip -= dropped;
        releaseRoom();
        if (m_skip > 0)
            return Event::NeedMore;
    }
    // A length kept from an earlier call means the header is already parsed and removed, and just
    // the body is awaited.
    if (m_bodyLength < 0) {
        const qsizetype end = m_buffer.indexOf(kHeaderEnd);
        if (end < 0) {
            // Bounds what a stream without a header end can make the buffer hold.
            if (m_buffer.size() > MaxHeaderSize) {
                m_broken = true;
                m_buffer.clear();
                return Event::BadHeader;
            }
            return Event::NeedMore;
        }
        // A header that arrived complete is held to the same size limit as an unfinished one.
        const qint64 length = end <= MaxHeaderSize ? contentLength(m_buffer.left(end)) : -1;
        if (length < 0) {
            m_broken = true;
            m_buffer.clear();
            return Event::BadHeader;
        }
        m_buffer.remove(0, end + kHeaderEnd.size());
        // The frame limit is tested first, so a frame above it reserves nothing. An empty body
        // reserves nothing either, and the places that release use the same length > 0 test to
        // keep the budget balanced.
        if (length > m_maxFrameSize || (m_budget && length > 0 && !m_budget->reserve(length))) {
            if (announced)
                *announced = length;
            // If 300 bytes are announced and 120 are buffered, those 120 go now and m_skip keeps
            // 180 for append. m_bodyLength stays -1, so the next bytes after the skipped ones are
            // read as a header.
            m_skip = length;
            const qint64 dropped = qMin<qint64>(m_skip, m_buffer.size());
            m_buffer.remove(0, dropped);
            m_skip -= dropped;
            releaseRoom();
            return Event::TooLarge;
        }
        m_bodyLength = length;
    }
    if (m_buffer.size() < m_bodyLength)
        return Event::NeedMore;
    if (m_buffer.size() == m_bodyLength) {
        // The usual case of a long reply: the body is all that was read, handed on uncopied.
        body = std::exchange(m_buffer, QByteArray());
    } else {
        body = m_buffer.left(m_bodyLength);
        m_buffer.remove(0, m_bodyLength);
    }
    // The reservation ends with the handover, so the caller's body no longer counts. It has to
    // come before m_bodyLength is reset, or the amount would be lost.
    if (m_budget && m_bodyLength > 0)
        m_budget->release(m_bodyLength);
    m_bodyLength = -1;
    releaseRoom();
    return Event::Frame;
}

void FrameReader::releaseRoom()
{
    // A long frame read together with the start of the next leaves its room in the buffer, which
    // removing from the front keeps: a client kept megabytes after one long reply.
    constexpr qsizetype KeptRoom = 64 * 1024;
    // Squeezing reallocates, so it waits until the buffer is mostly empty: with 1 MB of room, 300
    // KB held keeps it and 200 KB gives it up.
    if (m_buffer.capacity() > KeptRoom && m_buffer.size() < m_buffer.capacity() / 4)
        m_buffer.squeeze();
}

} // namespace Rpc

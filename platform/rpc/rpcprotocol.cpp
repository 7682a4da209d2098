#include "rpcprotocol.h"

#include <QJsonDocument>

namespace Rpc {

namespace {

struct MethodEntry
{
    Method method;
    const char *name;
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
    qint64 length = -1;
    for (const QByteArray &line : header.split('\n')) {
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
        if (value.isEmpty() || value.size() > 18)
            return -1;
        for (char c : value) {
            if (c < '0' || c > '9')
                return -1;
        }
        const qint64 parsed = value.toLongLong();
        if (length >= 0 && parsed != length)
            return -1;
        length = parsed;
    }
    return length;
}

} // namespace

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
    return "Content-Length: " + QByteArray::number(body.size()) + kHeaderEnd + body;
}

qint64 frameBodySize(const QByteArray &frame)
{
    return frame.size() - frame.indexOf(kHeaderEnd) - kHeaderEnd.size();
}

QJsonObject errorMessage(const QJsonValue &id, int code, const QString &text)
{
    return QJsonObject{
        {"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", text}}}};
}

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
    if (m_budget && m_bodyLength > 0)
        m_budget->release(m_bodyLength);
}

void FrameReader::append(const QByteArray &data)
{
    if (m_broken)
        return;
    qint64 offset = 0;
    if (m_skip > 0) {
        offset = qMin<qint64>(m_skip, data.size());
        m_skip -= offset;
    }
    if (offset < data.size())
        m_buffer.append(data.constData() + offset, data.size() - offset);
}

FrameReader::Event FrameReader::next(QByteArray &body, qint64 *announced)
{
    if (m_broken)
        return Event::NeedMore;
    if (m_skip > 0) {
        // Data appended before the refusal was known still holds part of the refused body.
        const qint64 dropped = qMin<qint64>(m_skip, m_buffer.size());
        m_buffer.remove(0, dropped);
        m_skip -= dropped;
        if (m_skip > 0)
            return Event::NeedMore;
    }
    if (m_bodyLength < 0) {
        const qsizetype end = m_buffer.indexOf(kHeaderEnd);
        if (end < 0) {
            if (m_buffer.size() > MaxHeaderSize) {
                m_broken = true;
                m_buffer.clear();
                return Event::BadHeader;
            }
            return Event::NeedMore;
        }
        const qint64 length = end <= MaxHeaderSize ? contentLength(m_buffer.left(end)) : -1;
        if (length < 0) {
            m_broken = true;
            m_buffer.clear();
            return Event::BadHeader;
        }
        m_buffer.remove(0, end + kHeaderEnd.size());
        if (length > m_maxFrameSize || (m_budget && length > 0 && !m_budget->reserve(length))) {
            if (announced)
                *announced = length;
            m_skip = length;
            const qint64 dropped = qMin<qint64>(m_skip, m_buffer.size());
            m_buffer.remove(0, dropped);
            m_skip -= dropped;
            return Event::TooLarge;
        }
        m_bodyLength = length;
    }
    if (m_buffer.size() < m_bodyLength)
        return Event::NeedMore;
    body = m_buffer.left(m_bodyLength);
    m_buffer.remove(0, m_bodyLength);
    if (m_budget && m_bodyLength > 0)
        m_budget->release(m_bodyLength);
    m_bodyLength = -1;
    return Event::Frame;
}

} // namespace Rpc

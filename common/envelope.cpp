#include "envelope.h"

#include "des.h"
#include "textcodec.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <zlib.h>

namespace Common {

namespace {

QMutex keyMutex;

// Built on first use, so other start-up code may read the key at any time.
QString &currentKey()
{
    static QString key = Envelope::defaultKeyText();
    return key;
}

constexpr int kChunk = 32 * 1024;
constexpr qsizetype KeptPackedSize = 1024;
constexpr int kLineLength = 76;
// Bytes of one Base64 line (76 characters), and the compressed bytes that the writer enciphers and
// encodes at a time: whole DES blocks that fill whole lines.
constexpr qsizetype kLineBytes = kLineLength / 4 * 3;
constexpr qsizetype kEncodedBytes = kLineBytes * 8 * 128;

[[noreturn]] void throwZlib(int code)
{
    throw EnvelopeError(zError(code));
}

// Appends the Base64 of data to out, with CR LF after every 76th character (also at the very end).
void appendBase64Lines(QString &out, const QByteArray &data)
{
    static constexpr char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype encoded = (data.size() + 2) / 3 * 4;
    const qsizetype start = out.size();
    out.resize(start + encoded + encoded / kLineLength * 2);
    QChar *next = out.data() + start;
    const auto *in = reinterpret_cast<const uchar *>(data.constData());
    int line = 0;
    for (qsizetype i = 0; i < data.size(); i += 3) {
        const qsizetype n = qMin<qsizetype>(3, data.size() - i);
        const quint32 group = quint32(in[i]) << 16 | (n > 1 ? quint32(in[i + 1]) << 8 : 0)
                              | (n > 2 ? quint32(in[i + 2]) : 0);
        *next++ = QLatin1Char(alphabet[group >> 18 & 63]);
        *next++ = QLatin1Char(alphabet[group >> 12 & 63]);
        *next++ = n > 1 ? QLatin1Char(alphabet[group >> 6 & 63]) : QLatin1Char('=');
        *next++ = n > 2 ? QLatin1Char(alphabet[group & 63]) : QLatin1Char('=');
        line += 4;
        if (line == kLineLength) {
            *next++ = QLatin1Char('\r');
            *next++ = QLatin1Char('\n');
            line = 0;
        }
    }
}

int base64Value(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Deflate streams kept for the next envelope. Setting a stream up takes about 260 KiB, and
// giving that back to the system after every envelope (the heap trims it) cost more than the
// compression itself and made threads of the process wait for each other.
class DeflateStreams
{
public:
    ~DeflateStreams()
    {
        for (z_stream *stream : std::as_const(m_free)) {
            deflateEnd(stream);
            delete stream;
        }
    }

    explicit DeflateStreams(int level)
        : m_level(level)
    {}

    // A stream ready for new data; throws EnvelopeError.
    z_stream *take()
    {
        {
            QMutexLocker lock(&m_mutex);
            if (!m_free.isEmpty())
                return m_free.takeLast();
        }
        auto stream = std::make_unique<z_stream>();
        if (const int rc = deflateInit(stream.get(), m_level); rc != Z_OK)
            throwZlib(rc);
        return stream.release();
    }

    // Keeps the stream for the next envelope, or ends it when enough are kept.
    void give(z_stream *stream)
    {
        if (deflateReset(stream) == Z_OK) {
            QMutexLocker lock(&m_mutex);
            if (m_free.size() < Kept) {
                m_free.append(stream);
                return;
            }
        }
        deflateEnd(stream);
        delete stream;
    }

private:
    static constexpr qsizetype Kept = 8;
    const int m_level;
    QMutex m_mutex;
    QList<z_stream *> m_free;
};

// The kept streams of a level, Envelope::DefaultLevel or Envelope::ReplyLevel.
DeflateStreams &deflateStreams(int level)
{
    static DeflateStreams atDefault(Envelope::DefaultLevel);
    static DeflateStreams forReplies(Envelope::ReplyLevel);
    Q_ASSERT(level == Envelope::DefaultLevel || level == Envelope::ReplyLevel);
    return level == Envelope::ReplyLevel ? forReplies : atDefault;
}

// The cipher of a key text. Every envelope of a call is enciphered or deciphered with the same key:
// the thread keeps the round keys of the last one, which took as long as a page's blocks.
const Des &cipherOf(const QString &keyText)
{
    struct Kept
    {
        QString keyText;
        Des des;
    };
    thread_local std::optional<Kept> kept;
    if (!kept || kept->keyText != keyText)
        kept.emplace(Kept{keyText, Des(Envelope::keyBytes(keyText))});
    return kept->des;
}

QString packAt(const QString &text, const QString &keyText, int level)
{
    // Short replies repeat (every write that succeeds answers the same text), so the thread keeps
    // its last short envelope for the next one of the same text, key and level.
    struct Packed
    {
        QString text;
        QString key;
        int level = 0;
        QString envelope;
    };
    thread_local Packed last;
    if (!last.envelope.isNull() && text == last.text && keyText == last.key && level == last.level)
        return last.envelope;
    EnvelopeWriter writer(keyText, level);
    writer.write(text);
    QString envelope = writer.finish();
    if (text.size() <= KeptPackedSize)
        last = {text, keyText, level, envelope};
    return envelope;
}

} // namespace

namespace Envelope {

QString defaultKeyText()
{
    return QStringLiteral("!#$%&*+-.:?@^_~|{4F84D934-D61D-4A46-BC09-ED93847B332F}|~_^@?:.!");
}

QString keyText()
{
    QMutexLocker lock(&keyMutex);
    return currentKey();
}

void setKeyText(const QString &keyText)
{
    QMutexLocker lock(&keyMutex);
    currentKey() = keyText;
}

QString pack(const QString &text)
{
    return pack(text, keyText());
}

QString unpack(const QString &envelope)
{
    return unpack(envelope, keyText());
}

QString pack(const QString &text, const QString &keyText)
{
    return packAt(text, keyText, DefaultLevel);
}

QString packReply(const QString &text)
{
    return packAt(text, keyText(), ReplyLevel);
}

QString packReplyAnsi(const QByteArray &ansi)
{
    EnvelopeWriter writer(keyText(), ReplyLevel);
    writer.writeAnsi(ansi);
    return writer.finish();
}

QString unpack(const QString &envelope, const QString &keyText)
{
    return TextCodec::fromAnsi(decompress(decryptBase64(envelope, keyText)));
}

QString unpackLimited(const QString &envelope, qsizetype maxSize)
{
    return TextCodec::fromAnsi(decompress(decryptBase64(envelope, keyText()), maxSize));
}

QByteArray keyBytes(const QString &keyText)
{
    QByteArray key = TextCodec::toAnsi(keyText.left(8)).left(8);
    key.append(8 - key.size(), '\0');
    return key;
}

QByteArray encryptBytes(const QByteArray &data, const QString &keyText)
{
    QByteArray buffer = data;
    buffer.append(' ');
    if (const qsizetype rest = buffer.size() % 8)
        buffer.append(8 - rest, '\0');
    cipherOf(keyText).cryptEcb(Des::Encipher, buffer);
    return buffer;
}

QByteArray decryptBytes(const QByteArray &data, const QString &keyText)
{
    QByteArray buffer = data.left(data.size() / 8 * 8);
    cipherOf(keyText).cryptEcb(Des::Decipher, buffer);
    qsizetype size = buffer.size();
    while (size > 0 && buffer.at(size - 1) == '\0')
        --size;
    buffer.truncate(qMax<qsizetype>(0, size - 1));
    return buffer;
}

QString encryptBase64(const QByteArray &data, const QString &keyText)
{
    return toBase64Lines(encryptBytes(data, keyText));
}

QByteArray decryptBase64(const QString &text, const QString &keyText)
{
    return decryptBytes(fromBase64Lenient(text), keyText);
}

QByteArray compress(const QByteArray &data)
{
    z_stream &zs = *deflateStreams(DefaultLevel).take();
    const auto keep = qScopeGuard([&zs] { deflateStreams(DefaultLevel).give(&zs); });
    QByteArray out;
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    if (rc != Z_STREAM_END)
        throwZlib(rc == Z_OK ? Z_BUF_ERROR : rc);
    return out;
}

QByteArray decompress(const QByteArray &data)
{
    return decompress(data, std::numeric_limits<qsizetype>::max() - 1);
}

QByteArray decompress(const QByteArray &data, qsizetype maxSize)
{
    z_stream zs{};
    if (const int rc = inflateInit(&zs); rc != Z_OK)
        throwZlib(rc);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    int rc = Z_OK;
    do {
        const qsizetype done = out.size();
        // A request unpacks to a few times its size: room for that first, not a whole chunk, and
        // all input at once (Z_FINISH), so that zlib keeps no window of its own while the room
        // holds the text. Taking and freeing both for every request made the heap hand them back
        // and take them anew.
        const qsizetype wanted = done == 0 ? qMin<qsizetype>(kChunk, 4 * data.size() + 64)
                                           : qMax<qsizetype>(kChunk, done);
        // One byte of room beyond the limit tells a stream that passes it from one that fits.
        const qsizetype room = qMin<qsizetype>(wanted, maxSize + 1 - done);
        if (room <= 0)
            break;
        out.resize(done + room);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        zs.avail_out = uInt(out.size() - done);
        rc = inflate(&zs, Z_FINISH);
        out.truncate(qsizetype(zs.total_out));
        // Out of room the stream goes on; with all input used and room left, it was cut off.
    } while (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0));
    inflateEnd(&zs);
    if (out.size() > maxSize)
        throw EnvelopeError(
            QStringLiteral("The unpacked envelope exceeds %1 bytes").arg(maxSize).toStdString());
    if (rc != Z_STREAM_END)
        throwZlib(rc);
    return out;
}

QString toBase64Lines(const QByteArray &data)
{
    QString lines;
    appendBase64Lines(lines, data);
    return lines;
}

QByteArray fromBase64Lenient(const QString &text)
{
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    char *next = out.data();
    quint32 group = 0;
    int count = 0;
    for (const QChar ch : text) {
        const int v = base64Value(ch.unicode());
        if (v < 0)
            continue;
        group = (group << 6) | quint32(v);
        if (++count == 4) {
            *next++ = char(group >> 16);
            *next++ = char(group >> 8);
            *next++ = char(group);
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        *next++ = char(group >> 4);
    } else if (count == 3) {
        *next++ = char(group >> 10);
        *next++ = char(group >> 2);
    }
    out.truncate(next - out.constData());
    return out;
}

} // namespace Envelope

// Works off pieces of bytes in order on a thread of its own, at most MaxAheadBytes behind the
// caller. A caller that finds it that far behind waits until half of them are worked off: woken
// for every piece, on a busy machine it would be woken late each time, and the work would wait
// for its next piece.
class EnvelopeWriter::Stage
{
public:
    // The work may change the bytes; their room is then kept for spare().
    using Work = std::function<void(QByteArray &bytes, bool last)>;

    explicit Stage(Work work)
        : m_work(std::move(work))
        , m_thread([this] { run(); })
    {}

    // Stops at once, leaving the pieces not yet worked off.
    ~Stage()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_ready.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Throws what the work threw.
    void push(QByteArray bytes, bool last)
    {
        {
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_ahead < MaxAheadBytes || m_error; });
            if (m_error)
                std::rethrow_exception(m_error);
            m_ahead += bytes.size();
            m_pieces.push_back({std::move(bytes), last});
        }
        m_ready.notify_one();
    }

    // The room of a piece worked off, empty, or an empty array: pieces written into it need no
    // memory of their own once the stage runs.
    QByteArray spare()
    {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty())
            return {};
        QByteArray bytes = std::move(m_spare.back());
        m_spare.pop_back();
        return bytes;
    }

    // Waits until the last piece is worked off; throws what the work threw.
    void finish()
    {
        m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    struct Piece
    {
        QByteArray bytes;
        bool last = false;
    };
    static constexpr qsizetype MaxAheadBytes = 1024 * 1024;
    static constexpr std::size_t MaxSpare = 64;

    void run()
    {
        for (;;) {
            Piece piece;
            bool room = false;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_pieces.empty() || m_stopped; });
                if (m_stopped)
                    return;
                piece = std::move(m_pieces.front());
                m_pieces.pop_front();
                m_ahead -= piece.bytes.size();
                room = m_ahead <= MaxAheadBytes / 2;
            }
            if (room)
                m_room.notify_one();
            try {
                m_work(piece.bytes, piece.last);
            } catch (...) {
                {
                    std::lock_guard lock(m_mutex);
                    m_error = std::current_exception();
                }
                m_room.notify_one();
                return;
            }
            if (piece.last)
                return;
            piece.bytes.truncate(0);
            std::lock_guard lock(m_mutex);
            if (m_spare.size() < MaxSpare)
                m_spare.push_back(std::move(piece.bytes));
        }
    }

    Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a piece has come, or the stage is stopped
    std::condition_variable m_room;  // a piece has been taken, or the work failed
    std::deque<Piece> m_pieces;
    qsizetype m_ahead = 0; // bytes of the pieces not yet taken
    std::vector<QByteArray> m_spare;
    std::exception_ptr m_error;
    bool m_stopped = false;
    std::thread m_thread; // last: it starts once the members above are there
};

EnvelopeWriter::EnvelopeWriter(const QString &keyText, int level)
    : m_des(cipherOf(keyText))
    , m_level(level)
    , m_stream(deflateStreams(level).take())
{}

EnvelopeWriter::~EnvelopeWriter()
{
    // The deflate stage hands on to the cipher stage.
    m_deflating.reset();
    m_enciphering.reset();
    deflateStreams(m_level).give(m_stream);
}

void EnvelopeWriter::write(QStringView text)
{
    // GB18030 needs both halves of a surrogate pair at once.
    QString joined;
    if (!m_heldSurrogate.isEmpty()) {
        joined = m_heldSurrogate;
        joined += text;
        text = joined;
        m_heldSurrogate.clear();
    }
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        m_heldSurrogate = text.back();
        text.chop(1);
    }
    if (text.isEmpty())
        return;
    // Memory freed and taken again for every piece would go back to the system in between (the
    // server keeps its heap small) and be faulted in anew: a piece is written into the room of
    // one worked off.
    QByteArray bytes = m_deflating ? m_deflating->spare() : QByteArray();
    TextCodec::appendAnsi(text, bytes);
    writeBytes(std::move(bytes));
}

void EnvelopeWriter::writeAnsi(QByteArray bytes)
{
    // A character held from the text before ends there, as finish() ends it.
    if (!m_heldSurrogate.isEmpty())
        bytes.prepend(TextCodec::toAnsi(std::exchange(m_heldSurrogate, QString())));
    if (!bytes.isEmpty())
        writeBytes(std::move(bytes));
}

void EnvelopeWriter::writeBytes(QByteArray bytes)
{
    // A text in one piece (every short reply) needs no thread.
    if (!m_written) {
        m_written = true;
        deflateBytes(bytes, Z_NO_FLUSH);
        return;
    }
    if (!m_deflating) {
        m_enciphering = std::make_unique<Stage>(
            [this](QByteArray &compressed, bool last) { encipher(compressed, last); });
        m_deflating = std::make_unique<Stage>([this](QByteArray &piece, bool last) {
            deflateBytes(piece, last ? Z_FINISH : Z_NO_FLUSH);
        });
    }
    m_deflating->push(std::move(bytes), false);
}

QString EnvelopeWriter::finish()
{
    QByteArray tail = TextCodec::toAnsi(m_heldSurrogate);
    m_heldSurrogate.clear();
    if (m_deflating) {
        m_deflating->push(std::move(tail), true);
        m_deflating->finish();
        m_enciphering->push(std::exchange(m_compressed, QByteArray()), true);
        m_enciphering->finish();
    } else {
        deflateBytes(tail, Z_FINISH);
        encipher(m_compressed, true);
        m_compressed.clear();
    }
    return std::exchange(m_envelope, QString());
}

void EnvelopeWriter::deflateBytes(const QByteArray &bytes, int flush)
{
    // Room for what the bytes can deflate to, up to a chunk: a page's reply needs a few KiB, and
    // a chunk taken and freed again for every reply made the heap hand it back and take it anew.
    const qsizetype room = qMin<qsizetype>(kChunk, deflateBound(m_stream, uLong(bytes.size())));
    if (m_deflated.size() < room)
        m_deflated.resize(room);
    m_stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    m_stream->avail_in = uInt(bytes.size());
    int rc = Z_OK;
    do {
        m_stream->next_out = reinterpret_cast<Bytef *>(m_deflated.data());
        m_stream->avail_out = uInt(m_deflated.size());
        rc = deflate(m_stream, flush);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throwZlib(rc);
        m_compressed.append(m_deflated.constData(), m_deflated.size() - m_stream->avail_out);
        if (m_compressed.size() >= kEncodedBytes) {
            // The bytes that fill whole Base64 lines go on; the rest wait for more.
            const qsizetype whole = m_compressed.size() / kEncodedBytes * kEncodedBytes;
            QByteArray lines = m_enciphering ? m_enciphering->spare() : QByteArray();
            lines.append(m_compressed.constData(), whole);
            m_compressed.remove(0, whole);
            if (m_enciphering)
                m_enciphering->push(std::move(lines), false);
            else
                encipher(lines, false);
        }
        // Room left over means deflate took all the input (and, finishing, wrote the end).
    } while (m_stream->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void EnvelopeWriter::encipher(QByteArray &compressed, bool end)
{
    if (end) {
        compressed.append(' ');
        if (const qsizetype rest = compressed.size() % 8)
            compressed.append(8 - rest, '\0');
    }
    m_des.cryptEcb(Des::Encipher, compressed);
    appendBase64Lines(m_envelope, compressed);
}

} // namespace Common

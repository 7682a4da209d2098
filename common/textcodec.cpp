#include "textcodec.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace Common {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr char kUtf16[] = "UTF-16LE";
#else
constexpr char kUtf16[] = "UTF-16BE";
#endif

// An iconv descriptor per thread and direction, opened once.
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Appends the conversion of in to out (written bytes counted by written). A sequence that
    // does not convert is skipped by skip bytes and replaced: by specialText when it starts with
    // the byte special, otherwise by bad.
    void convert(const char *in,
                 size_t inLeft,
                 QByteArray &out,
                 qsizetype &written,
                 size_t skip,
                 const QByteArray &bad,
                 char special = 0,
                 const QByteArray &specialText = {})
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char *inPtr = const_cast<char *>(in);
        while (inLeft > 0) {
            if (out.size() - written < 16)
                out.resize(out.size() * 2 + 16);
            char *outPtr = out.data() + written;
            size_t outLeft = size_t(out.size() - written);
            const size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            written = outPtr - out.data();
            if (rc != size_t(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ, or EINVAL for a sequence cut off at the end
            const QByteArray &text = special && *inPtr == special ? specialText : bad;
            if (out.size() - written < text.size())
                out.resize(out.size() * 2);
            memcpy(out.data() + written, text.constData(), size_t(text.size()));
            written += text.size();
            const size_t n = qMin(skip, inLeft);
            inPtr += n;
            inLeft -= n;
        }
    }

private:
    iconv_t m_cd;
};

// The ANSI bytes of every character of the Basic Multilingual Plane but the surrogates, each
// converted once through iconv as a text of that one character: a text is then written a lookup
// per character, several times faster than iconv's loop and with the same bytes.
class AnsiTable
{
public:
    // Bytes of one character at most; put() writes this many and moves on by the character's.
    static constexpr qsizetype MaxLength = 4;

    AnsiTable()
    {
        Converter converter("GB18030", kUtf16);
        m_valid = converter.valid();
        if (!m_valid)
            return;
        QByteArray bytes(16, Qt::Uninitialized);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const char16_t unit = char16_t(c);
            qsizetype written = 0;
            converter.convert(reinterpret_cast<const char *>(&unit), 2, bytes, written, 2, "?");
            m_length[c] = quint8(qMin(written, MaxLength));
            std::memcpy(m_bytes[c], bytes.constData(), size_t(m_length[c]));
        }
        m_bytes[0x20AC][0] = '\x80';
        m_length[0x20AC] = 1;
    }

    bool valid() const { return m_valid; }

    char *put(char16_t c, char *out) const
    {
        std::memcpy(out, m_bytes[c], MaxLength);
        return out + m_length[c];
    }

private:
    char m_bytes[0x10000][MaxLength] = {};
    quint8 m_length[0x10000] = {};
    bool m_valid = false;
};

QByteArray utf16Bytes(char16_t c)
{
    QByteArray bytes(2, '\0');
    qToUnaligned(c, bytes.data());
    return bytes;
}

} // namespace

namespace TextCodec {

// GB18030 maps every Unicode character; only unpaired surrogates become "?". Code page 936 writes
// the euro sign as the single byte 0x80, where GB18030 has A2 E3: the code page's byte is kept.
QByteArray toAnsi(QStringView text)
{
    QByteArray out;
    appendAnsi(text, out);
    return out;
}

namespace {

// What appendAnsi writes: each character's bytes, with forms (when given) for the ASCII ones,
// between the bytes before and after.
void appendConverted(QByteArrayView before,
                     QStringView text,
                     QByteArrayView after,
                     QByteArray &out,
                     const AsciiForms *forms)
{
    static const AnsiTable table;
    if (!table.valid())
        return;
    // The most bytes one character takes, which room is kept for at every step.
    const qsizetype widest = forms ? qMax<qsizetype>(AnsiTable::MaxLength, AsciiForms::MaxLength)
                                   : AnsiTable::MaxLength;
    const qsizetype start = out.size();
    out.resize(start + before.size() + text.size() * 2 + after.size() + widest + 16);
    char *begin = out.data();
    if (!before.isEmpty())
        std::memcpy(begin + start, before.data(), size_t(before.size()));
    char *next = begin + start + before.size();
    char *end = begin + out.size() - widest;
    const char16_t *from = text.utf16();
    const char16_t *last = from + text.size();
    while (from < last) {
        if (next > end) {
            const qsizetype written = next - begin;
            out.resize(out.size() * 2);
            begin = out.data();
            next = begin + written;
            end = begin + out.size() - widest;
        }
        const char16_t c = *from;
        if (forms && c < 0x80) {
            std::memcpy(next, forms->bytes[c], AsciiForms::MaxLength);
            next += forms->length[c];
            ++from;
            continue;
        }
        if (forms && c >= 0xFFFE) {
            ++from;
            continue;
        }
        if (!QChar::isSurrogate(c)) {
            next = table.put(*from++, next);
            continue;
        }
        // Characters beyond the BMP, and surrogates that pair with nothing, go through iconv.
        const char16_t *run = from;
        while (from < last && QChar::isSurrogate(*from))
            ++from;
        thread_local Converter converter("GB18030", kUtf16);
        qsizetype written = next - begin;
        converter.convert(
            reinterpret_cast<const char *>(run), size_t(from - run) * 2, out, written, 2, "?");
        begin = out.data();
        next = begin + written;
        end = begin + out.size() - widest;
    }
    qsizetype written = next - begin;
    if (out.size() - written < after.size())
        out.resize(written + after.size());
    if (!after.isEmpty())
        std::memcpy(out.data() + written, after.data(), size_t(after.size()));
    out.truncate(written + after.size());
}

} // namespace

void appendAnsi(QStringView text, QByteArray &out)
{
    if (!text.isEmpty())
        appendConverted({}, text, {}, out, nullptr);
}

void appendAnsi(QStringView text, QByteArray &out, const AsciiForms &forms)
{
    if (!text.isEmpty())
        appendConverted({}, text, {}, out, &forms);
}

void appendAnsi(QByteArrayView before,
                QStringView text,
                QByteArrayView after,
                QByteArray &out,
                const AsciiForms &forms)
{
    appendConverted(before, text, after, out, &forms);
}

// Bytes that are no GB18030 sequence become U+FFFD; a 0x80 where a character starts is the code
// page's euro sign.
QString fromAnsi(const QByteArray &bytes)
{
    thread_local Converter converter(kUtf16, "GB18030");
    if (bytes.isEmpty() || !converter.valid())
        return {};
    static const QByteArray replacement = utf16Bytes(0xFFFD);
    static const QByteArray euro = utf16Bytes(0x20AC);
    QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
    qsizetype written = 0;
    converter.convert(
        bytes.constData(), size_t(bytes.size()), out, written, 1, replacement, '\x80', euro);
    return QString(reinterpret_cast<const QChar *>(out.constData()), written / 2);
}

} // namespace TextCodec

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(TextCodec::toAnsi(text), QCryptographicHash::Md5).toHex());
}

} // namespace Common

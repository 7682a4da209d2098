#pragma once

#include "des.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <stdexcept>

typedef struct z_stream_s z_stream;

namespace Common {

// Raised by unpack when the text is not a valid envelope; what() is the zlib or Base64 error text
// ("data error", "buffer error", ...), which travels to the caller unchanged.
class EnvelopeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The request envelope: text -> GB18030 bytes -> zlib -> blank and zero padding to a multiple
// of 8 -> DES-ECB under the first eight bytes of the key text -> Base64 with CR LF every 76 chars.
namespace Envelope {

// The process-wide key text; every deliverable reads it from its setting `EnvelopeKey`.
QString defaultKeyText();
QString keyText();
void setKeyText(const QString &keyText);

QString pack(const QString &text);
QString unpack(const QString &envelope); // throws EnvelopeError

QString pack(const QString &text, const QString &keyText);
QString unpack(const QString &envelope, const QString &keyText);

// zlib's levels: the default one (6), which requests are packed at, and its fastest (1), which a
// server's replies are packed at. Every level unpacks alike; at the default level the deflate of
// a page's reply cost about what the page's SQL costs.
inline constexpr int DefaultLevel = -1;
inline constexpr int ReplyLevel = 1;

// pack() at ReplyLevel, under the process-wide key text.
QString packReply(const QString &text);
// packReply() of a text given as its ANSI bytes (TextCodec) already.
QString packReplyAnsi(const QByteArray &ansi);

// Largest unpacked request a server reads, in bytes before the text conversion: after a login,
// and before it (the login and the account names are a few kilobytes).
inline constexpr qsizetype MaxUnpackedSize = 32 * 1024 * 1024;
inline constexpr qsizetype MaxUnpackedLoginSize = 64 * 1024;
// unpack() that stops inflating at maxSize bytes and throws EnvelopeError beyond it, so that a
// small compressed envelope cannot unfold into gigabytes.
QString unpackLimited(const QString &envelope, qsizetype maxSize);

// The layers one by one, for attachments and streams that use them alone.
// The DES key: the GB18030 bytes of the first eight characters of the key text, zero-completed.
QByteArray keyBytes(const QString &keyText);
// One blank, zero bytes up to a multiple of 8, DES-ECB.
QByteArray encryptBytes(const QByteArray &data, const QString &keyText);
// Deciphers the whole blocks, drops all trailing zero bytes and then one more byte.
QByteArray decryptBytes(const QByteArray &data, const QString &keyText);
QString encryptBase64(const QByteArray &data, const QString &keyText);
QByteArray decryptBase64(const QString &text, const QString &keyText);

// zlib stream at the default level; decompress throws EnvelopeError with zlib's error text and
// also fails on a stream that ends before its end mark ("buffer error").
QByteArray compress(const QByteArray &data);
QByteArray decompress(const QByteArray &data);
// Throws EnvelopeError as soon as the output would pass maxSize bytes.
QByteArray decompress(const QByteArray &data, qsizetype maxSize);

// Base64 with CR LF after every 76th character (also at the very end).
QString toBase64Lines(const QByteArray &data);
// Skips every character outside the Base64 alphabet; a final single character is dropped.
QByteArray fromBase64Lenient(const QString &text);

} // namespace Envelope

// Packs an envelope from text given piece by piece: each piece goes through GB18030, deflate, DES
// and Base64 at once, through buffers of a bounded size, so only the envelope itself grows. The
// envelope equals Envelope::pack of the whole text at the same level. From its second piece on, a text's deflate runs
// on a thread of the writer's own, and DES and Base64 on another, while the caller writes the next
// pieces, a few pieces ahead at most.
//
//   EnvelopeWriter writer(Envelope::keyText(), Envelope::ReplyLevel);
//   writer.write(piece); ...
//   const QString envelope = writer.finish();
class EnvelopeWriter
{
public:
    // level: a zlib compression level, Envelope::DefaultLevel or Envelope::ReplyLevel.
    explicit EnvelopeWriter(const QString &keyText, int level = Envelope::DefaultLevel);
    ~EnvelopeWriter();
    EnvelopeWriter(const EnvelopeWriter &) = delete;
    EnvelopeWriter &operator=(const EnvelopeWriter &) = delete;

    // Throws EnvelopeError.
    void write(QStringView text);
    // write() of text given as its ANSI bytes already. Throws EnvelopeError.
    void writeAnsi(QByteArray bytes);
    // The whole envelope; nothing can be written after it. Throws EnvelopeError.
    QString finish();

private:
    class Stage;

    // Deflates the ANSI bytes of a piece, the first on this thread and the others on the stages.
    void writeBytes(QByteArray bytes);
    void deflateBytes(const QByteArray &bytes, int flush);
    // Enciphers and encodes compressed bytes that fill whole Base64 lines, or the last of them
    // (padded as Envelope::encryptBytes pads) at the end.
    void encipher(QByteArray &compressed, bool end);

    Des m_des;
    int m_level;
    z_stream *m_stream;
    QByteArray m_deflated;   // deflate's room for output
    QByteArray m_compressed; // compressed bytes not yet enciphered
    QString m_envelope;
    QString m_heldSurrogate; // a piece's last character that begins a surrogate pair
    bool m_written = false;  // whether a piece has been deflated
    std::unique_ptr<Stage> m_deflating;
    std::unique_ptr<Stage> m_enciphering;
};

} // namespace Common

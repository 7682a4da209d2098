#include "textcodec.h"

#include <QCryptographicHash>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// One conversion through iconv. GB18030 maps every Unicode character, so toAnsi never meets an
// unmappable one; bytes that are no GB18030 sequence become U+FFFD and reading goes on.
QByteArray convert(const char *to,
                   const char *from,
                   const QByteArray &in,
                   const QByteArray &bad,
                   char special = 0,
                   const QByteArray &specialText = {})
{
    QByteArray out;
    if (in.isEmpty())
        return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    out.resize(in.size() * 2 + 16);
    char *inPtr = const_cast<char *>(in.constData());
    size_t inLeft = size_t(in.size());
    qsizetype written = 0;
    while (inLeft > 0) {
        char *outPtr = out.data() + written;
        size_t outLeft = size_t(out.size() - written);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        written = outPtr - out.data();
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else { // EILSEQ or EINVAL (cut sequence at the end): skip one byte
            const QByteArray &text = special && *inPtr == special ? specialText : bad;
            if (out.size() - written < text.size() + 16)
                out.resize(out.size() * 2);
            memcpy(out.data() + written, text.constData(), size_t(text.size()));
            written += text.size();
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.truncate(written);
    return out;
}

} // namespace

namespace TextCodec {

// Code page 936 writes the euro sign as the single byte 0x80, which GB18030 leaves unused (it
// has the sign at A2 E3); both ends keep the code page's byte.
QByteArray toAnsi(const QString &text)
{
    const QChar euro(0x20AC);
    if (!text.contains(euro))
        return convert("GB18030", "UTF-8", text.toUtf8(), "?");
    QByteArray out;
    const QStringList parts = text.split(euro);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.append('\x80');
        out.append(convert("GB18030", "UTF-8", parts.at(i).toUtf8(), "?"));
    }
    return out;
}

QString fromAnsi(const QByteArray &bytes)
{
    // A 0x80 where a character starts is no GB18030 sequence: it is code page 936's euro sign.
    return QString::fromUtf8(
        convert("UTF-8", "GB18030", bytes, "\xEF\xBF\xBD", '\x80', "\xE2\x82\xAC"));
}

} // namespace TextCodec

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(TextCodec::toAnsi(text), QCryptographicHash::Md5).toHex());
}

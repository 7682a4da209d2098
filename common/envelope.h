#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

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

} // namespace Envelope

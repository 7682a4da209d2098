#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Common {

// The system's "ANSI" code page: GB18030 through iconv, byte-identical to code page 936 for every
// character that page has, and lossless for the rest.
namespace TextCodec {
QByteArray toAnsi(QStringView text);
// Appends the bytes of text to out, in the room out has.
void appendAnsi(QStringView text, QByteArray &out);
// The bytes that each ASCII character is written as by the appendAnsi below, up to MaxLength of
// them (none: the character is left out).
struct AsciiForms
{
    static constexpr int MaxLength = 12;
    char bytes[128][MaxLength] = {};
    quint8 length[128] = {};
};
// appendAnsi with each ASCII character written as forms gives it and the non-characters U+FFFE
// and U+FFFF left out: text escaped for XML and converted in one pass.
void appendAnsi(QStringView text, QByteArray &out, const AsciiForms &forms);
// The same between the bytes before and after, written into the same room.
void appendAnsi(QByteArrayView before,
                QStringView text,
                QByteArrayView after,
                QByteArray &out,
                const AsciiForms &forms);
QString fromAnsi(const QByteArray &bytes);
} // namespace TextCodec

// 32 lower-case hex digits of the MD5 of the text's ANSI bytes.
QString md5Hex(const QString &text);

} // namespace Common

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace Common {

// The system's "ANSI" code page: GB18030 through iconv, byte-identical to code page 936 for every
// character that page has, and lossless for the rest.
namespace TextCodec {
QByteArray toAnsi(QStringView text);
// Appends the bytes of text to out, in the room out has.
void appendAnsi(QStringView text, QByteArray &out);
QString fromAnsi(const QByteArray &bytes);
} // namespace TextCodec

// 32 lower-case hex digits of the MD5 of the text's ANSI bytes.
QString md5Hex(const QString &text);

} // namespace Common

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QXmlStreamWriter;

namespace Common {

// Helpers for the XML texts of the wire formats.
namespace XmlText {

// Text content with every CR written as "&#13;": readers turn a literal CR LF into LF.
void writeCharacters(QXmlStreamWriter &writer, const QString &text);
// An attribute whose value keeps CR, LF and tab (written as character references).
void writeAttribute(QXmlStreamWriter &writer, const QString &name, const QString &value);
// Appends ` name="value"` to out as writeAttribute writes it into a start tag: <, >, &, " and CR,
// LF, tab as references; other control characters, U+FFFE and U+FFFF left out. For rows written
// by the thousand, without a writer's cost per call.
void appendAttribute(QString &out, QStringView name, QStringView value);
// Appends text content as writeCharacters writes it: <, >, &, " and CR as references; other
// control characters but tab and LF, U+FFFE and U+FFFF left out.
void appendCharacters(QString &out, QStringView text);
// Appends text as appendCharacters escapes it, in ANSI bytes (TextCodec): one pass for what
// a packet written as the text of a reply document takes.
void appendAnsiCharacters(QByteArray &out, QStringView text);
// Appends an attribute's value as appendAttribute escapes it, escaped once more as text content
// by appendCharacters, in ANSI bytes: a packet's value where the packet is the text of a reply.
void appendAnsiAttributeCharacters(QByteArray &out, QStringView value);
// The same between ANSI bytes written before and after it (a packet's markup around a value).
void appendAnsiAttributeCharacters(QByteArray &out,
                                   QByteArrayView before,
                                   QStringView value,
                                   QByteArrayView after);
// True when name is an XML 1.0 name (no namespace checks; ":" is a name character).
bool isValidName(const QString &name);

} // namespace XmlText

} // namespace Common

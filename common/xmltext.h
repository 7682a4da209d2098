#pragma once

#include <QString>

class QXmlStreamWriter;

namespace Common {

// Helpers for the XML texts of the wire formats.
namespace XmlText {

// Text content with every CR written as "&#13;": readers turn a literal CR LF into LF.
void writeCharacters(QXmlStreamWriter &writer, const QString &text);
// An attribute whose value keeps CR, LF and tab (written as character references).
void writeAttribute(QXmlStreamWriter &writer, const QString &name, const QString &value);
// True when name is an XML 1.0 name (no namespace checks; ":" is a name character).
bool isValidName(const QString &name);

} // namespace XmlText

} // namespace Common

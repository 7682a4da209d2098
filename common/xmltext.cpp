#include "xmltext.h"

#include "textcodec.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>

namespace Common {

namespace {

bool isNameStart(char32_t c)
{
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
           || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
           || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF)
           || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// What stands for a character in escaped text that is not kept as it is: its
// reference, empty for a character left out.
const char *referenceOf(char16_t c)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '\t':
        return "&#9;";
    case '\n':
        return "&#10;";
    case '\r':
        return "&#13;";
    default:
        return ""; // not allowed in XML: the writer leaves it out too
    }
}

// The ASCII characters kept as they are, in text content ([0]) and in attribute values ([1]).
struct KeptAscii
{
    bool kept[2][128] = {};

    KeptAscii()
    {
        for (int c = 0x20; c < 0x80; ++c) {
            const bool plain = c != '<' && c != '>' && c != '&' && c != '"';
            kept[0][c] = plain;
            kept[1][c] = plain;
        }
        kept[0][int('\t')] = true;
        kept[0][int('\n')] = true;
    }
};

const KeptAscii keptAscii;

// The units text takes escaped as the XML writer escapes it (see appendEscaped()).
qsizetype escapedSize(QStringView text, bool attribute)
{
    const bool(&keptHere)[128] = keptAscii.kept[attribute ? 1 : 0];
    qsizetype size = text.size();
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if (c < 0x80 ? !keptHere[c] : c >= 0xFFFE)
            size += qsizetype(std::strlen(referenceOf(c))) - 1;
    }
    return size;
}

// Writes text escaped at out, which has room for escapedSize(text, attribute) units; the end of
// what was written. A page's packet escaped as the text of a reply has a reference every few
// characters: each character is written as it is read, without a copy of each run between them.
char16_t *writeEscaped(char16_t *out, QStringView text, bool attribute)
{
    const bool(&keptHere)[128] = keptAscii.kept[attribute ? 1 : 0];
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if (c < 0x80 ? keptHere[c] : c < 0xFFFE) {
            *out++ = c;
            continue;
        }
        for (const char *reference = referenceOf(c); *reference;)
            *out++ = char16_t(*reference++);
    }
    return out;
}

// Appends text as the XML writer escapes it: <, >, &, " and CR as references, tab and LF too in
// an attribute value (in text content they stay as they are); other control characters, U+FFFE
// and U+FFFF left out. The length is counted first and the text written into room made once.
void appendEscaped(QString &out, QStringView text, bool attribute)
{
    const qsizetype start = out.size();
    out.resize(start + escapedSize(text, attribute));
    writeEscaped(reinterpret_cast<char16_t *>(out.data()) + start, text, attribute);
}

// The ANSI bytes of each ASCII character escaped as text content, and escaped as an attribute's
// value and then as text content, taken from the escapes above.
struct AnsiForms
{
    TextCodec::AsciiForms text;
    TextCodec::AsciiForms attributeText;

    AnsiForms()
    {
        for (char16_t c = 0; c < 0x80; ++c) {
            const QStringView character(&c, 1);
            QString escaped;
            appendEscaped(escaped, character, false);
            put(text, c, escaped);
            QString attribute;
            appendEscaped(attribute, character, true);
            escaped.clear();
            appendEscaped(escaped, attribute, false);
            put(attributeText, c, escaped);
        }
    }

    static void put(TextCodec::AsciiForms &forms, char16_t c, const QString &escaped)
    {
        const QByteArray bytes = escaped.toLatin1();
        Q_ASSERT(bytes.size() <= TextCodec::AsciiForms::MaxLength);
        std::memcpy(forms.bytes[c], bytes.constData(), size_t(bytes.size()));
        forms.length[c] = quint8(bytes.size());
    }
};

const AnsiForms &ansiForms()
{
    static const AnsiForms forms;
    return forms;
}

} // namespace

namespace XmlText {

void appendAnsiCharacters(QByteArray &out, QStringView text)
{
    TextCodec::appendAnsi(text, out, ansiForms().text);
}

void appendAnsiAttributeCharacters(QByteArray &out, QStringView value)
{
    TextCodec::appendAnsi(value, out, ansiForms().attributeText);
}

void appendAnsiAttributeCharacters(QByteArray &out,
                                   QByteArrayView before,
                                   QStringView value,
                                   QByteArrayView after)
{
    TextCodec::appendAnsi(before, value, after, out, ansiForms().attributeText);
}

void writeCharacters(QXmlStreamWriter &writer, const QString &text)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(QLatin1Char('\r'), start);
        if (cr < 0)
            break;
        if (cr > start)
            writer.writeCharacters(text.mid(start, cr - start));
        writer.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    if (start < text.size())
        writer.writeCharacters(text.mid(start));
}

void writeAttribute(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    // The writer itself turns CR, LF and tab of attribute values into character references.
    writer.writeAttribute(name, value);
}

// A row of a packet has an attribute for each of its values: the room of the whole attribute is
// made at once.
void appendAttribute(QString &out, QStringView name, QStringView value)
{
    const qsizetype start = out.size();
    out.resize(start + name.size() + escapedSize(value, true) + 4);
    char16_t *next = reinterpret_cast<char16_t *>(out.data()) + start;
    *next++ = u' ';
    next = std::copy(name.utf16(), name.utf16() + name.size(), next);
    *next++ = u'=';
    *next++ = u'"';
    next = writeEscaped(next, value, true);
    *next = u'"';
}

void appendCharacters(QString &out, QStringView text)
{
    appendEscaped(out, text, false);
}

bool isValidName(const QString &name)
{
    const QList<uint> chars = name.toUcs4();
    if (chars.isEmpty() || !isNameStart(chars.first()))
        return false;
    for (uint c : chars) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

} // namespace XmlText

} // namespace Common

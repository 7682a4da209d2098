#include "xmltext.h"

#include <QXmlStreamWriter>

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

// Appends text as the XML writer escapes it: <, >, &, " and CR as references, tab and LF too in
// an attribute value (in text content they stay as they are); other control characters, U+FFFE
// and U+FFFF left out.
void appendEscaped(QString &out, QStringView text, bool attribute)
{
    qsizetype plain = 0; // start of the characters not yet appended
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool kept = (c >= 0x20 && c < 0xFFFE && c != '<' && c != '>' && c != '&' && c != '"')
                          || (!attribute && (c == '\t' || c == '\n'));
        if (kept)
            continue;
        out += text.mid(plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            break; // not allowed in XML: the writer leaves it out too
        }
    }
    out += text.mid(plain);
}

} // namespace

namespace XmlText {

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

void appendAttribute(QString &out, QStringView name, QStringView value)
{
    out += QLatin1Char(' ');
    out += name;
    out += QStringView(u"=\"");
    appendEscaped(out, value, true);
    out += QLatin1Char('"');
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

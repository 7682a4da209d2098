#include "paramdoc.h"

#include "datetext.h"
#include "numbertext.h"
#include "params.h"
#include "textcodec.h"
#include "xmltext.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>
#include <memory>
#include <optional>

namespace Common {

namespace {

// A small node tree: enough of the XML data model to read any well-formed document and write it
// back with its element order, attributes, comments and processing instructions.
struct Node
{
    enum Kind { Document, Element, Text, Comment, Instruction };
    Kind kind = Element;
    QString name; // element name, instruction target; "#text" / "#comment" otherwise
    QString text; // text content, comment text, instruction data
    QXmlStreamAttributes attributes;
    QList<Node> children;

    QString allText() const
    {
        if (kind == Text)
            return text;
        QString result;
        for (const Node &child : children) {
            if (child.kind == Element || child.kind == Text)
                result += child.allText();
        }
        return result;
    }
};

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool isXmlWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The text the XML reader parses: text without the blanks around it; text itself, shared rather
// than copied, when only XML whitespace follows it, which the reader takes as layout after the
// document element.
QString documentText(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isXmlWhitespace(text.at(end - 1)))
        --end;
    if (end > 0 && !isBlank(text.at(0)) && !isBlank(text.at(end - 1)))
        return text;
    return trimmedBlanks(text);
}

// A reader of document (a text from documentText). Given a QString the reader encodes it as UTF-8
// and decodes that again; given the UTF-16 code units themselves, it takes UTF-16 from the
// leading "<" and reads them in place, with less memory and no conversion. It reads the same then
// unless a declared encoding, a byte order mark, a NUL after the "<" or a lone surrogate (the
// round trip makes it "?") leads it another way: those texts still go through UTF-8.
std::unique_ptr<QXmlStreamReader> readerOf(const QString &document)
{
    bool inPlace = document.size() >= 2 && document.at(0) == u'<' && !document.at(1).isNull();
    if (inPlace && document.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = document.indexOf(QLatin1String("?>"));
        inPlace = end > 0 && !QStringView(document).first(end).contains(QLatin1String("encoding"));
    }
    inPlace = inPlace && QStringView(document).isValidUtf16();
    auto reader = inPlace ? std::make_unique<QXmlStreamReader>(QByteArray::fromRawData(
                      reinterpret_cast<const char *>(document.utf16()), document.size() * 2))
                          : std::make_unique<QXmlStreamReader>(document);
    reader->setNamespaceProcessing(false);
    return reader;
}

bool isWhitespaceOnly(QStringView text)
{
    for (const QChar c : text) {
        if (!isXmlWhitespace(c))
            return false;
    }
    return true;
}

// Element children: whitespace between elements is layout, not content.
void tidyChildren(Node &node)
{
    bool hasElement = false;
    for (const Node &child : std::as_const(node.children))
        hasElement = hasElement || child.kind == Node::Element;
    if (!hasElement)
        return;
    node.children.removeIf(
        [](const Node &child) { return child.kind == Node::Text && isWhitespaceOnly(child.text); });
}

void appendText(Node &parent, const QString &text)
{
    if (!parent.children.isEmpty() && parent.children.last().kind == Node::Text) {
        parent.children.last().text += text;
        return;
    }
    Node node;
    node.kind = Node::Text;
    node.name = QStringLiteral("#text");
    node.text = text;
    parent.children.append(node);
}

// The document for text: nullopt for text that is not well-formed; for empty text a new document
// with an empty "Request" when create is set.
std::optional<Node> loadDocument(const QString &text, bool create)
{
    const QString trimmed = documentText(text);
    Node document;
    document.kind = Node::Document;
    document.name = QStringLiteral("#document");
    if (trimmed.isEmpty()) {
        if (!create)
            return std::nullopt;
        Node root;
        root.name = QStringLiteral("Request");
        document.children.append(root);
        return document;
    }

    const std::unique_ptr<QXmlStreamReader> xml = readerOf(trimmed);
    QXmlStreamReader &reader = *xml;
    QList<Node> stack{document};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            Node element;
            element.name = reader.qualifiedName().toString();
            element.attributes = reader.attributes();
            stack.append(element);
            break;
        }
        case QXmlStreamReader::EndElement: {
            Node element = stack.takeLast();
            tidyChildren(element);
            stack.last().children.append(element);
            break;
        }
        case QXmlStreamReader::Characters:
            if (stack.size() > 1)
                appendText(stack.last(), reader.text().toString());
            break;
        case QXmlStreamReader::Comment: {
            Node comment;
            comment.kind = Node::Comment;
            comment.name = QStringLiteral("#comment");
            comment.text = reader.text().toString();
            stack.last().children.append(comment);
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            Node pi;
            pi.kind = Node::Instruction;
            pi.name = reader.processingInstructionTarget().toString();
            pi.text = reader.processingInstructionData().toString();
            stack.last().children.append(pi);
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError() || stack.size() != 1)
        return std::nullopt;
    return stack.first();
}

Node *documentElement(Node &document)
{
    for (Node &child : document.children) {
        if (child.kind == Node::Element)
            return &child;
    }
    return nullptr;
}

void writeNode(QXmlStreamWriter &writer, const Node &node)
{
    switch (node.kind) {
    case Node::Element:
        writer.writeStartElement(node.name);
        for (const QXmlStreamAttribute &attribute : node.attributes)
            XmlText::writeAttribute(
                writer, attribute.qualifiedName().toString(), attribute.value().toString());
        for (const Node &child : node.children)
            writeNode(writer, child);
        writer.writeEndElement();
        break;
    case Node::Text:
        XmlText::writeCharacters(writer, node.text);
        break;
    case Node::Comment:
        writer.writeComment(node.text);
        break;
    case Node::Instruction:
        writer.writeProcessingInstruction(node.name, node.text);
        break;
    case Node::Document:
        break;
    }
}

QString serialise(const Node &document)
{
    QString out = QStringLiteral("<?xml version=\"1.0\"?>\n");
    QXmlStreamWriter writer(&out);
    for (const Node &child : document.children) {
        writeNode(writer, child);
        if (child.kind == Node::Element)
            out += QLatin1Char('\n');
    }
    return out;
}

// The parameter element of name under the document element; appended when create is set.
Node *findParam(Node &document, const QString &name, bool create)
{
    Node *root = documentElement(document);
    const QString key = ParamDoc::normaliseName(name);
    if (!root || !XmlText::isValidName(key))
        return nullptr;
    for (Node &child : root->children) {
        if (child.kind == Node::Element && child.name == key)
            return &child;
    }
    if (!create)
        return nullptr;
    Node element;
    element.name = key;
    root->children.append(element);
    return &root->children.last();
}

// An element being read inside a parameter element: its text so far and its current run of
// character data (text, references and CDATA up to the next element, comment or instruction).
// Runs of whitespace only are layout once the element has an element child, as tidyChildren
// has it: they are left out.
struct OpenElement
{
    QString text;
    QList<std::pair<qsizetype, qsizetype>> blankRuns; // before the first element child
    qsizetype runStart = -1;                          // -1 when no run is open
    bool runBlank = true;
    bool hasElement = false;

    void addText(QStringView chars)
    {
        if (runStart < 0) {
            runStart = text.size();
            runBlank = true;
        }
        runBlank = runBlank && isWhitespaceOnly(chars);
        if (text.isEmpty())
            text = chars.toString(); // the usual value: one run, one allocation of its size
        else
            text += chars;
    }

    void endRun()
    {
        if (runStart < 0)
            return;
        if (runBlank && hasElement)
            text.truncate(runStart);
        else if (runBlank)
            blankRuns.append({runStart, text.size() - runStart});
        runStart = -1;
    }

    void startChild()
    {
        endRun();
        if (hasElement)
            return;
        hasElement = true;
        for (auto run = blankRuns.crbegin(); run != blankRuns.crend(); ++run)
            text.remove(run->first, run->second);
        blankRuns.clear();
    }
};

// The values of the parameter elements of text (the first element of each name; only the one
// named wanted when that is given) in one pass of the reader, without the document tree: each
// value is what allText of its node gives. Nullopt when text is not a well-formed document.
std::optional<QHash<QString, QString>> readValues(const QString &text, QStringView wanted = {})
{
    const QString document = documentText(text);
    if (document.isEmpty())
        return std::nullopt;
    const std::unique_ptr<QXmlStreamReader> xml = readerOf(document);
    QXmlStreamReader &reader = *xml;
    QHash<QString, QString> values;
    QList<OpenElement> open; // the parameter element being read and the elements inside it
    QString name;            // of the parameter element being read
    bool kept = false;       // whether that element's value is read
    int depth = 0;           // 1 inside the document element
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth == 2) {
                name = reader.qualifiedName().toString();
                kept = (wanted.isEmpty() || name == wanted) && !values.contains(name);
            }
            if (depth >= 2 && kept) {
                if (!open.isEmpty())
                    open.last().startChild();
                open.append(OpenElement());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- >= 2 && kept) {
                OpenElement element = open.takeLast();
                element.endRun();
                if (open.isEmpty())
                    values.insert(name, std::move(element.text));
                else
                    open.last().text += element.text;
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().addText(reader.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (!open.isEmpty())
                open.last().endRun();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return values;
}

std::optional<QString> paramText(const QString &text, const QString &name)
{
    const QString key = ParamDoc::normaliseName(name);
    if (!XmlText::isValidName(key))
        return std::nullopt;
    const std::optional<QHash<QString, QString>> values = readValues(text, key);
    if (!values)
        return std::nullopt;
    const auto value = values->constFind(key);
    if (value == values->cend())
        return std::nullopt;
    return *value;
}

const Node *nodeByPath(const Node &document, const QString &path)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\ ]"));
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    const Node *node = &document;
    for (const QString &rawPart : parts) {
        const QString part = trimmedBlanks(rawPart);
        if (part.isEmpty())
            continue;
        const Node *next = nullptr;
        for (const Node &child : node->children) {
            if (child.name == part) {
                next = &child;
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

const Node *childAt(const QString &text, const QString &path, int index, Node &holder)
{
    std::optional<Node> document = loadDocument(text, false);
    if (!document)
        return nullptr;
    holder = std::move(*document);
    const Node *node = nodeByPath(holder, path);
    if (!node || index < 1 || index > node->children.size())
        return nullptr;
    return &node->children.at(index - 1);
}

// Writes the document of params as serialise writes the document that setParam builds, into
// out. The value of the parameter named escapedKey (normalised; none when empty) is left to
// escaped, which is given the text written so far to take it on and answers whether the value
// has text (an element without text is closed at once).
void writeDocument(const QList<std::pair<QString, QVariant>> &params,
                   QString &out,
                   const QString &escapedKey,
                   const std::function<bool(QString &written)> &escaped)
{
    out += QStringLiteral("<?xml version=\"1.0\"?>\n<Request");
    bool empty = true;
    for (const auto &[name, value] : params) {
        const QString key = ParamDoc::normaliseName(name);
        if (!XmlText::isValidName(key))
            continue;
        if (empty)
            out += QLatin1Char('>');
        empty = false;
        out += QLatin1Char('<');
        out += key;
        const bool given = !escapedKey.isEmpty() && key == escapedKey;
        const QString text = given ? QString() : ParamDoc::valueText(value);
        if (given) {
            out += QLatin1Char('>');
            if (!escaped(out)) {
                out.chop(1);
                out += QStringView(u"/>");
                continue;
            }
        } else if (text.isEmpty()) {
            out += QStringView(u"/>");
            continue;
        } else {
            out += QLatin1Char('>');
            XmlText::appendCharacters(out, text);
        }
        out += QStringView(u"</");
        out += key;
        out += QLatin1Char('>');
    }
    out += empty ? QStringView(u"/>\n") : QStringView(u"</Request>\n");
}

} // namespace

namespace ParamDoc {

QString normaliseName(const QString &name)
{
    QString key = trimmedBlanks(name);
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return key;
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberText::general(value.toDouble());
    case QMetaType::QDate:
        return DateText::dateText(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return DateText::dateText(dt.date());
        return DateText::dateTimeText(dt);
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

void setParam(QString &text, const QString &name, const QVariant &value)
{
    std::optional<Node> document = loadDocument(text, true);
    if (!document)
        return;
    Node *node = findParam(*document, name, true);
    if (!node)
        return;
    node->children.clear();
    const QString valueString = valueText(value);
    if (!valueString.isEmpty())
        appendText(*node, valueString);
    text = serialise(*document);
}

QByteArray ansiDocumentOf(const QList<std::pair<QString, QVariant>> &params,
                          const QString &escapedName,
                          const QByteArray &escapedAnsi)
{
    QByteArray bytes;
    QString text;
    writeDocument(params, text, normaliseName(escapedName), [&](QString &written) {
        if (escapedAnsi.isEmpty())
            return false;
        TextCodec::appendAnsi(written, bytes);
        written.clear();
        bytes += escapedAnsi;
        return true;
    });
    TextCodec::appendAnsi(text, bytes);
    return bytes;
}

QString getParam(const QString &text, const QString &name)
{
    return paramText(text, name).value_or(QString());
}

bool hasParam(const QString &text, const QString &name)
{
    return paramText(text, name).has_value();
}

bool hasParamValue(const QString &text, const QString &name)
{
    return !paramText(text, name).value_or(QString()).isEmpty();
}

int getChildCount(const QString &text, const QString &path)
{
    std::optional<Node> document = loadDocument(text, false);
    if (!document)
        return 0;
    const Node *node = nodeByPath(*document, path);
    return node ? int(node->children.size()) : 0;
}

QString getChildName(const QString &text, const QString &path, int index)
{
    Node holder;
    const Node *child = childAt(text, path, index, holder);
    return child ? child->name : QString();
}

QVariant getChildValue(const QString &text, const QString &path, int index)
{
    Node holder;
    const Node *child = childAt(text, path, index, holder);
    if (!child)
        return QString();
    const QString value = child->kind == Node::Comment || child->kind == Node::Instruction
                              ? child->text
                              : child->allText();
    return value.isEmpty() ? QVariant() : QVariant(value);
}

} // namespace ParamDoc

Params::Params(const QString &text)
    : m_text(text)
{
    if (std::optional<QHash<QString, QString>> values = readValues(text))
        m_values = std::move(*values);
}

QString Params::value(const QString &name) const
{
    return m_values.value(ParamDoc::normaliseName(name));
}

bool Params::has(const QString &name) const
{
    return m_values.contains(ParamDoc::normaliseName(name));
}

bool Params::hasValue(const QString &name) const
{
    return !value(name).isEmpty();
}

} // namespace Common

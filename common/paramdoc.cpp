#include "paramdoc.h"

#include "datetext.h"
#include "numbertext.h"
#include "params.h"
#include "xmltext.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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

bool isWhitespaceOnly(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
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
    const QString trimmed = trimmedBlanks(text);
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

    QXmlStreamReader reader(trimmed);
    reader.setNamespaceProcessing(false);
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

std::optional<QString> paramText(const QString &text, const QString &name)
{
    std::optional<Node> document = loadDocument(text, false);
    if (!document)
        return std::nullopt;
    const Node *node = findParam(*document, name, false);
    if (!node)
        return std::nullopt;
    return node->allText();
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
    std::optional<Node> document = loadDocument(text, false);
    if (!document)
        return;
    const Node *root = documentElement(*document);
    if (!root)
        return;
    for (const Node &child : root->children) {
        if (child.kind == Node::Element && !m_values.contains(child.name))
            m_values.insert(child.name, child.allText());
    }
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

/*
 * Reads XML into a tree of XmlNode values and writes such a tree back as indented text. parse()
 * walks the stream with a stack of the open elements and hangs each new node on the top one;
 * write() goes down the finished tree recursively. Elements, attributes and text that is not mere
 * whitespace are kept, while comments and processing instructions are skipped.
 */
#include "xmltree.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Report {

bool XmlNode::hasAttribute(const QString &key) const
{
    for (const auto &a : attributes) {
        if (a.first == key)
            return true;
    }
    return false;
}

// The fallback is for a missing key only: an attribute present with an empty value returns that
// empty value.
QString XmlNode::attribute(const QString &key, const QString &fallback) const
{
    for (const auto &a : attributes) {
        if (a.first == key)
            return a.second;
    }
    return fallback;
}

// Replacing a value keeps the attribute's place in the order; a new key goes to the end.
void XmlNode::setAttribute(const QString &key, const QString &value)
{
    for (auto &a : attributes) {
        if (a.first == key) {
            a.second = value;
            return;
        }
    }
    attributes.append({key, value});
}

// The pointers lead into this node's own children, so they hold only until that list is changed or
// the node goes away.
QList<const XmlNode *> XmlNode::elements() const
{
    QList<const XmlNode *> out;
    for (const XmlNode &c : children) {
        if (!c.isText())
            out.append(&c);
    }
    return out;
}

namespace XmlTree {

namespace {
// Templates nest a few levels; a limit keeps hostile files from exhausting the stack on writing.
const int kMaxDepth = 256;
} // namespace

bool parse(const QByteArray &data, XmlNode *root, QString *error)
{
    QXmlStreamReader reader(data);
    // Pointers to the open elements, outermost first. They stay valid while lists grow, because
    // children are appended only to the last open element and its earlier children are already off
    // the stack.
    QList<XmlNode *> stack;
    XmlNode result;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            XmlNode node;
            node.name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                node.attributes.append({a.qualifiedName().toString(), a.value().toString()});
            // The stack holds the ancestors of the new element, so 256 nested levels pass and the
            // 257th is refused.
            if (stack.size() >= kMaxDepth) {
                if (error)
                    *error = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth);
                return false;
            }
            if (stack.isEmpty()) {
                if (haveRoot)
                    break; // the reader reports the second root as an error
                result = node;
                haveRoot = true;
                stack.append(&result);
            } else {
                stack.last()->children.append(node);
                stack.append(&stack.last()->children.last());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        } else if (token == QXmlStreamReader::Characters && !stack.isEmpty()
                   && !reader.isWhitespace()) {
            XmlNode text;
            text.text = reader.text().toString();
            stack.last()->children.append(text);
        }
    }
    // The tree is built in a local node, so *root keeps its old content on each failure.
    if (reader.hasError() || !haveRoot) {
        if (error) {
            *error = reader.hasError() ? QStringLiteral("%1 (line %2, column %3)")
                                             .arg(reader.errorString())
                                             .arg(reader.lineNumber())
                                             .arg(reader.columnNumber())
                                       : QStringLiteral("no root element");
        }
        return false;
    }
    *root = result;
    return true;
}

namespace {

// Recurses once per level of nesting, so the depth of the tree decides how much stack this needs.
// parse() limits that depth, but a tree built in code has no such check.
void writeNode(QXmlStreamWriter &w, const XmlNode &node)
{
    if (node.isText()) {
        w.writeCharacters(node.text);
        return;
    }
    w.writeStartElement(node.name);
    for (const auto &a : node.attributes)
        w.writeAttribute(a.first, a.second);
    for (const XmlNode &c : node.children)
        writeNode(w, c);
    w.writeEndElement();
}

} // namespace

QByteArray write(const XmlNode &root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    writeNode(w, root);
    w.writeEndDocument();
    return out;
}

} // namespace XmlTree

} // namespace Report

#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace Report {

// A small ordered XML tree: elements keep their attributes in file order and their children
// (elements and text) in document order, so a template read and written again keeps every
// element and attribute, known to the renderer or not.
struct XmlNode
{
    QString name; // empty for a text node
    QList<QPair<QString, QString>> attributes;
    QList<XmlNode> children;
    QString text; // text nodes only

    bool isText() const { return name.isEmpty(); }
    bool hasAttribute(const QString &key) const;
    QString attribute(const QString &key, const QString &fallback = {}) const;
    void setAttribute(const QString &key, const QString &value);
    QList<const XmlNode *> elements() const;
    bool operator==(const XmlNode &other) const = default;
};

namespace XmlTree {

// Parses a whole document; on text that is not well-formed XML returns false and sets error
// (message with line and column).
bool parse(const QByteArray &data, XmlNode *root, QString *error);
// Writes the document with an XML declaration, UTF-8.
QByteArray write(const XmlNode &root);

} // namespace XmlTree

} // namespace Report

/*
 * Translates between SOAP 1.1 messages and the operations of the service. parseCall reads the
 * request into a tree of Node, checks the envelope, finds the operation and decodes its declared
 * parameters by name; a request it refuses ends in a thrown Fault. responseEnvelope and
 * faultEnvelope build the text of an answer. parseCall also records whether the caller used the
 * encoded form, and responseEnvelope takes such a flag to decide whether to type its values.
 */
#include "soapmessage.h"

#include <QHash>
#include <QXmlStreamReader>

namespace Web {

namespace Soap {

namespace {

// Elements nested deeper than this are refused, so a hostile body cannot exhaust the stack.
constexpr int MaxDepth = 32;

// Nodes are held by value. parseCall keeps pointers into the tree, which hold only while the tree
// lives and its lists stay unchanged.
struct Node
{
    QString ns;
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    QList<Node> children;
};

Fault clientFault(const QString &text)
{
    return Fault(QStringLiteral("Client"), text);
}

// Expects the reader on a start tag and consumes everything up to the matching end tag, so the
// parent's loop resumes at the next sibling. The root has depth 0, so 33 levels are read and a
// 34th throws.
Node readElement(QXmlStreamReader &reader, int depth)
{
    if (depth > MaxDepth)
        throw clientFault(QStringLiteral("The message nests elements too deeply"));
    Node node;
    node.ns = reader.namespaceUri().toString();
    node.name = reader.name().toString();
    node.attributes = reader.attributes();
    // A parse error also ends this loop and returns a half-filled node, so readDocument must check
    // hasError before the tree is used.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            node.children.append(readElement(reader, depth + 1));
            break;
        case QXmlStreamReader::Characters:
            node.text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            return node;
        case QXmlStreamReader::DTD:
            throw clientFault(QStringLiteral("A SOAP message must not contain a document type"));
        default:
            break;
        }
    }
    return node;
}

Node readDocument(const QByteArray &body)
{
    QXmlStreamReader reader(body);
    Node root;
    bool found = false;
    // Reading goes on after the root closes, so that stray content behind it raises a reader
    // error.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            throw clientFault(QStringLiteral("A SOAP message must not contain a document type"));
        if (token == QXmlStreamReader::StartElement && !found) {
            root = readElement(reader, 0);
            found = true;
        }
    }
    if (reader.hasError() || !found)
        throw clientFault(QStringLiteral("The request is not well-formed XML: %1")
                              .arg(found ? reader.errorString() : QStringLiteral("no element")));
    return root;
}

bool isTrue(const QStringView value)
{
    return value == u"1" || value == u"true";
}

QString attribute(const Node &node, const char *ns, const char *name)
{
    return node.attributes.value(QLatin1String(ns), QLatin1String(name)).toString();
}

// The value element of a parameter: itself, or the element its href="#id" points to.
const Node &dereference(const Node &param, const QHash<QString, const Node *> &ids)
{
    const QString href = param.attributes.value(QLatin1String("href")).toString();
    if (href.isEmpty())
        return param;
    // Only one step is followed: "#v1" looks up v1, and an href on the target itself is not
    // resolved. An href without the # or with an unknown id leaves target null.
    const Node *target = href.startsWith(u'#') ? ids.value(href.mid(1)) : nullptr;
    if (!target)
        throw clientFault(QStringLiteral("Unresolved reference %1").arg(href));
    return *target;
}

QVariant decode(const Param &param, const Node &value)
{
    // A nil Boolean also becomes an empty string, which QVariant converts to false.
    if (isTrue(attribute(value, XsiNs, "nil")))
        return param.type == Type::Bytes ? QVariant(QByteArray()) : QVariant(QString());
    switch (param.type) {
    case Type::Bytes: {
        QByteArray base64 = value.text.toLatin1();
        // Base64 in XML may be wrapped or indented, but the strict decoding below aborts on white
        // space, so it is removed first.
        base64.replace(' ', "").replace('\t', "").replace('\r', "").replace('\n', "");
        const auto decoded
            = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw clientFault(QStringLiteral("%1 is not Base64").arg(param.name));
        return decoded.decoded;
    }
    case Type::Boolean:
        return isTrue(value.text.trimmed());
    case Type::String:
        break;
    }
    return value.text;
}

// An exact name wins over one that differs only in case, whatever their order, and the first of
// several duplicates is taken. Namespaces are not compared.
const Node *findParam(const Node &wrapper, const QString &name)
{
    for (const Node &child : wrapper.children) {
        if (child.name == name)
            return &child;
    }
    for (const Node &child : wrapper.children) {
        if (child.name.compare(name, Qt::CaseInsensitive) == 0)
            return &child;
    }
    return nullptr;
}

// A value missing from the answer arrives as an invalid QVariant and is written as false or as
// empty text. Base64 has no character that needs escaping.
QString valueText(Type type, const QVariant &value)
{
    switch (type) {
    case Type::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Bytes:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case Type::String:
        break;
    }
    return escapeXml(value.toString());
}

QString envelope(const QString &body, const QString &extraNamespaces = {})
{
    // All three texts go in with one arg call, so a %1 inside the body is not taken for a
    // placeholder, as it would be with chained calls. extraNamespaces must bring its own leading
    // space.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"%1\"%2><SOAP-ENV:Body>%3"
                          "</SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(QLatin1String(EnvelopeNs), extraNamespaces, body);
}

} // namespace

QString escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        // An XML parser turns a bare carriage return into a line feed; the character reference
        // preserves it.
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            // XML 1.0 does not allow these characters even as references, so they are dropped.
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n') || c.unicode() == 0xFFFE
                || c.unicode() == 0xFFFF)
                break;
            out += c;
        }
    }
    return out;
}

Call parseCall(const QByteArray &body)
{
    const Node root = readDocument(body);
    if (root.name != u"Envelope")
        throw clientFault(QStringLiteral("The request is not a SOAP envelope"));
    if (root.ns != QLatin1String(EnvelopeNs))
        throw Fault(QStringLiteral("VersionMismatch"),
                    QStringLiteral("Only SOAP 1.1 envelopes are understood"));

    const Node *soapBody = nullptr;
    for (const Node &child : root.children) {
        if (child.ns != QLatin1String(EnvelopeNs))
            continue;
        if (child.name == u"Header") {
            for (const Node &entry : child.children) {
                // No header is processed here, so one that insists on being understood has to be
                // refused; the others are passed over.
                if (isTrue(attribute(entry, EnvelopeNs, "mustUnderstand")))
                    throw Fault(QStringLiteral("MustUnderstand"),
                                QStringLiteral("Header %1 is not understood").arg(entry.name));
            }
        } else if (child.name == u"Body" && !soapBody) {
            soapBody = &child;
        }
    }
    if (!soapBody || soapBody->children.isEmpty())
        throw clientFault(QStringLiteral("The SOAP envelope has no body"));

    const Node &wrapper = soapBody->children.first();
    const Operation *operation = nullptr;
    // A wrapper without a namespace is accepted too; a foreign namespace leaves operation null and
    // fails like an unknown name.
    if (wrapper.ns.isEmpty() || wrapper.ns == QLatin1String(ServiceNs))
        operation = findOperation(wrapper.name);
    if (!operation)
        throw clientFault(QStringLiteral("Unknown operation %1").arg(wrapper.name));

    // Multi-reference values of the encoded form sit beside the wrapper, found by their id.
    QHash<QString, const Node *> ids;
    for (const Node &child : soapBody->children) {
        const QString id = child.attributes.value(QLatin1String("id")).toString();
        if (!id.isEmpty())
            ids.insert(id, &child);
    }

    Call call;
    call.operation = operation;
    // An encodingStyle on any of the three levels marks the call as encoded; an xsi:type on a
    // parameter value does so below.
    call.encoded = !attribute(wrapper, EnvelopeNs, "encodingStyle").isEmpty()
                   || !attribute(*soapBody, EnvelopeNs, "encodingStyle").isEmpty()
                   || !attribute(root, EnvelopeNs, "encodingStyle").isEmpty();
    for (const Param &param : operation->params) {
        const Node *node = findParam(wrapper, param.name);
        // A missing parameter raises no fault; args simply has no entry for it.
        if (!node)
            continue;
        const Node &value = dereference(*node, ids);
        if (!attribute(value, XsiNs, "type").isEmpty())
            call.encoded = true;
        // The key is the declared spelling, even if findParam matched the element by ignoring
        // case.
        call.args.insert(param.name, decode(param, value));
    }
    return call;
}

QByteArray responseEnvelope(const Operation &operation, const Values &answer, bool encoded)
{
    // The result comes first, then the in-out parameters in declared order; input-only ones are
    // not sent back.
    QList<Param> outputs;
    outputs.append(Param{QLatin1String(ResultName), operation.result});
    for (const Param &param : operation.params) {
        if (param.inOut)
            outputs.append(param);
    }
    QString parts;
    for (const Param &param : outputs) {
        const QString type
            = encoded ? QStringLiteral(" xsi:type=\"%1\"").arg(xsdType(param.type)) : QString();
        parts += QStringLiteral("<%1%2>%3</%1>")
                     .arg(param.name, type, valueText(param.type, answer.value(param.name)));
    }
    const QString style
        = encoded ? QStringLiteral(" SOAP-ENV:encodingStyle=\"%1\"").arg(QLatin1String(EncodingNs))
                  : QString();
    const QString body = QStringLiteral("<NS1:%1Response xmlns:NS1=\"%2\"%3>%4</NS1:%1Response>")
                             .arg(operation.name, QLatin1String(ServiceNs), style, parts);
    // The xsi prefix of the type attributes must be declared on the envelope; a plain answer
    // carries no such attributes and omits both declarations.
    const QString namespaces = encoded ? QStringLiteral(" xmlns:xsd=\"%1\" xmlns:xsi=\"%2\"")
                                             .arg(QLatin1String(XsdNs), QLatin1String(XsiNs))
                                       : QString();
    return envelope(body, namespaces).toUtf8();
}

QByteArray faultEnvelope(const QString &code, const QString &text)
{
    // code comes without a prefix: Client is written as SOAP-ENV:Client. The text is escaped
    // because a fault can quote names taken from the request.
    const QString body = QStringLiteral("<SOAP-ENV:Fault><faultcode>SOAP-ENV:%1</faultcode>"
                                        "<faultstring>%2</faultstring></SOAP-ENV:Fault>")
                             .arg(escapeXml(code), escapeXml(text));
    return envelope(body).toUtf8();
}

} // namespace Soap

} // namespace Web

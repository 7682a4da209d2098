/*
 * Builds the two descriptions of the service, the WSDL and an HTML page, from the table that
 * operations() returns. For each operation wsdlDocument adds to four growing strings, one per WSDL
 * section, and then sets them into the frame of the document. elementDeclaration writes the schema
 * of a request or an answer, and answerParts works out what an answer holds.
 */
#include "wsdl.h"

#include "soapmessage.h"

namespace Web {

namespace Soap {

namespace {

// For Process, the request declares sToken and Params as required and sResult with minOccurs="0";
// in the answer, with request false, sResult has no minOccurs and so must appear.
QString elementDeclaration(const QString &name, const QList<Param> &parts, bool request)
{
    QString sequence;
    for (const Param &part : parts) {
        // In/out values and the optional token need not be sent; answers always carry theirs.
        const bool optional = request && (part.optional || part.inOut);
        sequence += QStringLiteral("<xsd:element name=\"%1\" type=\"%2\"%3/>")
                        .arg(part.name,
                             xsdType(part.type),
                             optional ? QStringLiteral(" minOccurs=\"0\"") : QString());
    }
    return QStringLiteral("<xsd:element name=\"%1\"><xsd:complexType><xsd:sequence>%2"
                          "</xsd:sequence></xsd:complexType></xsd:element>")
        .arg(name, sequence);
}

// The result comes first, then the in/out parameters in their declared order: Process gives return
// and sResult, Test only return. The new Param leaves both flags at false.
QList<Param> answerParts(const Operation &operation)
{
    QList<Param> parts{Param{QLatin1String(ResultName), operation.result}};
    for (const Param &param : operation.params) {
        if (param.inOut)
            parts.append(Param{param.name, param.type});
    }
    return parts;
}

} // namespace

QByteArray wsdlDocument(const QString &soapAddress)
{
    // The sections refer to each other by name, so they are filled in one pass: the binding
    // repeats the port type's operation, which names the messages, which name the elements.
    QString elements;
    QString messages;
    QString portOperations;
    QString bindingOperations;
    for (const Operation &op : operations()) {
        elements += elementDeclaration(op.name, op.params, true);
        elements += elementDeclaration(op.name + QLatin1String("Response"), answerParts(op), false);
        // Each message has a single part that points to a wrapper element, as the document/literal
        // wrapped form requires. For Test these are TestRequest with tns:Test and TestResponse
        // with tns:TestResponse.
        messages += QStringLiteral("<message name=\"%1Request\"><part name=\"parameters\" "
                                   "element=\"tns:%1\"/></message>"
                                   "<message name=\"%1Response\"><part name=\"parameters\" "
                                   "element=\"tns:%1Response\"/></message>")
                        .arg(op.name);
        // Escaped because it is free text. Operation and parameter names go in as they are, so the
        // table may hold only names that are valid in XML.
        const QString documentation = op.documentation.isEmpty()
                                          ? QString()
                                          : QStringLiteral("<documentation>%1</documentation>")
                                                .arg(escapeXml(op.documentation));
        portOperations += QStringLiteral("<operation name=\"%1\">%2<input "
                                         "message=\"tns:%1Request\"/><output "
                                         "message=\"tns:%1Response\"/></operation>")
                              .arg(op.name, documentation);
        // The soapAction comes from the same method that dispatchSoap compares the header with, so
        // a client that follows the WSDL passes that check.
        bindingOperations
            += QStringLiteral("<operation name=\"%1\"><soap:operation soapAction=\"%2\" "
                              "style=\"document\"/><input><soap:body use=\"literal\"/>"
                              "</input><output><soap:body use=\"literal\"/></output>"
                              "</operation>")
                   .arg(op.name, op.soapAction());
    }
    const QString ns = QLatin1String(ServiceNs);
    const QString iface = QLatin1String(Interface);
    // One arg call fills all nine markers, so a percent sign inside an inserted section is not
    // taken for a marker. The address has a literal of its own, with its own %1. The name
    // "%6binding" occurs twice and must stay the same in both places, since the port finds its
    // binding by it.
    const QString text
        = QStringLiteral(
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
              "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
              "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:xsd=\"%1\" "
              "xmlns:tns=\"%2\" name=\"%3\" targetNamespace=\"%2\">"
              "<types><xsd:schema targetNamespace=\"%2\" elementFormDefault=\"unqualified\">%4"
              "</xsd:schema></types>%5"
              "<portType name=\"%6\">%7</portType>"
              "<binding name=\"%6binding\" type=\"tns:%6\"><soap:binding style=\"document\" "
              "transport=\"http://schemas.xmlsoap.org/soap/http\"/>%8</binding>"
              "<service name=\"%3\"><port name=\"%9\" binding=\"tns:%6binding\">")
              .arg(QLatin1String(XsdNs),
                   ns,
                   QLatin1String(ServiceName),
                   elements,
                   messages,
                   iface,
                   portOperations,
                   bindingOperations,
                   QLatin1String(PortName))
          + QStringLiteral("<soap:address location=\"%1\"/></port></service></definitions>")
                .arg(escapeXml(soapAddress));
    // The bytes must be UTF-8, as the XML declaration and the content type say.
    return text.toUtf8();
}

QByteArray servicePage(const QString &wsdlAddress)
{
    QString list;
    for (const Operation &op : operations())
        list += QStringLiteral("<li>%1</li>").arg(op.name);
    // The address lands in a quoted href, so its quotes and ampersands have to be escaped; the
    // other values are constants of the service.
    const QString text
        = QStringLiteral(
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>TintoraWeb</title></head>"
              "<body><h1>TintoraWeb</h1><table border=\"1\" cellpadding=\"4\">"
              "<tr><th>Port type</th><th>Namespace URI</th><th>WSDL</th></tr>"
              "<tr><td>%1<ul>%2</ul></td><td>%3</td><td><a href=\"%4\">WSDL for %1</a></td></tr>"
              "</table></body></html>")
              .arg(
                  QLatin1String(Interface), list, QLatin1String(ServiceNs), escapeXml(wsdlAddress));
    return text.toUtf8();
}

} // namespace Soap

} // namespace Web

/*
 * Turns one HTTP request into one response. handle picks the page, the WSDL or the SOAP dispatcher
 * by path, and baseAddress supplies the address that the first two publish. dispatchSoap decodes
 * the body, compares the SOAPAction, runs the operation and encodes its answer, turning exceptions
 * into fault envelopes.
 */
#include "webmodule.h"

#include "soapmessage.h"
#include "wsdl.h"

#include <QRegularExpression>

namespace Web {

namespace {

const QByteArray XmlType = "text/xml; charset=utf-8";

// Client and Server faults alike go out with status 500.
WebResponse fault(const QString &code, const QString &text)
{
    return {500, XmlType, Soap::faultEnvelope(code, text), {}};
}

WebResponse notFound()
{
    return {404, "text/plain; charset=utf-8", "Not Found", {}};
}

// Letters, digits, dots, dashes, an optional port and bracketed IPv6: anything else in the
// Host header is not echoed into the WSDL.
bool isPlainHost(const QString &host)
{
    // Accepts "[::1]:8080" and "web-1:80", but neither an empty host nor one with a slash or a
    // quote.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9._-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"));
    return host.size() <= 255 && pattern.match(host).hasMatch();
}

} // namespace

WebModule::WebModule(ITintoraWeb &service)
    : m_service(service)
{}

QString WebModule::baseAddress(const WebRequest &request)
{
    QString host = request.host.trimmed();
    if (!isPlainHost(host)) {
        // A colon in the server name means IPv6, which needs brackets in a URL: "::1" with port
        // "8080" becomes "[::1]:8080". Port 80 is left out as the default of http.
        host = request.serverName.contains(u':') ? u'[' + request.serverName + u']'
                                                 : request.serverName;
        if (!request.serverPort.isEmpty() && request.serverPort != u"80")
            host += u':' + request.serverPort;
    }
    return QStringLiteral("http://") + host + request.scriptName;
}

WebResponse WebModule::handle(const WebRequest &request) const
{
    // Lowered for comparison only; the published addresses keep the spelling of Soap::Interface.
    const QString path = request.pathInfo.toLower();
    const QString base = baseAddress(request);
    const QString wsdlAddress = base + QStringLiteral("/wsdl/") + QLatin1String(Soap::Interface);
    if (path.isEmpty() || path == u"/" || path == u"/wsdl" || path == u"/wsdl/")
        return {200, "text/html; charset=utf-8", Soap::servicePage(wsdlAddress), {}};
    if (path == QStringLiteral("/wsdl/") + QString::fromLatin1(Soap::Interface).toLower()) {
        const QString soapAddress
            = base + QStringLiteral("/soap/") + QLatin1String(Soap::Interface);
        return {200, XmlType, Soap::wsdlDocument(soapAddress), {}};
    }
    if (path == u"/soap" || path == u"/soap/"
        || path == QStringLiteral("/soap/") + QString::fromLatin1(Soap::Interface).toLower()) {
        if (request.method != u"POST")
            return {405, "text/plain; charset=utf-8", "Method Not Allowed", "POST"};
        return dispatchSoap(request);
    }
    return notFound();
}

WebResponse WebModule::dispatchSoap(const WebRequest &request) const
{
    try {
        const Soap::Call call = Soap::parseCall(request.body);
        QString action = request.soapAction.trimmed();
        // The size check keeps a lone quote mark, which both starts and ends the text, from being
        // taken for a pair.
        if (action.size() >= 2 && action.startsWith(u'"') && action.endsWith(u'"'))
            action = action.mid(1, action.size() - 2);
        // Compared before invoke, so a mismatch runs nothing. The comparison is case-sensitive,
        // and an empty header fails too; Test needs "urn:TintoraWebIntf-ITintoraWeb#Test".
        if (action != call.operation->soapAction()) {
            return fault(QStringLiteral("Client"),
                         QStringLiteral("SOAPAction \"%1\" does not name the operation %2")
                             .arg(action, call.operation->name));
        }
        const Soap::Values answer
            = call.operation->invoke(m_service, call.args, CallerInfo{request.remoteAddress});
        return {200, XmlType, Soap::responseEnvelope(*call.operation, answer, call.encoded), {}};
    } catch (const Soap::Fault &error) {
        // Fault derives from std::runtime_error, so this handler must precede the one for
        // std::exception, or its code and text would be lost.
        return fault(error.code(), error.text());
    } catch (const ServiceFault &error) {
        return fault(QStringLiteral("Server"), error.text());
    } catch (const std::exception &) {
        // The caller gets a general text; the exception's own message is not passed on.
        return fault(QStringLiteral("Server"),
                     QStringLiteral("The service failed to run the call"));
    }
}

} // namespace Web

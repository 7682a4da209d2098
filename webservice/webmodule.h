#pragma once

#include "itintoraweb.h"

#include <QByteArray>
#include <QString>

namespace Web {

struct WebRequest
{
    QString method;
    QString pathInfo;   // the path below the library, "/soap/ITintoraWeb" and the like
    QString host;       // the Host header
    QString scriptName; // the path of the library, "/WebService/TintoraWeb.dll"
    QString serverName; // the local address and port, for a request without a usable Host
    QString serverPort;
    QString remoteAddress;
    QString soapAction; // the SOAPAction header, quotes and all
    QByteArray body;
};

struct WebResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray allow; // the Allow header of a 405
};

// Routes one HTTP request: "/" (and "/wsdl") to the service page, "/wsdl/ITintoraWeb" to the
// WSDL, "/soap..." to the SOAP dispatcher that runs an operation of the service. Paths are
// matched without regard to letter case. A SOAP call runs only when its SOAPAction header (with
// or without quotes) names the operation of its body, as the WSDL publishes it; anything else is
// a Client fault. Safe to use from several threads at a time.
class WebModule
{
public:
    explicit WebModule(ITintoraWeb &service);

    WebResponse handle(const WebRequest &request) const;

    // "http://host/WebService/TintoraWeb.dll" as the caller reached it.
    static QString baseAddress(const WebRequest &request);

private:
    WebResponse dispatchSoap(const WebRequest &request) const;

    ITintoraWeb &m_service;
};

} // namespace Web

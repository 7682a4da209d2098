#pragma once

#include <QByteArray>
#include <QString>

namespace Web {

namespace Soap {

// The document/literal wrapped WSDL of the service, built from the operation table; its port
// address is soapAddress (the caller's view of the service's SOAP endpoint).
QByteArray wsdlDocument(const QString &soapAddress);

// The HTML page that lists the published interfaces, their operations and WSDL links.
QByteArray servicePage(const QString &wsdlAddress);

} // namespace Soap

} // namespace Web

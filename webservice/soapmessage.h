#pragma once

#include "soapoperations.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace Web {

namespace Soap {

// A request the service cannot run; answered as a SOAP fault with the given code ("Client" for
// a faulty message, "Server" for a failure of the service, "MustUnderstand", "VersionMismatch").
class Fault : public std::runtime_error
{
public:
    Fault(const QString &code, const QString &text)
        : std::runtime_error(text.toStdString())
        , m_code(code)
    {}
    QString code() const { return m_code; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString m_code;
};

// One decoded call: the operation and its arguments. Both the document/literal wrapped form
// (the wrapper element named after the operation) and the rpc/encoded form (the same element,
// with typing attributes and multi-reference values) decode to this.
struct Call
{
    const Operation *operation = nullptr;
    Values args;          // parameters the call carried, decoded by their type
    bool encoded = false; // the caller used SOAP encoding; the answer is typed the same way
};

// Decodes a SOAP 1.1 request; throws Fault for anything that is not a well-formed SOAP 1.1
// call of a published operation.
Call parseCall(const QByteArray &body);

// The answer envelope of an operation.
QByteArray responseEnvelope(const Operation &operation, const Values &answer, bool encoded);
// A fault envelope (sent with HTTP status 500).
QByteArray faultEnvelope(const QString &code, const QString &text);

// Text as XML character data or attribute value: &, <, >, quotes and CR escaped; characters
// that XML 1.0 cannot carry are left out.
QString escapeXml(const QString &text);

} // namespace Soap

} // namespace Web

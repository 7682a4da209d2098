#pragma once

#include "itintoraweb.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace Web {

namespace Soap {

inline constexpr const char *EnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char *EncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char *XsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char *XsiNs = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char *ServiceNs = "urn:TintoraWebIntf-ITintoraWeb";
inline constexpr const char *Interface = "ITintoraWeb";
inline constexpr const char *ServiceName = "ITintoraWebservice";
inline constexpr const char *PortName = "ITintoraWebPort";
inline constexpr const char *ResultName = "return";

enum class Type { String, Boolean, Bytes };

struct Param
{
    QString name;
    Type type;
    bool inOut = false;    // also part of the answer
    bool optional = false; // may be left out of a call
};

// Decoded arguments by parameter name: QString for texts, QByteArray for bytes.
using Values = QMap<QString, QVariant>;

struct Operation
{
    QString name;
    QList<Param> params;
    Type result;
    // Runs the operation; returns the answer: the result under "return" and every in/out param.
    Values (*invoke)(ITintoraWeb &service, const Values &args, const CallerInfo &caller);
    // What the WSDL says of the operation beyond its types; empty for none.
    QString documentation = {};

    QString soapAction() const { return QStringLiteral("%1#%2").arg(ServiceNs, name); }
};

// The published operations in their published order.
const QList<Operation> &operations();
const Operation *findOperation(const QString &name);

QString xsdType(Type type); // "xsd:string", ...

} // namespace Soap

} // namespace Web

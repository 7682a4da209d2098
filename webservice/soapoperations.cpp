/*
 * Keeps the table of SOAP operations and ties each one to a method of ITintoraWeb. An entry's
 * function takes the decoded arguments out of Values by name, calls the service and packs the
 * result, with any in/out value, into new Values. wsdlDocument and servicePage walk the same table
 * through operations(), so what is published and what runs come from one entry.
 */
#include "soapoperations.h"

namespace Web {

namespace Soap {

namespace {

// An argument that the call left out gives an empty string, because QMap::value returns an invalid
// QVariant for an unknown key. A missing sToken thus reaches the service as an empty token.
QString text(const Values &args, const char *name)
{
    return args.value(QLatin1String(name)).toString();
}

QByteArray bytes(const Values &args, const char *name)
{
    return args.value(QLatin1String(name)).toByteArray();
}

// The token of the attachment operations is an addition of this service: a trailing optional
// element, so that a call naming only the original parameters still decodes (and is refused).
const Param AttachmentToken{QStringLiteral("sToken"), Type::String, false, true};
// Has to stand before Operations: objects of one source file are initialized in order of
// definition, and the table copies this text.
const QString AttachmentTokenNote = QStringLiteral(
    "sToken: the token that the login answers (Process, function 100001, operation 200103, in "
    "sResult). Attachments are sent and fetched for logged-in users only: without a valid token "
    "the call answers false and stores or returns nothing.");

// The functions capture nothing, since invoke is a plain function pointer. The keys they return
// must match what answerParts declares: ResultName plus the name of each in/out parameter.
const QList<Operation> Operations = {
    {QStringLiteral("Test"),
     {{QStringLiteral("sInput"), Type::String}},
     Type::String,
     [](ITintoraWeb &service, const Values &args, const CallerInfo &) {
         return Values{{ResultName, service.test(text(args, "sInput"))}};
     }},
    {QStringLiteral("Process"),
     {{QStringLiteral("sToken"), Type::String},
      {QStringLiteral("Params"), Type::String},
      {QStringLiteral("sResult"), Type::String, true}},
     Type::Boolean,
     [](ITintoraWeb &service, const Values &args, const CallerInfo &caller) {
         // Starts as the caller's sResult; the service may overwrite it. It goes into the answer
         // even when ok is false, which is how an error text reaches the caller.
         QString result = text(args, "sResult");
         const bool ok
             = service.process(text(args, "sToken"), text(args, "Params"), result, caller);
         return Values{{ResultName, ok}, {QStringLiteral("sResult"), result}};
     }},
    {QStringLiteral("Request"),
     {{QStringLiteral("sToken"), Type::String},
      {QStringLiteral("Params"), Type::String},
      {QStringLiteral("sResult"), Type::String, true}},
     Type::Boolean,
     [](ITintoraWeb &service, const Values &args, const CallerInfo &caller) {
         QString result = text(args, "sResult");
         const bool ok
             = service.request(text(args, "sToken"), text(args, "Params"), result, caller);
         return Values{{ResultName, ok}, {QStringLiteral("sResult"), result}};
     }},
    {QStringLiteral("DataSynch"),
     {{QStringLiteral("Params"), Type::String}},
     Type::Boolean,
     [](ITintoraWeb &service, const Values &args, const CallerInfo &caller) {
         return Values{{ResultName, service.dataSynch(text(args, "Params"), caller)}};
     }},
    {QStringLiteral("SendAttachment"),
     {{QStringLiteral("sFileName"), Type::String},
      {QStringLiteral("Attachment"), Type::Bytes},
      AttachmentToken},
     Type::Boolean,
     [](ITintoraWeb &service, const Values &args, const CallerInfo &) {
         // The token comes first here although it is published last.
         const bool ok = service.sendAttachment(
             text(args, "sToken"), text(args, "sFileName"), bytes(args, "Attachment"));
         return Values{{ResultName, ok}};
     },
     AttachmentTokenNote},
    {QStringLiteral("GetAttachment"),
     {{QStringLiteral("sFileName"), Type::String},
      {QStringLiteral("Attachment"), Type::Bytes, true},
      AttachmentToken},
     Type::Boolean,
     [](ITintoraWeb &service, const Values &args, const CallerInfo &) {
         QByteArray attachment = bytes(args, "Attachment");
         const bool ok
             = service.getAttachment(text(args, "sToken"), text(args, "sFileName"), attachment);
         return Values{{ResultName, ok}, {QStringLiteral("Attachment"), attachment}};
     },
     AttachmentTokenNote},
};

} // namespace

const QList<Operation> &operations()
{
    return Operations;
}

const Operation *findOperation(const QString &name)
{
    for (const Operation &operation : Operations) {
        // The match is case-sensitive. The pointer stays valid because the constant list never
        // changes after its initialization.
        if (operation.name == name)
            return &operation;
    }
    return nullptr;
}

QString xsdType(Type type)
{
    switch (type) {
    case Type::String:
        return QStringLiteral("xsd:string");
    case Type::Boolean:
        return QStringLiteral("xsd:boolean");
    case Type::Bytes:
        return QStringLiteral("xsd:base64Binary");
    }
    // Reached only by a value outside the three enumerators.
    return QStringLiteral("xsd:string");
}

} // namespace Soap

} // namespace Web

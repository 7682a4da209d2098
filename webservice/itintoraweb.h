#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace Web {

// Raised by an operation whose call must fail as a whole (answered as a SOAP fault).
class ServiceFault : public std::runtime_error
{
public:
    explicit ServiceFault(const QString &text)
        : std::runtime_error(text.toStdString())
    {}
    QString text() const { return QString::fromStdString(what()); }
};

// What the transport knows about the caller of one operation.
struct CallerInfo
{
    QString remoteAddress;
};

// The operations the web service publishes, in their published order. The SOAP layer decodes a
// call, runs one of these and encodes the answer; it knows nothing of sessions or databases.
class ITintoraWeb
{
public:
    virtual ~ITintoraWeb() = default;

    virtual QString test(const QString &input) = 0;
    virtual bool
    process(const QString &token, const QString &params, QString &result, const CallerInfo &caller)
        = 0;
    virtual bool
    request(const QString &token, const QString &params, QString &result, const CallerInfo &caller)
        = 0;
    virtual bool dataSynch(const QString &params, const CallerInfo &caller) = 0;
    virtual bool
    sendAttachment(const QString &token, const QString &fileName, const QByteArray &attachment)
        = 0;
    virtual bool
    getAttachment(const QString &token, const QString &fileName, QByteArray &attachment)
        = 0;
};

} // namespace Web

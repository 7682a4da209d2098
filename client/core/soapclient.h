#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace Client {

// The client's binding of the web service interface ITintoraWeb: SOAP 1.1, document/literal
// wrapped, over HTTP. Every call waits (CallWait: the windows keep painting, a long wait shows
// the progress dialog) until the answer arrives, the timeout passes or the user stops waiting.
// A failed call (no connection, timeout, stopped, an HTTP or SOAP fault, an answer that is not a
// reply) throws TransportError.
class SoapClient
{
public:
    static QString serviceNamespace(); // "urn:TintoraWebIntf-ITintoraWeb"
    // "http://<host>/WebService/TintoraWeb.dll/soap/ITintoraWeb"; host may carry ":port".
    static QUrl endpointFor(const QString &host);

    explicit SoapClient(const QUrl &endpoint, int timeoutMs = 30000);

    const QUrl &endpoint() const { return m_endpoint; }

    QString test(const QString &input);
    bool process(const QString &token, const QString &params, QString &result);
    bool request(const QString &token, const QString &params, QString &result);
    bool dataSynch(const QString &params);
    // The session token travels last: the service lets only a logged-in caller at attachments.
    bool
    sendAttachment(const QString &fileName, const QByteArray &attachment, const QString &token);
    bool getAttachment(const QString &fileName, QByteArray &attachment, const QString &token);

private:
    struct Part
    {
        QString name;
        QString value;
    };
    // Sends one operation; answers the children of the response element by name.
    QMap<QString, QString> call(const QString &operation, const QList<Part> &parts);
    static bool flag(const QMap<QString, QString> &answer);

    QUrl m_endpoint;
    int m_timeoutMs;
    QNetworkAccessManager m_network;
};

} // namespace Client

/*
 * Sends web service operations as SOAP envelopes over HTTP POST and turns the answers into maps
 * from element name to text. Each public operation lists its parts in order and passes them to
 * call(), which builds the envelope, waits for the reply, sorts out the failures and lets
 * parseAnswer() read the XML. The operations with a yes or no result then read it through flag().
 * Failures on this path surface as TransportError, so a returned value means that the server gave
 * a readable answer.
 */
#include "soapclient.h"

#include "callwait.h"
#include "transporterror.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Client {

namespace {

// Used for writing only; parseAnswer() goes by local names and accepts any prefix or namespace.
const QString EnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
// 256 MiB, or 268435456 bytes, compared with the bytes received while the download is still
// running.
constexpr qint64 MaxAnswerBytes = 256ll * 1024 * 1024;

// Builds the request as Envelope, Body, the operation element and one child per part. The children
// are written without a namespace; only the operation element carries the service's.
QByteArray
envelope(const QString &operation, const QString &ns, const QList<QPair<QString, QString>> &parts)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.writeStartDocument();
    writer.writeNamespace(EnvelopeNamespace, QStringLiteral("soap"));
    writer.writeStartElement(EnvelopeNamespace, QStringLiteral("Envelope"));
    writer.writeStartElement(EnvelopeNamespace, QStringLiteral("Body"));
    // The Body tag is still open at this point, so the declaration lands on Body and the operation
    // element can use the prefix.
    writer.writeNamespace(ns, QStringLiteral("ns"));
    writer.writeStartElement(ns, operation);
    for (const auto &part : parts) {
        writer.writeStartElement(part.first);
        QString value = part.second;
        // Carriage returns are written as references so the server reads them back as sent.
        const QStringList pieces = value.split(QLatin1Char('\r'));
        // The text a, CR, LF, b splits into "a" and LF plus "b", with the reference written
        // between them. A raw CR LF would reach the reader as a single LF under XML's line end
        // rules. An empty value gives one empty piece, so its element is still written.
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                writer.writeEntityReference(QStringLiteral("#13"));
            writer.writeCharacters(pieces.at(i));
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return body;
}

// The children of the first element inside the SOAP Body, by local name; a Fault throws.
QMap<QString, QString> parseAnswer(const QByteArray &bytes, const QString &operation)
{
    QXmlStreamReader reader(bytes);
    QMap<QString, QString> answer;
    // Counts the open elements. In a usual answer Envelope is 1, Body 2, the response or Fault 3
    // and its parts 4, which is why the tests below use bodyDepth + 1 and bodyDepth + 2.
    int depth = 0;
    int bodyDepth = -1;
    bool inResponse = false;
    bool sawResponse = false;
    bool fault = false;
    QString faultText;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = reader.name().toString();
            if (bodyDepth < 0 && name == QLatin1String("Body")) {
                bodyDepth = depth;
            } else if (bodyDepth > 0 && depth == bodyDepth + 1) {
                sawResponse = true;
                inResponse = true;
                fault = name == QLatin1String("Fault");
            } else if (inResponse && depth == bodyDepth + 2) {
                // Reads up to and including the part's end tag, so the EndElement branch does not
                // see that tag and the depth must be lowered here. Without that, the following
                // parts would count as one level too deep and be skipped. Text of nested elements
                // is joined into the value.
                const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
                if (fault) {
                    if (name == QLatin1String("faultstring"))
                        faultText = text;
                } else {
                    // A repeated name keeps the last value.
                    answer.insert(name, text);
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (inResponse && depth == bodyDepth + 1)
                inResponse = false;
            --depth;
        }
    }
    // The loop also ends on malformed or cut-off XML, so this check comes first and a partly
    // filled map is not returned.
    if (reader.hasError())
        throw TransportError(QStringLiteral("无效的服务应答: ") + reader.errorString());
    if (fault)
        throw TransportError(faultText.isEmpty() ? QStringLiteral("服务端错误") : faultText);
    // Reached by well-formed XML that has no Body, or a Body without child elements.
    if (!sawResponse)
        throw TransportError(QStringLiteral("服务应答中没有%1的结果").arg(operation));
    return answer;
}

} // namespace

QString SoapClient::serviceNamespace()
{
    return QStringLiteral("urn:TintoraWebIntf-ITintoraWeb");
}

// An empty host gives a URL without a host, which call() rejects before anything is sent.
QUrl SoapClient::endpointFor(const QString &host)
{
    return QUrl(
        QStringLiteral("http://%1/WebService/TintoraWeb.dll/soap/ITintoraWeb").arg(host.trimmed()));
}

SoapClient::SoapClient(const QUrl &endpoint, int timeoutMs)
    : m_endpoint(endpoint)
    , m_timeoutMs(timeoutMs)
{}

// The reply belongs to m_network, so this object must stay alive until the wait is over;
// Transport::webService() hands out shared pointers for that reason.
QMap<QString, QString> SoapClient::call(const QString &operation, const QList<Part> &parts)
{
    if (!m_endpoint.isValid() || m_endpoint.host().isEmpty())
        throw TransportError(QStringLiteral("无效的服务地址: ") + m_endpoint.toString());
    QList<QPair<QString, QString>> pairs;
    for (const Part &part : parts)
        pairs.append({part.name, part.value});

    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/xml; charset=utf-8"));
    // The value is sent with its quotes, for example "urn:TintoraWebIntf-ITintoraWeb#Test".
    request.setRawHeader("SOAPAction",
                         QStringLiteral("\"%1#%2\"").arg(serviceNamespace(), operation).toUtf8());
    // This timer runs out when no data moves for that long. The deadline given to CallWait below
    // covers the whole call, so an answer that trickles in is bounded too.
    request.setTransferTimeout(m_timeoutMs);
    // A redirect is not followed; its 3xx status is refused by the status check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = m_network.post(request, envelope(operation, serviceNamespace(), pairs));
    bool tooLarge = false;
    // Aborting ends the reply with a cancel error like other aborts, so tooLarge is what selects
    // the right message below.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > MaxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    const bool waited
        = CallWait::wait([reply] { return reply->isFinished(); }, QDeadlineTimer(m_timeoutMs));
    // Whether the reply finished decides, not the result of the wait: a finished reply is read in
    // either case. An unfinished one with waited false was stopped by the user; with waited true
    // it ran out of time.
    const bool timedOut = !reply->isFinished();
    if (timedOut) {
        reply->abort();
        if (!waited) {
            reply->deleteLater();
            throw TransportError(CallWait::stoppedText());
        }
    }

    // An aborted reply may already be closed, and then there is nothing to read.
    const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // Stays 0 when no HTTP answer came, so a connection failure ends in the network's own error
    // text.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Everything needed has been copied by now, so the throws below do not leak the reply.
    reply->deleteLater();

    if (timedOut || error == QNetworkReply::TimeoutError
        || error == QNetworkReply::OperationCanceledError)
        throw TransportError(tooLarge ? QStringLiteral("服务应答过大")
                                      : QStringLiteral("服务调用超时: ") + operation);
    // A SOAP fault comes with status 500; anything else that failed has no answer to read.
    if (error != QNetworkReply::NoError && status != 500)
        throw TransportError(errorText);
    if (status != 200 && status != 500)
        throw TransportError(QStringLiteral("服务应答状态 %1").arg(status));
    return parseAnswer(bytes, operation);
}

// Ignores case and outer spaces, so " True " counts as true. A missing "return" reads as empty
// text and throws, which keeps a broken answer apart from a plain false.
bool SoapClient::flag(const QMap<QString, QString> &answer)
{
    const QString value = answer.value(QStringLiteral("return")).trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    throw TransportError(QStringLiteral("无效的服务应答"));
}

// The presence of "return" is tested on its own, so an empty answer is passed on while a missing
// one throws.
QString SoapClient::test(const QString &input)
{
    const auto answer = call(QStringLiteral("Test"), {{QStringLiteral("sInput"), input}});
    if (!answer.contains(QStringLiteral("return")))
        throw TransportError(QStringLiteral("无效的服务应答"));
    return answer.value(QStringLiteral("return"));
}

// result goes both ways: its current text is sent as sResult and then replaced from the answer,
// also when the server answers false. If the call or flag() throws, it keeps its old text.
bool SoapClient::process(const QString &token, const QString &params, QString &result)
{
    const auto answer = call(QStringLiteral("Process"),
                             {{QStringLiteral("sToken"), token},
                              {QStringLiteral("Params"), params},
                              {QStringLiteral("sResult"), result}});
    const bool ok = flag(answer);
    result = answer.value(QStringLiteral("sResult"));
    return ok;
}

// Treats result just as process() does; only the operation name differs.
bool SoapClient::request(const QString &token, const QString &params, QString &result)
{
    const auto answer = call(QStringLiteral("Request"),
                             {{QStringLiteral("sToken"), token},
                              {QStringLiteral("Params"), params},
                              {QStringLiteral("sResult"), result}});
    const bool ok = flag(answer);
    result = answer.value(QStringLiteral("sResult"));
    return ok;
}

bool SoapClient::dataSynch(const QString &params)
{
    return flag(call(QStringLiteral("DataSynch"), {{QStringLiteral("Params"), params}}));
}

// Base64 is pure ASCII, so fromLatin1 loses nothing. The text grows by a third: 3 MiB of data
// travel as 4 MiB.
bool SoapClient::sendAttachment(const QString &fileName,
                                const QByteArray &attachment,
                                const QString &token)
{
    return flag(call(QStringLiteral("SendAttachment"),
                     {{QStringLiteral("sFileName"), fileName},
                      {QStringLiteral("Attachment"), QString::fromLatin1(attachment.toBase64())},
                      {QStringLiteral("sToken"), token}}));
}

// attachment is replaced only when the server answers true and the data decodes; on false or a
// throw it keeps its content.
bool SoapClient::getAttachment(const QString &fileName,
                               QByteArray &attachment,
                               const QString &token)
{
    const auto answer = call(QStringLiteral("GetAttachment"),
                             {{QStringLiteral("sFileName"), fileName},
                              {QStringLiteral("Attachment"), QString()},
                              {QStringLiteral("sToken"), token}});
    const bool ok = flag(answer);
    if (ok) {
        QByteArray base64 = answer.value(QStringLiteral("Attachment")).toLatin1();
        // The strict decoding below stops at any character outside the alphabet, so line breaks
        // and spaces in the text must go first.
        base64.replace(' ', "").replace('\r', "").replace('\n', "").replace('\t', "");
        const auto decoded
            = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw TransportError(QStringLiteral("无效的附件数据"));
        attachment = *decoded;
    }
    return ok;
}

} // namespace Client

#include "fakesoapserver.h"

#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

FakeSoapServer::Call parseCall(const QByteArray &head, const QByteArray &body)
{
    FakeSoapServer::Call call;
    const QList<QByteArray> lines = head.split('\n');
    call.path = QString::fromLatin1(lines.value(0).split(' ').value(1));
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "soapaction")
            call.soapAction = line.mid(colon + 1).trimmed();
    }
    QXmlStreamReader reader(body);
    int depth = 0;
    int bodyDepth = -1;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = reader.name().toString();
            if (name == "Body" && bodyDepth < 0) {
                bodyDepth = depth;
            } else if (bodyDepth > 0 && depth == bodyDepth + 1) {
                call.operation = name;
            } else if (bodyDepth > 0 && depth == bodyDepth + 2) {
                call.parts.insert(name, reader.readElementText());
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return call;
}

} // namespace

FakeSoapServer::FakeSoapServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeSoapServer::onNewConnection);
    m_handler = [](const Call &call) {
        if (call.operation == "Test")
            return reply("Test", {{"return", "OK"}});
        return fault("no handler");
    };
}

QString FakeSoapServer::host() const
{
    return QString("127.0.0.1:%1").arg(m_server.serverPort());
}

int FakeSoapServer::count(const QString &operation) const
{
    int n = 0;
    for (const Call &call : m_calls)
        n += call.operation == operation ? 1 : 0;
    return n;
}

FakeSoapServer::Answer FakeSoapServer::reply(const QString &operation,
                                             const QList<QPair<QString, QString>> &parts)
{
    const QString env = "http://schemas.xmlsoap.org/soap/envelope/";
    const QString ns = "urn:TintoraWebIntf-ITintoraWeb";
    Answer answer;
    QXmlStreamWriter w(&answer.body);
    w.writeStartDocument();
    w.writeNamespace(env, "SOAP-ENV");
    w.writeNamespace(ns, "NS1");
    w.writeStartElement(env, "Envelope");
    w.writeStartElement(env, "Body");
    w.writeStartElement(ns, operation + "Response");
    for (const auto &part : parts)
        w.writeTextElement(part.first, part.second);
    w.writeEndDocument();
    return answer;
}

FakeSoapServer::Answer FakeSoapServer::fault(const QString &text)
{
    Answer answer;
    answer.status = 500;
    answer.body = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
                  "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                  "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>"
                  + text.toUtf8()
                  + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return answer;
}

void FakeSoapServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeSoapServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = buffer.left(headEnd);
    int length = 0;
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    }
    if (buffer.size() < headEnd + 4 + length)
        return;
    const Call call = parseCall(head, buffer.mid(headEnd + 4, length));
    buffer.clear();
    m_calls.append(call);
    const Answer answer = m_handler(call);
    if (answer.silent)
        return;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status)
                          + (answer.status == 200 ? " OK" : " Error")
                          + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
                          + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n"
                          + answer.body;
    const auto send = [socket, response] {
        socket->write(response);
        socket->disconnectFromHost();
    };
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket, send);
    else
        send();
}

/*
 * Logs clients in to a server on this machine over one of two wires, JSON-RPC messages framed by a
 * length header or SOAP calls over HTTP, and reads the answers back. The blocking path performs
 * one login, times it and returns its token or the reason it got none. The event-driven path sends
 * one wrong password at a time, the next when an answer arrives, and reconnects until enough of
 * them were refused as wrong. Both paths share the same steps: pick the source address, send the
 * wire's greeting, send login calls, and feed received bytes to a reader that cuts them into
 * answers.
 */
#include "passwordguesser.h"

#include "envelope.h"
#include "paramdoc.h"
#include "protocol.h"
#include "rpcprotocol.h"
#include "textcodec.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QXmlStreamReader>

using namespace Common;

namespace {

// The length counts the bytes of the encoded body, so it is taken after the JSON is serialised; a
// count of characters would fall short for non-ASCII text.
QByteArray callFrame(int id, const QString &method, const QJsonObject &params)
{
    const QByteArray body
        = QJsonDocument(
              QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}})
              .toJson(QJsonDocument::Compact);
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QString loginDocument(const QString &uid, const QString &password)
{
    QString doc;
    ParamDoc::setParam(doc, Protocol::Element::Function, Protocol::Function::System);
    ParamDoc::setParam(doc, Protocol::Element::Operation, Protocol::SystemOp::Login);
    ParamDoc::setParam(doc, Protocol::Element::Version, "7.5");
    ParamDoc::setParam(doc, Protocol::Element::UserId, uid);
    // The password goes into the document as its MD5 hex digest, never as plain text.
    ParamDoc::setParam(doc, Protocol::Element::Password, md5Hex(password));
    return Envelope::pack(doc);
}

QByteArray connectFrame()
{
    return callFrame(
        1,
        QStringLiteral("Connect"),
        {{"ProgID", "TintoraSvr.Tintora"}, {"CLSID", "{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}"}});
}

// A login as the SOAP Process call, on a connection kept open.
QByteArray soapLogin(const QString &uid, const QString &password)
{
    // Escaping lets the login document travel as the text of Params instead of as child elements.
    // It must come before the carriage returns are replaced, or the ampersand of the character
    // reference would be escaped too.
    QString params = loginDocument(uid, password).toHtmlEscaped();
    // An XML parser turns a literal CR LF into a single LF, so a carriage return survives only as
    // a character reference.
    params.replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
    const QByteArray body = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<s:Body><t:Process xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\">"
                            "<sToken></sToken><Params>"
                            + params.toUtf8()
                            + "</Params><sResult></sResult></t:Process></s:Body></s:Envelope>";
    return "POST /WebService/TintoraWeb.dll/soap/ITintoraWeb HTTP/1.1\r\nHost: x\r\n"
           "SOAPAction: \"urn:TintoraWebIntf-ITintoraWeb#Process\"\r\n"
           "Content-Type: text/xml\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What a connection of the wire sends first, before its calls.
QByteArray greeting(Wire wire, const QString &address)
{
    // Only the RPC greeting gets an answer to wait for. Plain SOAP sends nothing first, and the
    // PROXY line has to precede the first HTTP request on its connection.
    switch (wire) {
    case Wire::Rpc:
        return connectFrame();
    case Wire::Soap:
        break;
    case Wire::SoapProxied:
        return "PROXY TCP4 " + address.toLatin1() + " 127.0.0.1 40000 80\r\n";
    }
    return {};
}

QByteArray loginCall(Wire wire, int id, const QString &uid, const QString &password)
{
    // The id is used by RPC alone; a SOAP answer belongs to its call by order on the connection.
    if (wire == Wire::Rpc)
        return callFrame(id, QStringLiteral("Process"), {{"Params", loginDocument(uid, password)}});
    return soapLogin(uid, password);
}

} // namespace

// The replies on a connection of either wire, one call's answer at a time.
class ReplyReader
{
public:
    explicit ReplyReader(Wire wire)
        : m_wire(wire)
    {}

    void append(const QByteArray &bytes)
    {
        if (m_wire == Wire::Rpc)
            m_frames.append(bytes);
        else
            m_http += bytes;
    }

    // The next complete answer: whether the call returned true, and its sResult text.
    bool next(bool *ok, QString *result)
    {
        // False means that no whole answer is buffered yet: append more bytes and ask again. What
        // has arrived so far is kept.
        if (m_wire == Wire::Rpc) {
            QByteArray body;
            if (m_frames.next(body) != Rpc::FrameReader::Event::Frame)
                return false;
            // Missing members read as false and an empty string, so a reply without a result
            // object counts as a refused call with no text.
            const QJsonObject values
                = QJsonDocument::fromJson(body).object().value("result").toObject();
            *ok = values.value("bRet").toBool();
            *result = values.value("sResult").toString();
            return true;
        }
        const qsizetype headerEnd = m_http.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        // Stays 0 when no Content-Length header is found; the answer then has an empty body and
        // reads as refused.
        qsizetype length = 0;
        for (const QByteArray &line : m_http.left(headerEnd).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // The 4 is the blank line's CR LF CR LF. With headerEnd at 120 and a length of 300, the
        // answer is whole at 424 bytes.
        if (m_http.size() < headerEnd + 4 + length)
            return false;
        const QByteArray body = m_http.mid(headerEnd + 4, length);
        // Removes just this answer, so the start of a following one stays for the next call.
        m_http.remove(0, headerEnd + 4 + length);
        *ok = false;
        result->clear();
        QXmlStreamReader xml(body);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // The name is compared without its namespace prefix, so the server may choose any
            // prefix.
            if (xml.name() == QLatin1String("return"))
                *ok = xml.readElementText() == QLatin1String("true");
            else if (xml.name() == QLatin1String("sResult"))
                *result = xml.readElementText();
        }
        return true;
    }

private:
    Wire m_wire;
    Rpc::FrameReader m_frames;
    QByteArray m_http;
};

namespace {

// Reads until the next answer; false when the connection closes first.
bool nextAnswer(QTcpSocket &socket, ReplyReader &reader, bool *ok, QString *result)
{
    for (;;) {
        // Asks the reader before the socket, since an earlier read may already have brought this
        // answer along.
        if (reader.next(ok, result))
            return true;
        // The two minutes limit each wait for more bytes, not the whole answer.
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(120000))
            return false;
        reader.append(socket.readAll());
    }
}

// Connects from address, or from 127.0.0.1 when a proxy names it.
void connectFrom(QTcpSocket &socket, const QString &address, quint16 port, Wire wire)
{
    // Binding before connecting makes the server see this address as its peer.
    if (wire != Wire::SoapProxied)
        socket.bind(QHostAddress(address));
    socket.connectToHost(QHostAddress::LocalHost, port);
}

} // namespace

QString loginFrom(const QString &address,
                  quint16 port,
                  const QString &uid,
                  const QString &password,
                  double *ms,
                  QString *error,
                  Wire wire)
{
    QElapsedTimer timer;
    // Started before connecting, so the time includes the connection and, on RPC, the Connect
    // exchange.
    timer.start();
    QTcpSocket socket;
    ReplyReader reader(wire);
    connectFrom(socket, address, port, wire);
    QString token;
    // Holds the reason for the step reached so far and moves on with each step; it is reported
    // only if no token results.
    QString refusal = QStringLiteral("no connection");
    bool ok = false;
    QString text;
    if (socket.waitForConnected(10000)) {
        socket.write(greeting(wire, address));
        refusal = QStringLiteral("Connect not answered");
    }
    if (socket.state() == QAbstractSocket::ConnectedState
        && (wire != Wire::Rpc || nextAnswer(socket, reader, &ok, &text))) {
        // Id 2, because Connect took 1.
        socket.write(loginCall(wire, 2, uid, password));
        refusal = QStringLiteral("login not answered");
        if (nextAnswer(socket, reader, &ok, &text)) {
            if (ok)
                token = ParamDoc::getParam(Envelope::unpack(text), "sToken");
            refusal = text;
        }
    }
    *ms = timer.nsecsElapsed() / 1e6;
    if (error)
        *error = token.isEmpty() ? refusal : QString();
    return token;
}

PasswordGuesser::PasswordGuesser(const QString &address,
                                 quint16 port,
                                 const QStringList &accounts,
                                 int perAccount,
                                 std::atomic<int> &checked,
                                 Wire wire)
    : m_address(address)
    , m_port(port)
    , m_accounts(accounts)
    , m_perAccount(perAccount)
    , m_checked(checked)
    , m_wire(wire)
{
    // Only starts the connection; the rest happens in socket signals, so the thread needs a
    // running event loop.
    open();
}

// Defined here because the header merely declares the socket and reader types, and deleting them
// needs their full definitions.
PasswordGuesser::~PasswordGuesser() = default;

bool PasswordGuesser::done() const
{
    return m_checkedHere >= m_accounts.size() * m_perAccount;
}

void PasswordGuesser::open()
{
    // A fresh reader goes with the fresh socket, so half an answer from the closed connection
    // cannot mix with the new one's bytes. The counts carry on.
    m_socket = std::make_unique<QTcpSocket>();
    m_reader = std::make_unique<ReplyReader>(m_wire);
    QTcpSocket *socket = m_socket.get();
    QObject::connect(socket, &QTcpSocket::connected, socket, [this, socket] {
        socket->write(greeting(m_wire, m_address));
        // The RPC wire guesses once its Connect is answered.
        if (m_wire != Wire::Rpc)
            guess();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { read(); });
    // The server closes a connection that has not logged in after its deadline.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
        // Queued because open() deletes this socket, which is still emitting the signal. With
        // m_life as its context, a pending reopen is dropped when the guesser is destroyed.
        if (!done())
            QMetaObject::invokeMethod(
                &m_life, [this] { open(); }, Qt::QueuedConnection);
    });
    connectFrom(*socket, m_address, m_port, m_wire);
}

void PasswordGuesser::guess()
{
    // Also keeps the account index below in range, and avoids a division by zero when perAccount
    // is 0.
    if (done())
        return;
    ++m_sent;
    // The account follows from checked guesses, not sent ones, so a guess lost with its connection
    // is repeated for the same account. With perAccount 3, checks 0 to 2 use account 0 and check 3
    // moves to account 1.
    m_socket->write(loginCall(
        m_wire, 1 + m_sent, m_accounts.at(m_checkedHere / m_perAccount), QStringLiteral("wrong")));
}

void PasswordGuesser::read()
{
    m_reader->append(m_socket->readAll());
    bool ok = false;
    QString result;
    // On RPC the first answer is Connect's, which sets off the first guess; after that each answer
    // triggers the next, so one guess is outstanding at a time.
    while (m_reader->next(&ok, &result)) {
        // Any other refusal leaves both counts alone, and the same account is tried again.
        if (!ok && result == QStringLiteral("帐号不存在或密码错误！")) {
            ++m_checked;
            ++m_checkedHere;
        }
        guess();
    }
}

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

using namespace Common;

namespace {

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

// The next reply on socket, or an empty object when the connection closes first.
QJsonObject nextReply(QTcpSocket &socket, Rpc::FrameReader &reader)
{
    QByteArray body;
    for (;;) {
        if (reader.next(body) == Rpc::FrameReader::Event::Frame)
            return QJsonDocument::fromJson(body).object();
        if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(120000))
            return {};
        reader.append(socket.readAll());
    }
}

} // namespace

QString loginFrom(const QString &address,
                  quint16 port,
                  const QString &uid,
                  const QString &password,
                  double *ms,
                  QString *error)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    Rpc::FrameReader reader;
    socket.bind(QHostAddress(address));
    socket.connectToHost(QHostAddress::LocalHost, port);
    QString token;
    QString refusal = QStringLiteral("no connection");
    if (socket.waitForConnected(10000)) {
        socket.write(connectFrame());
        refusal = QStringLiteral("Connect not answered");
        if (!nextReply(socket, reader).isEmpty()) {
            socket.write(callFrame(
                2, QStringLiteral("Process"), {{"Params", loginDocument(uid, password)}}));
            const QJsonObject reply = nextReply(socket, reader);
            const QJsonObject result = reply.value("result").toObject();
            const QString text = result.value("sResult").toString();
            if (result.value("bRet").toBool())
                token = ParamDoc::getParam(Envelope::unpack(text), "sToken");
            refusal = reply.isEmpty() ? QStringLiteral("login not answered") : text;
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
                                 std::atomic<int> &checked)
    : m_address(address)
    , m_port(port)
    , m_accounts(accounts)
    , m_perAccount(perAccount)
    , m_checked(checked)
{
    open();
}

PasswordGuesser::~PasswordGuesser() = default;

bool PasswordGuesser::done() const
{
    return m_checkedHere >= m_accounts.size() * m_perAccount;
}

void PasswordGuesser::open()
{
    m_socket = std::make_unique<QTcpSocket>();
    m_reader = std::make_unique<Rpc::FrameReader>();
    QTcpSocket *socket = m_socket.get();
    QObject::connect(
        socket, &QTcpSocket::connected, socket, [socket] { socket->write(connectFrame()); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { read(); });
    // The server closes a connection that has not logged in after its deadline.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] {
        if (!done())
            QMetaObject::invokeMethod(
                &m_life, [this] { open(); }, Qt::QueuedConnection);
    });
    socket->bind(QHostAddress(m_address));
    socket->connectToHost(QHostAddress::LocalHost, m_port);
}

void PasswordGuesser::read()
{
    m_reader->append(m_socket->readAll());
    QByteArray body;
    while (m_reader->next(body) == Rpc::FrameReader::Event::Frame) {
        const QJsonObject reply = QJsonDocument::fromJson(body).object();
        if (reply.value("result").toObject().value("sResult").toString()
            == QStringLiteral("帐号不存在或密码错误！")) {
            ++m_checked;
            ++m_checkedHere;
        }
        if (done())
            continue;
        ++m_sent;
        m_socket->write(callFrame(1 + m_sent,
                                  QStringLiteral("Process"),
                                  {{"Params",
                                    loginDocument(m_accounts.at(m_checkedHere / m_perAccount),
                                                  QStringLiteral("wrong"))}}));
    }
}

#include "passwordguesser.h"

#include "envelope.h"
#include "paramdoc.h"
#include "protocol.h"
#include "rpcprotocol.h"
#include "textcodec.h"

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

QString wrongLogin(const QString &uid)
{
    QString doc;
    ParamDoc::setParam(doc, Protocol::Element::Function, Protocol::Function::System);
    ParamDoc::setParam(doc, Protocol::Element::Operation, Protocol::SystemOp::Login);
    ParamDoc::setParam(doc, Protocol::Element::Version, "7.5");
    ParamDoc::setParam(doc, Protocol::Element::UserId, uid);
    ParamDoc::setParam(doc, Protocol::Element::Password, md5Hex(QStringLiteral("wrong")));
    return Envelope::pack(doc);
}

} // namespace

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
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket] {
        socket->write(callFrame(1,
                                QStringLiteral("Connect"),
                                {{"ProgID", "TintoraSvr.Tintora"},
                                 {"CLSID", "{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}"}}));
    });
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
        m_socket->write(
            callFrame(1 + m_sent,
                      QStringLiteral("Process"),
                      {{"Params", wrongLogin(m_accounts.at(m_checkedHere / m_perAccount))}}));
    }
}

#pragma once

#include "rpcprotocol.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

// Wire helpers of the RPC tests: frames and calls written by hand, and a client that writes raw
// bytes and reads whole frames, for testing the wire itself.

inline QByteArray frame(const QByteArray &body)
{
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

inline QByteArray callBody(const QJsonValue &id, const QString &method, const QJsonValue &params)
{
    const QJsonObject message{
        {"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

inline const QJsonObject kConnectParams{{"ProgID", "TintoraSvr.Tintora"},
                                        {"CLSID", "{17E3D801-C6CA-4EB3-89C1-C21F19BFDFDC}"}};

class RawPeer
{
public:
    // From another loopback address when from is given (127.0.0.2 ...).
    bool open(quint16 port, const QHostAddress &from = {})
    {
        if (!from.isNull() && !m_socket.bind(from))
            return false;
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(5000)) {
        }
    }

    // The next frame as JSON; an empty object when none arrives in time or the peer closed.
    QJsonObject reply(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QByteArray body;
        while (m_reader.next(body) != Rpc::FrameReader::Event::Frame) {
            if (deadline.hasExpired() || !m_socket.waitForReadyRead(int(deadline.remainingTime())))
                return {};
            m_reader.append(m_socket.readAll());
        }
        return QJsonDocument::fromJson(body).object();
    }

    QJsonObject call(int id, const QString &method, const QJsonValue &params)
    {
        send(frame(callBody(id, method, params)));
        return reply();
    }

    bool waitClosed(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(50);
            m_socket.readAll();
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }

private:
    QTcpSocket m_socket;
    Rpc::FrameReader m_reader;
};

inline int errorCode(const QJsonObject &reply)
{
    return reply.value("error").toObject().value("code").toInt();
}

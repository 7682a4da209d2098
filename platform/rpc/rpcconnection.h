#pragma once

#include "rpcprotocol.h"
#include "rpcsession.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QTcpSocket;
struct RpcServerShared;

// One client connection on its worker thread: frames the byte stream, answers the JSON-RPC calls
// and owns the session that Connect created. It deletes itself once the socket is closed.
class RpcConnection : public QObject
{
    Q_OBJECT

public:
    RpcConnection(QTcpSocket *socket,
                  quint64 id,
                  std::shared_ptr<RpcServerShared> shared,
                  QObject *parent = nullptr);
    ~RpcConnection() override;

    // Drops the connection at once and ends its session.
    void abort();

signals:
    void sessionStarted(quint64 connectionId, const QString &peer);
    void sessionEnded(quint64 connectionId, const QString &peer);

private:
    void readFrames();
    void idleTimeout();
    void finish();
    void endSession();
    void restartIdleTimer();
    void send(const QJsonObject &message);
    // The reply to one frame body; empty for a notification.
    QJsonObject answer(const QByteArray &body);
    QJsonObject connectSession(const QJsonValue &id, const QJsonValue &params);
    QJsonObject callSession(Rpc::Method method, const QJsonValue &id, const QJsonValue &params);

    QTcpSocket *m_socket;
    quint64 m_id;
    QString m_peer;
    std::shared_ptr<RpcServerShared> m_shared;
    Rpc::FrameReader m_reader;
    QTimer m_idleTimer;
    std::unique_ptr<RpcSession> m_session;
    bool m_finished = false;
};

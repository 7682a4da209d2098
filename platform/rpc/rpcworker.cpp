#include "rpcworker.h"

#include "rpcconnection.h"

#include <QTcpSocket>

#include <unistd.h>

RpcWorker::RpcWorker(std::shared_ptr<RpcServerShared> shared)
    : m_shared(std::move(shared))
{}

void RpcWorker::addConnection(qintptr descriptor, quint64 connectionId)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        --m_load;
        return;
    }
    auto *connection = new RpcConnection(socket, connectionId, m_shared, this);
    connect(connection, &RpcConnection::sessionStarted, this, &RpcWorker::sessionStarted);
    connect(connection, &RpcConnection::sessionEnded, this, &RpcWorker::sessionEnded);
    connect(connection, &QObject::destroyed, this, [this] { --m_load; });
}

void RpcWorker::closeAll()
{
    const QList<RpcConnection *> connections
        = findChildren<RpcConnection *>(Qt::FindDirectChildrenOnly);
    for (RpcConnection *connection : connections) {
        connection->abort();
        delete connection;
    }
}

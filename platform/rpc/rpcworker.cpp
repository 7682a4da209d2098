#include "rpcworker.h"

#include "rpcconnection.h"

#include <QTcpSocket>

#include <unistd.h>

namespace Rpc {

bool RpcServerShared::admit(const QString &peer)
{
    std::lock_guard lock(m_mutex);
    int &count = m_perAddress[peer];
    if (m_connections >= maxConnections.load() || count >= maxPerAddress.load()) {
        if (count == 0)
            m_perAddress.remove(peer);
        return false;
    }
    ++count;
    ++m_connections;
    return true;
}

void RpcServerShared::leave(const QString &peer)
{
    std::lock_guard lock(m_mutex);
    --m_connections;
    auto found = m_perAddress.find(peer);
    if (found != m_perAddress.end() && --found.value() <= 0)
        m_perAddress.erase(found);
}

int RpcServerShared::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

RpcWorker::RpcWorker(std::shared_ptr<RpcServerShared> shared)
    : m_shared(std::move(shared))
{}

void RpcWorker::addConnection(qintptr descriptor, quint64 connectionId, const QString &peer)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        m_shared->leave(peer);
        --m_load;
        return;
    }
    auto *connection = new RpcConnection(socket, connectionId, peer, m_shared, this);
    connect(connection, &QObject::destroyed, this, [this, peer] {
        m_shared->leave(peer);
        --m_load;
    });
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

} // namespace Rpc

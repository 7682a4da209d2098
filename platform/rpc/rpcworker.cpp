#include "rpcworker.h"

#include "rpcconnection.h"

#include <QTcpSocket>

#include <unistd.h>

namespace Rpc {

namespace {

void countOut(QHash<QString, int> &perAddress, const QString &peer)
{
    auto found = perAddress.find(peer);
    if (found != perAddress.end() && --found.value() <= 0)
        perAddress.erase(found);
}

} // namespace

bool RpcServerShared::admit(const QString &peer)
{
    std::lock_guard lock(m_mutex);
    if (m_connections >= maxConnections.load() || m_beforeLogin >= maxBeforeLogin.load()
        || m_perAddress.value(peer) >= maxPerAddress.load()
        || m_beforeLoginPerAddress.value(peer) >= maxBeforeLoginPerAddress.load())
        return false;
    ++m_perAddress[peer];
    ++m_beforeLoginPerAddress[peer];
    ++m_connections;
    ++m_beforeLogin;
    return true;
}

void RpcServerShared::loggedIn(const QString &peer)
{
    std::lock_guard lock(m_mutex);
    --m_beforeLogin;
    countOut(m_beforeLoginPerAddress, peer);
}

void RpcServerShared::leave(const QString &peer, bool beforeLogin)
{
    std::lock_guard lock(m_mutex);
    --m_connections;
    countOut(m_perAddress, peer);
    if (beforeLogin) {
        --m_beforeLogin;
        countOut(m_beforeLoginPerAddress, peer);
    }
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
        m_shared->leave(peer, true);
        --m_load;
        return;
    }
    auto *connection = new RpcConnection(socket, connectionId, peer, m_shared, this);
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

} // namespace Rpc

/*
 * Keeps the books on which connections hold a place on the server, and runs the I/O-thread side of
 * those connections. A place is taken before the connection object exists, gains an address once a
 * proxied client is known, stops counting as not logged in at login, and is erased on leaving or
 * when a newcomer displaces it. All of this shares one mutex, because the accepting thread and the
 * connections' threads both change it. The worker then owns the connection objects until they are
 * destroyed or handed over, and its load figure steers where new connections go.
 */
#include "rpcworker.h"

#include "proxyheader.h"
#include "rpcconnection.h"

#include <QTcpSocket>

#include <algorithm>
#include <unistd.h>

using namespace Common;

namespace Rpc {

namespace {

// Entries that reach zero are erased, so the hash holds only addresses with a connection: a count
// of 1 becomes 0 and goes. An unknown peer is ignored.
void countDown(QHash<QString, int> &perAddress, const QString &peer)
{
    auto found = perAddress.find(peer);
    if (found != perAddress.end() && --found.value() <= 0)
        perAddress.erase(found);
}

} // namespace

// Call with m_mutex held. self is passed over as a victim, which matters when the caller already
// has a place, as in admitProxied().
bool RpcServerShared::makeRoom(const QString &peer, bool perAddress, quint64 self)
{
    // Each pass displaces one connection and tests the limits again, since a single one need not
    // be enough.
    for (;;) {
        const bool addressFull
            = perAddress
              && (m_perAddress.value(peer) >= maxPerAddress.load()
                  || m_beforeLoginPerAddress.value(peer) >= maxBeforeLoginPerAddress.load());
        const bool totalFull = int(m_places.size()) >= maxConnections.load()
                               || m_beforeLogin >= maxBeforeLogin.load();
        if (!addressFull && !totalFull)
            return true;
        // The oldest idle one of the address that holds the most places: a crowd from a few
        // addresses gives way before a lone client's login that waits between its calls. An
        // address never loses a place to an address that holds more: while a crowd's calls all
        // wait for a thread, the lone client idle between its calls is not taken for theirs.
        const int own = perAddress ? m_beforeLoginPerAddress.value(peer) : 0;
        auto victim = m_places.end();
        int most = -1;
        for (auto place = m_places.begin(); place != m_places.end(); ++place) {
            const Place &candidate = place->second;
            // When the address is full, only its own connections help; displacing another address
            // would leave its count unchanged.
            if (place->first == self || !candidate.beforeLogin || candidate.busy
                || (addressFull && (!candidate.perAddress || candidate.peer != peer)))
                continue;
            const int held
                = candidate.perAddress ? m_beforeLoginPerAddress.value(candidate.peer) : 0;
            if (held < own)
                continue;
            // Ids grow with each accepted connection and the map is ordered by id, so the strict
            // comparison keeps the oldest on a tie. If the newcomer's address holds 3 and the
            // candidates' addresses hold 2, 5 and 5, the first is skipped and the second chosen.
            if (held > most) {
                most = held;
                victim = place;
            }
        }
        if (victim == m_places.end())
            return false;
        const quint64 id = victim->first;
        RpcWorker *worker = victim->second.worker;
        countOut(victim);
        // The place is free at once, while the socket closes later on its worker's thread.
        QMetaObject::invokeMethod(
            worker, [worker, id] { worker->evict(id); }, Qt::QueuedConnection);
    }
}

void RpcServerShared::countOut(std::map<quint64, Place>::iterator place)
{
    if (place->second.perAddress) {
        countDown(m_perAddress, place->second.peer);
        if (place->second.beforeLogin)
            countDown(m_beforeLoginPerAddress, place->second.peer);
    }
    if (place->second.beforeLogin)
        --m_beforeLogin;
    // Last, because the counts above still read the peer from this place.
    m_places.erase(place);
}

// A connection awaiting its header counts towards the totals only, as its peer is the proxy and
// not the client.
bool RpcServerShared::admit(quint64 id, const QString &peer, RpcWorker *worker, bool awaitingHeader)
{
    std::lock_guard lock(m_mutex);
    if (!makeRoom(peer, !awaitingHeader, id))
        return false;
    Place &place = m_places[id];
    place.peer = peer;
    place.worker = worker;
    place.perAddress = !awaitingHeader;
    if (place.perAddress) {
        ++m_perAddress[peer];
        ++m_beforeLoginPerAddress[peer];
    }
    ++m_beforeLogin;
    return true;
}

bool RpcServerShared::admitProxied(quint64 id, const QString &client)
{
    std::lock_guard lock(m_mutex);
    // The place may have been given to a newcomer while the header was on its way.
    if (!m_places.count(id) || !makeRoom(client, true, id))
        return false;
    Place &place = m_places[id];
    place.peer = client;
    place.perAddress = true;
    ++m_perAddress[client];
    ++m_beforeLoginPerAddress[client];
    return true;
}

// False means the place is already gone. A busy place cannot be chosen by makeRoom() until
// release().
bool RpcServerShared::claim(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto place = m_places.find(id);
    if (place == m_places.end())
        return false;
    place->second.busy = true;
    return true;
}

void RpcServerShared::release(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto place = m_places.find(id);
    if (place != m_places.end())
        place->second.busy = false;
}

void RpcServerShared::loggedIn(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto place = m_places.find(id);
    // A repeated call changes nothing, so the counts drop once per connection.
    if (place == m_places.end() || !place->second.beforeLogin)
        return;
    place->second.beforeLogin = false;
    --m_beforeLogin;
    if (place->second.perAddress)
        countDown(m_beforeLoginPerAddress, place->second.peer);
}

// Does nothing for a displaced connection, which makeRoom() has already counted out.
void RpcServerShared::leave(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto place = m_places.find(id);
    if (place != m_places.end())
        countOut(place);
}

int RpcServerShared::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_places.size());
}

bool RpcServerShared::trustedProxy(const QString &peer) const
{
    std::lock_guard lock(m_mutex);
    return !m_trustedProxies.isEmpty()
           && addressListed(peer.toStdString(), m_trustedProxies.toStdString());
}

void RpcServerShared::setTrustedProxies(const QString &addresses)
{
    std::lock_guard lock(m_mutex);
    m_trustedProxies = addresses;
}

void RpcServerShared::addMoved(RpcConnection *connection)
{
    std::lock_guard lock(m_movedMutex);
    m_moved.insert(connection);
}

void RpcServerShared::removeMoved(RpcConnection *connection)
{
    std::lock_guard lock(m_movedMutex);
    m_moved.erase(connection);
}

// Under the lock a counted connection still exists: it counts itself out in its destructor.
void RpcServerShared::closeMoved()
{
    std::lock_guard lock(m_movedMutex);
    for (RpcConnection *connection : m_moved) {
        // Queued, so that abort() runs on the connection's own thread and outside this lock, which
        // the destructor needs.
        QMetaObject::invokeMethod(
            connection, [connection] { connection->abort(); }, Qt::QueuedConnection);
    }
}

RpcWorker::RpcWorker(std::shared_ptr<RpcServerShared> shared)
    : m_shared(std::move(shared))
{}

void RpcWorker::addConnection(qintptr descriptor,
                              quint64 connectionId,
                              const QString &peer,
                              bool awaitingHeader)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        // Gives back the place from admit() and the load reserved in dispatch(), as no connection
        // object will do it.
        m_shared->leave(connectionId);
        --m_load;
        return;
    }
    auto *connection
        = new RpcConnection(socket, connectionId, peer, awaitingHeader, m_shared, this);
    m_connections.insert(connectionId, connection);
    connect(connection, &QObject::destroyed, this, [this, connectionId] {
        m_connections.remove(connectionId);
        --m_load;
    });
}

void RpcWorker::closeAll()
{
    // A separate list, because each deletion changes m_connections through the destroyed handler.
    const QList<RpcConnection *> connections
        = findChildren<RpcConnection *>(Qt::FindDirectChildrenOnly);
    for (RpcConnection *connection : connections) {
        connection->abort();
        delete connection;
    }
}

void RpcWorker::evict(quint64 connectionId)
{
    if (RpcConnection *connection = m_connections.value(connectionId))
        connection->abort();
}

void RpcWorker::handOver(quint64 connectionId)
{
    if (RpcConnection *connection = m_connections.take(connectionId)) {
        // Without this the later destruction would lower the load a second time, for instance from
        // 5 to 4 here and then to 3.
        disconnect(connection, &QObject::destroyed, this, nullptr);
        --m_load;
    }
}

} // namespace Rpc

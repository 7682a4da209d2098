#pragma once

#include "rpcprotocol.h"
#include "rpcsession.h"
#include "rpcsessionthreads.h"

#include <QHash>
#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Rpc {

class RpcConnection;
class RpcWorker;

// State shared by a server and its workers, connections and session threads.
struct RpcServerShared
{
    RpcSessionFactory factory;
    // Where a client address waits for a lent thread (see RpcServer::setAddressPrecedence);
    // none: every address is new.
    std::function<Common::Precedence(const QString &peer)> precedence;
    std::atomic<int> idleTimeoutMs{0};
    std::atomic<int> connectTimeoutMs{0};
    std::atomic<int> loginTimeoutMs{0};
    std::atomic<int> sessionCount{0};
    std::atomic<quint64> nextConnectionId{1};
    // Set when memory was freed (a call was answered, a session ended); the server's periodic
    // trim hands free memory back to the system only then.
    std::atomic<bool> trimWanted{false};
    BufferBudget budget;
    RpcSessionThreads sessionThreads;

    // Counts a new connection in, as one that has not logged in, served by worker. When a limit,
    // in total or per address, of all connections or of those not logged in, is reached, the
    // oldest idle connection that has not logged in and whose going makes room is closed in its
    // place; false when there is none. A connection from a trusted proxy (awaitingHeader) counts
    // in total only until admitProxied() names its client.
    bool admit(quint64 id, const QString &peer, RpcWorker *worker, bool awaitingHeader);
    // The connection's PROXY header named its client: it now counts for that address, making
    // room as admit() does; false when there is none.
    bool admitProxied(quint64 id, const QString &client);
    // A call of a connection not logged in begins: it is no longer idle. False when the connection
    // was closed to make room meanwhile.
    bool claim(quint64 id);
    // Its call ended without a login: idle again.
    void release(quint64 id);
    // The connection's session logged in: it no longer counts among those that have not.
    void loggedIn(quint64 id);
    // Counts the connection out (nothing when it was closed to make room).
    void leave(quint64 id);
    int connectionCount() const;
    bool trustedProxy(const QString &peer) const;
    void setTrustedProxies(const QString &addresses);

    // Connections that moved to their session's thread at the login (no I/O thread holds them):
    // each counts itself in once moved and out when destroyed; closeMoved() closes every one on
    // its thread.
    void addMoved(RpcConnection *connection);
    void removeMoved(RpcConnection *connection);
    void closeMoved();

    std::atomic<int> maxConnections{0};
    std::atomic<int> maxPerAddress{0};
    std::atomic<int> maxBeforeLogin{0};
    std::atomic<int> maxBeforeLoginPerAddress{0};

private:
    struct Place
    {
        QString peer;
        RpcWorker *worker = nullptr;
        bool perAddress = true; // counted for its address (not while awaiting a PROXY header)
        bool beforeLogin = true;
        bool busy = false; // a call under way
    };

    // Under m_mutex: closes idle connections not logged in, oldest first, until a connection
    // from peer (counted for it when perAddress) fits; self is never closed.
    bool makeRoom(const QString &peer, bool perAddress, quint64 self);
    void countOut(std::map<quint64, Place>::iterator place);

    mutable std::mutex m_mutex;
    std::map<quint64, Place> m_places; // by connection id: oldest first
    QHash<QString, int> m_perAddress;
    QHash<QString, int> m_beforeLoginPerAddress;
    int m_beforeLogin = 0;
    QString m_trustedProxies;
    std::mutex m_movedMutex;
    std::set<RpcConnection *> m_moved;
};

// One I/O thread's share of the server: owns the connections handed to it and reads and writes
// their frames until their sessions log in; their calls run on the sessions' threads.
class RpcWorker : public QObject
{
    Q_OBJECT

public:
    explicit RpcWorker(std::shared_ptr<RpcServerShared> shared);

    // Connections assigned and not yet closed; read from any thread to pick the least busy worker.
    int load() const { return m_load.load(); }
    // Counts a connection in before it is queued to this worker.
    void reserve() { ++m_load; }

    // On the worker thread: takes over an accepted socket that admit() counted in for peer.
    // A connection from a trusted proxy (awaitingHeader) reads its PROXY header first.
    void addConnection(qintptr descriptor,
                       quint64 connectionId,
                       const QString &peer,
                       bool awaitingHeader);
    // On the worker thread: closes every connection now.
    void closeAll();
    // On the worker thread: closes the connection, counted out already to make room.
    void evict(quint64 connectionId);
    // On the worker thread: the connection leaves for its session's thread; the worker no longer
    // serves it.
    void handOver(quint64 connectionId);

signals:
    // Emitted from the session threads.
    void sessionStarted(quint64 connectionId, const QString &peer);
    void sessionEnded(quint64 connectionId, const QString &peer);

    // Emitted on the worker thread when a connection from an address that is no trusted proxy
    // begins with a PROXY header, or one from a trusted proxy does not begin with a valid one.
    void proxyHeaderRefused(const QString &peer);

private:
    std::shared_ptr<RpcServerShared> m_shared;
    std::atomic<int> m_load{0};
    QHash<quint64, RpcConnection *> m_connections;
};

} // namespace Rpc

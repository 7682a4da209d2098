#pragma once

#include "rpcprotocol.h"
#include "rpcsession.h"
#include "rpcsessionthreads.h"

#include <QHash>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Rpc {

// State shared by a server and its workers, connections and session threads.
struct RpcServerShared
{
    RpcSessionFactory factory;
    // Whether a client address takes its turn for a lent thread before the others (see
    // RpcServer::setPreferredAddresses); none: no address is preferred.
    std::function<bool(const QString &peer)> preferred;
    std::atomic<int> idleTimeoutMs{0};
    std::atomic<int> connectTimeoutMs{0};
    std::atomic<int> loginTimeoutMs{0};
    std::atomic<int> sessionCount{0};
    std::atomic<quint64> nextConnectionId{1};
    // Set when much memory was freed (a session ended, a large reply went out); the server's
    // periodic trim hands free memory back to the system only then.
    std::atomic<bool> trimWanted{false};
    BufferBudget budget;
    RpcSessionThreads sessionThreads;

    // Counts a new connection in, as one that has not logged in; false when it would pass a
    // limit in total or per address, of all connections or of those not logged in.
    bool admit(const QString &peer);
    // The connection's session logged in: it no longer counts among those that have not.
    void loggedIn(const QString &peer);
    void leave(const QString &peer, bool beforeLogin);
    int connectionCount() const;

    std::atomic<int> maxConnections{0};
    std::atomic<int> maxPerAddress{0};
    std::atomic<int> maxBeforeLogin{0};
    std::atomic<int> maxBeforeLoginPerAddress{0};

private:
    mutable std::mutex m_mutex;
    QHash<QString, int> m_perAddress;
    QHash<QString, int> m_beforeLoginPerAddress;
    int m_connections = 0;
    int m_beforeLogin = 0;
};

// One I/O thread's share of the server: owns the connections handed to it and reads and writes
// their frames; their calls run on the sessions' own threads.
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
    void addConnection(qintptr descriptor, quint64 connectionId, const QString &peer);
    // On the worker thread: closes every connection now.
    void closeAll();

signals:
    // Emitted from the session threads.
    void sessionStarted(quint64 connectionId, const QString &peer);
    void sessionEnded(quint64 connectionId, const QString &peer);

private:
    std::shared_ptr<RpcServerShared> m_shared;
    std::atomic<int> m_load{0};
};

} // namespace Rpc

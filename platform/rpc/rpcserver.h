#pragma once

#include "fairorder.h"
#include "rpcprotocol.h"
#include "rpcsession.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QThread;
class QTcpServer;
class QTimer;

namespace Rpc {

class RpcWorker;
struct RpcServerShared;

// The server side of the RPC transport (wire contract in rpcprotocol.h).
//
// Connections are accepted on a thread of their own. When a limit of connections, in total or
// from its address, of all or of those not logged in, is reached, the oldest idle connection that
// has not logged in and whose going makes room (of the address that holds the most such
// connections) is closed for the newcomer, so that strangers never
// keep a user out; without one the newcomer is closed at once. Connections are handed to the
// least busy of a small pool of I/O threads, which reads and writes their frames. When a
// client calls Connect, its session is created (by the factory). Until it logs in, the session
// holds no thread: its creation and each call run on a thread lent for it (a few at a time, quick
// calls apart from password checks), and a connection not logged in within the login time-out is
// closed (the time its calls wait for the server does not count). The thread of the call that
// logs in stays the session's own: the connection moves there, its further calls run there in
// order and their replies are written from there, and the session is destroyed there when the
// connection is dropped, stays idle longer than the idle limit, or the server closes. A slow call therefore holds up only its own session. A connection that has not
// called Connect within the connect time-out is closed. Freed memory goes back to the system by
// one periodic trim, after sessions ended or large replies went out.
//
// Use from the thread that created the object. Settings take effect for listen() (worker count,
// connection limits) or for the next idle period of every connection (time-outs).
class RpcServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIdleTimeoutMs = 30 * 60 * 1000;
    static constexpr int DefaultConnectTimeoutMs = 5000;
    static constexpr int DefaultLoginTimeoutMs = 10000;
    static constexpr int DefaultMaxConnections = 1000;
    static constexpr int DefaultMaxPerAddress = 64;
    static constexpr int DefaultMaxBeforeLogin = 512;
    static constexpr int DefaultMaxBeforeLoginPerAddress = 32;
    static constexpr int TrimIntervalMs = 1000;
    // File descriptors kept free for the database, files and logs; each connection is counted
    // with the descriptors its session may hold (socket, database files, thread wake-up).
    static constexpr int ReservedDescriptors = 64;
    static constexpr int DescriptorsPerConnection = 4;

    explicit RpcServer(RpcSessionFactory factory, QObject *parent = nullptr);
    ~RpcServer() override; // closes every connection, ending its session

    // Number of worker threads; default: the ideal thread count, at least 2. Values below 1
    // count as 1. Set before listen().
    void setWorkerCount(int count);

    // A connection without traffic for this long is closed and its session ended.
    void setIdleTimeout(int milliseconds);
    int idleTimeout() const;

    // A connection that has not called Connect for this long is closed.
    void setConnectTimeout(int milliseconds);
    // A connection that has not logged in after this much of its own time is closed (the time
    // its calls wait for the server and run there does not count).
    void setLoginTimeout(int milliseconds);

    // Connections open at the same time, in total and from one address; values below 1 count as
    // 1. listen() lowers the total to what the open-file limit leaves room for.
    void setConnectionLimits(int total, int perAddress);
    int maxConnections() const;
    int maxConnectionsPerAddress() const;
    // Of them, connections that have not logged in; values below 1 count as 1.
    void setConnectionLimitsBeforeLogin(int total, int perAddress);
    // Addresses of load balancers (comma-separated) whose connections begin with a PROXY header
    // (v1 or v2); the client it names is the connection's peer for every limit and its session.
    // A connection from another address that begins with such a header is closed, and so is one
    // from these addresses without a valid one.
    void setTrustedProxies(const QString &addresses);
    // Connections open right now, with or without a session.
    int connectionCount() const;
    // The calls before a login wait for a lent thread by turns of client address, in the order
    // of the precedence this tells of an address (addresses that logged in before first, those
    // whose recent logins all failed last and on part of the threads only, so that a crowd of
    // guessers keeps neither the usual clients nor new ones out). Called on the connections'
    // threads, so it must be thread-safe and quick. Set before listen().
    void setAddressPrecedence(std::function<Common::Precedence(const QString &peer)> precedence);

    // port 0 picks a free port; port() then tells which one. False with errorString() on failure.
    bool listen(const QHostAddress &address = QHostAddress::Any, quint16 port = DefaultPort);
    bool isListening() const { return m_listener != nullptr; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_errorString; }
    // Stops listening and closes every connection (sessions end on their threads).
    void close();

    // Sessions alive right now (counted on the worker threads, so it never lags behind).
    int sessionCount() const;
    // Threads that sessions hold right now: one per logged-in session, and one per call of a
    // session that has not logged in while it runs.
    int sessionThreadCount() const;

signals:
    // Emitted on the server's thread; connectionId is unique within this server object, peer is the
    // client's IP address.
    void sessionStarted(quint64 connectionId, const QString &peer);
    void sessionEnded(quint64 connectionId, const QString &peer);
    // A connection was closed for its PROXY header (see setTrustedProxies()); peer is the address
    // it came from.
    void proxyHeaderRefused(const QString &peer);

private:
    void dispatch(qintptr descriptor);
    void applyDescriptorLimit();

    std::shared_ptr<RpcServerShared> m_shared;
    int m_workerCount;
    int m_requestedMaxConnections = DefaultMaxConnections;
    quint16 m_port = 0;
    QString m_errorString;
    QThread *m_acceptThread = nullptr;
    QTcpServer *m_listener = nullptr;
    QTimer *m_trimTimer = nullptr; // on the accepting thread
    std::vector<QThread *> m_threads;
    std::vector<RpcWorker *> m_workers;
};

} // namespace Rpc

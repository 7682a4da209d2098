#pragma once

#include "rpcsession.h"

#include <QObject>

#include <atomic>
#include <memory>

// State shared by a server and its workers and connections.
struct RpcServerShared
{
    RpcSessionFactory factory;
    std::atomic<int> idleTimeoutMs{0};
    std::atomic<int> sessionCount{0};
    std::atomic<quint64> nextConnectionId{1};
};

// One worker thread's share of the server: owns the connections handed to it.
class RpcWorker : public QObject
{
    Q_OBJECT

public:
    explicit RpcWorker(std::shared_ptr<RpcServerShared> shared);

    // Connections assigned and not yet closed; read from any thread to pick the least busy worker.
    int load() const { return m_load.load(); }
    // Counts a connection in before it is queued to this worker.
    void reserve() { ++m_load; }

    // On the worker thread: takes over an accepted socket.
    void addConnection(qintptr descriptor, quint64 connectionId);
    // On the worker thread: closes every connection now.
    void closeAll();

signals:
    void sessionStarted(quint64 connectionId, const QString &peer);
    void sessionEnded(quint64 connectionId, const QString &peer);

private:
    std::shared_ptr<RpcServerShared> m_shared;
    std::atomic<int> m_load{0};
};

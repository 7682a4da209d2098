#include "rpcserver.h"

#include "rpcworker.h"

#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <limits>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Rpc {

namespace {

// Hands every accepted descriptor to the server instead of queuing a socket of its own thread.
class Listener : public QTcpServer
{
public:
    explicit Listener(std::function<void(qintptr)> accept)
        : m_accept(std::move(accept))
    {}

protected:
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    std::function<void(qintptr)> m_accept;
};

// The peer of an accepted descriptor as text; IPv4 clients of a dual-stack listener appear in
// IPv4 form, so that peer lists written as "127.0.0.1" match them.
QString peerOf(qintptr descriptor)
{
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    QHostAddress host(reinterpret_cast<const sockaddr *>(&address));
    bool isIpv4 = false;
    const quint32 ipv4 = host.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : host.toString();
}

// Accept errors (no descriptor left, for one) pause accepting for a moment instead of retrying
// at once, so the server never spins; the connections already open go on.
constexpr int AcceptPauseMs = 200;

} // namespace

RpcServer::RpcServer(RpcSessionFactory factory, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<RpcServerShared>())
    , m_workerCount(std::max(2, QThread::idealThreadCount()))
{
    m_shared->factory = std::move(factory);
    m_shared->idleTimeoutMs = DefaultIdleTimeoutMs;
    m_shared->connectTimeoutMs = DefaultConnectTimeoutMs;
    m_shared->loginTimeoutMs = DefaultLoginTimeoutMs;
    m_shared->maxConnections = DefaultMaxConnections;
    m_shared->maxPerAddress = DefaultMaxPerAddress;
    m_shared->maxBeforeLogin = DefaultMaxBeforeLogin;
    m_shared->maxBeforeLoginPerAddress = DefaultMaxBeforeLoginPerAddress;
}

RpcServer::~RpcServer()
{
    close();
}

void RpcServer::setWorkerCount(int count)
{
    m_workerCount = std::max(1, count);
}

void RpcServer::setIdleTimeout(int milliseconds)
{
    m_shared->idleTimeoutMs = std::max(1, milliseconds);
}

int RpcServer::idleTimeout() const
{
    return m_shared->idleTimeoutMs.load();
}

void RpcServer::setConnectTimeout(int milliseconds)
{
    m_shared->connectTimeoutMs = std::max(1, milliseconds);
}

void RpcServer::setLoginTimeout(int milliseconds)
{
    m_shared->loginTimeoutMs = std::max(1, milliseconds);
}

void RpcServer::setAddressPrecedence(
    std::function<Common::Precedence(const QString &peer)> precedence)
{
    m_shared->precedence = std::move(precedence);
}

void RpcServer::setConnectionLimitsBeforeLogin(int total, int perAddress)
{
    m_shared->maxBeforeLogin = std::max(1, total);
    m_shared->maxBeforeLoginPerAddress = std::max(1, perAddress);
}

void RpcServer::setConnectionLimits(int total, int perAddress)
{
    m_requestedMaxConnections = std::max(1, total);
    m_shared->maxConnections = m_requestedMaxConnections;
    m_shared->maxPerAddress = std::max(1, perAddress);
}

void RpcServer::setTrustedProxies(const QString &addresses)
{
    m_shared->setTrustedProxies(addresses);
}

int RpcServer::maxConnections() const
{
    return m_shared->maxConnections.load();
}

int RpcServer::maxConnectionsPerAddress() const
{
    return m_shared->maxPerAddress.load();
}

int RpcServer::connectionCount() const
{
    return m_shared->connectionCount();
}

// Raises the soft open-file limit to the hard one and keeps the total of connections within it,
// so that accepting never fails for want of a descriptor.
void RpcServer::applyDescriptorLimit()
{
    rlimit limit = {};
    int room = m_requestedMaxConnections;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        if (limit.rlim_cur < limit.rlim_max) {
            rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        if (limit.rlim_cur != RLIM_INFINITY) {
            const rlim_t usable = limit.rlim_cur > rlim_t(ReservedDescriptors)
                                      ? limit.rlim_cur - ReservedDescriptors
                                      : 0;
            room = int(std::min<rlim_t>(rlim_t(room), usable / DescriptorsPerConnection));
        }
    }
    m_shared->maxConnections = std::max(1, room);
}

int RpcServer::sessionCount() const
{
    return m_shared->sessionCount.load();
}

int RpcServer::sessionThreadCount() const
{
    return m_shared->sessionThreads.busyCount();
}

bool RpcServer::listen(const QHostAddress &address, quint16 port)
{
    close();
    applyDescriptorLimit();
    for (int i = 0; i < m_workerCount; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("rpc-worker-%1").arg(i + 1));
        auto *worker = new RpcWorker(m_shared);
        worker->moveToThread(thread);
        connect(worker, &RpcWorker::sessionStarted, this, &RpcServer::sessionStarted);
        connect(worker, &RpcWorker::sessionEnded, this, &RpcServer::sessionEnded);
        connect(worker, &RpcWorker::proxyHeaderRefused, this, &RpcServer::proxyHeaderRefused);
        thread->start();
        m_threads.push_back(thread);
        m_workers.push_back(worker);
    }

    m_acceptThread = new QThread;
    m_acceptThread->setObjectName(QStringLiteral("rpc-accept"));
    auto *listener = new Listener([this](qintptr descriptor) { dispatch(descriptor); });
    // The kernel cuts the backlog to the system's maximum (net.core.somaxconn).
    listener->setListenBacklogSize(std::numeric_limits<int>::max());
    connect(listener, &QTcpServer::acceptError, listener, [listener] {
        listener->pauseAccepting();
        QTimer::singleShot(AcceptPauseMs, listener, [listener] { listener->resumeAccepting(); });
    });
    listener->moveToThread(m_acceptThread);
    m_acceptThread->start();
    m_listener = listener;

    bool listening = false;
    QMetaObject::invokeMethod(
        listener,
        [&] {
            listening = listener->listen(address, port);
            m_port = listener->serverPort();
            m_errorString = listener->errorString();
            // One trim at a time, at most once an interval: a trim per session end or large
            // reply made hundreds of threads wait on the allocator's locks when many ended.
            m_trimTimer = new QTimer;
            connect(m_trimTimer, &QTimer::timeout, m_trimTimer, [shared = m_shared] {
                if (shared->trimWanted.exchange(false))
                    malloc_trim(0);
            });
            m_trimTimer->start(TrimIntervalMs);
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        const QString error = m_errorString;
        close();
        m_errorString = error;
        return false;
    }
    m_errorString.clear();
    return true;
}

void RpcServer::close()
{
    if (m_listener) {
        QMetaObject::invokeMethod(
            m_listener,
            [this] {
                m_listener->close();
                delete m_trimTimer;
                m_trimTimer = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_acceptThread->quit();
        m_acceptThread->wait();
        delete m_listener;
        delete m_acceptThread;
        m_listener = nullptr;
        m_acceptThread = nullptr;
    }
    for (RpcWorker *worker : m_workers) {
        QMetaObject::invokeMethod(
            worker, [worker] { worker->closeAll(); }, Qt::BlockingQueuedConnection);
    }
    // Every session ends on its own thread, after the call under way there.
    m_shared->closeMoved();
    m_shared->sessionThreads.shutdown();
    for (size_t i = 0; i < m_workers.size(); ++i) {
        RpcWorker *worker = m_workers[i];
        m_threads[i]->quit();
        m_threads[i]->wait();
        delete worker;
        delete m_threads[i];
    }
    m_workers.clear();
    m_threads.clear();
    m_port = 0;
}

// Runs on the accepting thread; the worker list does not change while it listens.
void RpcServer::dispatch(qintptr descriptor)
{
    const QString peer = peerOf(descriptor);
    // Gone before its address could be read (a balancer's health check that resets at once):
    // nothing to serve and nothing to refuse.
    if (peer.isEmpty()) {
        ::close(int(descriptor));
        return;
    }
    RpcWorker *worker = *std::min_element(
        m_workers.begin(), m_workers.end(), [](const RpcWorker *a, const RpcWorker *b) {
            return a->load() < b->load();
        });
    const quint64 id = m_shared->nextConnectionId++;
    const bool awaitingHeader = m_shared->trustedProxy(peer);
    if (!m_shared->admit(id, peer, worker, awaitingHeader)) {
        ::close(int(descriptor));
        return;
    }
    worker->reserve();
    QMetaObject::invokeMethod(
        worker,
        [worker, descriptor, id, peer, awaitingHeader] {
            worker->addConnection(descriptor, id, peer, awaitingHeader);
        },
        Qt::QueuedConnection);
}

} // namespace Rpc

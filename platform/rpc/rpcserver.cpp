#include "rpcserver.h"

#include "rpcworker.h"

#include <QTcpServer>
#include <QThread>

#include <algorithm>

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

} // namespace

RpcServer::RpcServer(RpcSessionFactory factory, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<RpcServerShared>())
    , m_workerCount(std::max(2, QThread::idealThreadCount()))
{
    m_shared->factory = std::move(factory);
    m_shared->idleTimeoutMs = DefaultIdleTimeoutMs;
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

int RpcServer::sessionCount() const
{
    return m_shared->sessionCount.load();
}

bool RpcServer::listen(const QHostAddress &address, quint16 port)
{
    close();
    for (int i = 0; i < m_workerCount; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("rpc-worker-%1").arg(i + 1));
        auto *worker = new RpcWorker(m_shared);
        worker->moveToThread(thread);
        connect(worker, &RpcWorker::sessionStarted, this, &RpcServer::sessionStarted);
        connect(worker, &RpcWorker::sessionEnded, this, &RpcServer::sessionEnded);
        thread->start();
        m_threads.push_back(thread);
        m_workers.push_back(worker);
    }

    m_acceptThread = new QThread;
    m_acceptThread->setObjectName(QStringLiteral("rpc-accept"));
    auto *listener = new Listener([this](qintptr descriptor) { dispatch(descriptor); });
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
            m_listener, [this] { m_listener->close(); }, Qt::BlockingQueuedConnection);
        m_acceptThread->quit();
        m_acceptThread->wait();
        delete m_listener;
        delete m_acceptThread;
        m_listener = nullptr;
        m_acceptThread = nullptr;
    }
    for (size_t i = 0; i < m_workers.size(); ++i) {
        RpcWorker *worker = m_workers[i];
        QMetaObject::invokeMethod(
            worker, [worker] { worker->closeAll(); }, Qt::BlockingQueuedConnection);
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
    RpcWorker *worker = *std::min_element(
        m_workers.begin(), m_workers.end(), [](const RpcWorker *a, const RpcWorker *b) {
            return a->load() < b->load();
        });
    worker->reserve();
    const quint64 id = m_shared->nextConnectionId++;
    QMetaObject::invokeMethod(
        worker,
        [worker, descriptor, id] { worker->addConnection(descriptor, id); },
        Qt::QueuedConnection);
}

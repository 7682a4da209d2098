/*
 * Relays TCP connections from a loopback port to a server on another, holding the server's answers
 * back while requests pass straight through. Each accepted client gets a Pipe on the worker
 * thread, so its sockets, timer and queue need no lock; the delay crosses threads as an atomic.
 * Answers wait in a queue, each with its deadline, and one single-shot timer writes them out from
 * the head.
 */
#include "slowproxy.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// One client connection and its connection to the real server.
class Pipe : public QObject
{
public:
    Pipe(QTcpSocket *client, quint16 targetPort, const std::atomic<int> &delayMs, QObject *parent)
        : QObject(parent)
        , m_client(client)
        , m_server(new QTcpSocket(this))
        , m_delayMs(delayMs)
    {
        client->setParent(this);
        m_release.setSingleShot(true);
        connect(&m_release, &QTimer::timeout, this, &Pipe::release);
        connect(m_client, &QTcpSocket::readyRead, this, &Pipe::forwardRequests);
        connect(m_server, &QTcpSocket::connected, this, &Pipe::forwardRequests);
        connect(m_server, &QTcpSocket::readyRead, this, [this] {
            // The deadline is fixed on arrival, so a later setDelay() leaves queued answers alone:
            // bytes read at 200 ms under a delay of 1500 stay due at 1700 ms.
            m_answers.enqueue({QDeadlineTimer(m_delayMs.load()), m_server->readAll()});
            schedule();
        });
        connect(m_client, &QTcpSocket::disconnected, this, [this] { finish(); });
        connect(m_server, &QTcpSocket::disconnected, this, [this] {
            // The close queues behind the answers; finishing at once would lose those not yet due.
            m_serverGone = true;
            schedule();
        });
        m_server->connectToHost(QHostAddress::LocalHost, targetPort);
    }

private:
    struct Answer
    {
        QDeadlineTimer due;
        QByteArray bytes;
    };

    void forwardRequests()
    {
        // Until the server connection stands, requests stay in the client socket's buffer;
        // connected runs this again to fetch them.
        if (m_server->state() == QAbstractSocket::ConnectedState)
            m_server->write(m_client->readAll());
    }

    void schedule()
    {
        // Timing the head alone keeps the order: an answer due in 100 ms behind one due in 1400
        // waits for it.
        if (!m_answers.isEmpty())
            m_release.start(int(qMax<qint64>(0, m_answers.head().due.remainingTime())));
        else if (m_serverGone)
            finish();
    }

    void release()
    {
        while (!m_answers.isEmpty() && m_answers.head().due.hasExpired())
            m_client->write(m_answers.dequeue().bytes);
        schedule();
    }

    void finish()
    {
        m_client->disconnectFromHost();
        m_server->abort();
        deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket *m_server;
    const std::atomic<int> &m_delayMs;
    QQueue<Answer> m_answers;
    QTimer m_release;
    bool m_serverGone = false;
};

} // namespace

SlowProxy::SlowProxy() = default;

SlowProxy::~SlowProxy()
{
    m_thread.quit();
    m_thread.wait();
}

bool SlowProxy::start(quint16 targetPort)
{
    m_thread.start();
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    // Deleted as its thread ends, with the listener and the pipes: a deletion asked for from here
    // just before the thread was told to quit could be left unrun, and the worker leaked.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // The listener must be created on the thread that serves it; blocking makes m_port readable
    // once this returns.
    QMetaObject::invokeMethod(
        m_worker,
        [this, targetPort] {
            auto *listener = new QTcpServer(m_worker);
            QObject::connect(listener, &QTcpServer::newConnection, listener, [=, this] {
                while (QTcpSocket *client = listener->nextPendingConnection())
                    new Pipe(client, targetPort, m_delayMs, m_worker);
            });
            if (listener->listen(QHostAddress::LocalHost, 0))
                m_port = listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return m_port != 0;
}

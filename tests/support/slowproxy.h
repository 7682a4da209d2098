#pragma once

#include <QObject>
#include <QThread>

#include <atomic>

class QTcpServer;
class QTcpSocket;

// A server that answers slowly, for tests: a loopback TCP proxy in front of a real server that
// holds every answer back for a while (in order), on a thread of its own, so the process it
// serves may wait for the answers in whatever way it likes.
//
//   SlowProxy proxy;
//   QVERIFY(proxy.start(server.port()));
//   proxy.setDelay(1500); // answers from now on arrive 1.5 s late
//   client.connectTo("127.0.0.1", proxy.port());
class SlowProxy : public QObject
{
    Q_OBJECT
public:
    SlowProxy();
    ~SlowProxy() override;

    bool start(quint16 targetPort);
    quint16 port() const { return m_port; }
    void setDelay(int milliseconds) { m_delayMs = milliseconds; }
    int delay() const { return m_delayMs; }

private:
    QThread m_thread;
    QObject *m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_delayMs{0};
};

#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real `corvesta` for tests: the program is copied into a temporary folder (it reads its settings
// file beside itself) with a settings file naming the test's database and a free port, then
// started headless. The process is killed when the object goes.
//
//   ServerProcess server;
//   QVERIFY2(server.start(TestDatabases::fresh("sqlite")), qPrintable(server.error()));
//   RpcClient client; client.connectTo("127.0.0.1", server.port(), 5000);
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();

    // How long start() waits for the server to listen. It only catches a server that hangs: on
    // a machine busy with several test runs a server that creates its schema on PostgreSQL takes
    // ten times its idle second and more.
    static constexpr int StartTimeoutMs = 180000;

    // Extra lines of section "Information" (key=value), written before the start.
    void setExtraSettings(const QStringList &lines) { m_extra = lines; }
    // The port the next start tries first, instead of a free one.
    void tryPortFirst(quint16 port) { m_firstPort = port; }
    // Starts the server on a free port and waits until it listens there. A port that another
    // program took before the server could bind it is given up for another free one.
    bool start(const QString &connectionString, int timeoutMs = StartTimeoutMs);
    void stop();
    // Stops the server and starts it again on the same port and database (its sessions end).
    bool restart(int timeoutMs = StartTimeoutMs);

    quint16 port() const { return m_port; }
    QString folder() const { return m_dir.path(); }
    QString error() const { return m_error; }
    QProcess &process() { return m_process; }

    static quint16 freePort();
    // True when another socket listens on the port, so that the server cannot bind it.
    static bool portTaken(quint16 port);
    // True when the process itself holds a listening TCP socket on the port (read from /proc),
    // so a readiness check never mistakes another program's listener for its own server.
    static bool listensOn(qint64 pid, quint16 port);
    // build/bin of the test run (TINTORA_BIN_DIR).
    static QString binDir();

private:
    bool launch(int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_process;
    QStringList m_extra;
    QString m_connection;
    quint16 m_port = 0;
    quint16 m_firstPort = 0;
    bool m_keepPort = false;
    QString m_error;
};

#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The application server and the web host of a test: copies of corvesta and of the web-service
// library in folders of their own, on free loopback ports, both on the same database. The
// server registration goes to a folder of the test, so no other program is started.
class ServerProcesses
{
public:
    ~ServerProcesses();

    static bool available(); // corvesta, webhost and libTintoraWeb.so are built

    // Starts corvesta and waits until it serves (its first session sets the database up).
    bool startServer(const QString &connection);
    // Starts the web host with the same database.
    bool startWebHost();
    void stop();

    QString serverHost() const; // "127.0.0.1:<rpc port>"
    QString webHost() const;    // "127.0.0.1:<http port>"
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_connection;
    QProcess m_server;
    QProcess m_web;
    quint16 m_rpcPort = 0;
    int m_httpPort = 0;
};

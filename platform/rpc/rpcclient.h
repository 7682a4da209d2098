#pragma once

#include "rpcprotocol.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

class QTcpSocket;

// A failed call: the transport failed (code 0: no connection, timeout, broken reply) or the server
// answered with a JSON-RPC error (its code; the message is the server's error text, for example
// the text of an error that escaped the session).
class RpcError : public std::runtime_error
{
public:
    explicit RpcError(const QString &message, int code = 0);
    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return m_code; }

private:
    int m_code;
};

// The synchronous client of the server's RPC transport. Every call blocks until the answer
// arrives or the call timeout passes; failures throw RpcError. Use one object from one thread.
//
// A call that times out leaves the connection open: its late answer is recognised by its id and
// discarded when the next call reads. Any other transport failure closes the connection; connect
// again to go on (the server then starts a new session).
class RpcClient
{
public:
    static constexpr int DefaultCallTimeoutMs = 60 * 1000;
    static constexpr int DefaultConnectTimeoutMs = 10 * 1000;
    static constexpr int DefaultLaunchWaitMs = 10 * 1000;

    RpcClient();
    ~RpcClient();
    RpcClient(const RpcClient &) = delete;
    RpcClient &operator=(const RpcClient &) = delete;

    // "host", "host:port", "[v6-address]:port" or a bare IPv6 address; the port defaults to
    // Rpc::DefaultPort. False for an empty host or a port that is not 1..65535.
    static bool
    parseAddress(const QString &text, QString &host, quint16 &port, bool *portGiven = nullptr);
    // True for a loopback address, "localhost", this machine's name or one of its addresses.
    static bool isLocalHost(const QString &host);

    void setCallTimeout(int milliseconds) { m_callTimeoutMs = milliseconds; }
    int callTimeout() const { return m_callTimeoutMs; }
    // How long connectOrLaunch keeps retrying after starting the server program.
    void setLaunchWait(int milliseconds) { m_launchWaitMs = milliseconds; }
    int launchWait() const { return m_launchWaitMs; }

    // Opens the connection and creates the server object (the Connect call). Throws RpcError.
    void connectTo(const QString &host, quint16 port, int timeoutMs = DefaultConnectTimeoutMs);
    // As connectTo with "host[:port]". When nobody listens and the host is this machine, starts
    // the registered server program with "-EMBEDDING" and retries until the launch wait passes.
    // Without a port in the text a local host uses the registered port.
    void connectOrLaunch(const QString &address, int timeoutMs = DefaultConnectTimeoutMs);
    void disconnectFromServer();
    bool isConnected() const;

    // The server object's methods; each returns its result flag. getAttachment sends data and
    // replaces it with what the server hands back (unchanged when the server leaves it).
    bool process(const QString &params, QString &result);
    bool request(const QString &params, QString &result);
    bool dataSynch(const QString &params);
    bool sendAttachment(const QString &name, const QByteArray &data);
    bool getAttachment(const QString &name, QByteArray &data);

private:
    // Opens the TCP connection; false with *error (and *refused when nobody listens).
    bool
    openSocket(const QString &host, quint16 port, int timeoutMs, QString *error, bool *refused);
    void createServerObject();
    QJsonObject call(Rpc::Method method, const QJsonObject &params);
    QJsonObject readReply(qint64 id);
    [[noreturn]] void fail(const QString &message);

    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<Rpc::FrameReader> m_reader;
    QString m_server; // "host:port" for messages
    qint64 m_nextId = 1;
    int m_callTimeoutMs = DefaultCallTimeoutMs;
    int m_launchWaitMs = DefaultLaunchWaitMs;
};

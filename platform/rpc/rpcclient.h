#pragma once

#include "rpcprotocol.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTcpSocket;

namespace Rpc {

// A failed call: the transport failed (code 0: no connection, timeout, broken reply), the user
// stopped waiting (StoppedCode) or the server answered with a JSON-RPC error (its code; the
// message is the server's error text, for example the text of an error that escaped the session).
class RpcError : public std::runtime_error
{
public:
    static constexpr int StoppedCode = 1;

    explicit RpcError(const QString &message, int code = 0);
    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return m_code; }
    bool stopped() const { return m_code == StoppedCode; }

private:
    int m_code;
};

// The synchronous client of the server's RPC transport. Every call returns when the answer
// arrives or the call timeout passes; failures throw RpcError. Use one object from one thread.
//
// Without a wait handler a call blocks its thread. With one, every wait (connecting, starting the
// server, the answer) goes through the handler, which runs the thread's event loop: a call made
// from an event handler meanwhile is served on the same connection, and each answer goes to the
// call that sent it.
//
// A call that times out or whose waiting the user stopped leaves the connection open: its late
// answer is recognised by its id and discarded. Any other transport failure closes the connection;
// connect again to go on (the server then starts a new session).
//
// The asynchronous calls (processAsync, requestAsync) send at once and return without waiting:
// their answer reaches the completion later, from the thread's event loop, never before the call
// returns. They share the connection with the synchronous calls; a timeout, a closed connection
// or a broken answer completes them with the error.
class RpcClient
{
public:
    static constexpr int DefaultCallTimeoutMs = 60 * 1000;
    static constexpr int DefaultConnectTimeoutMs = 10 * 1000;
    // How long connectOrLaunch keeps retrying after starting the server program.
    static constexpr int LaunchWaitMs = 10 * 1000;

    // Runs the event loop until ready() answers true or the deadline passes; false when the user
    // stopped waiting.
    using WaitHandler
        = std::function<bool(const std::function<bool()> &ready, QDeadlineTimer deadline)>;

    // The outcome of an asynchronous call: the result flag and text, or the failure.
    struct AsyncResult
    {
        bool ok = false;
        QString text;
        std::optional<RpcError> error;
    };
    using Completion = std::function<void(const AsyncResult &)>;

    RpcClient();
    ~RpcClient();
    RpcClient(const RpcClient &) = delete;
    RpcClient &operator=(const RpcClient &) = delete;

    // "host", "host:port", "[v6-address]:port" or a bare IPv6 address; the port defaults to
    // DefaultPort. False for an empty host or a port that is not 1..65535.
    static bool
    parseAddress(const QString &text, QString &host, quint16 &port, bool *portGiven = nullptr);
    // True for a loopback address, "localhost", this machine's name or one of its addresses.
    static bool isLocalHost(const QString &host);

    void setCallTimeout(int milliseconds) { m_callTimeoutMs = milliseconds; }
    void setWaitHandler(WaitHandler handler) { m_waitHandler = std::move(handler); }

    // Opens the connection and creates the server object (the Connect call). Throws RpcError.
    void connectTo(const QString &host, quint16 port, int timeoutMs = DefaultConnectTimeoutMs);
    // As connectTo with "host[:port]". When nobody listens, the host is this machine and a server
    // program is registered for the port asked for, starts it with "-EMBEDDING" and retries until
    // the launch wait passes. Without a port in the text a local host asks for the port that
    // RpcRegistration::readDefault names, else the default port.
    void connectOrLaunch(const QString &address, int timeoutMs = DefaultConnectTimeoutMs);
    void disconnectFromServer();
    bool isConnected() const;
    // Whether the connection is still open, after reading what has arrived without waiting: a
    // connection that the server closed meanwhile counts as closed.
    bool checkConnection();

    // The server object's methods; each returns its result flag. getAttachment sends data and
    // replaces it with what the server hands back (unchanged when the server leaves it).
    bool process(const QString &params, QString &result);
    bool request(const QString &params, QString &result);
    bool dataSynch(const QString &params);
    bool sendAttachment(const QString &name, const QByteArray &data);
    bool getAttachment(const QString &name, QByteArray &data);
    // Process and Request without waiting; see the class comment.
    void processAsync(const QString &params, Completion done);
    void requestAsync(const QString &params, Completion done);
    int asyncCallCount() const { return int(m_async.size()); }

private:
    // Opens the TCP connection; false with *error (and *refused when nobody listens).
    bool
    openSocket(const QString &host, quint16 port, int timeoutMs, QString *error, bool *refused);
    void createServerObject();
    // A result {bRet, sResult} read straight from its frame, without a JSON document.
    struct TextResult
    {
        bool read = false;
        bool ok = false;
        QString text;
    };
    // A call answered with {bRet, sResult}: the result flag, the text in result.
    bool textCall(Method method, const QString &params, QString &result);
    // The result of the call; when text is given and the answer is a plain result frame of the
    // call, it is read into text instead (an empty object is returned).
    QJsonObject call(Method method, const QJsonObject &params, TextResult *text = nullptr);
    QJsonObject readReply(qint64 id, TextResult *text);
    QJsonObject takeReply(const QJsonObject &reply);
    // Waits through the wait handler; throws when the user stopped waiting or a call made
    // meanwhile replaced the connection.
    void waitFor(const std::function<bool()> &ready, QDeadlineTimer deadline);
    [[noreturn]] void fail(const QString &message);
    // Sends a call and answers its id; throws when it cannot be sent.
    qint64 send(Method method, const QJsonObject &params);
    void textCallAsync(Method method, const QString &params, Completion done);
    // Reads what has arrived for the asynchronous calls (while one waits): their answers go to
    // their completions, a synchronous call's answer is kept for it.
    void readArrived();
    // Hands an answer to the asynchronous call of its id; false when it is none.
    bool completeAsync(qint64 id, const QJsonObject &reply);
    // Completes every asynchronous call still waiting with the error.
    void failAsync(const RpcError &error);
    static void post(Completion done, AsyncResult result);

    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<FrameReader> m_reader;
    quint64 m_generation = 0; // counts the connections, so that a waiting call sees a new one
    QString m_server;         // "host:port" for messages
    qint64 m_nextId = 1;
    QSet<qint64> m_waiting;               // calls waiting for their answer
    QHash<qint64, QJsonObject> m_arrived; // answers read by another call than their own
    QHash<qint64, Completion> m_async;    // asynchronous calls waiting for their answer
    int m_callTimeoutMs = DefaultCallTimeoutMs;
    WaitHandler m_waitHandler;
};

} // namespace Rpc

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace Rpc {

// One client's server object: the server core implements it and the RPC server calls it.
//
// A session is created by the RpcSessionFactory when its connection calls Connect. Every call of
// one session runs after the one before, and different sessions run concurrently, so a slow call
// delays no other session; the factory itself is called from several threads and must be
// thread-safe.
//
// Until the session accepts large frames (a login), each call, and its creation, runs on a thread
// lent for that call alone, after which leaveThread() is called there: the session then holds no
// thread, and is destroyed on its connection's I/O thread when the connection closes (dropped,
// not logged in by the login deadline, idle too long, or the server closing). From the call after
// which it accepts large frames on, the session keeps that thread: its calls all run there, and
// it is destroyed there, so it may own thread-bound resources such as its database connection.
//
// Methods return the method's result flag. An exception that escapes a method reaches the client
// as a JSON-RPC error whose message is the exception's what() text (UTF-8); the connection and the
// session stay usable.
class RpcSession
{
public:
    virtual ~RpcSession() = default;

    // result starts empty.
    virtual bool process(const QString &params, QString &result) = 0;
    virtual bool request(const QString &params, QString &result) = 0;
    // peerAddress: the client's IP address as text (IPv4 form for IPv4 clients).
    virtual bool dataSynch(const QString &params, const QString &peerAddress) = 0;
    virtual bool sendAttachment(const QString &name, const QByteArray &data) = 0;
    // data holds what the client sent; the client receives it back as the session leaves it
    // (unchanged when the session does not touch it).
    virtual bool getAttachment(const QString &name, QByteArray &data) = 0;

    // Whether the connection may send large frames: a user is logged in, or the peer is one that
    // may call DataSynch. Until then the connection reads only small frames. Asked on the
    // session's thread after each call.
    virtual bool acceptsLargeFrames(const QString &peerAddress) const = 0;

    // Whether a Process or Request call (its Params text) before the login is quick, such as the
    // account names for the login box: it then never waits behind slow ones (a login's password
    // check). Asked on the connection's thread while no call of the session runs.
    virtual bool quickBeforeLogin(const QString & /*params*/) const { return false; }

    // On the thread of the call that just ended, while the session does not accept large frames:
    // lets go of what belongs to this thread. Its next call may run on another thread.
    virtual void leaveThread() {}
};

// Returns the new session of a client at peerAddress (its IP address as text, IPv4 form for IPv4
// clients); a null result or an exception refuses the Connect call.
using RpcSessionFactory = std::function<std::unique_ptr<RpcSession>(const QString &peerAddress)>;

} // namespace Rpc

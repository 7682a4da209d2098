#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Rpc {
class RpcClient;
}

namespace Client {

class SoapClient;

// The process-wide transport state that every client model shares: the connection to the
// application server (connection mode 0) and the cached web service interface (mode 1), the call
// timeout and the attachment cache folder.
namespace Transport {

// Timeout of one call in either mode (2 minutes); opening the connection of mode 0 waits at most
// 10 seconds of it.
void setCallTimeoutMs(int milliseconds);

// The shared server connection of mode 0.
Rpc::RpcClient &rpc();
// The host the connection goes to ("host" or "host:port"); the settings' RemoteComputer until
// one is set.
QString rpcHost();
void setRpcHost(const QString &host);
// Opens the connection when it is not open (starting the server program on this machine when
// nobody listens there). Throws RpcError.
void ensureRpcConnected();
// Closes the connection on purpose (the login's reconnection, the end of the main window): the
// session ends without counting as lost.
void closeRpc();

// The session of the connection has logged in (set by a successful login).
void markLoggedIn();
// Whether the open connection's session has logged in.
bool loggedIn();
// A logged-in session was lost: its connection closed (the server restarted or dropped it), so
// the next connection carries a new session that is not logged in. Stays until a login.
bool sessionLost();
// The server answered that it no longer knows the session or its token (Protocol::SessionLostText):
// the session counts as lost, as after a server restart, until the next login.
void loseSession();
QString sessionLostText(); // "与服务端的连接已中断，请重新登录！"
// Tells the user that the session was lost and offers the login again; true after a login.
using ReLoginHandler = std::function<bool()>;
void setReLoginHandler(ReLoginHandler handler);
// Before a call: when the logged-in session was lost, runs the re-login handler. Throws
// TransportError(sessionLostText()) unless a login followed. A declined login leaves the client
// logged out: until the next login the calls throw without running the handler again. Calls
// made while a LoginCalls lives pass unchecked.
void checkSession();

// While it lives, calls skip the lost-session check: the login's own calls.
class LoginCalls
{
public:
    LoginCalls();
    ~LoginCalls();
    LoginCalls(const LoginCalls &) = delete;
    LoginCalls &operator=(const LoginCalls &) = delete;
};

// The cached web service interface; a new one is made (and its Test call answered) when none is
// cached, or the cached one serves another host than RemoteComputer. Null when none could be
// made; failure then holds the reason. A caller keeps its copy for the whole call, so a call that
// drops the cache while another one waits for its answer does not pull the interface from under
// it.
std::shared_ptr<SoapClient> webService(QString *failure = nullptr);
void dropWebService();
bool hasWebService();

// Closes the connection, forgets its host and releases the web service interface (at program
// end).
void release();

// The attachment cache: the temporary folder + "TintoraClt/".
QString cacheFolder();
// Creates the cache folder (readable by its owner only) when missing; false when it cannot, or
// when the name is taken by a link or by a folder of another user.
bool ensureCacheFolder();

} // namespace Transport

} // namespace Client

/*
 * Keeps one process-wide state for both ways to the server and creates each connection object when
 * it is first needed. For the RPC connection it also tracks the login: a drop found by
 * ensureRpcConnected() or reported through loseSession() marks the session as lost, checkSession()
 * then offers a new login, and markLoggedIn() clears the marks. The web service is cached by its
 * address and made anew when the configured host changes.
 */
#include "transport.h"

#include "callwait.h"
#include "clientstate.h"
#include "clientutil.h"
#include "messages.h"
#include "protocol.h"
#include "rpcclient.h"
#include "soapclient.h"
#include "transporterror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <unistd.h>

using namespace Rpc;

namespace Client {

namespace {

constexpr int ConnectTimeoutMs = 10000;

struct TransportState
{
    int timeoutMs = 120000;
    std::unique_ptr<RpcClient> rpc;
    QString rpcHost;
    bool rpcHostSet = false;
    bool loggedIn = false;    // the open connection's session has logged in
    bool sessionLost = false; // a logged-in session's connection closed; until the next login
    bool loggedOut = false;   // the user declined the new login; until the next login
    int loginCalls = 0;       // LoginCalls alive
    Transport::ReLoginHandler reLogin;
    std::shared_ptr<SoapClient> webService;
};

TransportState &state()
{
    static TransportState transport;
    return transport;
}

} // namespace

namespace Transport {

// The value is also stored, because rpc() and webService() read it when they make their objects.
void setCallTimeoutMs(int milliseconds)
{
    state().timeoutMs = milliseconds;
    if (state().rpc)
        state().rpc->setCallTimeout(milliseconds);
}

// The reference holds until release() destroys the client.
RpcClient &rpc()
{
    if (!state().rpc) {
        state().rpc = std::make_unique<RpcClient>();
        state().rpc->setCallTimeout(state().timeoutMs);
        state().rpc->setWaitHandler(&CallWait::wait);
    }
    return *state().rpc;
}

QString rpcHost()
{
    return state().rpcHostSet ? state().rpcHost : clientState().remoteComputer;
}

void setRpcHost(const QString &host)
{
    state().rpcHost = host.trimmed();
    state().rpcHostSet = true;
}

void ensureRpcConnected()
{
    RpcClient &client = rpc();
    if (client.checkConnection())
        return;
    // Must be read before loggedIn is cleared. The loss is recorded before connecting, so it
    // stands even if connecting throws.
    if (state().loggedIn)
        state().sessionLost = true;
    state().loggedIn = false;
    // The smaller limit wins: 10000 with the default of 120000, but 5000 when the call timeout is
    // 5000.
    client.connectOrLaunch(rpcHost(), std::min(ConnectTimeoutMs, state().timeoutMs));
}

// Clearing loggedIn here keeps the next ensureRpcConnected() from taking the closed connection for
// a lost session.
void closeRpc()
{
    if (state().rpc)
        state().rpc->disconnectFromServer();
    state().loggedIn = false;
}

void markLoggedIn()
{
    state().loggedIn = true;
    state().sessionLost = false;
    state().loggedOut = false;
}

bool loggedIn()
{
    return state().loggedIn;
}

bool sessionLost()
{
    return state().sessionLost;
}

void loseSession()
{
    state().loggedIn = false;
    state().sessionLost = true;
}

QString sessionLostText()
{
    return Common::Protocol::SessionLostText;
}

void setReLoginHandler(ReLoginHandler handler)
{
    state().reLogin = std::move(handler);
}

void checkSession()
{
    TransportState &transport = state();
    if (!transport.sessionLost || transport.loginCalls > 0)
        return;
    // The user is asked once: after a declined login the calls fail without asking again.
    bool loggedIn = false;
    if (transport.reLogin && !transport.loggedOut) {
        // The handler's own calls come back through this check; the guard lets them pass instead
        // of starting another login.
        const LoginCalls login;
        loggedIn = transport.reLogin();
        transport.loggedOut = !loggedIn;
    }
    // A handler that returns true is not enough: markLoggedIn() must have cleared sessionLost as
    // well.
    if (!loggedIn || transport.sessionLost)
        throw TransportError(sessionLostText());
}

LoginCalls::LoginCalls()
{
    // A count rather than a flag, so guards can nest: with a second one inside the handler it goes
    // 1, 2, 1, and the check stays off until the outer one ends.
    ++state().loginCalls;
}

LoginCalls::~LoginCalls()
{
    --state().loginCalls;
}

std::shared_ptr<SoapClient> webService(QString *failure)
{
    const QUrl endpoint = SoapClient::endpointFor(clientState().remoteComputer);
    if (state().webService && state().webService->endpoint() == endpoint)
        return state().webService;
    // The old interface leaves the cache before the test, and the new one enters it only after the
    // test returned, so a failed attempt leaves the cache empty. An answer other than OK is shown
    // to the user, but the service is still kept.
    state().webService.reset();
    auto service = std::make_shared<SoapClient>(endpoint, state().timeoutMs);
    try {
        const QString answer = service->test(QStringLiteral("TintoraWeb"));
        if (answer.compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0)
            Messages::plain(nullptr, answer);
    } catch (const TransportError &error) {
        if (failure)
            *failure = QStringLiteral("无法连接网络服务: ") + error.text();
        return nullptr;
    }
    state().webService = service;
    return service;
}

void dropWebService()
{
    state().webService.reset();
}

bool hasWebService()
{
    return state().webService != nullptr;
}

// The timeout, the re-login handler and the LoginCalls count stay; a guard that is still alive
// will lower that count later.
void release()
{
    state().webService.reset();
    state().rpc.reset();
    state().rpcHost.clear();
    state().rpcHostSet = false;
    state().loggedIn = false;
    state().sessionLost = false;
    state().loggedOut = false;
}

// ensureCacheFolder() cuts one character off the end and so relies on the closing slash.
QString cacheFolder()
{
    return ClientUtil::getTempDir() + QStringLiteral("TintoraClt/");
}

bool ensureCacheFolder()
{
    const QString folder = cacheFolder();
    // Without the slash the path names the entry itself; with it, a link would be followed and
    // isSymLink() could not notice it.
    const QFileInfo info(folder.chopped(1));
    if (!info.exists()) {
        if (!QDir().mkpath(folder))
            return false;
        return QFile::setPermissions(folder.chopped(1),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid();
}

} // namespace Transport

} // namespace Client

#include "tintoraweb.h"

#include "database.h"
#include "datamodule.h"
#include "globals.h"
#include "tokenlogin.h"
#include "websettings.h"

#include <QHostAddress>

namespace {

// The server log lines of the shared code are kept only up to this many; nothing in this
// library shows them.
constexpr int LogLimit = 1000;

void boundLog()
{
    Globals &globals = Globals::instance();
    int total = 0;
    globals.logSince(INT_MAX, &total);
    if (total > LogLimit)
        globals.clearLog();
}

// One call's session; the log is bounded when it ends.
struct CallSession
{
    CallSession() { WebSettings::ensureLoaded(); }
    ~CallSession() { boundLog(); }
};

// Logs the session in by the token; a failure leaves the session without a user.
void loginByToken(DataModule &module, const QString &token)
{
    if (!module.isConnected() || token.size() != TokenLogin::TokenLength)
        return;
    try {
        TokenLogin::login(*module.database(), token, module.userInfo());
    } catch (const std::exception &) {
        module.userInfo() = UserLoginInfo();
    }
}

// An attachment call needs a working session (else the call fails as a whole) and a valid token.
bool attachmentSession(DataModule &module, const QString &token)
{
    if (!module.isConnected())
        throw ServiceFault(QStringLiteral("The session could not connect to the database"));
    loginByToken(module, token);
    return module.userInfo().loggedIn();
}

} // namespace

QString TintoraWeb::test(const QString &)
{
    CallSession call;
    const QString connection = Globals::instance().settings().connectionString();
    try {
        DataModule module;
        Database probe(connection);
        return QStringLiteral("OK");
    } catch (const std::exception &error) {
        return connectionErrorText(QString::fromStdString(error.what()), connection);
    }
}

bool TintoraWeb::process(const QString &token, const QString &params, QString &result)
{
    CallSession call;
    try {
        DataModule module;
        loginByToken(module, token);
        return module.process(params, result);
    } catch (const std::exception &error) {
        result = QString::fromStdString(error.what());
        return false;
    }
}

bool TintoraWeb::request(const QString &token, const QString &params, QString &result)
{
    CallSession call;
    try {
        DataModule module;
        loginByToken(module, token);
        return module.request(params, result);
    } catch (const std::exception &error) {
        result = QString::fromStdString(error.what());
        return false;
    }
}

bool TintoraWeb::dataSynch(const QString &params, const CallerInfo &caller)
{
    CallSession call;
    const ServerSettings settings = Globals::instance().settings();
    if (!settings.synchronization || !isListedPeer(caller.remoteAddress, settings.synchPeers))
        return false;
    try {
        DataModule module;
        return module.dataSynch(params);
    } catch (const std::exception &) {
        return false;
    }
}

bool TintoraWeb::sendAttachment(const QString &token,
                                const QString &fileName,
                                const QByteArray &attachment)
{
    CallSession call;
    DataModule module;
    return attachmentSession(module, token) && module.sendAttachment(fileName, attachment);
}

bool TintoraWeb::getAttachment(const QString &token,
                               const QString &fileName,
                               QByteArray &attachment)
{
    CallSession call;
    DataModule module;
    return attachmentSession(module, token) && module.getAttachment(fileName, attachment);
}

bool TintoraWeb::isListedPeer(const QString &address, const QString &peers)
{
    QHostAddress caller(address);
    if (caller.isNull())
        return false;
    bool isV4 = false;
    const quint32 v4 = caller.toIPv4Address(&isV4);
    if (isV4)
        caller = QHostAddress(v4);
    for (const QString &peer : peers.split(u',', Qt::SkipEmptyParts)) {
        if (QHostAddress(peer.trimmed()).isEqual(caller, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

QString TintoraWeb::connectionErrorText(const QString &error, const QString &connectionString)
{
    QString text = error.section(u'\n', 0, 0).trimmed();
    const ConnectionInfo info = ConnectionInfo::parse(connectionString);
    if (!info.password.isEmpty())
        text.replace(info.password, QStringLiteral("***"));
    if (!connectionString.isEmpty())
        text.replace(connectionString, QStringLiteral("***"));
    if (text.size() > 200)
        text = text.left(200);
    return text.isEmpty() ? QStringLiteral("Cannot open the database") : text;
}

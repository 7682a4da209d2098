#include "tintoraweb.h"

#include "database.h"
#include "datamodule.h"
#include "globals.h"
#include "tokenlogin.h"
#include "websettings.h"

#include <QDate>
#include <QHostAddress>

#include <memory>
#include <mutex>

using namespace Server;

namespace Web {

namespace {

// One call's session: the settings in force. (The log list of the shared code bounds itself;
// nothing in this library shows it.)
struct CallSession
{
    CallSession() { WebSettings::ensureLoaded(); }
};

// Each worker thread keeps its database connection from one call to the next; every call still
// gets a session of its own on it.
struct ThreadConnection
{
    std::unique_ptr<Database> db;
    QString connectionString;
};
thread_local ThreadConnection threadConnection;

// The purge of scratch rows and earlier days' tokens, once a day per process.
std::mutex purgeMutex;
QDate purgedOn;

void purgeOnceADay(Database &db)
{
    const QDate today = QDate::currentDate();
    std::lock_guard lock(purgeMutex);
    if (purgedOn == today)
        return;
    try {
        DataModule::purgeTempData(db);
        purgedOn = today;
    } catch (const std::exception &error) {
        Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ")
                                      + QString::fromStdString(error.what()));
    }
}

// The calling thread's connection, opened when the thread has none, the settings name another
// database, or its database file was replaced under it (a restore by another program): a
// connection kept on a file that is gone would read and write nothing anyone else sees. Throws
// DbError when it cannot be opened (reported once, see Globals::databaseFailed).
Database &threadDatabase()
{
    const QString wanted = Globals::instance().settings().connectionString();
    ThreadConnection &kept = threadConnection;
    if (!kept.db || kept.connectionString != wanted || kept.db->fileReplaced()) {
        kept.db.reset();
        try {
            kept.db = std::make_unique<Database>(wanted);
        } catch (const DbError &error) {
            Globals::instance().databaseFailed(error.text());
            throw;
        }
        Globals::instance().databaseReached();
        kept.connectionString = wanted;
    }
    purgeOnceADay(*kept.db);
    return *kept.db;
}

// After a failed call: a connection that no longer answers is dropped, so the next call on this
// thread opens a new one.
void checkConnection()
{
    ThreadConnection &kept = threadConnection;
    if (!kept.db)
        return;
    try {
        kept.db->exec(QStringLiteral("select 1"));
    } catch (const std::exception &) {
        kept.db.reset();
    }
}

// Logs the session in by the token, with the account's rights as the database holds them now: a
// deleted account, revoked rights or a changed password count from the next call on, whichever
// server or web host made the change. A token of the right length that the database does not
// know (a restore, an earlier day) marks the login as lost, so the call asks for a new login.
// Throws DbError when the database cannot tell.
void loginByToken(DataModule &module, const QString &token)
{
    if (!module.isConnected() || token.size() != TokenLogin::TokenLength)
        return;
    if (!TokenLogin::login(*module.database(), token, module.userInfo()))
        module.loginLost();
}

// An attachment call needs a working session (else the call fails as a whole) and a valid token.
bool attachmentSession(DataModule &module, const QString &token)
{
    if (!module.isConnected())
        throw ServiceFault(QStringLiteral("The session could not connect to the database"));
    loginByToken(module, token);
    return module.userInfo().loggedIn();
}

// Runs one call on a new session over the thread's connection; after a failed call, a
// connection that no longer answers is dropped. A call whose token could not be looked up (the
// connection kept from before an outage) runs once more on a new connection. Throws what
// threadDatabase() throws, and the DbError of a look-up that failed again.
template <typename Run> bool onSession(const Run &run)
{
    for (int attempt = 0;; ++attempt) {
        Database &db = threadDatabase();
        bool ok = false;
        try {
            DataModule module(db);
            ok = run(module);
        } catch (const DbError &) {
            checkConnection();
            if (attempt > 0)
                throw;
            continue;
        }
        if (!ok)
            checkConnection();
        return ok;
    }
}

} // namespace

QString TintoraWeb::test(const QString &)
{
    CallSession call;
    const QString connection = Globals::instance().settings().connectionString();
    try {
        DataModule module;
        Database probe(connection);
        Globals::instance().databaseReached();
        return QStringLiteral("OK");
    } catch (const std::exception &error) {
        Globals::instance().databaseFailed(QString::fromStdString(error.what()));
        return Globals::databaseDownText();
    }
}

bool TintoraWeb::process(const QString &token,
                         const QString &params,
                         QString &result,
                         const CallerInfo &caller)
{
    CallSession call;
    try {
        return onSession([&](DataModule &module) {
            module.setPeerAddress(caller.remoteAddress);
            loginByToken(module, token);
            return module.process(params, result);
        });
    } catch (const std::exception &) {
        // The connection could not be opened: reported once, the whole error in the log.
        result = Globals::databaseDownText();
        return false;
    }
}

bool TintoraWeb::request(const QString &token,
                         const QString &params,
                         QString &result,
                         const CallerInfo &caller)
{
    CallSession call;
    try {
        return onSession([&](DataModule &module) {
            module.setPeerAddress(caller.remoteAddress);
            loginByToken(module, token);
            return module.request(params, result);
        });
    } catch (const std::exception &) {
        // The connection could not be opened: reported once, the whole error in the log.
        result = Globals::databaseDownText();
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
        return onSession([&](DataModule &module) { return module.dataSynch(params); });
    } catch (const std::exception &) {
        return false;
    }
}

bool TintoraWeb::sendAttachment(const QString &token,
                                const QString &fileName,
                                const QByteArray &attachment)
{
    CallSession call;
    try {
        return onSession([&](DataModule &module) {
            return attachmentSession(module, token) && module.sendAttachment(fileName, attachment);
        });
    } catch (const DbError &) {
        // The connection could not be opened: reported once, the whole error in the log.
        throw ServiceFault(Globals::databaseDownText());
    }
}

bool TintoraWeb::getAttachment(const QString &token,
                               const QString &fileName,
                               QByteArray &attachment)
{
    CallSession call;
    try {
        return onSession([&](DataModule &module) {
            return attachmentSession(module, token) && module.getAttachment(fileName, attachment);
        });
    } catch (const DbError &) {
        // The connection could not be opened: reported once, the whole error in the log.
        throw ServiceFault(Globals::databaseDownText());
    }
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

} // namespace Web

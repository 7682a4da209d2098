#pragma once

#include "database.h"
#include "model.h"
#include "sharequery.h"
#include "userinfo.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace Server {

// One client session: its database connection (on SQLite one of the process's pool for each call,
// see ConnectionPool), the shared list query, the logged-in user and the models, created on first
// use. Process, Request and DataSynch unpack the request envelope,
// pick the model by the element "function" and pack the reply.
class DataModule
{
public:
    // Counts the session in. Its first call connects with the process-wide connection string,
    // purges the scratch tables and earlier days' tokens and upgrades the schema. A failed
    // connection is not an error there: the session tries again at every call and answers
    // Globals::databaseDownText() meanwhile (the error itself goes to the log).
    DataModule();
    // A session on a connection that the caller keeps open from one session to the next (the web
    // service's connection per thread); the caller purges, so nothing is purged here.
    explicit DataModule(Database &connection);
    ~DataModule();
    DataModule(const DataModule &) = delete;
    DataModule &operator=(const DataModule &) = delete;

    // Creates missing tables and brings an older database up to date; errors go to the log. A
    // session without a connection opens one first, as its first call does.
    void upgradeSchema();
    // Closes the session's own connection and drops the models on it; the next call opens a new
    // one on the thread it runs on.
    void releaseConnection();
    // Drops the models and leaves the session's own connection in the pool for the next
    // session, on any thread, which then opens none: a new PostgreSQL connection costs more than
    // a login's queries, and its server process plans and reads each table slowly the first time.
    // A session that has not logged in holds none between calls. On SQLite the connection goes
    // back to the pool, as at the end of every call.
    void parkConnection();
    // Whether a call before the login (its envelope) checks no password: everything but the login
    // itself, which is refused or answered from a query or two.
    static bool quickBeforeLogin(const QString &params);

    bool process(const QString &params, QString &result);
    bool request(const QString &params, QString &result);
    // Runs a queued request as user "system" for this call alone. Only the host decides whether
    // the peer may call it at all.
    bool dataSynch(const QString &params);
    // Attachments need a logged-in user; names are confined to the attachment folder of the
    // settings.
    bool sendAttachment(const QString &fileName, const QByteArray &data);
    bool getAttachment(const QString &fileName, QByteArray &data);

    UserLoginInfo &userInfo() { return m_user; }
    // The caller named a login that the database no longer knows (an unknown session token): the
    // calls that need a login answer Protocol::SessionLostText instead of the no-right text.
    void loginLost() { m_loginLost = true; }
    // The client's address, for the limits of failed logins.
    void setPeerAddress(const QString &address) { m_peerAddress = address; }
    // Whether the session holds a connection now (on SQLite only during a call).
    bool isConnected() const { return m_db != nullptr; }
    // The session's connection, taken or opened when it holds none; null when the database cannot
    // be reached. On SQLite it goes back to the pool at the end of the session's next call.
    Database *database();
    // Empties the scratch tables and deletes the tokens of earlier days; throws DbError.
    static void purgeTempData(Database &db);

private:
    Model *model(int functionCode);
    void connect();
    // The end of a call: the right read for it goes; on SQLite the connection goes back to the
    // pool, with the models and the shared query on it (they are made anew at the next call).
    void endCall();
    // Opens the connection when it has none (again after releaseConnection()); false when it
    // cannot.
    bool connected();
    // Empties the scratch tables (purgeTempData) and brings db up to date; errors go to the log.
    static void purgeAndUpgrade(Database &db);
    static void upgrade(Database &db);
    bool allowedBeforeLogin(int functionCode, int operation) const;
    // The answer to a call that needs a login the session does not have.
    QString loginNeededText(const Model &target) const;
    // A database error that reached the session, logged whole; answers the text for the client.
    // A connection that no longer answers is dropped (the next call opens a new one) and the
    // client is told Globals::databaseDownText(), without host, port or driver text.
    QString databaseFailure(const DbError &error);
    // A session that logged in here follows its account as the database holds it now, at every
    // call: the account's current rights, and the end of the login when the account is gone or
    // its password changed (on any server). The catalogue's row of the right that target asks
    // for operation is read with them (UserLoginInfo::callRight). Throws DbError.
    void followAccount(const Model *target, const QString &operation);
    // A logged-in user, after followAccount; false when the database cannot tell.
    bool attachmentsAllowed();
    qsizetype unpackLimit() const;
    void recordSynclog(const QString &envelope);
    QString databaseOfSession() const;

    std::unique_ptr<Database> m_ownDb; // the session's own connection, if it has one
    // The database the session works on: the settings' when it first connected. A SQLite session
    // takes a connection to it at every call, and keeps to it when the settings name another.
    QString m_connectionString;
    // The session's searches' counts are its own on whichever connection it holds.
    const quint64 m_countOwner = Database::newCountOwner();
    Database *m_db = nullptr;
    std::unique_ptr<ShareQuery> m_query;
    bool m_prepared = false;         // purged and upgraded on a connection of its own
    const bool m_joinedPool = false; // takes its connections from ConnectionPool::sessions()
    UserLoginInfo m_user;
    bool m_loginLost = false; // a login of this session or its caller is no longer known
    QHash<int, Model *> m_models;
    std::vector<std::unique_ptr<Model>> m_owned;
    QString m_attachmentFolder;
    QString m_peerAddress;
};

} // namespace Server

#include "datamodule.h"

#include "attachmentstore.h"
#include "authority.h"
#include "connectionpool.h"
#include "envelope.h"
#include "globals.h"
#include "guid.h"
#include "loginaddresses.h"
#include "modelregistry.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "readturns.h"
#include "schema.h"
#include "sqlquery.h"
#include "textcodec.h"
#include "transaction.h"
#include "transactionlockscope.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>

using namespace Common;

namespace Server {

using namespace Protocol;

namespace {

// Lists that the setting Protected hides: customers, formulas, formula copies, production orders.
bool isProtectedList(int functionCode)
{
    return functionCode == Function::Customers || functionCode == Function::Formulas
           || functionCode == Function::FormulaCopies || functionCode == Function::Production;
}

int functionCode(const Params &document)
{
    return NumberText::toIntDef(document.value(Element::Function), NoCode);
}

// The answer to a call whose Params is no envelope the session can read (zlib's or Base64's
// complaint is of no use to the caller).
const QString UnreadableParams = QStringLiteral("请求不是有效的数据包!");

QString errorText(const std::exception &error)
{
    return QString::fromStdString(error.what());
}

// An idle PostgreSQL connection that a session left in the pool, when its server process still
// answers: one that ended meanwhile (the database restarted) left the connection closed, and its
// first statement, the next session's login, would fail. One round trip tells.
std::unique_ptr<Database> takeParked(const QString &connectionString)
{
    std::unique_ptr<Database> db = ConnectionPool::sessions().take(connectionString);
    if (db) {
        try {
            db->exec(QStringLiteral("select 1"));
        } catch (const DbError &) {
            db.reset();
        }
    }
    return db;
}

} // namespace

DataModule::DataModule()
    : m_joinedPool(true)
{
    ConnectionPool::sessions().join();
    Globals::instance().addOnline(1);
    m_attachmentFolder
        = Globals::instance().settings().attachmentFolder(Globals::instance().modulePath());
}

DataModule::DataModule(Database &connection)
    : m_db(&connection)
    , m_query(std::make_unique<ShareQuery>(connection))
    , m_prepared(true)
{
    Globals::instance().addOnline(1);
    m_attachmentFolder
        = Globals::instance().settings().attachmentFolder(Globals::instance().modulePath());
}

DataModule::~DataModule()
{
    endCall();
    m_owned.clear();
    m_query.reset();
    m_ownDb.reset();
    if (m_joinedPool)
        ConnectionPool::sessions().leave();
    Globals::instance().addOnline(-1);
    Globals::instance().appendLog(logStamp() + QStringLiteral(":用户 ") + m_user.uid
                                  + QStringLiteral("已经与服务器断开."));
}

QString DataModule::databaseOfSession() const
{
    return m_connectionString.isEmpty() ? Globals::instance().settings().connectionString()
                                        : m_connectionString;
}

void DataModule::connect()
{
    try {
        const QString connectionString = databaseOfSession();
        m_ownDb = ConnectionPool::pools(connectionString)
                      ? ConnectionPool::sessions().take(connectionString)
                      : takeParked(connectionString);
        if (!m_ownDb)
            m_ownDb = std::make_unique<Database>(connectionString);
        m_connectionString = connectionString;
        m_db = m_ownDb.get();
        m_db->setCountOwner(m_countOwner);
        m_query = std::make_unique<ShareQuery>(*m_db);
        Globals::instance().databaseReached();
    } catch (const std::exception &error) {
        Globals::instance().databaseFailed(errorText(error));
        m_ownDb.reset();
        m_db = nullptr;
    }
}

void DataModule::releaseConnection()
{
    if (!m_ownDb)
        return;
    m_models.clear();
    m_owned.clear();
    m_query.reset();
    m_ownDb.reset();
    m_db = nullptr;
}

void DataModule::parkConnection()
{
    if (!m_ownDb || m_ownDb->isSQLite()) {
        endCall();
        return;
    }
    m_models.clear();
    m_owned.clear();
    m_query.reset();
    ConnectionPool::sessions().give(m_connectionString, std::move(m_ownDb));
    m_db = nullptr;
}

void DataModule::endCall()
{
    m_user.callRight.reset();
    if (!m_ownDb || !m_ownDb->isSQLite())
        return;
    m_models.clear();
    m_owned.clear();
    m_query.reset();
    ConnectionPool::sessions().give(m_connectionString, std::move(m_ownDb));
    m_db = nullptr;
}

Database *DataModule::database()
{
    connected();
    return m_db;
}

bool DataModule::quickBeforeLogin(const QString &params)
{
    try {
        const Params document(Envelope::unpackLimited(params, Envelope::MaxUnpackedLoginSize));
        return functionCode(document) != Function::System
               || Param::operation(document) != SystemOp::Login;
    } catch (const std::exception &) {
        return true;
    }
}

bool DataModule::connected()
{
    // A connection to a database file that was replaced under it would work on the old file.
    if (m_ownDb && m_ownDb->fileReplaced())
        releaseConnection();
    if (m_db)
        return true;
    // Opened again after a release, and tried again after a failure. Once a connection works,
    // the database is purged and brought up to date, at the session's first call: a connection
    // that never calls, or only says Connect, costs the database nothing.
    connect();
    if (m_db && !m_prepared) {
        m_prepared = true;
        // On SQLite that runs on a connection of its own, closed after it: one that ran the
        // upgrade kept about 170 KiB more, and the session's own comes from the pool with the
        // statements and pages of the sessions before (closed after the upgrade, it left the
        // session a new connection, on which the user's first search prepared every statement
        // anew). A PostgreSQL connection is kept: often the one a session before left, whose
        // server process has read the tables already.
        if (m_db->isSQLite()) {
            try {
                Database own(m_connectionString);
                purgeAndUpgrade(own);
            } catch (const std::exception &error) {
                Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ")
                                              + errorText(error));
            }
        } else {
            purgeAndUpgrade(*m_db);
        }
    }
    return m_db != nullptr;
}

QString DataModule::databaseFailure(const DbError &error)
{
    Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ") + error.text());
    try {
        // The connection still answers: the statement's own refusal (a value that does not
        // convert, a constraint) is the answer, as it names no host or port.
        m_db->exec(QStringLiteral("select 1"));
        return error.isUnusable() ? Globals::databaseUnusableText() : error.text();
    } catch (const DbError &lost) {
        Globals::instance().databaseFailed(lost.text());
    }
    // The next call opens a new connection.
    if (m_ownDb)
        releaseConnection();
    return Globals::databaseDownText();
}

void DataModule::purgeTempData(Database &db)
{
    // The scratch tables may not exist yet in a new database: the upgrade creates them. An empty
    // one is left alone: clearing it writes its root page all the same, and on SQLite any commit
    // empties the page cache of every other connection, the session's own among them, so its
    // first call read every page of its list again.
    for (const QString &table :
         {QStringLiteral("物料货价计算表"), QStringLiteral("物料计算明细表")}) {
        if (db.tableExists(table)
            && SqlQuery(db, QStringLiteral("select exists(select 1 from %1)").arg(table))
                   .scalar()
                   .toBool())
            db.exec(QStringLiteral("delete from %1").arg(table));
    }
    if (db.tableExists(QStringLiteral("LoginFailures"))) {
        SqlQuery(
            db, QStringLiteral("delete from LoginFailures where lastFailure<:d and lockedUntil<:n"))
            .bind(":d", double(QDateTime::currentSecsSinceEpoch() - 86400))
            .bind(":n", double(QDateTime::currentSecsSinceEpoch()))
            .exec();
    }
    if (db.tableExists(QStringLiteral("LoginAddresses")))
        LoginAddresses::purge(db);
    if (db.tableExists(QStringLiteral("TokenList"))) {
        SqlQuery(db, QStringLiteral("delete from TokenList where CreateDateTime<:d"))
            .bind(":d", QDate::currentDate())
            .exec();
    }
}

void DataModule::upgradeSchema()
{
    const bool upgradedOnOpening = !m_prepared;
    if (connected() && !upgradedOnOpening)
        upgrade(*m_db);
}

void DataModule::purgeAndUpgrade(Database &db)
{
    try {
        purgeTempData(db);
    } catch (const std::exception &error) {
        Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ") + errorText(error));
    }
    upgrade(db);
}

void DataModule::upgrade(Database &db)
{
    try {
        Schema::create(db, Globals::instance().settings().initialPassword);
        Schema::upgrade(db);
    } catch (const std::exception &error) {
        Globals::instance().appendLog(logStamp() + QStringLiteral(":异常 ") + errorText(error));
    }
}

Model *DataModule::model(int code)
{
    if (Model *existing = m_models.value(code))
        return existing;
    std::unique_ptr<Model> created = ModelRegistry::create(code);
    if (!created)
        return nullptr;
    created->setContext(&m_user, m_db, m_query.get(), &m_peerAddress);
    Model *raw = created.get();
    m_owned.push_back(std::move(created));
    m_models.insert(code, raw);
    return raw;
}

// Before a login only the small requests of the login box are read.
qsizetype DataModule::unpackLimit() const
{
    return m_user.loggedIn() ? Envelope::MaxUnpackedSize : Envelope::MaxUnpackedLoginSize;
}

// Before a login a session may only log in and read the account names for the login box.
bool DataModule::allowedBeforeLogin(int code, int operation) const
{
    return (code == Function::System && operation == SystemOp::Login)
           || (code == Function::Accounts && operation == AccountsOp::AccountNames);
}

QString DataModule::loginNeededText(const Model &target) const
{
    return m_loginLost ? SessionLostText : target.noPermissionText();
}

void DataModule::followAccount(const Model *target, const QString &operation)
{
    m_user.callRight.reset();
    if (m_user.credential.isEmpty())
        return;
    const std::optional<Model::Right> right = target ? target->rightOf(operation) : std::nullopt;
    // The catalogue's row of the call's right, when it needs one, comes in the same statement:
    // one statement in place of two at every call (on PostgreSQL one round trip).
    SqlQuery account(*m_db,
                     right ? QStringLiteral("select authority,super,passwd,(select case when "
                                            "count(*)=1 then min(ID) end from authority where "
                                            "ModuleName=:m and FunctionName=:f) from system "
                                            "where uid=:uid")
                           : QStringLiteral("select authority,super,passwd from system where "
                                            "uid=:uid"));
    account.bind(":uid", m_user.uid);
    if (right)
        account.bind(":m", right->module).bind(":f", right->function);
    account.exec();
    if (account.next() && account.value(2).toString() == m_user.credential) {
        m_user.authority
            = Authority::ofAccount(account.value(0).toString(), account.value(1).toInt() == 1);
        if (right)
            m_user.callRight = {right->module, right->function, account.value(3).toInt()};
        return;
    }
    Globals::instance().appendLog(logStamp() + QStringLiteral(":用户 ") + m_user.uid
                                  + QStringLiteral(" 的帐号已删除或密码已更改，会话已结束."));
    m_user = UserLoginInfo();
    m_loginLost = true;
}

bool DataModule::process(const QString &params, QString &result)
{
    const auto callEnds = qScopeGuard([this] { endCall(); });
    try {
        if (!connected()) {
            result = Globals::databaseDownText();
            return false;
        }
        const Params document(Envelope::unpackLimited(params, unpackLimit()));
        const int code = functionCode(document);
        Model *target = model(code);
        followAccount(target, document.value(Element::Operation));
        if (!target)
            return false;
        const int operation = Param::operation(document);
        if (!m_user.loggedIn() && !allowedBeforeLogin(code, operation)) {
            result = loginNeededText(*target);
            return false;
        }
        // The call's writes, its user-log line and its synchronisation record commit together;
        // writes of one function code wait for each other, other codes run beside them.
        TransactionLockScope kind(*m_db, QStringLiteral("function"), QString::number(code));
        OperationScope scope(*m_db);
        if (!target->execute(document, result)) {
            scope.finish();
            return false;
        }
        const bool isLogin = code == Function::System && operation == SystemOp::Login;
        if (Globals::instance().settings().synchronization && !isLogin)
            recordSynclog(params);
        scope.finish();
        result = Envelope::packReply(result);
        return true;
    } catch (const DbError &error) {
        result = databaseFailure(error);
        return false;
    } catch (const EnvelopeError &) {
        result = UnreadableParams;
        return false;
    } catch (const std::exception &error) {
        result = errorText(error);
        return false;
    }
}

bool DataModule::request(const QString &params, QString &result)
{
    // The turn comes first: a session that waits for it holds no connection of the pool.
    const ReadTurn turn(m_db ? m_db->isSQLite() : ConnectionPool::pools(databaseOfSession()));
    const auto callEnds = qScopeGuard([this] { endCall(); });
    try {
        if (!connected()) {
            result = Globals::databaseDownText();
            return false;
        }
        m_query->reset();
        const Params document(Envelope::unpackLimited(params, unpackLimit()));
        const int code = functionCode(document);
        const int operation = Param::operation(document);
        Model *target = model(code);
        followAccount(target, document.value(Element::Operation));
        int recordCount = 0;
        if (!document.has(Element::RecordOffset))
            m_query->answerWhole(Envelope::keyText());
        const bool allowed = m_user.loggedIn() || allowedBeforeLogin(code, operation);
        if (target && !allowed && m_loginLost) {
            result = SessionLostText;
            return false;
        }
        if (target && allowed
            && !(Globals::instance().settings().protectedLists && isProtectedList(code)))
            target->query(document, recordCount);

        if (document.has(Element::RecordOffset)) {
            // A paged list holds its page already; a list that is not paged, and the
            // no-permission packet, hold every row and are counted and paged here, alike on
            // both databases.
            int count = recordCount;
            int start = 0;
            if (!m_query->holdsPage()) {
                count = m_query->rowCount();
                const int recNo = NumberText::toIntDef(document.value(Element::RecordOffset), 0);
                start = qMax(0, qMin(count / Globals::PageSize * Globals::PageSize, recNo));
            }
            // The page's packet goes into the document as its text escaped and in ANSI bytes,
            // written from the rows in one pass.
            QList<std::pair<QString, QVariant>> reply{{Element::RecordCount, count},
                                                      {Element::PageRows, QVariant()}};
            if (m_query->countIsLowerBound())
                reply.append({Element::RecordCountExact, false});
            result = Envelope::packReplyAnsi(ParamDoc::ansiDocumentOf(
                reply, Element::PageRows, m_query->pageAnsiCharacters(start, Globals::PageSize)));
        } else {
            // A whole result is written piece by piece, as its rows are read or read back.
            result = m_query->wholeEnvelope();
        }
        // The rows are in the reply; the session keeps none of them until its next call.
        m_query->reset();
        return true;
    } catch (const DbError &error) {
        result = databaseFailure(error);
        return false;
    } catch (const EnvelopeError &) {
        result = UnreadableParams;
        return false;
    } catch (const std::exception &error) {
        result = errorText(error);
        return false;
    }
}

bool DataModule::dataSynch(const QString &params)
{
    const auto callEnds = qScopeGuard([this] { endCall(); });
    if (!connected())
        return false;
    const UserLoginInfo previous = m_user;
    m_user.uid = QStringLiteral("system");
    m_user.authority = Authority::full();
    m_user.token = md5Hex(m_user.uid + newGuidString(false));
    bool ok = false;
    try {
        const Params document(Envelope::unpackLimited(params, Envelope::MaxUnpackedSize));
        const int code = functionCode(document);
        if (Model *target = model(code)) {
            TransactionLockScope kind(*m_db, QStringLiteral("function"), QString::number(code));
            OperationScope scope(*m_db);
            QString reply;
            ok = target->execute(document, reply);
            scope.finish();
        }
    } catch (const std::exception &) {
        ok = false;
    }
    m_user = previous;
    return ok;
}

void DataModule::recordSynclog(const QString &envelope)
{
    try {
        Transaction transaction(*m_db);
        SqlQuery(
            *m_db,
            QStringLiteral("Insert Into Synclog(dlog,uid,CreateDateTime) Values(:dlog,:uid,:dt)"))
            .bind(":dlog", envelope)
            .bind(":uid", m_user.uid)
            .bind(":dt", QDateTime::currentDateTime())
            .exec();
        transaction.commit();
    } catch (const std::exception &) {
        // The recorded request has succeeded already; a failed record changes nothing of it.
    }
}

bool DataModule::attachmentsAllowed()
{
    // A session's connection released after a database failure is opened again here too.
    if (!m_user.loggedIn() || !connected())
        return false;
    try {
        followAccount(nullptr, {});
    } catch (const std::exception &) {
        return false;
    }
    return m_user.loggedIn();
}

bool DataModule::sendAttachment(const QString &fileName, const QByteArray &data)
{
    const auto callEnds = qScopeGuard([this] { endCall(); });
    return data.size() <= MaxAttachmentBytes && attachmentsAllowed()
           && AttachmentStore(m_attachmentFolder).store(fileName, data);
}

bool DataModule::getAttachment(const QString &fileName, QByteArray &data)
{
    const auto callEnds = qScopeGuard([this] { endCall(); });
    return attachmentsAllowed() && AttachmentStore(m_attachmentFolder).fetch(fileName, data);
}

} // namespace Server

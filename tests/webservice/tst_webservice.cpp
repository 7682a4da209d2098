/*
 * Tests the web service by calling its TintoraWeb object inside the test process, without a host
 * program. A typical test points the process-wide settings at a database, creates the tables, logs
 * in for a token and passes that token to the calls it checks. What a call reports is compared
 * with what the database or the attachment folder then holds, so a refusal that still wrote
 * something fails. Settings, log and online count live in Globals and outlast a single test, which
 * is why the settings are set before the service is used. Only the test with many threads goes
 * through WebModule and SOAP text.
 */
#include "database.h"
#include "globals.h"
#include "protocol.h"
#include "schema.h"
#include "servicecalls.h"
#include "soapmessage.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "tintoraweb.h"
#include "webmodule.h"
#include "websettings.h"

#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Common;
using namespace Server;
using namespace Web;

namespace {

// Also the expected number of successes and of distinct record numbers in concurrentCallers(),
// because each thread adds exactly one record.
constexpr int Callers = 16;

// Points the process-wide settings at the database.
void useSettings(const QString &connection, const QString &attachmentRoot, bool synchronization)
{
    WebSettings::ensureLoaded();
    // Changes a copy and sets it back whole, so settings not named here keep their values.
    ServerSettings settings = Globals::instance().settings();
    settings.connectType = false;
    settings.dataConnectStr = connection;
    settings.backupPath = attachmentRoot;
    settings.synchronization = synchronization;
    settings.synchPeers = QStringLiteral("127.0.0.1,10.0.0.7");
    Globals::instance().setSettings(settings);
}

// useSettings() with a database whose tables are ready.
void useDatabase(const QString &connection,
                 const QString &attachmentRoot,
                 bool synchronization = false)
{
    useSettings(connection, attachmentRoot, synchronization);
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
}

// Asks the database itself through a separate Database object, so the tests need not rely on what
// the service reports.
int invoiceRows(const QString &connection)
{
    Database db(connection);
    return SqlQuery(db, QStringLiteral("select count(*) from 开票资料")).scalar().toInt();
}

// Gives an empty string when the login is refused. Only some callers check for 32 characters; the
// others would go on with an empty token and fail at the first call that needs one.
QString loginToken(TintoraWeb &service)
{
    QString reply;
    return service.process(QString(), ServiceCalls::login(), reply, {})
               ? ServiceCalls::tokenOf(reply)
               : QString();
}

// The map orders the arguments by key, not as the caller wrote them: Params comes before sToken.
// Values are escaped, so markup inside them arrives as text.
QByteArray soapCall(const QString &operation, const QMap<QString, QString> &args)
{
    QString children;
    for (auto it = args.begin(); it != args.end(); ++it)
        children += QStringLiteral("<%1>%2</%1>").arg(it.key(), Soap::escapeXml(it.value()));
    // arg() with two strings fills both places in one pass, so a "%1" inside an argument's value
    // is left as it is.
    return QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<s:Body><t:%1 xmlns:t=\"urn:TintoraWebIntf-ITintoraWeb\">%2</t:%1>"
                          "</s:Body></s:Envelope>")
        .arg(operation, children)
        .toUtf8();
}

// The "return" and "sResult" parts of an answer.
std::pair<QString, QString> answer(const WebResponse &response)
{
    // Steps from the envelope to its first child, the body, and on to the answer's wrapper
    // element. A missing element yields empty text, so an answer without these parts compares as
    // not "true".
    QDomDocument doc;
    doc.setContent(response.body, true);
    const QDomElement wrapper = doc.documentElement().firstChildElement().firstChildElement();
    return {wrapper.firstChildElement(QStringLiteral("return")).text(),
            wrapper.firstChildElement(QStringLiteral("sResult")).text()};
}

} // namespace

// Qt Test runs the slots in the order declared here, feeding each the rows of its _data slot. They
// share one process and one main thread, so global state and the thread's kept connection carry
// over from one test to the next.
class WebServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void withoutTokenOnlyLoginAndAccountNames_data();
    void withoutTokenOnlyLoginAndAccountNames();
    void attachmentsNeedToken_data();
    void attachmentsNeedToken();
    void dataSynchOnlyForListedPeers_data();
    void dataSynchOnlyForListedPeers();
    void unreachableDatabase();
    void tokenOutlivesAConnectionLost();
    void freshSessionsOnAKeptConnection_data();
    void freshSessionsOnAKeptConnection();
    void concurrentCallers_data();
    void concurrentCallers();

private:
    // Attachment root for the tests that look at no files. attachmentsNeedToken() makes its own
    // for each row, since a file left by an earlier row would make its first send fail.
    QTemporaryDir m_dir;
};

void WebServiceTest::tokens_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("lost"); // a token of the right length the database does not know
    for (const QString &db : TestDatabases::kinds()) {
        // All rows are built before the first one runs, so each takes its own connection string
        // from fresh() here.
        const auto row = [&](const char *kind, bool accepted, bool lost) {
            QTest::addRow("%s %s", qPrintable(db), kind)
                << TestDatabases::fresh(db) << QString::fromLatin1(kind) << accepted << lost;
        };
        // A token of the wrong length counts as no token and gets the no-permission answer; one of
        // 32 characters that is unknown or old gets the request to log in again.
        row("valid", true, false);
        row("31 characters", false, false);
        row("33 characters", false, false);
        row("unknown", false, true);
        row("yesterday's", false, true);
    }
}

void WebServiceTest::tokens()
{
    QFETCH(QString, connection);
    QFETCH(QString, kind);
    useDatabase(connection, m_dir.path());
    TintoraWeb service;
    const QString issued = loginToken(service);
    QCOMPARE(issued.size(), 32);

    QString token = issued;
    if (kind == u"31 characters") {
        // Both wrong lengths are made from the valid token, so a lookup by prefix or on a
        // shortened token would wrongly accept them.
        token = issued.left(31);
    } else if (kind == u"33 characters") {
        token = issued + u'0';
    } else if (kind == u"unknown") {
        token = md5Hex(QStringLiteral("nobody"));
    } else if (kind == u"yesterday's") {
        // This token is in the table and belongs to a real user; its date alone makes it invalid.
        token = md5Hex(QStringLiteral("yesterday"));
        Database db(connection);
        SqlQuery(
            db, QStringLiteral("insert into TokenList(sToken,uid,CreateDateTime) values(:t,:u,:d)"))
            .bind(":t", token)
            .bind(":u", QStringLiteral("system"))
            .bind(":d", QDate::currentDate().addDays(-1))
            .exec();
    }

    QFETCH(bool, accepted);
    QFETCH(bool, lost);
    QString reply;
    QCOMPARE(service.process(token, ServiceCalls::addInvoiceData("甲公司"), reply, {}), accepted);
    if (!accepted)
        QCOMPARE(reply,
                 lost ? Common::Protocol::SessionLostText
                      : QStringLiteral("您没有使用这项功能的权限!"));
    QCOMPARE(invoiceRows(connection), accepted ? 1 : 0);

    // A list that checks rights: a lost login is asked to log in again; a caller without a token
    // gets the one-column no-permission page.
    reply.clear();
    // Unlike process(), request() succeeds for a token of the wrong length too: the refusal
    // arrives as a page.
    QCOMPARE(service.request(token, ServiceCalls::listInvoiceData(0), reply, {}), !lost);
    if (lost) {
        QCOMPARE(reply, Common::Protocol::SessionLostText);
        return;
    }
    int count = -1;
    DataPacket page;
    QVERIFY(ServiceCalls::readPage(reply, &count, &page));
    QCOMPARE(page.fieldIndex(QStringLiteral("没有权限查看该列表")) >= 0, !accepted);
    // One row in both cases: the record just added, or the single row of the no-permission page.
    QCOMPARE(page.currentRows().size(), 1);
}

void WebServiceTest::withoutTokenOnlyLoginAndAccountNames_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void WebServiceTest::withoutTokenOnlyLoginAndAccountNames()
{
    QFETCH(QString, connection);
    useDatabase(connection, m_dir.path());
    TintoraWeb service;
    const QString token = loginToken(service);
    // A refused request leaves the packet empty, so the column checks below fail instead of
    // reading an old answer.
    const auto list = [&](const QString &withToken, const QString &params) {
        QString reply;
        DataPacket packet;
        if (service.request(withToken, params, reply, {}))
            packet.fromXml(Envelope::unpack(reply));
        return packet;
    };

    const DataPacket accounts
        = list(QString(), ServiceCalls::envelope({{"function", 100002}, {"operation", 300001}}));
    // value(0) gives a default row when the list is empty, so a missing account fails the
    // comparison rather than reading past the end.
    QCOMPARE(accounts.value(accounts.currentRows().value(0), QStringLiteral("uid")).toString(),
             QStringLiteral("system"));

    // Operations that check no rights of their own still need the token.
    const QString lookup = ServiceCalls::envelope(
        {{"function", 100012}, {"operation", 400720}, {"sKey", QStringLiteral("%")}});
    QVERIFY(list(QString(), lookup).fieldIndex(QStringLiteral("没有权限查看该列表")) >= 0);
    QVERIFY(list(token, lookup).fieldIndex(QStringLiteral("送货单号")) >= 0);
    const QString serverDate
        = ServiceCalls::envelope({{"function", 100001}, {"operation", 200201}});
    QString reply;
    // The same call with and without the token, so nothing but the token can explain the different
    // results.
    QVERIFY(!service.process(QString(), serverDate, reply, {}));
    QVERIFY(service.process(token, serverDate, reply, {}));
}

void WebServiceTest::attachmentsNeedToken_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void WebServiceTest::attachmentsNeedToken()
{
    QFETCH(QString, connection);
    QTemporaryDir root;
    useDatabase(connection, root.path() + u'/');
    TintoraWeb service;
    const QString token = loginToken(service);
    const QString file = root.filePath(QStringLiteral("多媒体/客户/a.txt"));

    // The refused sends come before any accepted one, so the missing file below shows that neither
    // wrote it.
    QVERIFY(!service.sendAttachment(QString(), QStringLiteral("客户/a.txt"), "x"));
    QVERIFY(!service.sendAttachment(
        md5Hex(QStringLiteral("nobody")), QStringLiteral("客户/a.txt"), "x"));
    QVERIFY(!QFile::exists(file));
    QVERIFY(service.sendAttachment(token, QStringLiteral("客户/a.txt"), "first"));
    // A name already taken is refused; reading back "first" below shows that the stored file was
    // not replaced.
    QVERIFY(!service.sendAttachment(token, QStringLiteral("客户/a.txt"), "second"));

    QByteArray data;
    QVERIFY(!service.getAttachment(QString(), QStringLiteral("客户/a.txt"), data));
    QVERIFY(data.isEmpty());
    QVERIFY(service.getAttachment(token, QStringLiteral("客户/a.txt"), data));
    QCOMPARE(data, QByteArray("first"));
    // Seen from the attachment folder, this path leads back to the file that exists, so the
    // refusal is due to the ".." and not to a missing file.
    QVERIFY(!service.getAttachment(token, QStringLiteral("../多媒体/客户/a.txt"), data));
}

void WebServiceTest::dataSynchOnlyForListedPeers_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<bool>("synchronization");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("runs");
    for (const QString &db : TestDatabases::kinds()) {
        const auto row = [&](const char *tag, bool synch, const char *peer, bool runs) {
            QTest::addRow("%s %s", qPrintable(db), tag)
                << TestDatabases::fresh(db) << synch << QString::fromLatin1(peer) << runs;
        };
        row("listed", true, "10.0.0.7", true);
        row("mapped loopback", true, "::ffff:127.0.0.1", true);
        row("not listed", true, "10.0.0.8", false);
        // Uses a listed address, so only the switch can be the reason for the refusal.
        row("synchronization off", false, "127.0.0.1", false);
    }
}

void WebServiceTest::dataSynchOnlyForListedPeers()
{
    QFETCH(QString, connection);
    QFETCH(bool, synchronization);
    QFETCH(QString, peer);
    useDatabase(connection, m_dir.path(), synchronization);
    TintoraWeb service;
    QFETCH(bool, runs);
    // dataSynch() takes no token; the caller's address and the setting decide.
    QCOMPARE(service.dataSynch(ServiceCalls::addInvoiceData("乙公司"), CallerInfo{peer}), runs);
    QCOMPARE(invoiceRows(connection), runs ? 1 : 0);
}

void WebServiceTest::unreachableDatabase()
{
    const QString secret = QStringLiteral("s3cret-Pw");
    useSettings("Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=u;Password=" + secret,
                m_dir.path(),
                true);
    TintoraWeb service;
    // The log is process-wide; entries from earlier tests would spoil the count below.
    Globals::instance().clearLog();
    // One Chinese text for the client, without host, port, driver or secret; the whole error
    // once in the log.
    const QString down = QStringLiteral("数据库连接失败，请稍后再试！");
    QCOMPARE(service.test(QStringLiteral("TintoraWeb")), down);

    QString reply;
    QVERIFY(!service.process(QString(), ServiceCalls::login(), reply, {}));
    QCOMPARE(reply, down);
    QVERIFY(!service.request(QString(), ServiceCalls::login(), reply, {}));
    QCOMPARE(reply, down);
    const QStringList reported
        = Globals::instance().logList().filter(QStringLiteral("数据库连接失败："));
    // Three calls have failed by now, test(), process() and request(), but the same failure is
    // logged once.
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().contains(QStringLiteral("127.0.0.1")), qPrintable(reported.first()));
    QVERIFY(!reported.first().contains(secret));
    QVERIFY(!service.dataSynch(ServiceCalls::addInvoiceData("丙"), CallerInfo{"127.0.0.1"}));
    // Here the failure arrives as an exception, where dataSynch() above just returns false.
    QVERIFY_THROWS_EXCEPTION(ServiceFault, service.sendAttachment(QString(), "a", "x"));
    QCOMPARE(Globals::instance().onlineCount(), 0);
}

// The server ends the thread's kept connection (as a PostgreSQL restart does): the next call with
// a valid token opens a new one and runs with the token's user, not as a caller without rights.
void WebServiceTest::tokenOutlivesAConnectionLost()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL is not available");
    const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
    useDatabase(connection, m_dir.path());
    TintoraWeb service;
    const QString token = loginToken(service);
    QString reply;
    QVERIFY2(service.process(token, ServiceCalls::addInvoiceData("甲"), reply, {}),
             qPrintable(reply));
    {
        Database admin(connection);
        // Ends every other backend of this database but spares the one running the query, which
        // would otherwise cut itself off.
        admin.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                  "datname=current_database() and pid<>pg_backend_pid()"));
    }
    QVERIFY2(service.process(token, ServiceCalls::addInvoiceData("乙"), reply, {}),
             qPrintable(reply));
    reply.clear();
    QVERIFY(service.request(token, ServiceCalls::listInvoiceData(0), reply, {}));
    // Both records are there once each: the call that met the dead connection neither lost its
    // record nor wrote it twice.
    QCOMPARE(invoiceRows(connection), 2);
}

void WebServiceTest::freshSessionsOnAKeptConnection_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

// Calls on one thread share its database connection, never a session: a caller without a token
// after one with a token has no user.
void WebServiceTest::freshSessionsOnAKeptConnection()
{
    QFETCH(QString, connection);
    useDatabase(connection, m_dir.path());
    TintoraWeb service;
    const QString token = loginToken(service);
    QString reply;
    for (int i = 0; i < 10; ++i) {
        QVERIFY(service.process(
            token, ServiceCalls::addInvoiceData(QStringLiteral("公司%1").arg(i)), reply, {}));
        // Follows a call with a token on the same thread, so a user left over from that call would
        // let this one through.
        QVERIFY(!service.process(
            QString(), ServiceCalls::addInvoiceData(QStringLiteral("无")), reply, {}));
        QCOMPARE(reply, QStringLiteral("您没有使用这项功能的权限!"));
    }
    // Ten of the twenty calls carried the token; the refused ones added nothing.
    QCOMPARE(invoiceRows(connection), 10);
    QCOMPARE(Globals::instance().onlineCount(), 0);

    if (Database(connection).isPostgres()) {
        // Between calls the thread's connection stays open: one backend besides this probe. The
        // backends of the test's own closed connections leave the list after they close, which
        // took more than five seconds on a loaded machine.
        Database probe(connection);
        QTRY_COMPARE_WITH_TIMEOUT(SqlQuery(probe,
                                           QStringLiteral("select count(*) from pg_stat_activity "
                                                          "where datname=current_database() "
                                                          "and pid<>pg_backend_pid()"))
                                      .scalar()
                                      .toInt(),
                                  1,
                                  60000);
    }
}

void WebServiceTest::concurrentCallers_data()
{
    TestDatabases::addColumn();
    TestDatabases::addRows();
}

void WebServiceTest::concurrentCallers()
{
    QFETCH(QString, connection);
    useDatabase(connection, m_dir.path());
    TintoraWeb service;
    const WebModule module(service);
    std::atomic<int> succeeded = 0;
    QList<QThread *> threads;
    for (int i = 0; i < Callers; ++i) {
        // The loop counter is captured by value because it changes while the threads run; the rest
        // is shared by reference and has to outlive them, hence the waits below.
        threads << QThread::create([&, i] {
            const auto call
                = [&module](const QString &operation, const QMap<QString, QString> &args) {
                      WebRequest request;
                      request.method = QStringLiteral("POST");
                      request.pathInfo = QStringLiteral("/soap/ITintoraWeb");
                      request.soapAction
                          = QStringLiteral("\"urn:TintoraWebIntf-ITintoraWeb#%1\"").arg(operation);
                      // sResult is left out of the Process calls; the service has to answer
                      // without it.
                      request.body = soapCall(operation, args);
                      return answer(module.handle(request));
                  };
            const auto [loggedIn, loginReply]
                = call("Process", {{"sToken", ""}, {"Params", ServiceCalls::login()}});
            const QString token = ServiceCalls::tokenOf(loginReply);
            const auto [added, addReply]
                = call("Process",
                       {{"sToken", token},
                        {"Params", ServiceCalls::addInvoiceData(QStringLiteral("客户%1").arg(i))}});
            const auto [listed, listReply] = call(
                "Request", {{"sToken", token}, {"Params", ServiceCalls::listInvoiceData(0)}});
            // Other threads add records meanwhile, so the exact count is unknown; after its own
            // insert a caller must see at least one.
            int count = 0;
            DataPacket page;
            if (loggedIn == u"true" && added == u"true" && listed == u"true"
                && ServiceCalls::readPage(listReply, &count, &page) && count > 0)
                ++succeeded;
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // Allows each thread two minutes; the thread object may be deleted only after its thread
        // has finished.
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QCOMPARE(succeeded.load(), Callers);
    QCOMPARE(Globals::instance().onlineCount(), 0);

    // Every caller's record was numbered on its own.
    Database db(connection);
    // Two callers given the same number would make this 15 instead of 16.
    QCOMPARE(
        SqlQuery(db, QStringLiteral("select count(distinct 编号) from 开票资料")).scalar().toInt(),
        Callers);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(WebServiceTest)
#include "tst_webservice.moc"

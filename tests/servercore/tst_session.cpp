#include "attachmentstore.h"
#include "datapacket.h"
#include "envelope.h"
#include "modelregistry.h"
#include "sessionfixture.h"
#include "sqlquery.h"
#include "tablemodel.h"
#include "testdatabase.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QTest>

#include <optional>
#include <sqlite3.h>
#include <sys/file.h>

using namespace Common;
using namespace Server;

// A list model of the tests' own: function 100099 pages the rows of table 测试清单, and 100098
// needs the right (测试模块, 查看) to list them.
class PagedListModel : public TableModel<PagedListModel>
{
public:
    PagedListModel()
        : TableModel(QString(), {{300001, nullptr, nullptr, nullptr, &PagedListModel::list}})
    {}
    void list(const Params &params, int &recordCount)
    {
        openList(params, recordCount, "select 编号 from 测试清单 order by 编号");
    }
};
TINTORA_REGISTER_MODEL(100099, PagedListModel)

// 100096 pages the largest 30 of them, chosen by an ordered sub-query, largest first: the count
// leaves out the order of the whole statement only.
class PagedTopModel : public TableModel<PagedTopModel>
{
public:
    PagedTopModel()
        : TableModel(QString(), {{300001, nullptr, nullptr, nullptr, &PagedTopModel::list}})
    {}
    void list(const Params &params, int &recordCount)
    {
        openList(params,
                 recordCount,
                 "select 编号, ')' as 括号 from 测试清单 where 编号 in "
                 "(select 编号 from 测试清单 order by 编号 desc limit 30) order by 编号 desc");
    }
};
TINTORA_REGISTER_MODEL(100096, PagedTopModel)

class GuardedModel : public TableModel<GuardedModel>
{
public:
    GuardedModel()
        : TableModel(NoPermission,
                     {{200401, "测试模块", "新增", &GuardedModel::add},
                      {300001, "测试模块", "查看", nullptr, &GuardedModel::list}})
    {}
    bool add(const Params &, QString &msg)
    {
        msg.clear();
        return true;
    }
    void list(const Params &params, int &recordCount)
    {
        openList(params, recordCount, "select 1 as 行", {}, false);
    }
};
TINTORA_REGISTER_MODEL(100098, GuardedModel)

// 100095 answers every row of 测试明细, with a computed column, whatever the request: the
// session pages it when asked to.
class WholeListModel : public TableModel<WholeListModel>
{
public:
    WholeListModel()
        : TableModel(QString(), {{300001, nullptr, nullptr, nullptr, &WholeListModel::list}})
    {}
    void list(const Params &params, int &recordCount)
    {
        openList(params,
                 recordCount,
                 "select 编号, 名称, 数量, 数量*2 as 金额, 备注 from 测试明细 order by 编号",
                 {},
                 false);
    }
};
TINTORA_REGISTER_MODEL(100095, WholeListModel)

namespace {

DataPacket packetOf(const QString &xml)
{
    DataPacket packet;
    if (!packet.fromXml(xml))
        qWarning("not a data packet: %s", qPrintable(xml.left(200)));
    return packet;
}

void fillList(Database &db, int rows)
{
    db.exec("create table 测试清单 (编号 integer)");
    for (int i = 1; i <= rows; ++i)
        SqlQuery(db, "insert into 测试清单 values(:n)").bind(":n", i).exec();
}

// Who changes a list between two of its pages, and how.
enum class Writer {
    Nobody,
    Other,         // another connection, committed
    Own,           // the session itself
    OwnRolledBack, // the session, in a transaction that it rolls back
    OtherOpen,     // another connection, in a transaction still open
};

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void login_data();
    void login();
    void loginIssuesNewTokens_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void loginIssuesNewTokens();
    void beforeLogin_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void beforeLogin();
    void paging_data();
    void paging();
    void recNoNotANumber_data();
    void recNoNotANumber();
    void rights_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void rights();
    void protectedLists_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void protectedLists();
    void synclog_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void synclog();
    void damagedEnvelope_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void damagedEnvelope();
    void unusableDatabaseSaidInChinese_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void unusableDatabaseSaidInChinese();
    void attachments_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void attachments();
    void attachmentLinksStayInside();
    void attachmentTemporaryFiles();
    void disconnectLogsUser_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void disconnectLogsUser();
    void failedStatementEndsTransaction_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void failedStatementEndsTransaction();
    void keptStatements_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void keptStatements();
    void listCountFollowsChanges_data();
    void listCountFollowsChanges();
    void listCountKeptForEveryConnection_data();
    void listCountKeptForEveryConnection();
    void keyChangesCounted_data();
    void keyChangesCounted();
    void pagingKeepsFewPagesInMemory();
    void wholeResultsAndTheirPages_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void wholeResultsAndTheirPages();
    void pagesShareOneStatement();
};

void TestSession::login_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    const QString versionRefused
        = QStringLiteral("拒绝登陆，原因是您的软件版本与服务端不一致，服务端版本号：7.5！");
    const QString accountRefused = QStringLiteral("帐号不存在或密码错误！");
    for (const QString &kind : TestDatabases::kinds()) {
        const QByteArray k = kind.toUtf8();
        QTest::newRow(k + " right") << kind << "7.5"
                                    << "system" << true << QString();
        QTest::newRow(k + " version 7.50") << kind << "7.50"
                                           << "system" << false << versionRefused;
        QTest::newRow(k + " empty version") << kind << ""
                                            << "system" << false << versionRefused;
        QTest::newRow(k + " wrong password") << kind << "7.5"
                                             << "wrong" << false << accountRefused;
    }
}

void TestSession::login()
{
    QFETCH(QString, kind);
    QFETCH(QString, version);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QString, message);

    SessionFixture f(TestDatabases::fresh(kind));
    QString reply;
    const bool ok = f.process(SessionFixture::doc({{"function", 100001},
                                                   {"operation", 200103},
                                                   {"Ver", version},
                                                   {"uid", "system"},
                                                   {"pwd", md5Hex(password)}}),
                              &reply);
    QCOMPARE(ok, accepted);
    if (!accepted) {
        QCOMPARE(reply, message);
        QVERIFY(f.session->userInfo().uid.isEmpty());
        return;
    }
    const QString token = ParamDoc::getParam(reply, "sToken");
    QCOMPARE(token.size(), 32);
    QCOMPARE(ParamDoc::getParam(reply, "sAuthority").left(4), QStringLiteral("1111"));
    QCOMPARE(ParamDoc::getParam(reply, "Authority"), ParamDoc::getParam(reply, "sAuthority"));
    QCOMPARE(f.session->userInfo().token, token);
    QCOMPARE(SqlQuery(*f.session->database(), "select count(*) from TokenList where sToken=:t")
                 .bind(":t", token)
                 .scalar()
                 .toInt(),
             1);
}

void TestSession::loginIssuesNewTokens()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    QString first;
    QString second;
    QVERIFY(f.login("system", "system", &first));
    QVERIFY(f.login("system", "system", &second));
    QVERIFY(ParamDoc::getParam(first, "sToken") != ParamDoc::getParam(second, "sToken"));
    QCOMPARE(SqlQuery(*f.session->database(), "select count(*) from TokenList").scalar().toInt(),
             2);
}

// Before a login only the login itself and the account names are served.
void TestSession::beforeLogin()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    QString reply;
    QVERIFY(!f.process(SessionFixture::doc({{"function", 100001}, {"operation", 200201}}), &reply));
    QCOMPARE(reply, Model::NoPermission);
    // Each model refuses with its own text (units: full-width mark).
    QVERIFY(!f.process(SessionFixture::doc({{"function", 100003}, {"operation", 200401}}), &reply));
    QCOMPARE(reply, Model::NoPermissionWide);

    fillList(*f.session->database(), 3);
    QVERIFY(f.request(SessionFixture::doc({{"function", 100099}, {"operation", 300001}}), &reply));
    DataPacket packet = packetOf(reply);
    QCOMPARE(packet.fields().size(), 1);
    QCOMPARE(packet.fields().first().name, QStringLiteral("没有权限查看该列表"));

    QVERIFY(f.login());
    QVERIFY(f.process(SessionFixture::doc({{"function", 100001}, {"operation", 200201}}), &reply));
    QVERIFY(!ParamDoc::getParam(reply, "date").isEmpty());
    QVERIFY(f.request(SessionFixture::doc({{"function", 100099}, {"operation", 300001}}), &reply));
    QCOMPARE(packetOf(reply).rows().size(), 3);

    // Unknown, missing and non-numeric function codes: false with an empty reply.
    for (const QString &code : {QStringLiteral("100000"), QStringLiteral("abc"), QString()}) {
        reply.clear();
        QVERIFY(!f.process(SessionFixture::doc({{"function", code}, {"operation", 1}}), &reply));
        QVERIFY(reply.isEmpty());
    }
}

void TestSession::paging_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<int>("pageRows");
    QTest::addColumn<int>("firstValue");
    QTest::addColumn<int>("count");
    // Both databases cut the page: a full page announces one page further and says its count is
    // a lower bound; a partial page counts exactly; a page past the end is counted and shows the
    // last.
    for (const QString &kind : TestDatabases::kinds()) {
        const auto row = [&kind](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QLatin1String(name))) << kind;
        };
        row("full page") << 100099 << 50 << 0 << 24 << 1 << 25;
        row("negative") << 100099 << 50 << -5 << 24 << 1 << 25;
        row("last page") << 100099 << 50 << 48 << 2 << 49 << 50;
        row("partial page") << 100099 << 30 << 24 << 6 << 25 << 30;
        row("past the end") << 100099 << 50 << 100 << 2 << 49 << 50;
        row("exact end") << 100099 << 48 << 48 << 0 << 0 << 48;
        row("empty list") << 100099 << 0 << 24 << 0 << 0 << 0;
        row("unknown list") << 100097 << -1 << 0 << 1 << 0 << 1;
        row("ordered sub-query") << 100096 << 50 << 24 << 6 << 26 << 30;
    }
}

void TestSession::paging()
{
    QFETCH(QString, kind);
    QFETCH(int, function);
    QFETCH(int, rows);
    QFETCH(int, recNo);
    QFETCH(int, pageRows);
    QFETCH(int, firstValue);
    QFETCH(int, count);

    SessionFixture f(TestDatabases::fresh(kind));
    QVERIFY(f.login());
    if (rows >= 0)
        fillList(*f.session->database(), rows);
    QString reply;
    QVERIFY(f.request(
        SessionFixture::doc({{"function", function}, {"operation", 300001}, {"RecNo", recNo}}),
        &reply));
    QCOMPARE(ParamDoc::getParam(reply, "RecordCount").toInt(), count);
    const bool lowerBound = pageRows == 24;
    QCOMPARE(ParamDoc::getParam(reply, "RecordCountExact"),
             lowerBound ? QStringLiteral("False") : QString());
    const DataPacket page = packetOf(ParamDoc::getParam(reply, "RecordDetia"));
    QCOMPARE(page.rows().size(), pageRows);
    QVERIFY(!page.fields().isEmpty()); // an empty page still names its columns
    if (pageRows > 0)
        QCOMPARE(page.rows().first().values.first().toInt(), firstValue);
}

void TestSession::recNoNotANumber_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("recNo");
    QTest::addColumn<bool>("answered");
    for (const QString &kind : TestDatabases::kinds()) {
        const auto row = [&](const char *name) -> QTestData & {
            return TestDatabases::newRow(kind, name);
        };
        // A paged list fails on a RecNo that does not read as a number.
        row("paged, letters") << 100099 << QStringLiteral("abc") << false;
        row("paged, empty") << 100099 << QString() << false;
        row("paged, fraction") << 100099 << QStringLiteral("1.5") << false;
        row("paged, number") << 100099 << QStringLiteral(" 24 ") << true;
        // A list that is not paged, and the no-permission packet, answer their first page.
        row("not paged") << 100098 << QStringLiteral("abc") << true;
        row("unknown list") << 100097 << QStringLiteral("abc") << true;
    }
}

void TestSession::recNoNotANumber()
{
    QFETCH(QString, connection);
    QFETCH(int, function);
    QFETCH(QString, recNo);
    QFETCH(bool, answered);
    SessionFixture f(connection);
    QVERIFY(f.login());
    Database &db = *f.session->database();
    fillList(db, 30);
    db.exec("delete from authority where ID=128");
    db.exec("insert into authority(ID,ModuleName,FunctionName) values(128,'测试模块','查看')");
    f.setRights(QString(128, QLatin1Char('1')));
    QString reply;
    const bool ok = f.request(
        SessionFixture::doc({{"function", function}, {"operation", 300001}, {"RecNo", recNo}}),
        &reply);
    QCOMPARE(ok, answered);
    if (answered)
        QVERIFY(!packetOf(ParamDoc::getParam(reply, "RecordDetia")).rows().isEmpty());
    else
        QVERIFY2(reply.contains(recNo.trimmed()), qPrintable(reply));
}

void TestSession::rights()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    Database &db = *f.session->database();
    db.exec("delete from authority where ID in (127,128)");
    db.exec("insert into authority(ID,ModuleName,FunctionName) values(127,'测试模块','新增')");
    db.exec("insert into authority(ID,ModuleName,FunctionName) values(128,'测试模块','查看')");
    QVERIFY(f.login());
    const QString add = SessionFixture::doc({{"function", 100098}, {"operation", 200401}});
    const QString unknown = SessionFixture::doc({{"function", 100098}, {"operation", 200402}});

    QString rights(128, QLatin1Char('0'));
    f.setRights(rights);
    QString reply;
    QVERIFY(!f.process(add, &reply));
    QCOMPARE(reply, Model::NoPermission);
    QVERIFY(!f.process(unknown, &reply));
    QCOMPARE(reply, Model::NoPermission);

    rights[126] = QLatin1Char('1');
    f.setRights(rights);
    QVERIFY(f.process(add, &reply));
    // The catalogue's row of the call's right is read anew at every call: moved to an ID the
    // account does not hold, the right is refused at the next call, and granted again once back.
    db.exec("update authority set ID=200 where ID=127");
    QVERIFY(!f.process(add, &reply));
    QCOMPARE(reply, Model::NoPermission);
    db.exec("update authority set ID=127 where ID=200");
    QVERIFY(f.process(add, &reply));
    // A listed code without an Execute method is unknown, not refused.
    QVERIFY(!f.process(SessionFixture::doc({{"function", 100098}, {"operation", 300001}}), &reply));
    QCOMPARE(reply, Model::NoPermission);
    rights[127] = QLatin1Char('1');
    f.setRights(rights);
    QVERIFY(!f.process(SessionFixture::doc({{"function", 100098}, {"operation", 300001}}), &reply));
    QCOMPARE(reply, Model::UnknownOperation);

    // Two catalogue rows with the same names never grant the right.
    db.exec("delete from authority where ID=126");
    db.exec("insert into authority(ID,ModuleName,FunctionName) values(126,'测试模块','新增')");
    rights[125] = QLatin1Char('1');
    f.setRights(rights);
    QVERIFY(!f.process(add, &reply));
}

void TestSession::protectedLists()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    QVERIFY(f.login());
    ServerSettings settings = Globals::instance().settings();
    settings.protectedLists = true;
    Globals::instance().setSettings(settings);
    QString reply;
    QVERIFY(f.request(SessionFixture::doc({{"function", 100005}, {"operation", 300001}}), &reply));
    const DataPacket packet = packetOf(reply);
    QCOMPARE(packet.fields().first().name, QStringLiteral("没有权限查看该列表"));
    QCOMPARE(packet.rows().size(), 1);
}

void TestSession::synclog()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    ServerSettings settings = Globals::instance().settings();
    settings.synchronization = true;
    Globals::instance().setSettings(settings);
    Database &db = *f.session->database();

    QVERIFY(f.login());
    QCOMPARE(SqlQuery(db, "select count(*) from Synclog").scalar().toInt(), 0);

    const QString envelope = Envelope::pack(
        SessionFixture::doc({{"function", 100001}, {"operation", 200207}, {"ReportHead", "抬头"}}));
    QString result;
    QVERIFY(f.session->process(envelope, result));
    QVERIFY(!f.session->process(Envelope::pack(SessionFixture::doc(
                                    {{"function", 100001}, {"operation", 200301}, {"序号", 999}})),
                                result));
    SqlQuery rows(db, "select dlog,uid from Synclog");
    rows.exec();
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toString(), envelope);
    QCOMPARE(rows.value(1).toString(), QStringLiteral("system"));
    QVERIFY(!rows.next());
}

void TestSession::damagedEnvelope()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    QString result;
    // Base64 that is no zlib stream, nothing at all, and text that is no Base64.
    for (const QString &params : {QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"),
                                  QString(),
                                  QStringLiteral("<Params>"),
                                  QStringLiteral("not an envelope")}) {
        QVERIFY(!f.session->process(params, result));
        QCOMPARE(result, QStringLiteral("请求不是有效的数据包!"));
        QVERIFY(!f.session->request(params, result));
        QCOMPARE(result, QStringLiteral("请求不是有效的数据包!"));
    }
}

// A database that answers but takes no write (a read-only file, a read-only or full PostgreSQL)
// is said in the users' words; the driver's own text goes to the log.
void TestSession::unusableDatabaseSaidInChinese()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    QVERIFY(f.login());
    Database &db = *f.session->database();
    const bool sqlite = db.isSQLite();
    db.exec(sqlite ? QStringLiteral("PRAGMA query_only = 1")
                   : QStringLiteral("SET default_transaction_read_only = on"));
    const auto writable = qScopeGuard([&] {
        db.exec(sqlite ? QStringLiteral("PRAGMA query_only = 0")
                       : QStringLiteral("SET default_transaction_read_only = off"));
    });
    Globals::instance().clearLog();
    QString reply;
    QVERIFY(!f.login(QStringLiteral("system"), QStringLiteral("system"), &reply));
    QCOMPARE(reply, QStringLiteral("数据库无法写入或已损坏，请通知管理员！"));
    const QStringList log = Globals::instance().logList();
    QVERIFY2(!log.isEmpty() && log.last().contains(sqlite ? "readonly" : "read-only"),
             qPrintable(log.join(u'\n')));
}

void TestSession::attachments()
{
    QFETCH(QString, connection);
    SessionFixture f(connection);
    DataModule &s = *f.session;
    QVERIFY(!s.sendAttachment("配方/样板.png", "first"));
    QVERIFY(f.login());
    QVERIFY(s.sendAttachment("配方/样板.png", "first"));
    QVERIFY(!s.sendAttachment("配方/样板.png", "second"));
    QByteArray data = "unchanged";
    QVERIFY(s.getAttachment("配方/样板.png", data));
    QCOMPARE(data, QByteArray("first"));
    QVERIFY(QFile::exists(f.dir.path() + "/多媒体/配方/样板.png"));
    // A connection the session gave up (after a database failure) is opened again by an
    // attachment's call as by any other.
    s.releaseConnection();
    data.clear();
    QVERIFY(s.getAttachment("配方/样板.png", data));
    QCOMPARE(data, QByteArray("first"));

    data = "unchanged";
    QVERIFY(!s.getAttachment("missing.png", data));
    QCOMPARE(data, QByteArray("unchanged"));
    for (const QString &bad : {QStringLiteral("../escape.txt"),
                               QStringLiteral("a/../../escape.txt"),
                               QStringLiteral("/etc/passwd"),
                               QStringLiteral("C:\\escape.txt"),
                               QStringLiteral("..\\escape.txt"),
                               QString()}) {
        QVERIFY2(!s.sendAttachment(bad, "x"), qPrintable(bad));
        QVERIFY2(!s.getAttachment(bad, data), qPrintable(bad));
    }
    QVERIFY(!QFile::exists(f.dir.path() + "/escape.txt"));

    // A link inside the folder leads nowhere outside it, for reading or for writing.
    QVERIFY(QFile::link(f.dir.path(), f.dir.path() + "/多媒体/out"));
    QVERIFY(!s.sendAttachment("out/escape.txt", "x"));
    QVERIFY(!QFile::exists(f.dir.path() + "/escape.txt"));
    QFile secret(f.dir.path() + "/secret.txt");
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    data = "unchanged";
    QVERIFY(!s.getAttachment("out/secret.txt", data));
    QCOMPARE(data, QByteArray("unchanged"));
}

// Names are resolved to real paths: links are followed only while they stay in the folder.
void TestSession::attachmentLinksStayInside()
{
    QTemporaryDir root;
    const QString folder = root.filePath("多媒体/");
    const QString outside = root.filePath("outside/");
    QVERIFY(QDir().mkpath(folder + "real") && QDir().mkpath(outside));
    QFile secret(outside + "secret.txt");
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    QVERIFY(QFile::link(outside, folder + "dir"));
    QVERIFY(QFile::link(outside + "secret.txt", folder + "file.txt"));
    QVERIFY(QFile::link(folder + "real", folder + "inner"));
    QVERIFY(QFile::link(outside + "new.txt", folder + "dangling.txt"));

    const AttachmentStore store(folder);
    QByteArray data = "unchanged";
    QVERIFY(!store.fetch("file.txt", data));
    QVERIFY(!store.fetch("dir/secret.txt", data));
    QCOMPARE(data, QByteArray("unchanged"));
    QVERIFY(!store.store("dir/new.txt", "x"));
    QVERIFY(!store.store("dir/sub/new.txt", "x"));
    QVERIFY(!store.store("dangling.txt", "x"));
    QVERIFY(!store.store("file.txt", "x"));
    QCOMPARE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"secret.txt"});
    QFile kept(outside + "secret.txt");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("secret"));

    // A link that stays inside works both ways.
    QVERIFY(store.store("inner/a.txt", "inside"));
    QVERIFY(store.fetch("real/a.txt", data));
    QCOMPARE(data, QByteArray("inside"));
    QVERIFY(store.fetch("inner/a.txt", data));
}

// A file is placed whole or not at all: nothing but the file is left beside it, names of
// temporary files are no attachment names, and only temporary files of writers that are gone are
// removed as left-overs.
void TestSession::attachmentTemporaryFiles()
{
    QTemporaryDir root;
    const QString folder = root.filePath("多媒体/");
    const AttachmentStore store(folder);
    QVERIFY(store.store("配方/样板.png", "whole"));
    QCOMPARE(QDir(folder + "配方").entryList(QDir::Files | QDir::Hidden), QStringList{"样板.png"});
    QByteArray data = "unchanged";
    QVERIFY(!store.store(".~样板.png.abc", "x"));
    QVERIFY(!store.fetch("配方/.~样板.png.abc", data));

    const QString dead = folder + "配方/.~图.png.dead";
    const QString live = folder + "配方/.~图.png.live";
    const QString plain = folder + "配方/~图.png";
    for (const QString &path : {dead, live, plain}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("part") == 4);
    }
    QFile writer(live);
    QVERIFY(writer.open(QIODevice::ReadOnly) && ::flock(writer.handle(), LOCK_EX) == 0);
    QCOMPARE(store.removeLeftovers(), 1);
    QVERIFY(!QFile::exists(dead));
    QVERIFY(QFile::exists(live) && QFile::exists(plain));
    QVERIFY(store.fetch("配方/样板.png", data));
    QCOMPARE(data, QByteArray("whole"));
}

void TestSession::disconnectLogsUser()
{
    QFETCH(QString, connection);
    const int before = Globals::instance().onlineCount();
    {
        SessionFixture f(connection);
        QCOMPARE(Globals::instance().onlineCount(), before + 1);
    }
    QCOMPARE(Globals::instance().onlineCount(), before);
    QVERIFY(Globals::instance().logList().last().endsWith(":用户 已经与服务器断开."));
}

// A statement refused inside a write transaction ends the transaction cleanly: on PostgreSQL
// nothing more is sent into the aborted transaction (the prepared statements of the refused write
// are released, not left behind by a refused DEALLOCATE), and a statement after the refusal fails
// instead of running outside the transaction. The connection serves the next transaction.
void TestSession::failedStatementEndsTransaction()
{
    QFETCH(QString, connection);
    Database db(connection);
    db.exec(QStringLiteral("create table 测试唯一 (编号 integer primary key)"));
    // The statements the connection keeps for reuse are given up first.
    const auto preparedStatements = [&db] {
        db.forgetStatements();
        return db.isPostgres() ? SqlQuery(db,
                                          QStringLiteral("select count(*) from "
                                                         "pg_prepared_statements"))
                                     .scalar()
                                     .toInt()
                               : 0;
    };
    const int before = preparedStatements();
    const QString insert = QStringLiteral("insert into 测试唯一 (编号) values (:n)");
    {
        Transaction transaction(db);
        execSql(db, insert, {{":n", 1}});
        QVERIFY_THROWS_EXCEPTION(DbError, execSql(db, insert, {{":n", 1}}));
        if (db.isPostgres())
            QVERIFY_THROWS_EXCEPTION(DbError, execSql(db, insert, {{":n", 2}}));
        db.forgetStatements();
    }
    QCOMPARE(preparedStatements(), before);
    QCOMPARE(SqlQuery(db, QStringLiteral("select count(*) from 测试唯一")).scalar().toInt(), 0);
    Transaction transaction(db);
    execSql(db, insert, {{":n", 3}});
    transaction.commit();
    QCOMPARE(SqlQuery(db, QStringLiteral("select count(*) from 测试唯一")).scalar().toInt(), 1);
}

// A statement the connection keeps for its next use holds nothing of its former use: a read left
// unfinished does not keep the connection on what it read (SQLite would go on seeing that
// snapshot), a value that is not bound again is null, and a placeholder named twice is bound
// again by its name.
void TestSession::keptStatements()
{
    QFETCH(QString, connection);
    Database db(connection);
    db.exec(QStringLiteral("create table 测试保留 (编号 integer)"));
    const QString insert = QStringLiteral("insert into 测试保留 (编号) values (:n)");
    execSql(db, insert, {{":n", 1}});
    execSql(db, insert, {{":n", 2}});
    const QString rows = QStringLiteral("select 编号 from 测试保留 order by 编号");
    {
        SqlQuery partly(db, rows);
        partly.exec();
        QVERIFY(partly.next());
    }
    Database other(connection);
    execSql(other, insert, {{":n", 3}});
    QCOMPARE(SqlQuery(db, QStringLiteral("select count(*) from 测试保留")).scalar().toInt(), 3);
    QCOMPARE(SqlQuery(db, rows).countRows(), 3);

    const QString matching = QStringLiteral("select count(*) from 测试保留 where 编号=:n");
    QCOMPARE(SqlQuery(db, matching).bind(":n", 2).scalar().toInt(), 1);
    QCOMPARE(SqlQuery(db, matching).scalar().toInt(), 0);
    const QString twice
        = QStringLiteral("select count(*) from 测试保留 where 编号=:n or 编号=:n+1");
    QCOMPARE(SqlQuery(db, twice).bind(":n", 1).scalar().toInt(), 2);
    QCOMPARE(SqlQuery(db, twice).bind(":n", 3).scalar().toInt(), 1);
}

void TestSession::listCountFollowsChanges_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("count");
    // SQLite counts a page past the end (it shows the last page); the count taken for one serves
    // the next while it holds.
    QTest::newRow("none") << Writer::Nobody << QString() << 50;
    QTest::newRow("another connection adds")
        << Writer::Other << "insert into 测试清单 values (51)" << 51;
    QTest::newRow("another connection removes")
        << Writer::Other << "delete from 测试清单 where 编号 > 45" << 45;
    QTest::newRow("the session adds") << Writer::Own << "insert into 测试清单 values (51)" << 51;
    QTest::newRow("a rolled-back change") << Writer::OwnRolledBack << "delete from 测试清单" << 50;
    QTest::newRow("another connection's open change")
        << Writer::OtherOpen << "delete from 测试清单" << 50;
}

// Paging on after a change: the count that comes back is the list's count at that moment.
void TestSession::listCountFollowsChanges()
{
    QFETCH(Writer, writer);
    QFETCH(QString, statement);
    QFETCH(int, count);
    const QString connection = TestDatabases::fresh("sqlite");
    SessionFixture f(connection);
    QVERIFY(f.login());
    Database &own = *f.session->database();
    fillList(own, 50);
    const auto countAt = [&f](int recNo) {
        QString reply;
        if (!f.request(SessionFixture::doc(
                           {{"function", 100099}, {"operation", 300001}, {"RecNo", recNo}}),
                       &reply))
            return -1;
        return ParamDoc::getParam(reply, "RecordCount").toInt();
    };
    QCOMPARE(countAt(1000), 50);
    QCOMPARE(countAt(2000), 50);
    const bool byOwn = writer == Writer::Own || writer == Writer::OwnRolledBack;
    Database other(connection);
    std::optional<Transaction> open;
    if (writer == Writer::OwnRolledBack || writer == Writer::OtherOpen)
        open.emplace(byOwn ? own : other);
    if (writer != Writer::Nobody)
        execSql(byOwn ? own : other, statement);
    if (writer == Writer::OwnRolledBack)
        open.reset();
    QCOMPARE(countAt(2000), count);
    QCOMPARE(countAt(1000), count);
}

void TestSession::listCountKeptForEveryConnection_data()
{
    QTest::addColumn<bool>("byWriter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<int>>("counts"); // at first, in the open write, after the delete
    const QList<int> all{10, 11, 9};
    const QList<int> ones{2, 3, 1}; // 客户1 and 客户10, then 客户11, then 客户1 deleted
    QTest::newRow("counted again by the writer") << true << QString() << all;
    QTest::newRow("counted again by another connection") << false << QString() << all;
    QTest::newRow("search counted again by the writer") << true << "%户1%" << ones;
    QTest::newRow("search counted again by another connection") << false << "%户1%" << ones;
}

// The count of a list, searched or not, is kept for every connection to the file while its
// tables do not change; one taken inside a write transaction is kept for none: its rollback takes
// the change back, and another change brings the counts of changes to the same mark with other
// rows.
void TestSession::listCountKeptForEveryConnection()
{
    QFETCH(bool, byWriter);
    QFETCH(QString, search);
    QFETCH(QList<int>, counts);
    const QString connection = TestDatabases::fresh("sqlite");
    SessionFixture f(connection);
    Database writer(connection);
    Database reader(connection);
    execSql(writer,
            "insert into 客户资料 (编号, 名称) with recursive n(i) as "
            "(select 1 union all select i+1 from n where i < 10) select i, '客户' || i from n");
    const QString sql = search.isEmpty()
                            ? QStringLiteral("select count(*) from 客户资料")
                            : QStringLiteral("select count(*) from 客户资料 where 名称 like :p");
    const QVariantMap values = search.isEmpty() ? QVariantMap() : QVariantMap{{":p", search}};
    QCOMPARE(reader.listCount(sql, values), counts.at(0));
    QCOMPARE(writer.listCount(sql, values), counts.at(0));
    {
        Transaction open(writer);
        execSql(writer, "insert into 客户资料 (编号, 名称) values (11, '客户11')");
        QCOMPARE(writer.listCount(sql, values), counts.at(1));
        QCOMPARE(reader.listCount(sql, values), counts.at(0));
    }
    execSql(writer, "delete from 客户资料 where 编号 = 1");
    QCOMPARE((byWriter ? writer : reader).listCount(sql, values), counts.at(2));
    QCOMPARE(Database(connection).listCount(sql, values), counts.at(2));
}

void TestSession::keyChangesCounted_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("counted");
    QTest::newRow("a row added") << "insert into 送货主表(送货单号,客户) values('SH9',2)" << true;
    QTest::newRow("a row removed") << "delete from 送货主表 where 送货单号='SH1'" << true;
    QTest::newRow("its party changed") << "update 送货主表 set 客户=3 where 送货单号='SH1'" << true;
    QTest::newRow("its key changed")
        << "update 送货主表 set 送货单号='SH8' where 送货单号='SH1'" << true;
    QTest::newRow("its party set to what it was")
        << "update 送货主表 set 客户=客户 where 送货单号='SH1'" << true;
    QTest::newRow("its remark changed")
        << "update 送货主表 set 备注='改' where 送货单号='SH1'" << false;
    QTest::newRow("its date and state changed")
        << "update 送货主表 set 送货日期='2026-01-02',收款='已收' where 送货单号='SH1'" << false;
}

// SQLite counts a table's changes of its keys (rows added or removed, a key or a number naming
// another row set) apart from its other changes: a count that reads only keys lasts across the
// others.
void TestSession::keyChangesCounted()
{
    QFETCH(QString, statement);
    QFETCH(bool, counted);
    const QString connection = TestDatabases::fresh("sqlite");
    SessionFixture f(connection);
    Database db(connection);
    execSql(db, "insert into 送货主表(送货单号,客户,备注) values('SH1',1,'')");
    const auto changes = [&db](const QString &row) {
        return SqlQuery(db, "select changes from TableChanges where tablename=:t")
            .bind(":t", row)
            .scalar()
            .toLongLong();
    };
    const qint64 keys = changes(QStringLiteral("送货主表:keys"));
    const qint64 all = changes(QStringLiteral("送货主表"));
    execSql(db, statement);
    QCOMPARE(changes(QStringLiteral("送货主表:keys")) != keys, counted);
    QVERIFY(changes(QStringLiteral("送货主表")) > all);
}

// Every logged-in session holds a connection of its own: paging a list of 200,000 rows leaves it
// with a small cache of the database's pages (SQLite's default of 2 MiB a session took corvesta
// far beyond its idle size with a few dozen clients paging): 192 KiB and the pages' headers.
void TestSession::pagingKeepsFewPagesInMemory()
{
    SessionFixture f(TestDatabases::fresh("sqlite"));
    QVERIFY(f.login());
    Database &db = *f.session->database();
    db.exec("create table 测试清单 (编号 integer)");
    execSql(db,
            "insert into 测试清单 with recursive n(i) as "
            "(select 1 union all select i+1 from n where i < 200000) select i from n");
    QString reply;
    QVERIFY(f.request(
        SessionFixture::doc({{"function", 100099}, {"operation", 300001}, {"RecNo", 100000}}),
        &reply));
    QCOMPARE(ParamDoc::getParam(reply, "RecordCount").toInt(), 100025);
    QCOMPARE(ParamDoc::getParam(reply, "RecordCountExact"), QStringLiteral("False"));
    sqlite3 *handle = *static_cast<sqlite3 *const *>(db.handle().driver()->handle().constData());
    int cached = 0;
    int highest = 0;
    QCOMPARE(sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_USED, &cached, &highest, 0),
             SQLITE_OK);
    QVERIFY2(cached <= 240 * 1024, qPrintable(QStringLiteral("%1 bytes cached").arg(cached)));
}

// A whole result far longer than the rows a session keeps in memory: its reply is the envelope
// that its text gives through each layer on the whole buffer, around the text of the whole
// packet, and a page of it read back from the kept rows holds the same rows.
void TestSession::wholeResultsAndTheirPages()
{
    QFETCH(QString, connection);
    constexpr int Rows = 30010;
    SessionFixture f(connection);
    QVERIFY(f.login());
    Database &db = *f.session->database();
    db.exec("create table 测试明细 (编号 integer, 名称 varchar(40), 数量 real, 备注 text)");
    {
        Transaction transaction(db);
        execSql(db,
                "insert into 测试明细 (编号, 名称, 数量, 备注) with recursive n(i) as "
                "(select 1 union all select i+1 from n where i < :rows) "
                "select i, '色粉\"A\"<&>\U00020000'||CAST(i AS varchar(8)), "
                "case when i%10=0 then null else i/8.0 end, '' from n",
                {{":rows", Rows}});
        execSql(db,
                "update 测试明细 set 备注=:remark where 编号 % 1000 = 0",
                {{":remark", QStringLiteral("第一行\r\n第二行\t€")}});
        transaction.commit();
    }

    QString reply;
    QVERIFY(f.session->request(
        Envelope::pack(SessionFixture::doc({{"function", 100095}, {"operation", 300001}})), reply));
    const QString key = Envelope::defaultKeyText();
    const QString xml = Envelope::unpack(reply, key);
    QCOMPARE(reply, Envelope::packReply(xml));
    const DataPacket whole = packetOf(xml);
    QCOMPARE(whole.rows().size(), Rows);
    QCOMPARE(whole.toXml(), xml);
    QCOMPARE(whole.fields().at(3).type, DataPacket::FieldType::Double);
    QCOMPARE(whole.value(whole.rows().at(999), "备注").toString(),
             QStringLiteral("第一行\r\n第二行\t€"));
    QVERIFY(whole.value(whole.rows().at(9), "数量").isNull());

    // A list that is not paged is counted and paged from the kept rows on both databases: a page
    // past the end shows the last one.
    QVERIFY(f.request(
        SessionFixture::doc({{"function", 100095}, {"operation", 300001}, {"RecNo", Rows + 7}}),
        &reply));
    QCOMPARE(ParamDoc::getParam(reply, "RecordCount").toInt(), Rows);
    const DataPacket page = packetOf(ParamDoc::getParam(reply, "RecordDetia"));
    const int first = Rows / 24 * 24;
    QCOMPARE(page.rows().size(), qMin(24, Rows - first));
    for (int i = 0; i < page.rows().size(); ++i)
        QCOMPARE(page.rows().at(i).values, whole.rows().at(first + i).values);
}

// Every page of a list is one prepared statement with its rows and offset bound, not one statement
// per offset.
void TestSession::pagesShareOneStatement()
{
    if (!TestDatabases::postgresAvailable())
        QSKIP("PostgreSQL only: SQLite pages the kept rows of a counted list");
    SessionFixture f(TestDatabases::fresh("postgres"));
    QVERIFY(f.login());
    Database &db = *f.session->database();
    fillList(db, 200);
    for (int recNo = 0; recNo < 200; recNo += 24) {
        QString reply;
        QVERIFY(f.request(
            SessionFixture::doc({{"function", 100099}, {"operation", 300001}, {"RecNo", recNo}}),
            &reply));
        const DataPacket page = packetOf(ParamDoc::getParam(reply, "RecordDetia"));
        QCOMPARE(page.rows().size(), qMin(24, 200 - recNo));
        QCOMPARE(page.rows().first().values.first().toInt(), recNo + 1);
    }
    QCOMPARE(SqlQuery(db, "select count(*) from pg_prepared_statements where statement like :page")
                 .bind(":page", "%测试清单%OFFSET%")
                 .scalar()
                 .toInt(),
             1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"

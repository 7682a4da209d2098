#include "authority.h"
#include "clientrequest.h"
#include "globals.h"
#include "loginthrottle.h"
#include "paramdoc.h"
#include "passwordhash.h"
#include "sessionfixture.h"
#include "sqlquery.h"
#include "testdatabase.h"

#include <QDateTime>
#include <QTest>

using namespace Common;
using namespace Server;

namespace {

constexpr int Accounts = Protocol::Function::Accounts;
constexpr int InvoiceData = Protocol::Function::InvoiceData;

QString call(int function, int operation, const ClientRequest::Values &values = {})
{
    return ClientRequest::document(function, operation, values);
}

QString storedPassword(SessionFixture &f, const QString &uid)
{
    return SqlQuery(*f.session->database(),
                    QStringLiteral("select passwd from system where uid=:u"))
        .bind(":u", uid)
        .scalar()
        .toString();
}

// An account "clerk" with every right but the administrator's, password "pw".
void addClerk(SessionFixture &admin)
{
    QString reply;
    QVERIFY(
        admin.process(call(Accounts, 200401, {{"uid", "clerk"}, {"Pwd", md5Hex("pw")}}), &reply));
    QVERIFY(admin.process(
        call(Accounts, 200402, {{"uid", "clerk"}, {"authority", QString(Authority::full())}}),
        &reply));
}

// Whether the session may still add invoice data (a write that checks rights).
bool mayAdd(SessionFixture &f, const QString &name)
{
    QString reply;
    const bool added = f.process(call(InvoiceData,
                                      200401,
                                      {{"名称", name},
                                       {"联系人", "张三"},
                                       {"税号", "1"},
                                       {"帐号", "2"},
                                       {"开户行", "3"},
                                       {"地址", "4"},
                                       {"电话", "5"}}),
                                 &reply);
    if (!added && !reply.startsWith(QStringLiteral("您没有使用这项功能的权限")))
        qWarning("refused: %s", qPrintable(reply));
    return added;
}

} // namespace

// Access follows the account as the database holds it now, and the database holds no password
// that a client could send.
class TestAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedPasswordIsNoLogin_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }
    void storedPasswordIsNoLogin();
    void sessionFollowsAccount_data();
    void sessionFollowsAccount();
    void failedLoginsAreSlowed_data();
    void failedLoginsAreSlowed();
    void userLogDeletion_data();
    void userLogDeletion();
};

// Accounts added, reset and changed keep a salted hash of the digest: the digest logs in, the
// stored value does not, and two accounts with one password store different values.
void TestAccess::storedPasswordIsNoLogin()
{
    QFETCH(QString, connection);
    SessionFixture admin(connection);
    QVERIFY(admin.login());
    addClerk(admin);
    QString reply;
    QVERIFY(
        admin.process(call(Accounts, 200401, {{"uid", "twin"}, {"Pwd", md5Hex("pw")}}), &reply));
    const QString clerkStored = storedPassword(admin, "clerk");
    QVERIFY(clerkStored.startsWith(PasswordHash::prefix()));
    QVERIFY(clerkStored != storedPassword(admin, "twin"));

    SessionFixture clerk(connection);
    QVERIFY(!clerk.login("clerk", QString(), &reply));
    QVERIFY(!clerk.process(SessionFixture::doc({{"function", 100001},
                                                {"operation", 200103},
                                                {"Ver", "7.5"},
                                                {"uid", "clerk"},
                                                {"pwd", clerkStored}}),
                           &reply));
    QCOMPARE(reply, QStringLiteral("帐号不存在或密码错误！"));
    QVERIFY(clerk.login("clerk", "pw"));

    // The clerk's own change: a wrong old password is refused, the right one stores a new hash.
    QVERIFY(!clerk.process(
        call(100001, 200102, {{"OldPwd", md5Hex("wrong")}, {"NewPwd", md5Hex("new")}}), &reply));
    QCOMPARE(reply, QStringLiteral("帐号不存在!"));
    QVERIFY(clerk.process(
        call(100001, 200102, {{"OldPwd", md5Hex("pw")}, {"NewPwd", md5Hex("new")}}), &reply));
    QVERIFY(PasswordHash::matches(storedPassword(admin, "clerk"), md5Hex("new")));
    QVERIFY(mayAdd(clerk, "甲")); // the session that changed it goes on

    // The administrator's reset.
    QVERIFY(admin.process(call(Accounts, 200104, {{"uid", "clerk"}, {"pwd", md5Hex("reset")}}),
                          &reply));
    const QString reset = storedPassword(admin, "clerk");
    QVERIFY(reset.startsWith(PasswordHash::prefix()));
    QVERIFY(PasswordHash::matches(reset, md5Hex("reset")));
    SessionFixture again(connection);
    QVERIFY(!again.login("clerk", "new"));
    QVERIFY(again.login("clerk", "reset"));
}

void TestAccess::sessionFollowsAccount_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("loggedOut"); // the session's login has ended
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "deleted") << "delete" << true;
        TestDatabases::newRow(kind, "rights revoked") << "revoke" << false;
        TestDatabases::newRow(kind, "password reset") << "reset" << true;
        TestDatabases::newRow(kind, "password changed elsewhere") << "change" << true;
        TestDatabases::newRow(kind, "rights of another account") << "other" << false;
    }
}

// A logged-in session of the clerk, then a change of the account made by another session: the
// clerk's next call sees it, and the web service's token of the clerk ends with the login.
void TestAccess::sessionFollowsAccount()
{
    QFETCH(QString, connection);
    QFETCH(QString, change);
    QFETCH(bool, loggedOut);
    SessionFixture admin(connection);
    QVERIFY(admin.login());
    addClerk(admin);
    QString reply;
    QVERIFY(
        admin.process(call(Accounts, 200401, {{"uid", "other"}, {"Pwd", md5Hex("pw")}}), &reply));

    SessionFixture clerk(connection);
    QVERIFY(clerk.login("clerk", "pw", &reply));
    const QString token = ParamDoc::getParam(reply, "sToken");
    SessionFixture elsewhere(connection);
    QVERIFY(elsewhere.login("clerk", "pw"));
    QVERIFY(mayAdd(clerk, "甲"));

    if (change == u"delete") {
        QVERIFY(admin.process(call(Accounts, 200403, {{"uid", "clerk"}}), &reply));
    } else if (change == u"revoke" || change == u"other") {
        QVERIFY(admin.process(call(Accounts,
                                   200402,
                                   {{"uid", change == u"other" ? "other" : "clerk"},
                                    {"authority", Authority::none()}}),
                              &reply));
    } else if (change == u"reset") {
        QVERIFY(admin.process(call(Accounts, 200104, {{"uid", "clerk"}, {"pwd", md5Hex("x")}}),
                              &reply));
    } else {
        QVERIFY(elsewhere.process(
            call(100001, 200102, {{"OldPwd", md5Hex("pw")}, {"NewPwd", md5Hex("x")}}), &reply));
    }

    const bool refused = change != u"other";
    QCOMPARE(mayAdd(clerk, "乙"), !refused);
    QCOMPARE(clerk.session->userInfo().loggedIn(), !loggedOut);
    const int tokens = SqlQuery(*admin.session->database(),
                                QStringLiteral("select count(*) from TokenList where sToken=:t"))
                           .bind(":t", token)
                           .scalar()
                           .toInt();
    QCOMPARE(tokens, loggedOut ? 0 : 1);
}

void TestAccess::failedLoginsAreSlowed_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<bool>("oneAccount"); // guesses at one account, or at a different one each
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "one account") << true;
        TestDatabases::newRow(kind, "many accounts") << false;
    }
}

// Wrong passwords from one address lock the account (or, beyond the address's own limit, every
// account) from that address, on every connection to the database; the right password from
// another address still gets in, and each failure is logged.
void TestAccess::failedLoginsAreSlowed()
{
    QFETCH(QString, connection);
    QFETCH(bool, oneAccount);
    const QString guesser = QStringLiteral("10.0.0.1");
    SessionFixture f(connection);
    f.session->setPeerAddress(guesser);
    // Opened before the lock of one second begins, which a busy machine could spend opening it.
    SessionFixture sameAddress(connection);
    sameAddress.session->setPeerAddress(guesser);
    const int free
        = oneAccount ? LoginThrottle::FreeAccountFailures : LoginThrottle::FreeAddressFailures;
    Globals::instance().clearLog();
    QString reply;
    // The failure after the free ones is still checked; it locks what comes next.
    for (int i = 0; i <= free; ++i) {
        const QString uid = oneAccount ? QStringLiteral("system") : QStringLiteral("u%1").arg(i);
        QVERIFY(!f.login(uid, "wrong", &reply));
        QCOMPARE(reply, QStringLiteral("帐号不存在或密码错误！"));
    }
    QVERIFY(!f.login("system", "system", &reply));
    QVERIFY2(reply.startsWith(QStringLiteral("登录失败次数过多")), qPrintable(reply));
    QVERIFY(!sameAddress.login("system", "system", &reply));
    QVERIFY2(reply.startsWith(QStringLiteral("登录失败次数过多")), qPrintable(reply));

    SessionFixture other(connection);
    other.session->setPeerAddress(QStringLiteral("10.0.0.2"));
    QVERIFY(other.login());
    const QStringList failures
        = Globals::instance().logList().filter(QStringLiteral("从地址 10.0.0.1 登录失败"));
    QCOMPARE(failures.size(), free + 1);
}

void TestAccess::userLogDeletion_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("number"); // the 序号 sent; "entry" for the entry's own
    QTest::addColumn<bool>("deleted");
    for (const QString &kind : TestDatabases::kinds()) {
        TestDatabases::newRow(kind, "the entry") << QStringLiteral("entry") << true;
        TestDatabases::newRow(kind, "no entry") << QStringLiteral("999999") << false;
        TestDatabases::newRow(kind, "letters") << QStringLiteral("abc") << false;
        TestDatabases::newRow(kind, "empty") << QString() << false;
        TestDatabases::newRow(kind, "beyond a whole number") << QStringLiteral("1e308") << false;
        TestDatabases::newRow(kind, "fraction") << QStringLiteral("1.5") << false;
    }
}

// The administrator deletes one user log entry by its 序号; a 序号 that names none, a number or
// not, is refused as a missing entry and deletes nothing.
void TestAccess::userLogDeletion()
{
    QFETCH(QString, connection);
    QFETCH(QString, number);
    QFETCH(bool, deleted);
    SessionFixture admin(connection);
    QVERIFY(admin.login());
    Database &db = *admin.session->database();
    SqlQuery(db, QStringLiteral("insert into UserLogs(用户,描述,日期) values('system','x',:t)"))
        .bind(":t", QDateTime::currentDateTime())
        .exec();
    const QVariant entry = SqlQuery(db, QStringLiteral("select max(序号) from UserLogs")).scalar();
    const auto entries = [&db] {
        return SqlQuery(db, QStringLiteral("select count(*) from UserLogs")).scalar().toInt();
    };
    const int before = entries();
    QString reply;
    const bool ok = admin.process(
        call(100001, 200301, {{"序号", number == "entry" ? entry.toString() : number}}), &reply);
    QCOMPARE(ok, deleted);
    if (!deleted)
        QCOMPARE(reply, QStringLiteral("记录不存在！"));
    QCOMPARE(entries(), before - (deleted ? 1 : 0));
}

QTEST_GUILESS_MAIN(TestAccess)
#include "tst_access.moc"

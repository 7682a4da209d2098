/*
 * Keeps failure counts and lock times in LoginFailures, one row per account and address plus one
 * per address under the empty account name. A caller asks lockedSeconds() before checking a
 * password, then reports the outcome by failed() or succeeded(). The object itself holds only the
 * two names, so the state shared between attempts is in the database.
 */
#include "loginthrottle.h"

#include "globals.h"
#include "sqlquery.h"

#include <QDateTime>

#include <cmath>

namespace Server {

namespace {

// The account name of an address's own row; a bound null would be NULL.
const QString AnyAccount = QStringLiteral("");

// In SQL a NULL equals nothing, so neither the look-ups nor the upsert's conflict test would find
// the row again.
QString notNull(const QString &text)
{
    return text.isNull() ? AnyAccount : text;
}

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The lock after failure number failures: none within the free ones, then 1, 2, 4 ... seconds.
int lockSeconds(int failures, int freeFailures)
{
    const int over = failures - freeFailures;
    if (over <= 0)
        return 0;
    // The sixth failure of an account is 1 over and locks for 1 second, the ninth for 8. Nine over
    // gives 256; from ten on the cap applies, which also keeps the shift small.
    return over > 9 ? LoginThrottle::MaxLockSeconds
                    : qMin(LoginThrottle::MaxLockSeconds, 1 << (over - 1));
}

} // namespace

LoginThrottle::LoginThrottle(Database &db, const QString &uid, const QString &address)
    : m_db(db)
    , m_uid(notNull(uid))
    , m_address(notNull(address))
{}

QString LoginThrottle::lockedText(int seconds)
{
    return QStringLiteral("登录失败次数过多，请 %1 秒后再试！").arg(seconds);
}

int LoginThrottle::lockedSeconds()
{
    const double now = nowSeconds();
    const double lockedUntil
        = SqlQuery(
              m_db,
              QStringLiteral("SELECT max(lockedUntil) FROM LoginFailures WHERE address=:address "
                             "AND (uid=:uid OR uid=:any)"))
              .bind(":address", m_address)
              .bind(":uid", m_uid)
              .bind(":any", AnyAccount)
              .scalar()
              .toDouble();
    // Rounded up, so that a lock with 0.2 seconds left still answers 1, not 0. With no row, max()
    // is NULL and reads as 0: not locked.
    return lockedUntil > now ? int(std::ceil(lockedUntil - now)) : 0;
}

void LoginThrottle::failed()
{
    const double now = nowSeconds();
    count(AnyAccount, FreeAddressFailures, now);
    // With an empty name both counts would fall on the same row, counting one failure twice.
    if (!m_uid.isEmpty())
        count(m_uid, FreeAccountFailures, now);
}

// One statement adds the failure and answers the count; failures of an earlier quarter of an hour
// are forgotten.
void LoginThrottle::count(const QString &uid, int freeFailures, double now)
{
    SqlQuery upsert(m_db,
                    QStringLiteral("INSERT INTO LoginFailures(uid,address,failures,lastFailure,"
                                   "lockedUntil) VALUES(:uid,:address,1,:now,0) "
                                   "ON CONFLICT(uid,address) DO UPDATE SET "
                                   "failures=CASE WHEN LoginFailures.lastFailure<:forget THEN 1 "
                                   "ELSE LoginFailures.failures+1 END,lastFailure=:now2 "
                                   "RETURNING failures"));
    // The CASE compares the lastFailure stored before this update, so a failure more than
    // ForgetSeconds after the previous one restarts the count at 1.
    upsert.bind(":uid", uid)
        .bind(":address", m_address)
        .bind(":now", now)
        .bind(":forget", now - ForgetSeconds)
        .bind(":now2", now)
        .exec();
    const int failures = upsert.next() ? upsert.value(0).toInt() : 0;
    const int seconds = lockSeconds(failures, freeFailures);
    if (seconds <= 0)
        return;
    // The condition on lockedUntil lets a lock only grow: a concurrent failure that already set a
    // later end keeps it.
    execSql(m_db,
            QStringLiteral("UPDATE LoginFailures SET lockedUntil=:until "
                           "WHERE uid=:uid AND address=:address AND lockedUntil<:until2"),
            {{":until", now + seconds},
             {":uid", uid},
             {":address", m_address},
             {":until2", now + seconds}});
    Globals::instance().appendLog(
        logStamp()
        + QStringLiteral(":地址 %1 %2连续登录失败 %3 次，暂停登录 %4 秒.")
              .arg(m_address, uid.isEmpty() ? QString() : QStringLiteral("的帐号 %1 ").arg(uid))
              .arg(failures)
              .arg(seconds));
}

// The address's own row stays, so a login to one account does not reset what the address has
// failed on others.
void LoginThrottle::succeeded()
{
    if (m_uid.isEmpty())
        return;
    execSql(m_db,
            QStringLiteral("DELETE FROM LoginFailures WHERE uid=:uid AND address=:address"),
            {{":uid", m_uid}, {":address", m_address}});
}

} // namespace Server

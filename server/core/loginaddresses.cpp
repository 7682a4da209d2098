/*
 * Ranks addresses by their login history, from two places: the LoginAddresses table holds the last
 * login of each account and address, and one mutex-guarded state per process holds the usual
 * addresses and recent failures. remember() writes the table and then the state, failed() changes
 * the state alone, and precedence() answers from the state. The set takes in other processes'
 * logins, and drops outdated ones, only when refresh() is called.
 */
#include "loginaddresses.h"

#include "sqlquery.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace Server {

namespace LoginAddresses {

namespace {

constexpr qint64 RereadSeconds = 60;

// Failing addresses beyond this many make the stale ones go.
constexpr qsizetype FailingToPrune = 4096;

// mutex guards the set, the hash and pruneAt; nextRead is atomic, so that refresh() can return
// early without the lock.
struct UsualAddresses
{
    std::mutex mutex;
    QSet<QString> addresses;
    QHash<QString, qint64> failing; // address: its last failure, while no login succeeded since
    qsizetype pruneAt = FailingToPrune;
    std::atomic<qint64> nextRead{0};
};

UsualAddresses &usualAddresses()
{
    static UsualAddresses usual;
    return usual;
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

double since()
{
    return double(nowSeconds() - qint64(RememberDays) * 86400);
}

} // namespace

bool known(Database &db, const QString &uid, const QString &address)
{
    if (uid.isEmpty() || address.isEmpty())
        return false;
    return SqlQuery(db,
                    QStringLiteral("SELECT count(*) FROM LoginAddresses WHERE uid=:uid "
                                   "AND address=:address AND lastLogin>=:since"))
               .bind(":uid", uid)
               .bind(":address", address)
               .bind(":since", since())
               .scalar()
               .toInt()
           > 0;
}

void remember(Database &db, const QString &uid, const QString &address)
{
    if (uid.isEmpty() || address.isEmpty())
        return;
    const double now = double(nowSeconds());
    // The table comes first: if this throws, the address does not become usual in memory either.
    execSql(db,
            QStringLiteral("INSERT INTO LoginAddresses(uid,address,lastLogin) "
                           "VALUES(:uid,:address,:now) "
                           "ON CONFLICT(uid,address) DO UPDATE SET lastLogin=:now2"),
            {{":uid", uid}, {":address", address}, {":now", now}, {":now2", now}});
    UsualAddresses &usual = usualAddresses();
    const std::lock_guard lock(usual.mutex);
    usual.addresses.insert(address);
    usual.failing.remove(address);
}

void failed(const QString &address)
{
    if (address.isEmpty())
        return;
    UsualAddresses &usual = usualAddresses();
    const qint64 now = nowSeconds();
    const std::lock_guard lock(usual.mutex);
    usual.failing.insert(address, now);
    if (usual.failing.size() < usual.pruneAt)
        return;
    usual.failing.removeIf(
        [now](const auto &entry) { return entry.value() < now - ForgetSeconds; });
    // The next pruning waits until the hash doubles: with 3000 entries left it comes at 6000, with
    // 1000 at 4096. Otherwise a hash full of fresh failures would be scanned at every further one.
    usual.pruneAt = std::max(FailingToPrune, usual.failing.size() * 2);
}

// The usual set is asked first, so a failure at a usual address does not demote it. A failure
// exactly ForgetSeconds old still counts, as it does in failed()'s pruning.
Common::Precedence precedence(const QString &address)
{
    UsualAddresses &usual = usualAddresses();
    const std::lock_guard lock(usual.mutex);
    if (usual.addresses.contains(address))
        return Common::Precedence::Usual;
    const auto failure = usual.failing.constFind(address);
    return failure != usual.failing.cend() && failure.value() >= nowSeconds() - ForgetSeconds
               ? Common::Precedence::Failing
               : Common::Precedence::New;
}

void refresh(Database &db)
{
    UsualAddresses &usual = usualAddresses();
    const qint64 now = nowSeconds();
    // The exchange succeeds for one of several callers that saw the same due time.
    qint64 due = usual.nextRead.load();
    // One caller reads; the others go on with the addresses as they stand.
    if (now < due || !usual.nextRead.compare_exchange_strong(due, now + RereadSeconds))
        return;
    QSet<QString> addresses;
    SqlQuery query(
        db, QStringLiteral("SELECT DISTINCT address FROM LoginAddresses WHERE lastLogin>=:since"));
    query.bind(":since", since()).exec();
    while (query.next())
        addresses.insert(query.value(0).toString());
    // Locked only after the query has finished, so that precedence() does not wait for the
    // database.
    const std::lock_guard lock(usual.mutex);
    usual.addresses = std::move(addresses);
}

void purge(Database &db)
{
    execSql(db,
            QStringLiteral("DELETE FROM LoginAddresses WHERE lastLogin<:since"),
            {{":since", since()}});
}

} // namespace LoginAddresses

} // namespace Server

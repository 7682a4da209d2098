#pragma once

#include <QString>

namespace Server {

class Database;

// Failed logins are slowed per account and address and per address, counted in the database
// (table LoginFailures) so that every server and web host on it sees them. After a number of free
// failures in a row
// (within a quarter of an hour) each further failure locks the account from that address, or the
// address for every account, for a time that doubles with every failure, up to five minutes.
// While locked, an attempt is refused without its password being checked. The same account from
// another address is not held up by the lock of one address. The address's own row has the
// empty account name (an empty name is counted by the address alone).
class LoginThrottle
{
public:
    // Failures of one account from one address, and of one address for any account, that cost
    // nothing.
    static constexpr int FreeAccountFailures = 5;
    static constexpr int FreeAddressFailures = 20;
    static constexpr int MaxLockSeconds = 300;
    static constexpr int ForgetSeconds = 900;

    LoginThrottle(Database &db, const QString &uid, const QString &address);

    // The seconds an attempt must wait while the account from this address, or the address, is
    // locked; 0 when its password may be checked. Throws DbError.
    int lockedSeconds();
    // Counts a wrong password (one statement per count, so that concurrent failures count one
    // after another) and locks what the count calls for. Throws DbError.
    void failed();
    // The password was right: the account's failures from this address are forgotten. Throws
    // DbError.
    void succeeded();
    // The refusal of a locked attempt.
    static QString lockedText(int seconds);

private:
    void count(const QString &uid, int freeFailures, double now);

    Database &m_db;
    QString m_uid;
    QString m_address;
};

} // namespace Server

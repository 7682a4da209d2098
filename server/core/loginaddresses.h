#pragma once

#include "fairorder.h"

#include <QString>

namespace Server {

class Database;

// The addresses from which each account has logged in, kept in the database (table
// LoginAddresses) for RememberDays days, so that every server and web host on it knows them. The
// password of a login from such an address is checked before those of strangers, and the calls
// of an address that logged any account in take their turn before the others. The process also
// keeps the addresses whose recent logins all failed: their calls and password checks wait behind
// everyone else's.
namespace LoginAddresses {

constexpr int RememberDays = 30;
constexpr int ForgetSeconds = 900; // a failing address's last failure is this old: it is new again

// Whether the account logged in from the address within the remembered days. Throws DbError.
bool known(Database &db, const QString &uid, const QString &address);
// The account logged in from the address now. Throws DbError.
void remember(Database &db, const QString &uid, const QString &address);
// A login from the address failed: until one succeeds there (remember()), or for ForgetSeconds,
// the address is failing. Thread-safe; reads no database.
void failed(const QString &address);
// Usual when any account logged in from the address within the remembered days (as this process
// last read the table, refresh(), and saw its own logins since), else Failing when its recent
// logins all failed, else New. Thread-safe; reads no database.
Common::Precedence precedence(const QString &address);
// Reads the usual addresses again when the last reading is older than a minute. Throws DbError.
void refresh(Database &db);
// Forgets the logins older than the remembered days. Throws DbError.
void purge(Database &db);

} // namespace LoginAddresses

} // namespace Server

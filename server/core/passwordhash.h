#pragma once

#include "fairorder.h"

#include <QString>

namespace Server {

// The stored form of an account's password. The client sends the MD5 digest of the password; the
// accounts table keeps a salted, slow hash of that digest (Argon2id, in its encoded text form
// "$argon2id$v=19$m=..,t=..,p=..$salt$hash"), so that a copy of the database or of a backup is
// no login. One hash costs some tens of milliseconds.
namespace PasswordHash {

// Whose turn a hash is. A few hashes run at once (each takes much memory); the others wait, and
// take turns by client address: usual ones (a login from an address that logged the account in
// before, the work of logged-in users and of the server itself) first, then new addresses, then
// those whose recent logins all failed, which hold only part of the places; among each kind
// every address gets one turn in its round, so no address takes more than its share.
struct Turn
{
    QString address;
    Common::Precedence precedence = Common::Precedence::Usual;
};

// A new hash of digest with a random salt. Throws std::runtime_error when it cannot be made.
QString hash(const QString &digest, const Turn &turn = {});
// Whether stored is the hash of digest. A stored value that is not such a hash (an empty or null
// password, an unconverted digest) matches nothing.
bool matches(const QString &stored, const QString &digest, const Turn &turn = {});
// Whether stored is in the hashed form (older databases hold the bare digest).
bool isHash(const QString &stored);
// What every hash begins with, for statements that tell hashed rows from unconverted ones.
QString prefix();

} // namespace PasswordHash

} // namespace Server

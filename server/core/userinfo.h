#pragma once

#include <QString>

namespace Server {

// The session's user: empty until a login succeeds.
struct UserLoginInfo
{
    QString authority; // 128 characters "0"/"1"; character n grants the right with ID n
    QString uid;
    QString token; // 32 lower-case hex digits
    // The account's stored password hash when this session logged it in (application server):
    // a session whose account no longer holds it has ended. Empty for the web service's calls,
    // whose token is looked up in each call.
    QString credential;

    bool loggedIn() const { return !uid.isEmpty(); }
    bool isAdministrator() const { return authority.startsWith(QLatin1Char('1')); }
};

} // namespace Server

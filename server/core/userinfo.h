#pragma once

#include <QString>

namespace Server {

// The session's user: empty until a login succeeds.
struct UserLoginInfo
{
    QString authority; // 128 characters "0"/"1"; character n grants the right with ID n
    QString uid;
    QString token;     // 32 lower-case hex digits

    bool loggedIn() const { return !uid.isEmpty(); }
    bool isAdministrator() const { return authority.startsWith(QLatin1Char('1')); }
};

} // namespace Server

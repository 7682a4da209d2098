#pragma once

#include <QString>

#include <optional>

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

    // The right that the call under way needs, as the rights catalogue held it when the call
    // began: read with the account in one statement. None between calls.
    struct CallRight
    {
        QString module;
        QString function;
        int id = 0; // 0: the catalogue holds no single row of these names
    };
    std::optional<CallRight> callRight;

    bool loggedIn() const { return !uid.isEmpty(); }
    bool isAdministrator() const { return authority.startsWith(QLatin1Char('1')); }
};

} // namespace Server

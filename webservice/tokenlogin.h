#pragma once

#include <QString>

namespace Server {
class Database;
}
namespace Server {
struct UserLoginInfo;
}

namespace Web {

// The web service's login by session token: a call carries the token that the login returned,
// and the user and rights of the token's account become the call's session user.
namespace TokenLogin {

inline constexpr int TokenLength = 32;

// Sets user (authority with its first four characters following the account's super flag, uid,
// token) when the token is 32 characters long and exactly one account holds it today; otherwise
// user stays as it is and the answer is false. Throws DbError.
bool login(Server::Database &db, const QString &token, Server::UserLoginInfo &user);

} // namespace TokenLogin

} // namespace Web

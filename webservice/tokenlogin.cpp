#include "tokenlogin.h"

#include "authority.h"
#include "sqlquery.h"
#include "userinfo.h"

#include <QDate>

using namespace Server;

namespace Web {

namespace TokenLogin {

bool login(Database &db, const QString &token, UserLoginInfo &user)
{
    if (token.size() != TokenLength)
        return false;
    // Tokens of earlier days are purged when a session starts; the date condition keeps them
    // invalid even when that purge failed.
    SqlQuery query(db,
                   QStringLiteral("select uid,authority,super from system where uid in "
                                  "(select uid from TokenList where sToken=:sToken "
                                  "and CreateDateTime>=:today)"));
    query.bind(QStringLiteral(":sToken"), token)
        .bind(QStringLiteral(":today"), QDate::currentDate());
    query.exec();
    if (!query.next())
        return false;
    const QString uid = query.value(QStringLiteral("uid")).toString();
    const QString authority = query.value(QStringLiteral("authority")).toString();
    const bool super = query.value(QStringLiteral("super")).toInt() == 1;
    if (query.next())
        return false;
    user.authority = Common::Authority::ofAccount(authority, super);
    user.uid = uid;
    user.token = token;
    return true;
}

} // namespace TokenLogin

} // namespace Web

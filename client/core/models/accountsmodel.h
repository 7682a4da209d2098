#pragma once

#include "othermodel.h"

namespace Client {

// Requests of the account manager. The documents come from the caller; passwords in them
// (Pwd, pwd) must already be MD5 digests (md5Hex of common/textcodec.h).
class AccountsModel : public OtherModel
{
public:
    bool addAccount(QString &doc, QString &reply);    // Uid, Pwd
    bool saveAuthority(QString &doc, QString &reply); // Uid, Authority
    bool deleteAccount(QString &doc, QString &reply); // uid
    bool resetPassword(QString &doc, QString &reply); // uid, pwd
    // The user names, administrators first, appended to list without duplicates.
    bool getAccountNames(QStringList &list);
};

} // namespace Client

#pragma once

#include "fields.h"
#include "linerules.h"
#include "tablemodel.h"

namespace Server {

// Function 100001: login, password change, server date, system options and company data
// (table Company), and the user log. The writes of company data and options need the right
// (系统设置, 修改); the user-log deletes need an administrator; nothing else checks rights.
class OtherModel : public TableModel<OtherModel>
{
public:
    OtherModel();

private:
    bool updatePassword(const Common::Params &params, QString &msg);
    bool login(const Common::Params &params, QString &msg);
    bool serverDate(const Common::Params &params, QString &msg);
    bool readCompany(const Common::Params &params, QString &msg);
    bool saveCompanyInfo(const Common::Params &params, QString &msg);
    bool saveAutoNumberFlags(const Common::Params &params, QString &msg);
    bool saveReportHead(const Common::Params &params, QString &msg);
    bool saveOtherOptions(const Common::Params &params, QString &msg);
    bool deleteUserLog(const Common::Params &params, QString &msg);
    bool clearUserLogs(const Common::Params &params, QString &msg);
    void searchUserLog(const Common::Params &params, int &recordCount);
    void listCompany(const Common::Params &params, int &recordCount);

    // credential: the account's stored password hash, on success.
    bool checkLogin(const Common::Params &params, QString &msg, QString &credential);
    bool maySaveSettings(QString &msg);
    // check runs first inside the write; a Refusal it throws answers the call.
    bool saveOptions(const Common::Params &params,
                     QString &msg,
                     const Common::FieldList &options,
                     const QString &logText,
                     const std::function<void()> &check = {});
};

} // namespace Server

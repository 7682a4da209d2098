#pragma once

#include "tablemodel.h"

// Function 100001: login, password change, server date, system options and company data
// (table Company), and the user log. The writes of company data and options need the right
// (系统设置, 修改); the user-log deletes need an administrator; nothing else checks rights.
class OtherModel : public TableModel<OtherModel>
{
public:
    OtherModel();

private:
    bool updatePassword(const Params &params, QString &msg);
    bool login(const Params &params, QString &msg);
    bool serverDate(const Params &params, QString &msg);
    bool readCompany(const Params &params, QString &msg);
    bool saveCompanyInfo(const Params &params, QString &msg);
    bool saveAutoNumberFlags(const Params &params, QString &msg);
    bool saveReportHead(const Params &params, QString &msg);
    bool saveOtherOptions(const Params &params, QString &msg);
    bool deleteUserLog(const Params &params, QString &msg);
    bool clearUserLogs(const Params &params, QString &msg);
    void searchUserLog(const Params &params, int &recordCount);
    void listCompany(const Params &params, int &recordCount);

    bool checkLogin(const Params &params, QString &msg);
    bool maySaveSettings(QString &msg);
    bool saveOptions(const Params &params,
                     QString &msg,
                     const QStringList &names,
                     const QString &logText);
};

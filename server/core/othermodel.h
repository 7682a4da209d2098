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
    bool updatePassword(const QString &params, QString &msg);
    bool login(const QString &params, QString &msg);
    bool serverDate(const QString &params, QString &msg);
    bool readCompany(const QString &params, QString &msg);
    bool saveCompanyInfo(const QString &params, QString &msg);
    bool saveAutoNumberFlags(const QString &params, QString &msg);
    bool saveReportHead(const QString &params, QString &msg);
    bool saveOtherOptions(const QString &params, QString &msg);
    bool deleteUserLog(const QString &params, QString &msg);
    bool clearUserLogs(const QString &params, QString &msg);
    void searchUserLog(const QString &params, int &recordCount);
    void listCompany(const QString &params, int &recordCount);

    bool checkLogin(const QString &params, QString &msg);
    bool maySaveSettings(QString &msg);
    bool saveOptions(const QString &params, QString &msg, const QStringList &names);
};

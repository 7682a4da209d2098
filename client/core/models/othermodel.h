#pragma once

#include "clientmodel.h"

namespace Client {

// Requests of the system functions: login, password, system information and company settings,
// user log, stock alarm, base weight unit. Base of the account model. Builders show nothing: a
// refusal or failure comes back as false with its text in reply.
class OtherModel : public ClientModel
{
public:
    // On true the reply replaces clientState().sysInfo and the listener is told; a failed load
    // keeps the previous one.
    bool loadSysInfo();
    // Called after each load of the system information (the main window's status bar).
    static void setSysInfoListener(std::function<void()> listener);
    // Asks for the unit "克": when it exists, the gram is the base unit only with a ratio of 1,
    // otherwise the base unit becomes "公斤". Without the unit (or on failure) nothing changes.
    bool loadBaseUnit();
    // The password travels as its MD5 digest; on true the reply holds sToken and sAuthority.
    bool login(const QString &user, const QString &password, QString &reply);
    bool changePassword(const QString &oldPassword, const QString &newPassword, QString &reply);

    // These send the caller's document (the elements the Part's dialog filled).
    bool saveCompany(QString &doc, QString &reply);          // Name, English, Tel, ... Icon
    bool saveAutoNumber(QString &doc, QString &reply);       // AutoNumber
    bool setDefaultReportHead(QString &doc, QString &reply); // ReportHead
    bool saveOptions(QString &doc, QString &reply);          // LeastRepertory and the affixes
    bool deleteLog(QString &doc, QString &reply);            // 序号

    bool clearLog(QString &reply);
    // On true the reply is the alarm text ("<n> 种物料报警").
    bool getStockAlarm(QString &reply);
};

} // namespace Client

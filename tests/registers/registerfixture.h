#pragma once

#include "loggedinfixture.h"

// A logged-in session whose rights the test sets, and readers of what a call left behind.
struct RegisterFixture : LoggedInFixture
{
    using LoggedInFixture::LoggedInFixture;

    // Leaves the session with exactly the listed rights of table authority (and no administrator flag).
    void grantOnly(const QList<std::pair<QString, QString>> &rights)
    {
        QString authority(128, QLatin1Char('0'));
        for (const auto &[module, function] : rights) {
            const int id
                = Server::SqlQuery(
                      db(), "select ID from authority where ModuleName=:m and FunctionName=:f")
                      .bind(":m", module)
                      .bind(":f", function)
                      .scalar()
                      .toInt();
            // A right missing from the catalogue is a fault of the test, not a right to grant.
            QVERIFY2(id >= 1 && id <= authority.size(),
                     qPrintable(QStringLiteral("no right %1/%2").arg(module, function)));
            authority[id - 1] = QLatin1Char('1');
        }
        setRights(authority);
    }

    QStringList userLogs()
    {
        QStringList texts;
        Server::SqlQuery query(db(), "select 描述 from UserLogs order by 序号");
        query.exec();
        while (query.next())
            texts << query.value(0).toString();
        return texts;
    }
};

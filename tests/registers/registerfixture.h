#pragma once

#include "datapacket.h"
#include "sessionfixture.h"
#include "sqlquery.h"

#include <QStringList>
#include <QTest>

#include <utility>

// A logged-in session whose rights the test sets, and readers of what a call left behind.
struct RegisterFixture : SessionFixture
{
    explicit RegisterFixture(const QString &connection)
        : SessionFixture(connection)
    {
        if (!login())
            qFatal("login as system failed");
    }

    Database &db() { return *session->database(); }

    // Leaves the session with exactly the listed rights of table authority (and no administrator flag).
    void grantOnly(const QList<std::pair<QString, QString>> &rights)
    {
        QString authority(128, QLatin1Char('0'));
        for (const auto &[module, function] : rights) {
            const int id
                = SqlQuery(db(), "select ID from authority where ModuleName=:m and FunctionName=:f")
                      .bind(":m", module)
                      .bind(":f", function)
                      .scalar()
                      .toInt();
            authority[id - 1] = QLatin1Char('1');
        }
        session->userInfo().authority = authority;
    }

    int count(const QString &sql) { return SqlQuery(db(), sql).scalar().toInt(); }

    QStringList userLogs()
    {
        QStringList texts;
        SqlQuery query(db(), "select 描述 from UserLogs order by 序号");
        query.exec();
        while (query.next())
            texts << query.value(0).toString();
        return texts;
    }

    // Request as the client sends it; the reply's data packet (the page of a paged reply).
    DataPacket list(const QString &document, int *recordCount = nullptr)
    {
        QString reply;
        if (!request(document, &reply))
            qWarning("request failed: %s", qPrintable(reply));
        DataPacket packet;
        if (recordCount) {
            *recordCount = ParamDoc::getParam(reply, "RecordCount").toInt();
            reply = ParamDoc::getParam(reply, "RecordDetia");
        }
        packet.fromXml(reply);
        return packet;
    }

    static QStringList column(const DataPacket &packet, const QString &field)
    {
        QStringList values;
        for (const DataPacket::Row &row : packet.rows())
            values << packet.value(row, field).toString();
        return values;
    }
};

#pragma once

#include "clientrequest.h"
#include "datapacket.h"
#include "sessionfixture.h"
#include "sqlquery.h"
#include "stockchecks.h"

#include <QStringList>
#include <QTest>

#include <utility>

// A session logged in as "system" (every right) on a new database of the test row: the calls a
// model test makes as the client does, and readers of what a call left behind.
struct LoggedInFixture : SessionFixture
{
    using Values = ClientRequest::Values;

    explicit LoggedInFixture(const QString &connection)
        : SessionFixture(connection)
    {
        if (!login())
            qFatal("login as system failed");
    }

    Server::Database &db() { return *session->database(); }

    void exec(const QString &sql, const QVariantMap &values = {})
    {
        Server::execSql(db(), sql, values);
    }
    QVariant scalar(const QString &sql, const QVariantMap &values = {})
    {
        return Server::SqlQuery(db(), sql).bind(values).scalar();
    }
    int count(const QString &sql, const QVariantMap &values = {})
    {
        return scalar(sql, values).toInt();
    }

    // Process with function and operation; msg receives the reply text.
    bool call(int function, int operation, const Values &values, QString *msg = nullptr)
    {
        QString reply;
        const bool ok = process(ClientRequest::document(function, operation, values), &reply);
        if (msg)
            *msg = reply;
        return ok;
    }

    // Request as the client sends it: the reply's data packet (the page of a paged reply, whose
    // count goes to recordCount). ok is false when the session answered false; the packet is then
    // empty. Without ok a refused request is a warning.
    Common::DataPacket list(const QString &document, int *recordCount = nullptr, bool *ok = nullptr)
    {
        QString reply;
        const bool done = request(document, &reply);
        if (ok)
            *ok = done;
        else if (!done)
            qWarning("request failed: %s", qPrintable(reply));
        Common::DataPacket packet;
        if (!done)
            return packet;
        if (recordCount || Common::ParamDoc::hasParam(reply, "RecordDetia")) {
            if (recordCount)
                *recordCount = Common::ParamDoc::getParam(reply, "RecordCount").toInt();
            reply = Common::ParamDoc::getParam(reply, "RecordDetia");
        }
        packet.fromXml(reply);
        return packet;
    }
    Common::DataPacket
    list(int function, int operation, const Values &values, int *recordCount = nullptr)
    {
        return list(ClientRequest::document(function, operation, values), recordCount);
    }

    static QStringList column(const Common::DataPacket &packet, const QString &field)
    {
        QStringList values;
        for (const Common::DataPacket::Row &row : packet.rows())
            values << packet.value(row, field).toString();
        return values;
    }

    static QString packet(const QStringList &fields, const QList<QVariantList> &rows)
    {
        return ClientRequest::packet(fields, rows);
    }

    double stock(int item, const QString &warehouse)
    {
        return scalar("select 仓存量 from 物料仓库明细 where 物料编号=:i and 仓库=:w",
                      {{":i", item}, {":w", warehouse}})
            .toDouble();
    }
    int staleStockRows() { return StockChecks::staleStockRows(db()); }
    int journalMismatches() { return StockChecks::journalMismatches(db()); }
};

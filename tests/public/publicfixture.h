#pragma once

#include "datapacket.h"
#include "sessionfixture.h"
#include "sqlquery.h"

#include <QStringList>

// A session logged in as "system" on a new database, with helpers to seed rows and read replies.
struct PublicFixture : SessionFixture
{
    explicit PublicFixture(const QString &connection)
        : SessionFixture(connection)
    {
        if (!login())
            qFatal("login as system failed");
    }

    Database &db() { return *session->database(); }

    void exec(const QString &sql, const QVariantMap &values = {}) { execSql(db(), sql, values); }
    int count(const QString &sql) { return SqlQuery(db(), sql).scalar().toInt(); }

    static QString call(int operation, std::initializer_list<std::pair<QString, QVariant>> values)
    {
        QString text = doc({{"function", 100012}, {"operation", operation}});
        for (const auto &[name, value] : values)
            ParamDoc::setParam(text, name, value);
        return text;
    }

    // Request as the client sends it: the reply's data packet (the page of a paged reply). ok is
    // false when the session answered false; the packet is then empty.
    DataPacket list(const QString &document, int *recordCount = nullptr, bool *ok = nullptr)
    {
        QString reply;
        const bool done = request(document, &reply);
        if (ok)
            *ok = done;
        DataPacket packet;
        if (!done)
            return packet;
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

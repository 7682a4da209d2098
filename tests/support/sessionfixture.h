#pragma once

#include "datamodule.h"
#include "envelope.h"
#include "globals.h"
#include "paramdoc.h"
#include "protocol.h"
#include "textcodec.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <utility>

// A session on a new database of the test row, and helpers to call it as a client does.
struct SessionFixture
{
    explicit SessionFixture(const QString &connection)
    {
        ServerSettings settings;
        settings.dataConnectStr = connection;
        settings.backupPath = dir.path() + QLatin1Char('/');
        Globals::instance().setSettings(settings);
        session = std::make_unique<DataModule>();
        session->upgradeSchema();
    }

    static QString doc(std::initializer_list<std::pair<QString, QVariant>> values)
    {
        QString text;
        for (const auto &[name, value] : values)
            ParamDoc::setParam(text, name, value);
        return text;
    }

    // Process with an enveloped request; the reply comes back unpacked when the call succeeded.
    bool process(const QString &document, QString *reply = nullptr)
    {
        QString result;
        const bool ok = session->process(Envelope::pack(document), result);
        if (reply)
            *reply = ok ? Envelope::unpack(result) : result;
        return ok;
    }

    bool request(const QString &document, QString *reply)
    {
        QString result;
        const bool ok = session->request(Envelope::pack(document), result);
        *reply = ok ? Envelope::unpack(result) : result;
        return ok;
    }

    bool login(const QString &uid = QStringLiteral("system"),
               const QString &password = QStringLiteral("system"),
               QString *reply = nullptr)
    {
        return process(doc({{Protocol::Element::Function, Protocol::Function::System},
                            {Protocol::Element::Operation, Protocol::SystemOp::Login},
                            {Protocol::Element::Version, "7.5"},
                            {Protocol::Element::UserId, uid},
                            {Protocol::Element::Password, md5Hex(password)}}),
                       reply);
    }

    QTemporaryDir dir;
    std::unique_ptr<DataModule> session;
};

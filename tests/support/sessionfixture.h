#pragma once

#include "datamodule.h"
#include "envelope.h"
#include "globals.h"
#include "paramdoc.h"
#include "protocol.h"
#include "sqlquery.h"
#include "testdatabase.h"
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
        Server::ServerSettings settings;
        settings.dataConnectStr = connection;
        settings.backupPath = dir.path() + QLatin1Char('/');
        Server::Globals::instance().setSettings(settings);
        session = std::make_unique<Server::DataModule>();
        session->upgradeSchema();
    }

    static QString doc(std::initializer_list<std::pair<QString, QVariant>> values)
    {
        QString text;
        for (const auto &[name, value] : values)
            Common::ParamDoc::setParam(text, name, value);
        return text;
    }

    // Process with an enveloped request; the reply comes back unpacked when the call succeeded.
    bool process(const QString &document, QString *reply = nullptr)
    {
        QString result;
        const bool ok = session->process(Common::Envelope::pack(document), result);
        if (reply)
            *reply = ok ? Common::Envelope::unpack(result) : result;
        return ok;
    }

    bool request(const QString &document, QString *reply)
    {
        QString result;
        const bool ok = session->request(Common::Envelope::pack(document), result);
        *reply = ok ? Common::Envelope::unpack(result) : result;
        return ok;
    }

    bool login(const QString &uid = QStringLiteral("system"),
               const QString &password = QStringLiteral("system"),
               QString *reply = nullptr)
    {
        return process(
            doc({{Common::Protocol::Element::Function, Common::Protocol::Function::System},
                 {Common::Protocol::Element::Operation, Common::Protocol::SystemOp::Login},
                 {Common::Protocol::Element::Version, "7.5"},
                 {Common::Protocol::Element::UserId, uid},
                 {Common::Protocol::Element::Password, Common::md5Hex(password)}}),
            reply);
    }

    // Gives the logged-in account these rights in the database, which the session reads at its
    // next call; without the administrator flag at its start the account is an ordinary one.
    void setRights(const QString &authority)
    {
        Server::SqlQuery(*session->database(),
                         QStringLiteral("update system set authority=:a,super=:s where uid=:uid"))
            .bind(":a", authority)
            .bind(":s", authority.startsWith(QLatin1Char('1')) ? 1 : 0)
            .bind(":uid", session->userInfo().uid)
            .exec();
    }

    QTemporaryDir dir;
    std::unique_ptr<Server::DataModule> session;
};

// Every session of these tests builds the whole schema: new PostgreSQL databases of the test are
// copies of one built once. Building it leaves the settings a test may have made as they were.
inline const bool sessionSchemaTemplate
    = TestDatabases::setSchemaBuilder([](const QString &connection) {
          const Server::ServerSettings settings = Server::Globals::instance().settings();
          {
              SessionFixture fixture(connection);
          }
          Server::Globals::instance().setSettings(settings);
      });

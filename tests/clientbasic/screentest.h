#pragma once

// Helpers of the client screen tests: controls by name, dialog scripts, and a real server per
// database kind with the default warehouse and unit and a logged-in session of "system".
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "models/othermodel.h"
#include "paramdoc.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "transport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <map>
#include <memory>

namespace ScreenTest {

template <typename T> inline T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

inline void click(QWidget *parent, const char *name)
{
    if (auto *button = child<QPushButton>(parent, name))
        button->click();
}

inline void type(QWidget *parent, const char *name, const QString &text)
{
    if (auto *edit = child<QLineEdit>(parent, name))
        edit->setText(text);
}

inline QString comboText(QWidget *parent, const char *name)
{
    auto *combo = child<QComboBox>(parent, name);
    return combo ? combo->currentText() : QString();
}

inline bool waitForSteps(const DialogScript &script)
{
    for (int i = 0; i < 200 && script.pendingSteps() > 0; ++i)
        QTest::qWait(50);
    return script.pendingSteps() == 0;
}

// The row of the dataset whose field holds value; -1 when none does.
inline int findRow(const DataSetModel *dataset, const QString &field, const QString &value)
{
    for (int row = 0; row < dataset->recordCount(); ++row) {
        if (dataset->text(row, field) == value)
            return row;
    }
    return -1;
}

inline void selectRow(QTableView *grid, int row)
{
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

inline bool login()
{
    OtherModel model;
    model.connect();
    QString reply;
    if (!model.connected()
        || !model.login(QStringLiteral("system"), QStringLiteral("system"), reply)) {
        qWarning() << "login failed:" << reply;
        return false;
    }
    clientState().sessionToken = ParamDoc::getParam(reply, QStringLiteral("sToken"));
    clientState().priceRight = true;
    return true;
}

inline QSqlDatabase openSeed(const QString &connection)
{
    QHash<QString, QString> keys;
    for (const QString &part : connection.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = int(part.indexOf(QLatin1Char('=')));
        if (eq > 0)
            keys.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    const bool postgres = keys.value(QStringLiteral("provider"))
                              .compare(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive)
                          == 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    if (postgres) {
        db.setHostName(keys.value(QStringLiteral("host")));
        db.setPort(keys.value(QStringLiteral("port"), QStringLiteral("5432")).toInt());
        db.setDatabaseName(keys.value(QStringLiteral("database")));
        db.setUserName(keys.value(QStringLiteral("user id")));
        db.setPassword(keys.value(QStringLiteral("password")));
    } else {
        db.setDatabaseName(keys.value(QStringLiteral("data source")));
    }
    db.open();
    return db;
}

// The default warehouse and unit that every database starts with.
inline bool seed(const QString &connection)
{
    bool ok = true;
    {
        QSqlDatabase db = openSeed(connection);
        QSqlQuery query(db);
        ok = db.isOpen();
        for (const char *sql :
             {"DELETE FROM 仓库资料",
              "INSERT INTO 仓库资料 (仓库名, isDefault) VALUES ('主仓库', 1)",
              "DELETE FROM 计量单位",
              "INSERT INTO 计量单位 (名称, 比率, isDefault) VALUES ('克', 1, 1)"}) {
            if (ok && !query.exec(QString::fromUtf8(sql))) {
                qWarning() << sql << query.lastError().text();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return ok;
}

struct Session
{
    ServerProcess server;
    QString connection;
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
};

inline void kinds()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : TestDatabases::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// The server of the current row's database kind, started and seeded on first use; logs in.
class Sessions
{
public:
    Session *use()
    {
        QFETCH(QString, kind);
        std::unique_ptr<Session> &session = m_sessions[kind];
        if (!session) {
            session = std::make_unique<Session>();
            session->connection = TestDatabases::fresh(kind);
            if (!session->server.start(session->connection) || !seed(session->connection)) {
                qWarning() << session->server.error();
                session.reset();
                return nullptr;
            }
        }
        Transport::closeRpc();
        Transport::setRpcHost(session->host());
        clientState().remoteComputer = session->host();
        return login() ? session.get() : nullptr;
    }

private:
    std::map<QString, std::unique_ptr<Session>> m_sessions;
};

} // namespace ScreenTest

#include "salesfixture.h"

#include "clientapp.h"
#include "clientstate.h"
#include "dialogrunner.h"
#include "forms/shareddata.h"
#include "models/othermodel.h"
#include "paramdoc.h"
#include "salesscreens.h"
#include "testdatabase.h"
#include "transport.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <map>
#include <memory>

namespace {

bool login()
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
    clientState().lastUser = QStringLiteral("system");
    return true;
}

// Opens the database of an ADO-style connection string under the given connection name.
QSqlDatabase openSeed(const QString &connection, const QString &name)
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
        postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    if (postgres) {
        db.setHostName(keys.value(QStringLiteral("host")));
        db.setPort(keys.value(QStringLiteral("port"), QStringLiteral("5432")).toInt());
        db.setDatabaseName(keys.value(QStringLiteral("database")));
        db.setUserName(keys.value(QStringLiteral("user id")));
        db.setPassword(keys.value(QStringLiteral("password")));
    } else {
        db.setDatabaseName(keys.value(QStringLiteral("data source")));
    }
    if (db.open() && !postgres)
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    return db;
}

bool seed(const QString &connection)
{
    using Fixture::exec;
    return exec(connection, QStringLiteral("DELETE FROM 仓库资料"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 仓库资料 (仓库名, isDefault) VALUES ('主仓库', 1)"))
           && exec(connection, QStringLiteral("DELETE FROM 计量单位"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 计量单位 (名称, 比率, isDefault) VALUES "
                                  "('克', 1, 1), ('公斤', 1000, 0)"))
           && exec(connection,
                   QStringLiteral(
                       "INSERT INTO 客户资料 (编号, 名称, 联系人) VALUES (1, ?, ?), (2, ?, ?)"),
                   {QStringLiteral("蓝天涂料"),
                    QStringLiteral("王工"),
                    QStringLiteral("星河塑料"),
                    QStringLiteral("李工")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 供应商 (编号, 名称) VALUES (1, ?)"),
                   {QStringLiteral("华彩化工")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, 货价) "
                                  "VALUES (1, 'Y001', ?, ?, 0.02), (2, 'Y002', ?, ?, 0.04)"),
                   {QStringLiteral("红"),
                    QStringLiteral("原材料"),
                    QStringLiteral("蓝"),
                    QStringLiteral("原材料")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) "
                                  "VALUES ('主仓库', 1, 10000, 0.02), ('主仓库', 2, 10000, 0.04)"));
}

} // namespace

namespace Fixture {

bool connect(Session &session);

void startClient()
{
    QStandardPaths::setTestModeEnabled(true);
    // The program folder is the test's own, where the report templates are copied.
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    registerSalesScreens();
}

Session *use(const QString &kind)
{
    static std::map<QString, std::unique_ptr<Session>> sessions;
    std::unique_ptr<Session> &session = sessions[kind];
    if (!session) {
        session = std::make_unique<Session>();
        session->connection = TestDatabases::fresh(kind);
        if (!session->server.start(session->connection)) {
            qWarning() << session->server.error();
            session.reset();
            return nullptr;
        }
    }
    return connect(*session) ? session.get() : nullptr;
}

void kinds()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : TestDatabases::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

bool connect(Session &session)
{
    // The main window closes the connection when it goes: every case logs in afresh.
    Transport::closeRpc();
    Transport::setRpcHost(session.host());
    clientState().remoteComputer = session.host();
    if (!login())
        return false;
    if (!session.seeded) {
        if (!seed(session.connection))
            return false;
        session.seeded = true;
    }
    return true;
}

bool exec(const QString &connection, const QString &sql, const QVariantList &values)
{
    bool ok = false;
    {
        QSqlDatabase db = openSeed(connection, QStringLiteral("fixture"));
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
        if (!ok)
            qWarning() << sql << query.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

QVariant scalar(const QString &connection, const QString &sql, const QVariantList &values)
{
    QVariant value;
    {
        QSqlDatabase db = openSeed(connection, QStringLiteral("fixture"));
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant &bound : values)
            query.addBindValue(bound);
        if (query.exec() && query.next())
            value = query.value(0);
        else if (query.lastError().isValid())
            qWarning() << sql << query.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return value;
}

double stock(const QString &connection, const QString &warehouse, const QString &article)
{
    double value = -1;
    {
        QSqlDatabase db = openSeed(connection, QStringLiteral("fixture"));
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("SELECT a.仓存量 FROM 物料仓库明细 AS a INNER JOIN 物料仓库主表 "
                           "AS b ON a.物料编号 = b.物料编号 WHERE a.仓库 = ? AND b.货号 = ?"));
        query.addBindValue(warehouse);
        query.addBindValue(article);
        if (query.exec() && query.next())
            value = query.value(0).toDouble();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return value;
}

bool printsPdf(const std::function<void()> &print, const QString &path)
{
    SharedData::instance().setPdfTarget(path);
    print();
    SharedData::instance().setPdfTarget(QString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << clientState().logList.join(QLatin1Char('\n'));
        return false;
    }
    return file.read(5).startsWith("%PDF");
}

bool waitForSteps(const DialogScript &script)
{
    for (int i = 0; i < 200 && script.pendingSteps() > 0; ++i)
        QTest::qWait(50);
    return script.pendingSteps() == 0;
}

} // namespace Fixture

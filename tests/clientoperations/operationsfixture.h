#pragma once

#include "clientstate.h"
#include "models/othermodel.h"
#include "paramdoc.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "transport.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <map>
#include <memory>

// A real server on a fresh database of one kind, seeded once with what production needs: the
// warehouse 主仓库, the units 克 and 公斤, the customer 华彩, a pigment P (分类 颜料) and a filler
// T in stock, and the formula SF-1 (product F, 份重 1000, 分类 色粉) of 12.5 P and 500 T.
struct OperationsServer
{
    enum { P = 10000, T = 10001, F = 10002 };

    ServerProcess server;
    QString connection;
    bool seeded = false;

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

    static QSqlDatabase open(const QString &connection)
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

    // Runs statements on the server's database; false (with a warning) on the first failure.
    bool sql(const QList<std::pair<QString, QVariantList>> &statements) const
    {
        bool ok = true;
        {
            QSqlDatabase db = open(connection);
            ok = db.isOpen();
            if (ok && db.driverName() == QLatin1String("QSQLITE"))
                QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
            for (const auto &[text, values] : statements) {
                if (!ok)
                    break;
                QSqlQuery query(db);
                query.prepare(text);
                for (const QVariant &value : values)
                    query.addBindValue(value);
                ok = query.exec();
                if (!ok)
                    qWarning() << text << query.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
        return ok;
    }

    QVariant scalar(const QString &text, const QVariantList &values = {}) const
    {
        QVariant result;
        {
            QSqlDatabase db = open(connection);
            QSqlQuery query(db);
            query.prepare(text);
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (query.exec() && query.next())
                result = query.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
        return result;
    }

    bool seed()
    {
        const auto item = [](int number, const char *code, const char *category) {
            return std::pair<QString, QVariantList>{
                QStringLiteral(
                    "insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,分类,"
                    "适用范围,环保,货价,最小库存) values(?,?,?,'红','',?,'通用','',1,0)"),
                {number,
                 QString::fromUtf8(code),
                 QString::fromUtf8(number == F ? "配方" : "原材料"),
                 QString::fromUtf8(category)}};
        };
        const auto stock = [](int number, double quantity) {
            return std::pair<QString, QVariantList>{
                QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                               "values('主仓库',?,?,2,?)"),
                {number, quantity, quantity}};
        };
        return sql({
            {QStringLiteral("delete from 仓库资料"), {}},
            {QStringLiteral("insert into 仓库资料(仓库名,isDefault) values('主仓库',1)"), {}},
            {QStringLiteral("delete from 计量单位"), {}},
            {QStringLiteral("insert into 计量单位(名称,比率,isDefault) values('克',1,1),"
                            "('公斤',1000,0)"),
             {}},
            {QStringLiteral("insert into 客户资料(编号,名称) values(1,'华彩')"), {}},
            item(P, "P-1", "颜料"),
            item(T, "T-1", "填料"),
            item(F, "F-1", "色粉"),
            stock(P, 100000),
            stock(T, 100000),
            stock(F, 0),
            {QStringLiteral("insert into 配方主表(物料编号,色粉编号,颜色,用料,客户,份重,分类,备注) "
                            "values(?,'SF-1','绿','PP',1,1000,'色粉','配方甲')"),
             {int(F)}},
            {QStringLiteral("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) "
                            "values(?,?,12.5,'代料','',1)"),
             {int(F), int(P)}},
            {QStringLiteral("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) "
                            "values(?,?,500,'代料','',2)"),
             {int(F), int(T)}},
        });
    }
};

// One server per database kind for the whole run; each use logs in afresh as "system".
class OperationsServers
{
public:
    OperationsServer *use(const QString &kind)
    {
        std::unique_ptr<OperationsServer> &s = m_servers[kind];
        if (!s) {
            s = std::make_unique<OperationsServer>();
            s->connection = TestDatabases::fresh(kind);
            if (!s->server.start(s->connection)) {
                qWarning() << s->server.error();
                return nullptr;
            }
        }
        Transport::closeRpc();
        Transport::setRpcHost(s->host());
        clientState().remoteComputer = s->host();
        OtherModel model;
        model.connect();
        QString reply;
        if (!model.connected()
            || !model.login(QStringLiteral("system"), QStringLiteral("system"), reply)) {
            qWarning() << "login failed:" << reply;
            return nullptr;
        }
        clientState().sessionToken = ParamDoc::getParam(reply, QStringLiteral("sToken"));
        clientState().priceRight = true;
        clientState().lastUser = QStringLiteral("system");
        if (!s->seeded) {
            if (!s->seed())
                return nullptr;
            s->seeded = true;
        }
        return s.get();
    }

private:
    std::map<QString, std::unique_ptr<OperationsServer>> m_servers;
};

/*
 * Adds items through the server's own calls and reads the outcome straight from the tables, so a
 * test can compare what a call answered with what was stored. The lookups take the 货号 a test used
 * when adding and find the row by it.
 */
#pragma once

#include "protocol.h"
#include "registerfixture.h"

#include <QVariant>

#include <initializer_list>
#include <utility>

// A logged-in session with three warehouses, and calls of the item models as the client makes them.
struct ModelFixture : RegisterFixture
{
    // The warehouses are inserted directly rather than by a call, and stand before a test adds its
    // first item.
    explicit ModelFixture(const QString &connection)
        : RegisterFixture(connection)
    {
        for (const char *name : {"一仓", "二仓", "三仓"})
            Server::execSql(db(),
                            "insert into 仓库资料(仓库名,isDefault) values(:n,0)",
                            {{":n", QString::fromUtf8(name)}});
    }

    // The result is the server's answer and nothing here checks it, so a test that relies on the
    // material has to check it itself.
    bool addMaterial(const QString &code, double cost, QString *reply = nullptr)
    {
        return call(Common::Protocol::Function::RawMaterials,
                    Common::Protocol::Op::Add,
                    {{"货号", code}, {"颜色", "红"}, {"货价", cost}, {"最小库存", 0}, {"备注", ""}},
                    reply);
    }
    // The two components are named by their 货号, not by number, and the ratio is text; the default
    // means one tenth.
    bool addPremix(const QString &code,
                   const QString &main,
                   const QString &second,
                   const QString &ratio = "十分之一",
                   QString *reply = nullptr)
    {
        return call(Common::Protocol::Function::Premixes,
                    Common::Protocol::Op::Add,
                    {{"货号", code},
                     {"原粉货号", main},
                     {"附粉货号", second},
                     {"比例", ratio},
                     {"最小库存", 0}},
                    reply);
    }

    qint64 id(const QString &code)
    {
        return Server::SqlQuery(db(), "select 物料编号 from 物料仓库主表 where 货号=:c")
            .bind(":c", code)
            .scalar()
            .toLongLong();
    }
    double cost(const QString &code)
    {
        return Server::SqlQuery(db(), "select 货价 from 物料仓库主表 where 货号=:c")
            .bind(":c", code)
            .scalar()
            .toDouble();
    }
    // Stock rows carry only the 物料编号, so the join is what leads from the 货号 to them; the warehouse
    // is matched by name.
    double stock(const QString &code, const QString &warehouse)
    {
        return Server::SqlQuery(
                   db(),
                   "select s.仓存量 from 物料仓库明细 as s inner join 物料仓库主表 as m on "
                   "m.物料编号=s.物料编号 where m.货号=:c and s.仓库=:w")
            .bind(":c", code)
            .bind(":w", warehouse)
            .scalar()
            .toDouble();
    }
};

/*
 * Builds the tables in the constructor and then writes rows by plain SQL, past the server's calls,
 * so a test can set up exact states and run the stock code on them. Order matters: warehouses come
 * first, then items, then the formula lines that refer to them by number. The read helpers return
 * stored values for comparison.
 */
#pragma once

#include "database.h"
#include "model.h"
#include "schema.h"
#include "sqlquery.h"
#include "stockchecks.h"

#include <QVariant>

#include <memory>

// A new database of the test row with every table, and helpers that write items, premixes and
// formula lines directly, so that a test shows the few rows its case needs.
struct StockFixture
{
    // The schema is created at once, so each helper can count on its tables.
    explicit StockFixture(const QString &connection)
        : db(std::make_unique<Server::Database>(connection))
    {
        Server::Schema::create(*db, QStringLiteral("system"));
    }

    void exec(const QString &sql, const QVariantMap &values = {})
    {
        Server::execSql(*db, sql, values);
    }
    QVariant scalar(const QString &sql, const QVariantMap &values = {})
    {
        return Server::SqlQuery(*db, sql).bind(values).scalar();
    }

    void addWarehouse(const QString &name)
    {
        exec(QStringLiteral("insert into 仓库资料(仓库名,isDefault) values(:n,0)"), {{":n", name}});
    }
    // An item with a stock row in every warehouse that exists now.
    void addItem(int number, const QString &code, const QString &type, double cost)
    {
        // The second insert takes its rows from 仓库资料: with two warehouses an item gets two stock
        // rows, with none it gets none, and a warehouse added later has no row for it. The cost is
        // written to the item and to each stock row, as separate values.
        exec(QStringLiteral(
                 "insert into 物料仓库主表(物料编号,货号,类型,货价) values(:id,:code,:type,:cost)"),
             {{":id", number}, {":code", code}, {":type", type}, {":cost", cost}});
        exec(QStringLiteral("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                            "select 仓库名,:id,0,:cost,0 from 仓库资料"),
             {{":id", number}, {":cost", cost}});
    }
    // The code is derived from the number, so premix 7 is P7. The share goes into 比值 as a number
    // while the text 比例 stays empty, so code under test has to work from the number.
    void addPremix(int number, int main, int second, double share, double cost = 0)
    {
        addItem(number, QStringLiteral("P%1").arg(number), QStringLiteral("配粉"), cost);
        exec(QStringLiteral("insert into 配粉主表(物料编号,原粉编号,附粉编号,比例,比值) "
                            "values(:id,:a,:b,:r,:s)"),
             {{":id", number}, {":a", main}, {":b", second}, {":r", QString()}, {":s", share}});
    }
    // Writes only the item, coded F and its number; the ingredients follow through addFormulaLine.
    void addFormula(int number, double cost = 0)
    {
        addItem(number, QStringLiteral("F%1").arg(number), QStringLiteral("配方"), cost);
    }
    // The formula's item number is stored in 序号 and the ingredient's in 物料编号; swapping the
    // arguments would turn the recipe round.
    void addFormulaLine(int formula, int ingredient, double weight)
    {
        exec(QStringLiteral("insert into 配方明细(序号,物料编号,重量,方式) values(:f,:i,:w,:m)"),
             {{":f", formula}, {":i", ingredient}, {":w", weight}, {":m", QStringLiteral("代料")}});
    }

    double cost(int item)
    {
        return scalar(QStringLiteral("select 货价 from 物料仓库主表 where 物料编号=:id"),
                      {{":id", item}})
            .toDouble();
    }
    int staleStockRows() { return StockChecks::staleStockRows(*db); }
    double stock(int item, const QString &warehouse)
    {
        return scalar(
                   QStringLiteral("select 仓存量 from 物料仓库明细 where 物料编号=:id and 仓库=:w"),
                   {{":id", item}, {":w", warehouse}})
            .toDouble();
    }
    int journalMismatches() { return StockChecks::journalMismatches(*db); }

    // Owned by the fixture, so the connection object lasts as long as the test's fixture does.
    std::unique_ptr<Server::Database> db;
};

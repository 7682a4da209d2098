/*
 * Seeds a test database with a small production setup and wraps the production calls a test makes
 * against it. The constructor inserts warehouses, customers, materials and one formula through
 * SQL, then gives the materials their stock. Tests build line tables with orderLines() or
 * lossLines() and hand the resulting string to order() or productionLoss(), which add the header
 * values and pass on the result of the call. stockState() taken before and after such a call shows
 * what it did to the stock.
 */
#pragma once

#include "documentfields.h"
#include "loggedinfixture.h"
#include "protocol.h"

#include <algorithm>

// A logged-in session (account "system", every right) on a new database with two warehouses, two
// customers, the unit kg (1000 base units), two materials A and B and a formula F of them
// (customer 1, 份重 2), with opening stock: A 100 and B 50 in W1, A 10 and B 5 in W2, F nothing.
struct ProductionFixture : LoggedInFixture
{
    // The SQL in the constructor repeats the customer numbers 1 and 2 as literals, so a change
    // here must be made there too.
    enum { Customer = 1, OtherCustomer = 2, A = 10000, B = 10001, F = 10002 };
    inline static const QString W1 = QStringLiteral("一仓");
    inline static const QString W2 = QStringLiteral("二仓");

    // Text members are UTF-8 pointers that the struct doesn't own; string literals fit. A line
    // without a remark can be written with three values.
    struct Line
    {
        int item;
        double net; // weight per batch
        const char *way;
        const char *remark = "";
    };

    explicit ProductionFixture(const QString &connection)
        : LoggedInFixture(connection)
    {
        // Warehouses come first because addItem() creates its stock rows by selecting from this
        // table; with none there, an item would get no stock rows.
        for (const QString &w : {W1, W2})
            exec("insert into 仓库资料(仓库名,isDefault) values(:n,0)", {{":n", w}});
        exec("insert into 客户资料(编号,名称,备注) values(1,'华彩','老客户')");
        exec("insert into 客户资料(编号,名称) values(2,'蓝天')");
        exec("insert into 计量单位(名称,比率,isDefault) values('kg',1000,0)");
        addItem(A, "A-1", "原材料", "红");
        addItem(B, "B-2", "原材料", "蓝");
        addItem(F, "F-3", "配方", "绿");
        exec("insert into 配方主表(物料编号,色粉编号,颜色,用料,客户,份重,分类,备注) "
             "values(:f,'SF-1','绿','PP',1,2,'色粉','配方甲')",
             {{":f", int(F)}});
        // 序号 holds the formula's number F and so ties both lines to it, while 行号 numbers them 1
        // and 2. The weights give three parts of A to one of B.
        exec("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) values(:f,:a,3,'代料','',1)",
             {{":f", int(F)}, {":a", int(A)}});
        exec("insert into 配方明细(序号,物料编号,重量,方式,说明,行号) values(:f,:b,1,'客供','',2)",
             {{":f", int(F)}, {":b", int(B)}});
        // These only update rows, so they must follow the addItem() calls that create them.
        setOpening(A, W1, 100);
        setOpening(B, W1, 50);
        setOpening(A, W2, 10);
        setOpening(B, W2, 5);
    }

    void addItem(int number, const char *code, const char *type, const char *colour)
    {
        exec("insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,分类,适用范围,环保,货价,"
             "最小库存) values(:id,:c,:t,:col,'','粉','通用','',1,0)",
             {{":id", number},
              {":c", QString::fromUtf8(code)},
              {":t", QString::fromUtf8(type)},
              {":col", QString::fromUtf8(colour)}});
        // One stock row per warehouse present at this moment, starting at zero; a warehouse
        // inserted later gets no row for this item.
        exec("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
             "select 仓库名,:id,0,1,0 from 仓库资料",
             {{":id", number}});
    }
    void setOpening(int item, const QString &warehouse, double quantity)
    {
        // Current and opening stock are set to the same figure, so the item looks as if nothing
        // had moved yet.
        exec("update 物料仓库明细 set 仓存量=:q,初始库存=:q where 物料编号=:i and 仓库=:w",
             {{":q", quantity}, {":i", item}, {":w", warehouse}});
    }

    // Stock of A, B and F in both warehouses, for comparing whole states.
    QList<double> stockState()
    {
        // The order is fixed: A, B, F in W1, then the same in W2, so index 3 is A in W2.
        QList<double> state;
        for (const QString &w : {W1, W2})
            for (int item : {int(A), int(B), int(F)})
                state << stock(item, w);
        return state;
    }

    // Repeats the codes given to addItem() in the constructor; any number other than A or B yields
    // F's code.
    static QString code(int item) { return item == A ? "A-1" : item == B ? "B-2" : "F-3"; }
    // Values are matched to the field names by position. A line {A, 30, "代料"} becomes 10000,
    // "A-1", 30, 1.5, 30, "代料" and an empty remark: the net weight fills two columns.
    static QString orderLines(const QList<Line> &lines)
    {
        QList<QVariantList> rows;
        for (const Line &l : lines)
            rows << QVariantList{l.item,
                                 code(l.item),
                                 l.net,
                                 1.5,
                                 l.net,
                                 QString::fromUtf8(l.way),
                                 QString::fromUtf8(l.remark)};
        return packet(Common::fieldNames(Common::Docs::ProductionOrder::Lines), rows);
    }

    // Elements that order() sends in place of its own.
    Values sent = {};

    // Adds or modifies an order of the formula F for customer 1.
    bool order(int operation,
               const QString &number,
               const QString &warehouse,
               const QVariant &batches,
               const QVariant &weight,
               const QString &lines,
               QString *msg = nullptr,
               const QString &day = "2026-03-05")
    {
        namespace Doc = Common::Docs::ProductionOrder;
        Values values{{Doc::Number, number},
                      {Doc::Product, int(F)},
                      {Doc::Quantity, 2},
                      {Doc::Unit, "份"},
                      {Doc::Weight, weight},
                      {Doc::Price, 4.5},
                      {Doc::Batches, batches},
                      {Doc::Warehouse, warehouse},
                      {Doc::Customer, int(Customer)},
                      {Doc::Date, day},
                      {Doc::Packing, "25"},
                      {Doc::Remark, "备"},
                      {Doc::LinesElement, lines}};
        // Overrides replace the value of an element already in the list; one that isn't there is
        // ignored, not added. order() doesn't clear them, so they also apply to later orders until
        // the test resets them.
        for (const auto &[element, value] : sent) {
            const auto own = std::find_if(
                values.begin(), values.end(), [&](const auto &v) { return v.first == element; });
            if (own != values.end())
                own->second = value;
        }
        return call(Common::Protocol::Function::Production, operation, values, msg);
    }

    // A production write-off line: the order, and the product and warehouse the client claims.
    static QString lossLines(const QList<std::pair<QString, double>> &lines,
                             int claimedItem = A,
                             const QString &claimedWarehouse = W2)
    {
        // The two claimed values stand last, in the order of the two names appended to the field
        // list below. By default they claim A in W2, although order() sends F as the product.
        QList<QVariantList> rows;
        for (const auto &[order, net] : lines)
            rows << QVariantList{order, 1, "份", net, 3, claimedItem, claimedWarehouse};
        return packet(Common::fieldNames(Common::Docs::ProductionLoss::Lines)
                          + QStringList{QStringLiteral("物料编号"), QStringLiteral("仓库")},
                      rows);
    }
    bool productionLoss(int operation,
                        const QString &number,
                        const QString &lines,
                        QString *msg = nullptr,
                        const QString &day = "2026-03-06")
    {
        namespace Doc = Common::Docs::ProductionLoss;
        return call(Common::Protocol::Function::ProductionWriteOffs,
                    operation,
                    {{Doc::Number, number},
                     {Doc::Date, day},
                     {Doc::Remark, "损"},
                     {Doc::LinesElement, lines}},
                    msg);
    }
};

#pragma once

#include "allocation.h"
#include "datapacket.h"
#include "sessionfixture.h"
#include "sqlquery.h"

#include <QStringList>
#include <QTest>

#include <initializer_list>
#include <utility>

// A logged-in session (account "system", every right) on a new database with two warehouses,
// two suppliers (one with an apostrophe in its name) and three items with stock rows at 0.
struct PurchasingFixture : SessionFixture
{
    enum { Supplier = 10000, OtherSupplier = 10001, A = 10000, B = 10001, Formula = 10002 };
    inline static const QString W1 = QStringLiteral("一仓");
    inline static const QString W2 = QStringLiteral("二仓");

    explicit PurchasingFixture(const QString &connection)
        : SessionFixture(connection)
    {
        if (!login())
            qFatal("login as system failed");
        for (const QString &w : {W1, W2})
            exec("insert into 仓库资料(仓库名,isDefault) values(:n,0)", {{":n", w}});
        exec("insert into 供应商(编号,名称,付款,发票,币别) values(10000,:n,'月结','增值税','RMB')",
             {{":n", QStringLiteral("华'彩")}});
        exec("insert into 供应商(编号,名称) values(10001,:n)", {{":n", QStringLiteral("蓝天")}});
        addItem(A, "A-1", "原材料", "红");
        addItem(B, "B-2", "配粉", "蓝");
        addItem(Formula, "F-3", "配方", "绿");
    }

    Database &db() { return *session->database(); }

    void exec(const QString &sql, const QVariantMap &values = {}) { execSql(db(), sql, values); }
    QVariant scalar(const QString &sql, const QVariantMap &values = {})
    {
        SqlQuery query(db(), sql);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            query.bind(it.key(), it.value());
        return query.scalar();
    }
    int count(const QString &sql, const QVariantMap &values = {})
    {
        return scalar(sql, values).toInt();
    }

    void addItem(int number, const char *code, const char *type, const char *colour)
    {
        exec("insert into 物料仓库主表(物料编号,货号,类型,颜色,原货号,分类,适用范围,货价,最小库存) "
             "values(:id,:c,:t,:col,:o,'粉','通用',1,0)",
             {{":id", number},
              {":c", QString::fromUtf8(code)},
              {":t", QString::fromUtf8(type)},
              {":col", QString::fromUtf8(colour)},
              {":o", QStringLiteral("O") + QString::fromUtf8(code)}});
        exec("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
             "select 仓库名,:id,0,1,0 from 仓库资料",
             {{":id", number}});
    }

    // A lines packet with text fields, as loose as a client may send it.
    static QString packet(const QStringList &fields, const QList<QVariantList> &rows)
    {
        DataPacket p;
        for (const QString &field : fields)
            p.addField(field, DataPacket::FieldType::String, 64);
        for (const QVariantList &row : rows) {
            QVariantList texts;
            for (const QVariant &value : row)
                texts << value.toString();
            p.appendRow(texts);
        }
        return p.toXml();
    }

    // Process with function and operation; msg receives the reply text.
    bool call(int function,
              int operation,
              std::initializer_list<std::pair<QString, QVariant>> values,
              QString *msg = nullptr)
    {
        QString document = doc({{"function", function}, {"operation", operation}});
        for (const auto &[name, value] : values)
            ParamDoc::setParam(document, name, value);
        QString reply;
        const bool ok = process(document, &reply);
        if (msg)
            *msg = reply;
        return ok;
    }

    DataPacket list(int function,
                    int operation,
                    std::initializer_list<std::pair<QString, QVariant>> values,
                    int *recordCount = nullptr)
    {
        QString document = doc({{"function", function}, {"operation", operation}});
        for (const auto &[name, value] : values)
            ParamDoc::setParam(document, name, value);
        QString reply;
        if (!request(document, &reply))
            qWarning("request failed: %s", qPrintable(reply));
        if (ParamDoc::hasParam(reply, "RecordDetia")) {
            if (recordCount)
                *recordCount = ParamDoc::getParam(reply, "RecordCount").toInt();
            reply = ParamDoc::getParam(reply, "RecordDetia");
        }
        DataPacket packet;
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

    double stock(int item, const QString &warehouse)
    {
        return scalar("select 仓存量 from 物料仓库明细 where 物料编号=:id and 仓库=:w",
                      {{":id", item}, {":w", warehouse}})
            .toDouble();
    }
    int journalRows() { return count("select count(*) from 库存变动"); }

    // Stock rows where 仓存量 differs from 初始库存 plus the journal, and journal rows without a
    // stock row.
    int journalMismatches()
    {
        return count("select count(*) from 物料仓库明细 as s where abs(coalesce(s.仓存量,0) - "
                     "coalesce(s.初始库存,0) - coalesce((select sum(j.数量) from 库存变动 as j "
                     "where j.物料编号=s.物料编号 and j.仓库=s.仓库),0)) > 0.000001")
               + count("select count(*) from 库存变动 as j where not exists (select 1 from "
                       "物料仓库明细 as s where s.物料编号=j.物料编号 and s.仓库=j.仓库)");
    }

    // Receipt line groups whose paid amounts differ from the payments naming them (exactly).
    int paidMismatches()
    {
        QHash<QString, Money> paid;
        SqlQuery lines(db(), "select 进仓单号,物料编号,已付金额 from 物料进仓明细");
        lines.exec();
        while (lines.next()) {
            paid[lines.value(0).toString() + QLatin1Char('/') + lines.value(1).toString()]
                += Money::fromValue(lines.value(2));
        }
        QHash<QString, Money> shares;
        SqlQuery rows(db(), "select 进仓单号,物料编号,金额 from 付款明细");
        rows.exec();
        while (rows.next()) {
            shares[rows.value(0).toString() + QLatin1Char('/') + rows.value(1).toString()]
                += Money::fromValue(rows.value(2));
        }
        int mismatches = 0;
        for (auto it = paid.cbegin(); it != paid.cend(); ++it)
            mismatches += it.value() != shares.value(it.key()) ? 1 : 0;
        for (auto it = shares.cbegin(); it != shares.cend(); ++it)
            mismatches += paid.contains(it.key()) ? 0 : 1;
        return mismatches;
    }

    // Receipt-specific helpers.
    static QString receiptLines(const QList<QVariantList> &rows) // item, price, qty, unit, net
    {
        return packet({"物料编号", "单价", "数量", "单位", "净重"}, rows);
    }
    bool receipt(int operation,
                 const QString &number,
                 const QString &lines,
                 QString *msg = nullptr,
                 const QString &warehouse = W1,
                 const QString &date = QStringLiteral("2026-03-10"))
    {
        return call(100011,
                    operation,
                    {{"进仓单号", number},
                     {"仓库", warehouse},
                     {"供应商", Supplier},
                     {"进仓日期", date},
                     {"备注", "r"},
                     {"收款", "未付款"},
                     {"进仓明细", lines}},
                    msg);
    }
    QString paidState(const QString &receipt)
    {
        return scalar("select 收款 from 物料进仓主表 where 进仓单号=:n", {{":n", receipt}})
            .toString();
    }
    Money paidOn(const QString &receipt, int item)
    {
        return Money::fromValue(scalar("select sum(已付金额) from 物料进仓明细 where 进仓单号=:n "
                                       "and 物料编号=:i",
                                       {{":n", receipt}, {":i", item}}));
    }
};

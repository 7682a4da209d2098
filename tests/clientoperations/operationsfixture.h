#pragma once

#include "clientsession.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "documentfields.h"
#include "models/productionmodel.h"
#include "paramdoc.h"
#include "testdatabase.h"

#include <QDate>
#include <QDebug>
#include <QList>

#include <utility>

// A real server on a fresh database of one kind, seeded once with what production needs: the
// warehouse 主仓库, the units 克 and 公斤, the customer 华彩, a pigment P (分类 颜料) and a filler
// T in stock, and the formula SF-1 (product F, 份重 1000, 分类 色粉) of 12.5 P and 500 T.
struct OperationsServer : Session
{
    enum { P = 10000, T = 10001, F = 10002 };
    using Statements = QList<std::pair<QString, QVariantList>>;

    // Runs statements on a database; false (with a warning) on the first failure.
    static bool run(const QString &connection, const Statements &statements)
    {
        for (const auto &[text, values] : statements) {
            if (!Fixture::exec(connection, text, values))
                return false;
        }
        return true;
    }

    bool sql(const Statements &statements) const { return run(connection, statements); }

    QVariant scalar(const QString &text, const QVariantList &values = {}) const
    {
        return Fixture::scalar(connection, text, values);
    }

    // Adds an order of 1 份 of a formula's product through the client model, with the lines the
    // server proposes for it (net weight per batch = weight in one portion), which must be every
    // line of the formula. False (with a warning) when they are not or the server refuses.
    bool addOrder(const QString &number,
                  int product = F,
                  const QString &formula = QStringLiteral("SF-1"),
                  int batches = 1) const
    {
        namespace ParamDoc = Common::ParamDoc;
        Client::ProductionModel model;
        Client::DataSetModel lines;
        QString request;
        ParamDoc::setParam(
            request, QStringLiteral("function"), Client::ProductionModel::FunctionCode);
        ParamDoc::setParam(request, QStringLiteral("operation"), 300003);
        ParamDoc::setParam(request, QStringLiteral("物料编号"), product);
        ParamDoc::setParam(request, QStringLiteral("仓库"), QStringLiteral("主仓库"));
        const int formulaLines
            = scalar(QStringLiteral("select count(*) from 配方明细 where 序号=?"), {product})
                  .toInt();
        if (!model.requestInto(request, lines) || lines.recordCount() != formulaLines) {
            qWarning() << "order lines of" << formula << ":" << lines.recordCount() << "of"
                       << formulaLines;
            return false;
        }
        namespace Doc = Common::Docs::ProductionOrder;
        QString document;
        ParamDoc::setParam(document, Doc::LinesElement, lines.toXml());
        ParamDoc::setParam(document, Doc::Number, number);
        ParamDoc::setParam(document, Doc::FormulaCode, formula);
        ParamDoc::setParam(document, Doc::Product, product);
        ParamDoc::setParam(document, Doc::Customer, 1);
        ParamDoc::setParam(document, Doc::Quantity, 1);
        ParamDoc::setParam(document, Doc::Unit, QStringLiteral("份"));
        ParamDoc::setParam(document, Doc::Weight, 1000);
        ParamDoc::setParam(document, Doc::Price, 2.0);
        ParamDoc::setParam(document, Doc::Batches, batches);
        ParamDoc::setParam(document, Doc::Packing, 1);
        ParamDoc::setParam(document, Doc::Warehouse, QStringLiteral("主仓库"));
        ParamDoc::setParam(document, Doc::Remark, QString());
        ParamDoc::setParam(document, Doc::Date, QDate::currentDate());
        QString reply;
        if (!model.add(document, reply)) {
            qWarning() << reply;
            return false;
        }
        return true;
    }

    static bool seed(const QString &connection)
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
        return Fixture::seedWarehouseAndUnits(connection)
               && run(
                   connection,
                   {
                       {QStringLiteral("insert into 客户资料(编号,名称) values(1,'华彩')"), {}},
                       item(P, "P-1", "颜料"),
                       item(T, "T-1", "填料"),
                       item(F, "F-1", "色粉"),
                       stock(P, 100000),
                       stock(T, 100000),
                       stock(F, 0),
                       {QStringLiteral(
                            "insert into 配方主表(物料编号,色粉编号,颜色,用料,客户,份重,分类,备注) "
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

// The weighed value of the article's line among an order's lines, as text.
inline QString weighedOn(const Client::DataSetModel *lines, const QString &article)
{
    const int row = Fixture::findRow(lines, QStringLiteral("货号"), article);
    return row < 0 ? QStringLiteral("<no line>") : lines->text(row, QStringLiteral("称重"));
}

// The seeded server of a database kind, kept for the whole run; each use logs in afresh as
// "system". Null on failure.
inline OperationsServer *useOperations(const QString &kind)
{
    return Fixture::use<OperationsServer>(kind, OperationsServer::seed);
}

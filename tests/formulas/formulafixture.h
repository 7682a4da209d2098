#pragma once

#include "formulafields.h"
#include "modelfixture.h"
#include "protocol.h"

#include <QDate>

// A logged-in session with three warehouses, customer 1 "甲客户", raw materials M1 (cost 10) and
// M2 (cost 2), and calls of the formula and formula copy models as the client makes them.
struct FormulaFixture : ModelFixture
{
    struct Line
    {
        Line(const QVariant &item,
             const QVariant &weight,
             const QString &mode = QStringLiteral("代料"),
             const QString &note = {})
            : item(item)
            , weight(weight)
            , mode(mode)
            , note(note)
        {}
        QVariant item;
        QVariant weight;
        QString mode;
        QString note;
    };

    explicit FormulaFixture(const QString &connection)
        : ModelFixture(connection)
    {
        Server::execSql(db(), "insert into 客户资料(编号,名称) values(1,'甲客户')");
        if (!addMaterial("M1", 10) || !addMaterial("M2", 2))
            qFatal("materials not added");
    }

    // The lines as the client's dataset sends them. Edited lines carry a change log: new lines
    // are inserted rows; with edited false the rows are plain and the packet has no log.
    static QString packet(const QList<Line> &lines, bool edited = true, bool textWeights = false)
    {
        Common::DataPacket p;
        using namespace Common::Formulas;
        p.addField(FormulaLine::Item, Common::DataPacket::FieldType::Int32);
        if (textWeights)
            p.addField(FormulaLine::Weight, Common::DataPacket::FieldType::String, 20);
        else
            p.addField(FormulaLine::Weight, Common::DataPacket::FieldType::Double);
        p.addField(FormulaLine::Mode, Common::DataPacket::FieldType::String, 8);
        p.addField(FormulaLine::Note, Common::DataPacket::FieldType::String, 40);
        for (const Line &line : lines) {
            const QVariantList values{line.item, line.weight, line.mode, line.note};
            if (edited)
                p.insertRow(values);
            else
                p.appendRow(values);
        }
        return p.toXml();
    }
    // Lines that were loaded and then had the weight of their first line changed.
    static QString editedPacket(const QList<Line> &lines, const QVariant &firstWeight)
    {
        Common::DataPacket p;
        p.fromXml(packet(lines, false));
        QVariantList values;
        for (const Common::DataPacket::Field &field : p.fields())
            values << p.value(p.rows().first(), field.name);
        values[1] = firstWeight;
        p.modifyRow(0, values);
        return p.toXml();
    }

    QList<Line> recipe() { return {{id("M1"), 3}, {id("M2"), 1}}; }

    // The header elements of a formula request.
    static QList<std::pair<QString, QVariant>> header(const QString &code)
    {
        using namespace Common::Formulas;
        return {{Formula::Code, code},
                {Formula::Colour, "红"},
                {Formula::ColourNumber, "R1"},
                {Formula::ProductNumber, "CP1"},
                {Formula::ProductName, "色母"},
                {Formula::Use, "PE"},
                {Formula::Customer, 1},
                {Formula::PortionWeight, 25},
                {Formula::ActualWeight, 24.5},
                {Formula::Date, "2024-03-01"},
                {Formula::Range, "注塑"},
                {Formula::Category, "甲"},
                {Formula::Protection, "RoHS"},
                {Formula::Mixing, "1:50"},
                {Formula::Colourist, "王"},
                {Formula::Place, "一车间"},
                {Formula::Attachments, ""},
                {Formula::Remark, "样"}};
    }

    // Process on a formula operation: the header of code, the lines, and further elements that
    // replace or add to the header's.
    bool formula(int operation,
                 const QString &code,
                 const QString &lines,
                 const QList<std::pair<QString, QVariant>> &more = {},
                 QString *reply = nullptr)
    {
        QString text;
        Common::ParamDoc::setParam(
            text, Common::Protocol::Element::Function, Common::Protocol::Function::Formulas);
        Common::ParamDoc::setParam(text, Common::Protocol::Element::Operation, operation);
        for (const auto &[name, value] : header(code))
            Common::ParamDoc::setParam(text, name, value);
        Common::ParamDoc::setParam(text, Common::Formulas::Formula::Lines, lines);
        for (const auto &[name, value] : more)
            Common::ParamDoc::setParam(text, name, value);
        QString ignored;
        return process(text, reply ? reply : &ignored);
    }
    bool addFormula(const QString &code, QString *reply = nullptr)
    {
        return formula(Common::Protocol::Op::Add, code, packet(recipe()), {}, reply);
    }

    QVariant field(const QString &sql, const QVariant &key)
    {
        return Server::SqlQuery(db(), sql).bind(":k", key).scalar();
    }
    QString formulaCode(qint64 number)
    {
        return field("select 色粉编号 from 配方主表 where 物料编号=:k", number).toString();
    }
    QString history(qint64 number)
    {
        return field("select 历史 from 配方主表 where 物料编号=:k", number).toString();
    }
    QDate formulaDate(qint64 number)
    {
        return field("select 配方日期 from 配方主表 where 物料编号=:k", number).toDate();
    }

    // One column of a list's rows (every row: no RecNo).
    QStringList listed(int function,
                       int operation,
                       const QString &columnName,
                       const QList<std::pair<QString, QVariant>> &more = {})
    {
        QString text;
        Common::ParamDoc::setParam(text, "function", function);
        Common::ParamDoc::setParam(text, Common::Protocol::Element::Operation, operation);
        using namespace Common::Formulas;
        for (const QString &name : {FormulaFilter::CustomerName.name,
                                    FormulaFilter::Category.name,
                                    Common::Protocol::Element::SearchKey})
            Common::ParamDoc::setParam(text, name, "%");
        for (const auto &[name, value] : more)
            Common::ParamDoc::setParam(text, name, value);
        return column(list(text), columnName);
    }
};

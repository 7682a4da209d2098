#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace Report {

// The expressions of report templates: literals ('text', numbers), fields (<ds."field"> or
// ds."field"), variables (<Name> or Name; Page#, TotalPages#, Line#, Date, Time), the operators
// + - * / div mod = <> < > <= >= and or not, and the functions IIF, FormatFloat,
// FormatDateTime, CallRealToChinese, FixPFNumber, SUM and COUNT.
// In filter mode a bare name is a field of the filtered dataset (the filter texts of datasets).
struct ExprNode
{
    enum Kind { Constant, Field, Variable, Unary, Binary, Call, Aggregate };
    Kind kind = Constant;
    QVariant value; // Constant
    QString name;   // Field: dataset; Variable: name; Unary/Binary: operator; Call: function
    QString field;  // Field
    QString band;   // Aggregate: the data band it counts
    QList<ExprNode> args;
    // Bound by the user of the expression: dataset slot and field index, aggregate slot.
    int slot = -1;
    int index = -1;
};

class ExprEnvironment
{
public:
    virtual ~ExprEnvironment() = default;
    virtual QVariant field(const ExprNode &node) const = 0;
    virtual QVariant variable(const QString &name) const = 0;
    virtual QVariant aggregate(const ExprNode &node) const = 0;
};

namespace Expression {

enum class Mode { Report, Filter };

// Parses one expression; returns nullptr and sets error on text that does not parse.
std::unique_ptr<ExprNode> parse(const QString &text, Mode mode, QString *error);
QVariant evaluate(const ExprNode &node, const ExprEnvironment &env);

// Visits the node and all nodes below it.
template <typename F> void visit(ExprNode &node, const F &f)
{
    f(node);
    for (ExprNode &a : node.args)
        visit(a, f);
}

double toNumber(const QVariant &v);
bool toBool(const QVariant &v);
QString toText(const QVariant &v); // the text a memo shows for a value

} // namespace Expression

} // namespace Report

// The report expression evaluator: parse, then evaluate with fields, variables and aggregates
// that answer texts and numbers.
#include "expression.h"

#include <QString>

using namespace Report;

namespace {

class Environment : public ExprEnvironment
{
public:
    QVariant field(const ExprNode &node) const override
    {
        // Names of odd length answer a text that reads as a number and the others a negative
        // number, so one expression can meet both operand types.
        return node.field.size() % 2 ? QVariant(QStringLiteral("12.5")) : QVariant(-3.25);
    }
    QVariant variable(const QString &name) const override
    {
        return name.size() % 2 ? QVariant(0) : QVariant(QStringLiteral("2026-12-14"));
    }
    // Large enough that the product of two aggregates leaves the range of a double.
    QVariant aggregate(const ExprNode &) const override { return 1e300; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the mode and the rest is the expression; an input of one byte parses an
    // empty text.
    const auto mode = data[0] % 2 ? Expression::Mode::Filter : Expression::Mode::Report;
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    QString error;
    const auto node = Expression::parse(text, mode, &error);
    if (node)
        Expression::toText(Expression::evaluate(*node, Environment()));
    return 0;
}

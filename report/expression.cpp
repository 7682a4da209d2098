#include "expression.h"

#include "datetext.h"
#include "moneytext.h"
#include "numbertext.h"
#include "valueformat.h"

#include <QDate>
#include <QDateTime>
#include <QtNumeric>

#include <cmath>
#include <limits>
#include <optional>

using namespace Common;

namespace Report {

namespace {

struct FunctionInfo
{
    const char *name;
    int minArgs;
    int maxArgs;
};

const FunctionInfo kFunctions[] = {
    {"IIF", 3, 3},
    {"FORMATFLOAT", 2, 2},
    {"FORMATDATETIME", 2, 2},
    {"CALLREALTOCHINESE", 1, 1},
    {"FIXPFNUMBER", 1, 1},
};

class Parser
{
public:
    Parser(const QString &text, Expression::Mode mode)
        : m_s(text)
        , m_mode(mode)
    {}

    std::unique_ptr<ExprNode> run(QString *error)
    {
        auto node = std::make_unique<ExprNode>();
        *node = parseOr();
        skipBlanks();
        if (m_error.isEmpty() && m_pos < m_s.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(m_s.mid(m_pos, 10)));
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return nullptr;
        }
        return node;
    }

private:
    const QString m_s;
    const Expression::Mode m_mode;
    qsizetype m_pos = 0;
    QString m_error;
    int m_depth = 0;

    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at position %2").arg(message).arg(m_pos + 1);
    }
    bool failed() const { return !m_error.isEmpty(); }
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_s.size() ? m_s.at(m_pos + ahead) : QChar();
    }
    void skipBlanks()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }
    static bool isNameChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
    }
    // The word at the current position (letters, digits, _ and #), not consumed.
    QString peekWord() const
    {
        qsizetype e = m_pos;
        while (e < m_s.size() && isNameChar(m_s.at(e)))
            ++e;
        return m_s.mid(m_pos, e - m_pos);
    }
    bool takeKeyword(const char *keyword)
    {
        skipBlanks();
        const QString w = peekWord();
        if (w.compare(QLatin1String(keyword), Qt::CaseInsensitive) != 0)
            return false;
        m_pos += w.size();
        return true;
    }
    bool take(const char *symbol)
    {
        skipBlanks();
        const QLatin1String s(symbol);
        if (!QStringView(m_s).mid(m_pos).startsWith(s))
            return false;
        m_pos += s.size();
        return true;
    }
    static ExprNode binary(const QString &op, ExprNode left, ExprNode right)
    {
        ExprNode n;
        n.kind = ExprNode::Binary;
        n.name = op;
        n.args = {std::move(left), std::move(right)};
        return n;
    }

    // Counts the nesting of the rules that recurse, so that a hostile text cannot exhaust the stack.
    struct Depth
    {
        Parser &p;
        explicit Depth(Parser &parser)
            : p(parser)
        {
            if (++p.m_depth > 200)
                p.fail(QStringLiteral("expression nested too deeply"));
        }
        ~Depth() { --p.m_depth; }
    };

    ExprNode parseOr()
    {
        Depth depth(*this);
        if (failed())
            return {};
        ExprNode left = parseAnd();
        while (!failed()) {
            if (takeKeyword("or"))
                left = binary(QStringLiteral("or"), std::move(left), parseAnd());
            else if (takeKeyword("xor"))
                left = binary(QStringLiteral("xor"), std::move(left), parseAnd());
            else
                break;
        }
        return left;
    }
    ExprNode parseAnd()
    {
        ExprNode left = parseNot();
        while (!failed() && takeKeyword("and"))
            left = binary(QStringLiteral("and"), std::move(left), parseNot());
        return left;
    }
    ExprNode parseNot()
    {
        Depth depth(*this);
        if (failed())
            return {};
        if (takeKeyword("not")) {
            ExprNode n;
            n.kind = ExprNode::Unary;
            n.name = QStringLiteral("not");
            n.args = {parseNot()};
            return n;
        }
        return parseCompare();
    }
    ExprNode parseCompare()
    {
        ExprNode left = parseAdd();
        static const char *const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char *op : ops) {
            if (!failed() && take(op))
                return binary(QLatin1String(op), std::move(left), parseAdd());
        }
        return left;
    }
    ExprNode parseAdd()
    {
        ExprNode left = parseMul();
        while (!failed()) {
            if (take("+"))
                left = binary(QStringLiteral("+"), std::move(left), parseMul());
            else if (take("-"))
                left = binary(QStringLiteral("-"), std::move(left), parseMul());
            else
                break;
        }
        return left;
    }
    ExprNode parseMul()
    {
        ExprNode left = parseUnary();
        while (!failed()) {
            if (take("*"))
                left = binary(QStringLiteral("*"), std::move(left), parseUnary());
            else if (take("/"))
                left = binary(QStringLiteral("/"), std::move(left), parseUnary());
            else if (takeKeyword("div"))
                left = binary(QStringLiteral("div"), std::move(left), parseUnary());
            else if (takeKeyword("mod"))
                left = binary(QStringLiteral("mod"), std::move(left), parseUnary());
            else
                break;
        }
        return left;
    }
    ExprNode parseUnary()
    {
        Depth depth(*this);
        if (failed())
            return {};
        if (take("-")) {
            ExprNode n;
            n.kind = ExprNode::Unary;
            n.name = QStringLiteral("-");
            n.args = {parseUnary()};
            return n;
        }
        if (take("+"))
            return parseUnary();
        return parsePrimary();
    }

    QString takeQuoted(QChar quote)
    {
        // Opening quote already consumed; a doubled quote stands for one.
        QString out;
        while (m_pos < m_s.size()) {
            const QChar c = m_s.at(m_pos++);
            if (c == quote) {
                if (peek() == quote) {
                    out += quote;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
        fail(QStringLiteral("unterminated text"));
        return out;
    }

    ExprNode fieldNode(const QString &dataset, const QString &field)
    {
        ExprNode n;
        n.kind = ExprNode::Field;
        n.name = dataset;
        n.field = field;
        return n;
    }
    ExprNode variableNode(const QString &name)
    {
        ExprNode n;
        n.kind = ExprNode::Variable;
        n.name = name;
        return n;
    }

    // <ds."field"> or <Variable>; the opening < is consumed.
    ExprNode parseReference()
    {
        const qsizetype close = m_s.indexOf(QLatin1Char('>'), m_pos);
        if (close < 0) {
            fail(QStringLiteral("missing \">\""));
            return {};
        }
        const QString inner = m_s.mid(m_pos, close - m_pos).trimmed();
        m_pos = close + 1;
        const qsizetype dot = inner.indexOf(QLatin1String(".\""));
        if (dot > 0 && inner.endsWith(QLatin1Char('"')) && inner.size() > dot + 2)
            return fieldNode(inner.left(dot).trimmed(), inner.mid(dot + 2, inner.size() - dot - 3));
        if (inner.isEmpty()) {
            fail(QStringLiteral("empty reference"));
            return {};
        }
        return variableNode(inner);
    }

    ExprNode parseNumber()
    {
        qsizetype e = m_pos;
        while (e < m_s.size() && (m_s.at(e).isDigit() || m_s.at(e) == QLatin1Char('.')))
            ++e;
        bool ok = false;
        const QString t = m_s.mid(m_pos, e - m_pos);
        ExprNode n;
        if (t.contains(QLatin1Char('.')))
            n.value = t.toDouble(&ok);
        else
            n.value = t.toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("bad number \"%1\"").arg(t));
        m_pos = e;
        return n;
    }

    ExprNode parseCall(const QString &name)
    {
        const QString upper = name.toUpper();
        if (upper == QLatin1String("SUM") || upper == QLatin1String("COUNT"))
            return parseAggregate(upper);
        const FunctionInfo *info = nullptr;
        for (const FunctionInfo &f : kFunctions) {
            if (upper == QLatin1String(f.name))
                info = &f;
        }
        if (!info) {
            fail(QStringLiteral("unknown function \"%1\"").arg(name));
            return {};
        }
        ExprNode n;
        n.kind = ExprNode::Call;
        n.name = upper;
        if (!take(")")) {
            do {
                n.args.append(parseOr());
            } while (!failed() && take(","));
            if (!failed() && !take(")"))
                fail(QStringLiteral("missing \")\""));
        }
        if (!failed() && (n.args.size() < info->minArgs || n.args.size() > info->maxArgs))
            fail(QStringLiteral("wrong number of arguments for %1").arg(name));
        return n;
    }

    // SUM(expr[, Band[, flags]]) and COUNT([Band[, flags]]): the band is a name, not a value.
    ExprNode parseAggregate(const QString &upper)
    {
        ExprNode n;
        n.kind = ExprNode::Aggregate;
        n.name = upper;
        if (upper == QLatin1String("SUM")) {
            n.args.append(parseOr());
            if (failed())
                return n;
            if (!take(",")) {
                if (!take(")"))
                    fail(QStringLiteral("missing \")\""));
                return n;
            }
        } else if (take(")")) {
            return n;
        }
        skipBlanks();
        n.band = peekWord();
        m_pos += n.band.size();
        if (n.band.isEmpty()) {
            fail(QStringLiteral("band name expected"));
            return n;
        }
        if (take(",")) {
            skipBlanks();
            m_pos += peekWord().size(); // flags: counting invisible bands is not supported
        }
        if (!take(")"))
            fail(QStringLiteral("missing \")\""));
        return n;
    }

    ExprNode parsePrimary()
    {
        skipBlanks();
        if (m_pos >= m_s.size()) {
            fail(QStringLiteral("value expected"));
            return {};
        }
        const QChar c = peek();
        if (c == QLatin1Char('(')) {
            ++m_pos;
            ExprNode n = parseOr();
            if (!failed() && !take(")"))
                fail(QStringLiteral("missing \")\""));
            return n;
        }
        if (c == QLatin1Char('[')) {
            ++m_pos;
            if (m_mode == Expression::Mode::Filter) {
                const qsizetype close = m_s.indexOf(QLatin1Char(']'), m_pos);
                if (close < 0) {
                    fail(QStringLiteral("missing \"]\""));
                    return {};
                }
                const QString name = m_s.mid(m_pos, close - m_pos);
                m_pos = close + 1;
                return fieldNode({}, name);
            }
            ExprNode n = parseOr();
            if (!failed() && !take("]"))
                fail(QStringLiteral("missing \"]\""));
            return n;
        }
        if (c == QLatin1Char('\'')) {
            ++m_pos;
            ExprNode n;
            n.value = takeQuoted(QLatin1Char('\''));
            return n;
        }
        if (c == QLatin1Char('<') && m_mode == Expression::Mode::Report) {
            ++m_pos;
            return parseReference();
        }
        if (c.isDigit())
            return parseNumber();
        const QString word = peekWord();
        if (word.isEmpty()) {
            fail(QStringLiteral("unexpected \"%1\"").arg(c));
            return {};
        }
        m_pos += word.size();
        if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            ExprNode n;
            n.value = true;
            return n;
        }
        if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            ExprNode n;
            n.value = false;
            return n;
        }
        if (take("("))
            return parseCall(word);
        if (m_mode == Expression::Mode::Filter)
            return fieldNode({}, word);
        if (peek() == QLatin1Char('.') && peek(1) == QLatin1Char('"')) {
            m_pos += 2;
            const QString field = takeQuoted(QLatin1Char('"'));
            return fieldNode(word, field);
        }
        return variableNode(word);
    }
};

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

bool isDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

// The whole part of x, or nothing when x is not a number or lies outside the 64-bit range.
std::optional<qint64> wholeNumber(double x)
{
    const double t = std::trunc(x);
    if (!(t >= -0x1p63 && t < 0x1p63))
        return std::nullopt;
    return qint64(t);
}

QVariant negated(qint64 x)
{
    return x == std::numeric_limits<qint64>::min() ? QVariant(-double(x)) : QVariant(-x);
}

QDateTime toDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (isNumeric(v)) { // day number since 1899-12-30, the fraction being the time of day
        const auto ms = wholeNumber(v.toDouble() * 86400000.0);
        return ms ? QDate(1899, 12, 30).startOfDay().addMSecs(*ms) : QDateTime();
    }
    return DateText::parseDateTime(v.toString());
}

bool isIntegral(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
           || t == QMetaType::ULongLong;
}

QVariant arithmetic(const QString &op, const QVariant &a, const QVariant &b)
{
    if (op == QLatin1String("+") && (isText(a) || isText(b))) {
        // Texts are joined; a text and a number are added when the text reads as a number.
        bool numberText = false;
        if (isNumeric(a) || isNumeric(b))
            (isText(a) ? a : b).toString().toDouble(&numberText);
        if (!numberText)
            return Expression::toText(a) + Expression::toText(b);
    }
    if (isIntegral(a) && isIntegral(b)) {
        // Whole numbers stay whole unless the result leaves their range; then it is a real.
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        qint64 r = 0;
        if (op == QLatin1String("+") && !qAddOverflow(x, y, &r))
            return r;
        if (op == QLatin1String("-") && !qSubOverflow(x, y, &r))
            return r;
        if (op == QLatin1String("*") && !qMulOverflow(x, y, &r))
            return r;
    }
    const double x = Expression::toNumber(a);
    const double y = Expression::toNumber(b);
    if (op == QLatin1String("+"))
        return x + y;
    if (op == QLatin1String("-"))
        return x - y;
    if (op == QLatin1String("*"))
        return x * y;
    // A division by zero gives no value (an empty text on the page), never Inf or NaN.
    if (op == QLatin1String("/"))
        return y == 0 ? QVariant() : QVariant(x / y);
    // div and mod work on whole numbers; an operand beyond their range gives no value, as does
    // a zero divisor.
    const auto ix = wholeNumber(x);
    const auto iy = wholeNumber(y);
    if (!ix || !iy || *iy == 0)
        return {};
    if (*iy == -1) // the one quotient that can leave the range: the smallest number's negation
        return op == QLatin1String("div") ? negated(*ix) : QVariant(qint64(0));
    return op == QLatin1String("div") ? QVariant(*ix / *iy) : QVariant(*ix % *iy);
}

int compare(const QVariant &a, const QVariant &b)
{
    if ((isNumeric(a) || a.isNull()) && (isNumeric(b) || b.isNull())) {
        const double x = Expression::toNumber(a);
        const double y = Expression::toNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isDate(a) && isDate(b)) {
        const QDateTime x = toDateTime(a);
        const QDateTime y = toDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isNumeric(a) != isNumeric(b)) {
        bool ok = false;
        const double t = (isNumeric(a) ? b : a).toString().toDouble(&ok);
        if (ok) {
            const double x = isNumeric(a) ? a.toDouble() : t;
            const double y = isNumeric(a) ? t : b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    return Expression::toText(a).compare(Expression::toText(b));
}

QVariant call(const ExprNode &node, const ExprEnvironment &env)
{
    const QString &f = node.name;
    if (f == QLatin1String("IIF")) {
        return Expression::toBool(Expression::evaluate(node.args.at(0), env))
                   ? Expression::evaluate(node.args.at(1), env)
                   : Expression::evaluate(node.args.at(2), env);
    }
    const QVariant a = Expression::evaluate(node.args.at(0), env);
    if (f == QLatin1String("CALLREALTOCHINESE"))
        return moneyToChinese(Expression::toNumber(a));
    if (f == QLatin1String("FIXPFNUMBER"))
        return stripVersionSuffix(Expression::toText(a));
    const QVariant b = Expression::evaluate(node.args.at(1), env);
    if (f == QLatin1String("FORMATFLOAT"))
        return ValueFormat::formatFloat(a.toString(), Expression::toNumber(b));
    const QDateTime dt = toDateTime(b);
    return dt.isValid() ? ValueFormat::formatDateTime(a.toString(), dt) : QString();
}

} // namespace

namespace Expression {

std::unique_ptr<ExprNode> parse(const QString &text, Mode mode, QString *error)
{
    if (text.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("empty expression");
        return nullptr;
    }
    // Operator chains build trees as deep as they are long; evaluation recurses over them.
    if (text.size() > 4000) {
        if (error)
            *error = QStringLiteral("expression longer than 4000 characters");
        return nullptr;
    }
    return Parser(text, mode).run(error);
}

QVariant evaluate(const ExprNode &node, const ExprEnvironment &env)
{
    switch (node.kind) {
    case ExprNode::Constant:
        return node.value;
    case ExprNode::Field:
        return env.field(node);
    case ExprNode::Variable:
        return env.variable(node.name);
    case ExprNode::Aggregate:
        return env.aggregate(node);
    case ExprNode::Call:
        return call(node, env);
    case ExprNode::Unary: {
        const QVariant v = evaluate(node.args.at(0), env);
        if (node.name == QLatin1String("not"))
            return !toBool(v);
        if (isIntegral(v))
            return negated(v.toLongLong());
        return -toNumber(v);
    }
    case ExprNode::Binary: {
        const QString &op = node.name;
        if (op == QLatin1String("and"))
            return toBool(evaluate(node.args.at(0), env)) && toBool(evaluate(node.args.at(1), env));
        if (op == QLatin1String("or"))
            return toBool(evaluate(node.args.at(0), env)) || toBool(evaluate(node.args.at(1), env));
        const QVariant a = evaluate(node.args.at(0), env);
        const QVariant b = evaluate(node.args.at(1), env);
        if (op == QLatin1String("xor"))
            return toBool(a) != toBool(b);
        if (op == QLatin1String("="))
            return compare(a, b) == 0;
        if (op == QLatin1String("<>"))
            return compare(a, b) != 0;
        if (op == QLatin1String("<"))
            return compare(a, b) < 0;
        if (op == QLatin1String(">"))
            return compare(a, b) > 0;
        if (op == QLatin1String("<="))
            return compare(a, b) <= 0;
        if (op == QLatin1String(">="))
            return compare(a, b) >= 0;
        return arithmetic(op, a, b);
    }
    }
    return {};
}

double toNumber(const QVariant &v)
{
    if (v.isNull())
        return 0;
    if (isNumeric(v))
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

bool toBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumeric(v))
        return v.toDouble() != 0;
    const QString t = v.toString().trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

QString toText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(v.toDouble()) ? NumberText::general(v.toDouble()) : QString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return DateText::dateText(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? DateText::dateText(dt.date())
                                        : DateText::dateTimeText(dt);
    }
    default:
        return v.toString();
    }
}

} // namespace Expression

} // namespace Report

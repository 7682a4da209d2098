#pragma once

#include "database.h"
#include "fields.h"
#include "linespacket.h"
#include "params.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Server {

// The sign a number of a document may take.
enum class NumberSign {
    Positive,    // above 0: a quantity or weight whose direction the document gives
    NotNegative, // 0 or above: a price or amount
    Signed,      // any finite number
};

// What the figures of a factory reach, each kept below its limit; a stored column may hold less
// (numeric(8,2) below 10^6, numeric(18,3) below 10^15), which the checks add from the schema.
// Every amount a line can make (a price times a weight) stays below what its column holds.
namespace Limits {
constexpr double Weight = 1e9; // a weight or quantity in base units: a thousand tonnes in grams
constexpr double Price = 1e6;  // a price per base unit or per quote unit
constexpr double Money = 1e15; // an amount of money
constexpr double Count = 1e6;  // a count of batches
} // namespace Limits

// One number a document needs, from a line field or a request element.
struct NumberRule
{
    QString field;
    NumberSign sign = NumberSign::Positive;
    bool optional = false;         // may be absent or empty; when given it must hold the rule
    double limit = Limits::Weight; // its magnitude stays below this
    bool whole = false;            // a whole number
};

// A register that a write names by one of its values.
enum class Register {
    Warehouse, // 仓库资料 by 仓库名
    Customer,  // 客户资料 by 编号
    Supplier,  // 供应商 by 编号
};

// A request element that names a record of a register, which must exist.
struct ReferenceRule
{
    QString field;
    Register in = Register::Warehouse;
    bool optional = false; // may be absent or empty
};

// What the values of a request's own elements (a document's header, a record) must hold, besides
// what their columns hold: the rules of its figures and the registers it names.
struct ValueRules
{
    QString subject = {}; // what the refusals name first ("生产单的数量..."), or only the field
    QList<NumberRule> numbers = {};
    QList<ReferenceRule> references = {};
};

// One text a line needs: present, and one of choices when choices are given.
struct TextRule
{
    QString field;
    QStringList choices = {};
};

// What every line of one document kind must hold. A kind declares these with its tables; one
// checker (checkLines) runs them before the document writes anything.
struct LineRules
{
    // The lines name an item by 物料编号; it must exist and be of one of itemKinds (类型), of
    // any kind when itemKinds is empty.
    bool namesItem = true;
    QStringList itemKinds = {};
    QList<TextRule> texts = {};
    QList<NumberRule> numbers = {};
    // The line field that names a line in a refusal, with the item's 货号 as its fallback.
    QString nameField = QStringLiteral("货号");
    // An add takes new lines only. A kind whose new document starts from lines the server
    // answered (a formula's lines, a party's open lines) takes them edited or removed too.
    bool newLinesOnly = true;
    // The table the lines are stored in and the fields stored there: their texts must fit their
    // columns, and their numbers what the columns hold. A document kind fills these in from its
    // tables.
    QString table = {};
    Common::FieldList stored = {};
};

// The item kinds of the stock documents.
namespace ItemKinds {
const QString RawMaterial = QStringLiteral("原材料");
const QString Premix = QStringLiteral("配粉");
const QString Formula = QStringLiteral("配方");
} // namespace ItemKinds

// The refusal for the first line that breaks the rules, empty when every line holds them; it
// names the line and what is wrong. A packet that is not a data packet is refused as a whole; an
// add (adding) of a kind that takes new lines only refuses modified or deleted rows.
QString checkLines(Database &db, const LinesPacket &lines, const LineRules &rules, bool adding);

// The name of current line row of lines in a refusal, as checkLines names it ("货号[M1]").
QString lineNameOf(Database &db, const LinesPacket &lines, int row, const LineRules &rules);

// The refusal for one number named name (a line's or a document's) that breaks rule, empty when
// it holds. value is the text or number as sent; null or empty text is absent.
QString checkNumber(const QString &name, const NumberRule &rule, const QVariant &value);

// The refusal for the first of a request's own values that breaks the rules, empty when all hold
// them. fields are the elements written to table: a text longer than its column or empty where
// its column needs one (a key's), a date that is
// no date (an empty one is today's), a number outside its rule (a field of rules.numbers) or its
// column (any other number, whose sign is free), a register record named by rules.references
// that does not exist. With checkFixed false the fields a modify keeps are left out. Each
// refusal names its field ("运输费不能为负数!", "仓库[abc]不存在!"), after rules.subject.
QString checkValues(Database &db,
                    const Common::Params &params,
                    const QString &table,
                    const Common::FieldList &fields,
                    const ValueRules &rules,
                    bool checkFixed = true);

// The refusal for a text longer than its column of table holds ("收款人不能超过16个字符!"),
// or one that follows subject ("货号[M1]的单位..."); empty when it fits. The text is named by
// field, by its column when field is empty.
QString checkText(const QString &subject,
                  const QString &table,
                  const QString &column,
                  const QString &text,
                  const QString &field = {});

// The refusal for a text that names or numbers a record (a document number, an account or
// warehouse name, a formula code): empty, or longer than its column of table; named like
// checkText ("送货单号不能为空!").
QString checkKeyText(const QString &subject,
                     const QString &table,
                     const QString &column,
                     const QString &text,
                     const QString &field = {});

// The refusal for a number that its column of table cannot hold, named like checkText.
QString checkColumnNumber(const QString &subject,
                          const QString &table,
                          const QString &column,
                          const QVariant &value);

// The refusal for a register record that does not exist, named by field and value.
QString checkReference(Database &db, const ReferenceRule &rule, const QString &value);

// The refusal for an item number that names no item of kinds (of any kind when empty); subject
// names the item: "货号[X]" or what the line or document is.
QString
checkItem(Database &db, const QString &subject, const QVariant &item, const QStringList &kinds);

} // namespace Server

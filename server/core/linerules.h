#pragma once

#include "database.h"
#include "linespacket.h"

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

// One number a document needs, from a line field or a request element.
struct NumberRule
{
    QString field;
    NumberSign sign = NumberSign::Positive;
    bool optional = false; // may be absent or empty; when given it must hold the rule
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

// The refusal for one number named name (a line's or a document's) that breaks rule, empty when
// it holds. value is the text or number as sent; null or empty text is absent.
QString checkNumber(const QString &name, const NumberRule &rule, const QVariant &value);

// The refusal for an item number that names no item of kinds (of any kind when empty); subject
// names the item: "货号[X]" or what the line or document is.
QString
checkItem(Database &db, const QString &subject, const QVariant &item, const QStringList &kinds);

} // namespace Server

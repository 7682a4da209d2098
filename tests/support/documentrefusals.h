#pragma once

#include "datapacket.h"
#include "testdatabase.h"

#include <QList>
#include <QString>
#include <QTest>

// A write of a document that its model refuses: the operation, the document number and lines
// sent, and the answer. Money documents also send an amount.
struct DocumentRefusal
{
    QString name;
    int operation;
    QString number;
    QString lines;
    QString message;
    QString amount = {};
};

namespace DocumentRefusals {

// Bad packets made from a good lines packet: its first row changed, or the packet broken.
namespace BadLines {

// The first row with field set to value (a null value drops the field from the packet).
inline QString with(const QString &lines, const QString &field, const QVariant &value)
{
    Common::DataPacket in;
    in.fromXml(lines);
    Common::DataPacket out;
    const int dropped = value.isNull() ? in.fieldIndex(field) : -1;
    for (int i = 0; i < in.fields().size(); ++i) {
        if (i != dropped)
            out.addField(in.fields().at(i).name, Common::DataPacket::FieldType::String, 64);
    }
    if (!value.isNull() && in.fieldIndex(field) < 0)
        out.addField(field, Common::DataPacket::FieldType::String, 64);
    for (int r = 0; r < in.rows().size(); ++r) {
        QVariantList values;
        for (int i = 0; i < in.fields().size(); ++i) {
            if (i != dropped)
                values << in.rows().at(r).values.at(i).toString();
        }
        if (r == 0 && !value.isNull()) {
            const int at = out.fieldIndex(field);
            if (at < values.size())
                values[at] = value.toString();
            else
                values << value.toString();
        } else if (!value.isNull() && in.fieldIndex(field) < 0) {
            values << QVariant();
        }
        out.appendRow(values, in.rows().at(r).state);
    }
    return out.toXml();
}

inline QString without(const QString &lines, const QString &field)
{
    return with(lines, field, QVariant());
}

// The rows with the given row state (8: modified, as a client sends an edited stored line).
inline QString inState(const QString &lines, int state)
{
    Common::DataPacket in;
    in.fromXml(lines);
    Common::DataPacket out;
    for (const Common::DataPacket::Field &field : in.fields())
        out.addField(field.name, field.type, field.width);
    for (const Common::DataPacket::Row &row : in.rows())
        out.appendRow(row.values, state);
    return out.toXml();
}

// The first row again after </ROWDATA>.
inline QString rowAfterData(const QString &lines)
{
    const qsizetype start = lines.indexOf(QStringLiteral("<ROW "));
    const qsizetype end = lines.indexOf(QStringLiteral("/>"), start) + 2;
    QString broken = lines;
    return broken.replace(QStringLiteral("</ROWDATA>"),
                          QStringLiteral("</ROWDATA>") + lines.mid(start, end - start));
}

// What a kind's bad lines are made of: the add (200401) of number with good lines, the name its
// refusals give the first line (货号[A-1]), the number that must be above 0 (or, for a price, not
// negative), and the field naming the item (empty when the lines name none).
struct Kind
{
    QString good;
    QString number;
    QString name;
    QString quantity = QStringLiteral("净重");
    QString item = QStringLiteral("物料编号");
    bool price = false;
};

// The bad lines every kind refuses: a negative, zero, missing or far too large number, an unknown
// or missing item, rows that are no new lines in an add, and a packet with a row after its rows.
// A line whose 货号 text names another item is named by the item of its 物料编号.
inline QList<DocumentRefusal> common(const Kind &kind)
{
    const auto &[good, number, name, quantity, item, price] = kind;
    QList<DocumentRefusal> bad{
        {QStringLiteral("bad line: negative ") + quantity,
         200401,
         number,
         with(good, quantity, -5),
         name + QStringLiteral("的") + quantity
             + (price ? QStringLiteral("不能为负数!") : QStringLiteral("必须大于0!"))},
        {QStringLiteral("bad line: without ") + quantity,
         200401,
         number,
         without(good, quantity),
         name + QStringLiteral("的") + quantity + QStringLiteral("不能为空!")},
        {QStringLiteral("bad line: modified row in an add"),
         200401,
         number,
         inState(good, 8),
         name + QStringLiteral("不是新增的明细，新增的单据只能有新增的明细!")},
        {QStringLiteral("bad line: deleted row in an add"),
         200401,
         number,
         inState(good, 2),
         name + QStringLiteral("不是新增的明细，新增的单据只能有新增的明细!")},
        {QStringLiteral("bad line: row after ROWDATA"),
         200401,
         number,
         rowAfterData(good),
         QStringLiteral("明细不是有效的数据包!")},
        {QStringLiteral("bad line: ") + quantity + QStringLiteral(" of 1e308"),
         200401,
         number,
         with(good, quantity, QStringLiteral("1e308")),
         name + QStringLiteral("的") + quantity + QStringLiteral("超出范围!")},
        {QStringLiteral("bad line: ") + quantity + QStringLiteral(" of 1e16"),
         200401,
         number,
         with(good, quantity, QStringLiteral("1e16")),
         name + QStringLiteral("的") + quantity + QStringLiteral("超出范围!")},
    };
    if (!price) {
        bad.append({QStringLiteral("bad line: zero ") + quantity,
                    200401,
                    number,
                    with(good, quantity, 0),
                    name + QStringLiteral("的") + quantity + QStringLiteral("必须大于0!")});
    }
    if (!item.isEmpty()) {
        bad.append({QStringLiteral("bad line: unknown item"),
                    200401,
                    number,
                    without(with(good, item, 999999), QStringLiteral("货号")),
                    QStringLiteral("第1行的物料不存在!")});
        bad.append({QStringLiteral("bad line: without item"),
                    200401,
                    number,
                    without(without(good, item), QStringLiteral("货号")),
                    QStringLiteral("第1行的物料不存在!")});
        bad.append({QStringLiteral("bad line: code of another item"),
                    200401,
                    number,
                    with(with(good, QStringLiteral("货号"), QStringLiteral("ZZ-9")), quantity, -5),
                    name + QStringLiteral("的") + quantity
                        + (price ? QStringLiteral("不能为负数!") : QStringLiteral("必须大于0!"))});
    }
    return bad;
}

} // namespace BadLines

// The numbers every kind refuses for a new document with good lines: an empty one and one longer
// than its column (column names both the element and the column).
inline QList<DocumentRefusal> badNumbers(const QString &good, const QString &column)
{
    constexpr int Width = 24;
    return {
        {QStringLiteral("number: empty"),
         200401,
         QString(),
         good,
         column + QStringLiteral("不能为空!")},
        {QStringLiteral("number: longer than its column"),
         200401,
         QString(Width + 1, QLatin1Char('9')),
         good,
         column + QStringLiteral("不能超过%1个字符!").arg(Width)},
    };
}

enum class Amount { Without, With };

// The data table of a refusals test: the columns connection, operation, number, lines and
// message (and amount, for money documents), with every case on every database, each a new one.
inline void addRows(const QList<DocumentRefusal> &cases, Amount amount = Amount::Without)
{
    TestDatabases::addColumn();
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("message");
    if (amount == Amount::With)
        QTest::addColumn<QString>("amount");
    for (const QString &kind : TestDatabases::kinds()) {
        for (const DocumentRefusal &c : cases) {
            QTestData &row = TestDatabases::newRow(kind, c.name.toUtf8().constData())
                             << c.operation << c.number << c.lines << c.message;
            if (amount == Amount::With)
                row << c.amount;
        }
    }
}

// The row of the running refusals test:
//   const auto [connection, operation, number, lines, message] = DocumentRefusals::fetch();
struct Row
{
    QString connection;
    int operation;
    QString number;
    QString lines;
    QString message;
};
inline Row fetch()
{
    QFETCH(QString, connection);
    QFETCH(int, operation);
    QFETCH(QString, number);
    QFETCH(QString, lines);
    QFETCH(QString, message);
    return {connection, operation, number, lines, message};
}

// The row of a refusals test of a money document, with its amount.
struct MoneyRow
{
    QString connection;
    int operation;
    QString number;
    QString amount;
    QString lines;
    QString message;
};
inline MoneyRow fetchWithAmount()
{
    const Row row = fetch();
    QFETCH(QString, amount);
    return {row.connection, row.operation, row.number, amount, row.lines, row.message};
}

} // namespace DocumentRefusals

#include "datapacketwriter.h"
#include "rowstore.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Common;
using namespace Server;

using FieldType = DataPacket::FieldType;

namespace {

// The packet text of rows as the packet writer writes values converted to their fields' types.
QString convertedText(const QList<DataPacket::Field> &fields, const QList<QVariantList> &rows)
{
    DataPacketWriter writer(fields);
    for (const QVariantList &row : rows) {
        QVariantList converted;
        for (int i = 0; i < fields.size(); ++i)
            converted.append(DataPacket::fieldValue(fields.at(i), row.value(i)));
        writer.writeRow(converted);
    }
    return writer.finish();
}

// The packet text of the same rows kept in a row store and written from it.
QString keptText(const QList<DataPacket::Field> &fields, const QList<QVariantList> &rows)
{
    RowStore store;
    for (const QVariantList &row : rows)
        store.append(row);
    DataPacketWriter writer(fields);
    store.writePacket(writer);
    return writer.finish();
}

} // namespace

class TestRowStore : public QObject
{
    Q_OBJECT

private slots:
    void packetOfKeptValues_data();
    void packetOfKeptValues();
    void rowsBeyondMemory();
};

void TestRowStore::packetOfKeptValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    const auto row = [](const char *name, FieldType type, const QVariant &value) {
        QTest::newRow(name) << int(type) << value;
    };
    row("text", FieldType::String, QStringLiteral("色粉\"A\"<&>\r\n\t\U00020000€"));
    row("empty text", FieldType::String, QString(""));
    row("null", FieldType::String, QVariant());
    row("whole number as text", FieldType::String, 42);
    row("fraction as text", FieldType::String, 0.1 + 0.2);
    row("bytes as text", FieldType::String, QByteArray("ab\0c", 4));
    row("date as text", FieldType::String, QDate(2026, 12, 15));
    row("int", FieldType::Int32, -7);
    row("long long in range", FieldType::Int32, qlonglong(2147483647));
    row("long long out of range", FieldType::Int32, qlonglong(3000000000));
    row("long long below range", FieldType::Int32, qlonglong(-2147483649));
    row("fraction as whole number", FieldType::Int32, 2.7);
    row("text as whole number", FieldType::Int32, QStringLiteral("12"));
    row("text that is no number", FieldType::Int32, QStringLiteral("x"));
    row("largest long long", FieldType::Int64, std::numeric_limits<qlonglong>::max());
    row("smallest long long", FieldType::Int64, std::numeric_limits<qlonglong>::min());
    row("fraction", FieldType::Double, 0.1 + 0.2);
    row("large fraction", FieldType::Double, 1.5e20);
    row("small fraction", FieldType::Double, -2.5e-9);
    row("not a number", FieldType::Double, std::nan(""));
    row("whole number as fraction", FieldType::Double, 3);
    row("long long past double", FieldType::Double, qlonglong(9007199254740993));
    row("text as fraction", FieldType::Double, QStringLiteral("2.50"));
    row("fixed", FieldType::Fixed, 12.345);
    row("date", FieldType::Date, QDate(2026, 2, 28));
    row("date text", FieldType::Date, QStringLiteral("2026-02-28"));
    row("date-time text as date", FieldType::Date, QStringLiteral("2026-02-28 23:59:58"));
    row("date of no calendar", FieldType::Date, QStringLiteral("2026-02-30"));
    row("date with letters", FieldType::Date, QStringLiteral("20x6-02-28"));
    row("date of year 0", FieldType::Date, QStringLiteral("0000-02-28"));
    row("slashed date", FieldType::Date, QStringLiteral("2026/02/28"));
    row("empty date", FieldType::Date, QString(""));
    row("date text as date-time", FieldType::DateTime, QStringLiteral("2026-02-28"));
    row("date-time text", FieldType::DateTime, QStringLiteral("2026-02-28 13:05:09"));
    row("date-time text with T", FieldType::DateTime, QStringLiteral("2026-02-28T13:05:09"));
    row("date-time of no clock", FieldType::DateTime, QStringLiteral("2026-02-28 24:05:09"));
    row("date-time with fraction", FieldType::DateTime, QStringLiteral("2026-02-28 13:05:09.5"));
    row("date-time", FieldType::DateTime, QDateTime(QDate(2026, 2, 28), QTime(13, 5, 9, 120)));
    row("boolean", FieldType::Boolean, true);
    row("number as boolean", FieldType::Boolean, 0);
    row("blob", FieldType::Blob, QByteArray("\x01\x02\xff", 3));
}

// Every kind of value kept, in every field type: the packet written from the kept rows is the one
// the values give converted to their fields' types (a value that does not convert is left out).
void TestRowStore::packetOfKeptValues()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    const QList<DataPacket::Field> fields{{QStringLiteral("编号"), FieldType::Int32},
                                          {QStringLiteral("值"), FieldType(type), 40}};
    const QList<QVariantList> rows{{1, value}, {2, QVariant()}, {3, value}};
    QCOMPARE(keptText(fields, rows), convertedText(fields, rows));
}

// Rows far beyond what the store keeps in memory, one of them longer than its room: read back
// from any row on, they are the rows appended, and their packet is the converted values' packet.
void TestRowStore::rowsBeyondMemory()
{
    const QList<DataPacket::Field> fields{{QStringLiteral("编号"), FieldType::Int64},
                                          {QStringLiteral("名称"), FieldType::String, 40},
                                          {QStringLiteral("数量"), FieldType::Double},
                                          {QStringLiteral("备注"), FieldType::String, 40}};
    QList<QVariantList> rows;
    for (int i = 0; i < 40000; ++i) {
        // Texts of odd and even lengths after values of odd sizes shift every offset.
        rows.append({qlonglong(i),
                     QStringLiteral("色粉%1").arg(i),
                     i % 7 == 0 ? QVariant() : QVariant(i / 8.0),
                     i == 20000 ? QVariant(QString(3 * 1024 * 1024, QChar(u'长')))
                                : QVariant(QString(i % 5, QChar(u'x')))});
    }
    RowStore store;
    for (const QVariantList &row : std::as_const(rows))
        store.append(row);
    QCOMPARE(store.rowCount(), rows.size());
    QList<QVariantList> read;
    store.read(19990, 20, [&read](const QVariantList &values) { read.append(values); });
    QCOMPARE(read, rows.mid(19990, 20));
    read.clear();
    store.read(39995, 100, [&read](const QVariantList &values) { read.append(values); });
    QCOMPARE(read, rows.mid(39995));
    DataPacketWriter writer(fields);
    store.writePacket(writer);
    QCOMPARE(writer.finish(), convertedText(fields, rows));
}

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"

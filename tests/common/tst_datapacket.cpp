#include "datapacket.h"
#include "datapacketwriter.h"

#include <QDateTime>
#include <QTest>
#include <QXmlStreamWriter>

using namespace Common;

using FT = DataPacket::FieldType;

Q_DECLARE_METATYPE(Common::DataPacket)

class DataPacketTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripAllTypes();
    void repeatedTextsHeldOnce();
    void packetLayout();
    void readsForeignForms();
    void changeLog_data();
    void changeLog();
    void refusesBadPackets_data();
    void refusesBadPackets();
    void valuesConvertToFieldType();
    void writerInPiecesMatchesWholeText();
    void longPacketReadsAsAWhole_data();
    void longPacketReadsAsAWhole();
    void textAsTheXmlWriterWritesIt_data();
    void textAsTheXmlWriterWritesIt();
};

namespace {

DataPacket allTypesPacket()
{
    DataPacket p;
    p.addField(QStringLiteral("名称"), FT::String, 20);
    p.addField(QStringLiteral("ID"), FT::Int32);
    p.addField(QStringLiteral("big"), FT::Int64);
    p.addField(QStringLiteral("数量"), FT::Double);
    p.addField(QStringLiteral("金额"), FT::Fixed);
    p.addField(QStringLiteral("日期"), FT::Date);
    p.addField(QStringLiteral("时间"), FT::DateTime);
    p.addField(QStringLiteral("审核"), FT::Boolean);
    p.addField(QStringLiteral("图片"), FT::Blob);
    p.addField(QStringLiteral("unit price"), FT::Double);
    p.appendRow({QStringLiteral("色粉 \"A\" <&>\r\n第二行\t"),
                 -5,
                 Q_INT64_C(9007199254740993),
                 0.1,
                 1234567.89,
                 QDate(2009, 3, 7),
                 QDateTime(QDate(2009, 3, 7), QTime(13, 5, 9, 250)),
                 true,
                 QByteArray("\0\x01\xFFzz", 5),
                 2.5});
    p.appendRow({QString(""),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 false,
                 QVariant(),
                 QVariant()});
    return p;
}

// Current rows as the text of field "k", stored rows as states, the log as text.
QString currentKeys(const DataPacket &p)
{
    QStringList keys;
    for (const DataPacket::Row &row : p.currentRows())
        keys << p.value(row, QStringLiteral("K")).toString();
    return keys.join(QLatin1Char(','));
}

QString storedStates(const DataPacket &p)
{
    QStringList states;
    for (const DataPacket::Row &row : p.rows())
        states << p.value(row, QStringLiteral("k")).toString() + QLatin1Char(':')
                      + QString::number(row.state);
    return states.join(QLatin1Char(','));
}

QString logText(const DataPacket &p)
{
    QStringList numbers;
    for (int n : p.changeLog())
        numbers << QString::number(n);
    return numbers.join(QLatin1Char(' '));
}

} // namespace

void DataPacketTest::roundTripAllTypes()
{
    const DataPacket p = allTypesPacket();
    DataPacket q;
    QVERIFY(q.fromXml(p.toXml()));
    QCOMPARE(q.fields().size(), p.fields().size());
    for (int i = 0; i < p.fields().size(); ++i) {
        QCOMPARE(q.fields().at(i).name, p.fields().at(i).name);
        QCOMPARE(q.fields().at(i).type, p.fields().at(i).type);
        QCOMPARE(q.fields().at(i).width, p.fields().at(i).width);
    }
    QCOMPARE(q.rows().size(), 2);
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < p.fields().size(); ++i) {
            const QVariant a = p.rows().at(r).values.at(i);
            const QVariant b = q.rows().at(r).values.at(i);
            QVERIFY2(a.isNull() == b.isNull() && a == b,
                     qPrintable(QStringLiteral("row %1 field %2").arg(r).arg(i)));
        }
    }
    // Empty text stays empty text, not null.
    QVERIFY(!q.rows().at(1).values.at(0).isNull());
    QVERIFY(q.rows().at(1).values.at(1).isNull());
    QVERIFY(!q.hasChangeLog());
    QCOMPARE(q.changeCount(), 0);
    QCOMPARE(q.toXml(), p.toXml());
}

// A long result repeats a column's few texts (a warehouse, a kind) on every row: the rows read
// share one copy of each. A column of texts that do not repeat reads back whole all the same,
// past the number of distinct texts that a column shares.
void DataPacketTest::repeatedTextsHeldOnce()
{
    constexpr int Rows = 30000;
    DataPacket p;
    p.addField(QStringLiteral("仓库"), FT::String, 16);
    p.addField(QStringLiteral("货号"), FT::String, 16);
    p.addField(QStringLiteral("数量"), FT::Double);
    for (int i = 0; i < Rows; ++i)
        p.appendRow({QStringLiteral("仓库%1").arg(i % 3), QStringLiteral("PB-%1").arg(i), i});
    DataPacket q;
    QVERIFY(q.fromXml(p.toXml()));
    QCOMPARE(q.rows().size(), Rows);
    const auto text = [&q](int row, int field) {
        return q.rows().at(row).values.at(field).toString();
    };
    for (int i = 3; i < Rows; ++i) {
        QVERIFY(text(i, 0).isSharedWith(text(i % 3, 0)));
        QCOMPARE(text(i, 1), QStringLiteral("PB-%1").arg(i));
        QCOMPARE(q.rows().at(i).values.at(2), QVariant(double(i)));
    }
    QCOMPARE(text(Rows - 1, 0), QStringLiteral("仓库%1").arg((Rows - 1) % 3));
}

void DataPacketTest::packetLayout()
{
    const QString xml = allTypesPacket().toXml();
    QVERIFY(xml.contains(QStringLiteral("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>")));
    QVERIFY(xml.contains(
        QStringLiteral("<FIELD attrname=\"名称\" fieldtype=\"string.uni\" WIDTH=\"20\"/>")));
    QVERIFY(xml.contains(QStringLiteral("fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"")));
    QVERIFY(xml.contains(QStringLiteral("</FIELDS><PARAMS/></METADATA><ROWDATA>")));
    QVERIFY(xml.contains(QStringLiteral("日期=\"20090307\"")));
    QVERIFY(xml.contains(QStringLiteral("时间=\"20090307T13:05:09250\"")));
    QVERIFY(xml.contains(QStringLiteral("&#13;&#10;第二行&#9;")));
    QVERIFY(xml.contains(QStringLiteral("unit_x0020_price=\"2.5\"")));
    // The second row: nulls are absent attributes, unchanged rows carry no RowState.
    QVERIFY(xml.contains(QStringLiteral("<ROW 名称=\"\" 审核=\"FALSE\"/>")));
}

void DataPacketTest::readsForeignForms()
{
    DataPacket p;
    QVERIFY(p.fromXml(QStringLiteral(
        "<?xml version=\"1.0\"?>\n<DATAPACKET Version=\"2.0\">\n <METADATA>\n  <FIELDS>\n"
        "   <FIELD attrname=\"id\" fieldtype=\"i2\"/><FIELD attrname=\"d\" fieldtype=\"date\"/>"
        "   <FIELD attrname=\"t\" fieldtype=\"dateTime\"/><FIELD attrname=\"b\" "
        "fieldtype=\"boolean\"/>"
        "   <FIELD attrname=\"memo\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\n  </FIELDS>\n"
        "  <PARAMS LCID=\"2052\"/>\n </METADATA>\n <ROWDATA>\n"
        "  <ROW id=\"7\" d=\"2009-03-07\" t=\"2009-03-07 13:05:09\" b=\"true\" memo=\"m\"/>\n"
        " </ROWDATA>\n</DATAPACKET>")));
    QCOMPARE(p.fields().at(0).type, FT::Int32);
    QCOMPARE(p.fields().at(4).type, FT::String);
    const DataPacket::Row row = p.rows().at(0);
    QCOMPARE(p.value(row, QStringLiteral("ID")), QVariant(7));
    QCOMPARE(p.value(row, QStringLiteral("D")), QVariant(QDate(2009, 3, 7)));
    QCOMPARE(p.value(row, QStringLiteral("t")),
             QVariant(QDateTime(QDate(2009, 3, 7), QTime(13, 5, 9))));
    QCOMPARE(p.value(row, QStringLiteral("b")), QVariant(true));
    QCOMPARE(p.value(row, QStringLiteral("nothing")), QVariant());
    QCOMPARE(p.fieldIndex(QStringLiteral("MEMO")), 4);
}

void DataPacketTest::changeLog_data()
{
    // Script: "+x" insert key x; "m1=x" modify current row 1 to key x; "d1" delete current row 1;
    // "merge". Base packet: unchanged rows a, b.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("log");
    QTest::newRow("unchanged") << ""
                               << "a,b"
                               << "a:0,b:0"
                               << "";
    QTest::newRow("insert") << "+c"
                            << "a,b,c"
                            << "a:0,b:0,c:4"
                            << "3 0 4";
    QTest::newRow("modify keeps order") << "m0=x"
                                        << "x,b"
                                        << "a:1,x:8,b:0"
                                        << "2 1 8";
    QTest::newRow("modify twice") << "m0=x m0=y"
                                  << "y,b"
                                  << "a:1,y:8,b:0"
                                  << "2 1 8";
    QTest::newRow("modify inserted stays inserted") << "+c m2=d"
                                                    << "a,b,d"
                                                    << "a:0,b:0,d:4"
                                                    << "3 0 4";
    QTest::newRow("delete inserted leaves nothing") << "+c d2"
                                                    << "a,b"
                                                    << "a:0,b:0"
                                                    << "";
    QTest::newRow("delete") << "d0"
                            << "b"
                            << "a:2,b:0"
                            << "1 0 2";
    QTest::newRow("delete modified deletes original") << "m0=x d0"
                                                      << "b"
                                                      << "a:2,b:0"
                                                      << "1 0 2";
    QTest::newRow("later rows renumbered") << "m1=y m0=x"
                                           << "x,y"
                                           << "a:1,x:8,b:1,y:8"
                                           << "4 3 8 2 1 8";
    QTest::newRow("inserted after modify renumbered") << "+c m0=x"
                                                      << "x,b,c"
                                                      << "a:1,x:8,b:0,c:4"
                                                      << "4 0 4 2 1 8";
    QTest::newRow("delete modified before others") << "m0=x m1=y d0"
                                                   << "y"
                                                   << "a:2,b:1,y:8"
                                                   << "3 2 8 1 0 2";
    QTest::newRow("merge") << "m0=x +c d1 merge"
                           << "x,c"
                           << "x:0,c:0"
                           << "";
}

void DataPacketTest::changeLog()
{
    QFETCH(QString, script);
    QFETCH(QString, current);
    QFETCH(QString, stored);
    QFETCH(QString, log);
    DataPacket p;
    p.addField(QStringLiteral("k"), FT::String, 10);
    p.addField(QStringLiteral("n"), FT::Int32);
    p.appendRow({QStringLiteral("a"), 1});
    p.appendRow({QStringLiteral("b"), 2});
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QStringLiteral("merge"))
            p.mergeChangeLog();
        else if (step.startsWith(QLatin1Char('+')))
            p.insertRow({step.mid(1), 9});
        else if (step.startsWith(QLatin1Char('m')))
            p.modifyRow(step.mid(1, 1).toInt(), {step.mid(3), 9});
        else
            p.deleteRow(step.mid(1).toInt());
    }
    QCOMPARE(currentKeys(p), current);
    QCOMPARE(storedStates(p), stored);
    QCOMPARE(logText(p), log);
    QCOMPARE(p.changeCount(), log.isEmpty() ? 0 : int(log.count(QLatin1Char(' ')) + 1) / 3);
    QCOMPARE(p.hasChangeLog(), !log.isEmpty());
    // What the server receives is what the client holds.
    DataPacket received;
    QVERIFY(received.fromXml(p.toXml()));
    QCOMPARE(currentKeys(received), current);
    QCOMPARE(storedStates(received), stored);
    QCOMPARE(logText(received), log);
}

void DataPacketTest::refusesBadPackets_data()
{
    QTest::addColumn<QString>("xml");
    const QString head = QStringLiteral(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"n\" fieldtype=\"i4\"/>"
        "</FIELDS>");
    QTest::newRow("not XML") << "lines";
    QTest::newRow("empty") << "";
    QTest::newRow("other root") << "<Request><a>1</a></Request>";
    QTest::newRow("unclosed") << head;
    QTest::newRow("bad number") << head
                                       + "<PARAMS/></METADATA><ROWDATA><ROW n=\"1x\"/>"
                                         "</ROWDATA></DATAPACKET>";
    QTest::newRow("log beyond rows") << head
                                            + "<PARAMS CHANGE_LOG=\"2 0 4\"/></METADATA>"
                                              "<ROWDATA><ROW n=\"1\"/></ROWDATA></DATAPACKET>";
    QTest::newRow("log not triples") << head
                                            + "<PARAMS CHANGE_LOG=\"1 0\"/></METADATA>"
                                              "<ROWDATA><ROW n=\"1\"/></ROWDATA></DATAPACKET>";
    QTest::newRow("row after ROWDATA") << head
                                              + "<PARAMS/></METADATA><ROWDATA><ROW n=\"1\"/>"
                                                "</ROWDATA><ROW n=\"2\"/></DATAPACKET>";
    QTest::newRow("row outside ROWDATA") << head
                                                + "<ROW n=\"1\"/><PARAMS/></METADATA>"
                                                  "<ROWDATA/></DATAPACKET>";
    QTest::newRow("row in a row") << head
                                         + "<PARAMS/></METADATA><ROWDATA><ROW n=\"1\">"
                                           "<ROW n=\"2\"/></ROW></ROWDATA></DATAPACKET>";
    QTest::newRow("field outside FIELDS")
        << "<DATAPACKET><METADATA><FIELD attrname=\"n\" fieldtype=\"i4\"/></METADATA>"
           "<ROWDATA/></DATAPACKET>";
    QTest::newRow("packet in a packet")
        << head + "<PARAMS/></METADATA><ROWDATA/><DATAPACKET/></DATAPACKET>";
    QTest::newRow("unknown row state") << head
                                              + "<PARAMS/></METADATA><ROWDATA><ROW RowState=\"3\" "
                                                "n=\"1\"/></ROWDATA></DATAPACKET>";
    QTest::newRow("row state no number")
        << head
               + "<PARAMS/></METADATA><ROWDATA><ROW RowState=\"x\" "
                 "n=\"1\"/></ROWDATA></DATAPACKET>";
    QTest::newRow("unknown type")
        << "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"n\" fieldtype=\"blob9\"/>"
           "</FIELDS></METADATA><ROWDATA/></DATAPACKET>";
}

void DataPacketTest::refusesBadPackets()
{
    QFETCH(QString, xml);
    DataPacket p = allTypesPacket();
    QVERIFY(!p.fromXml(xml));
    QVERIFY(p.fields().isEmpty());
    QVERIFY(p.rows().isEmpty());
    QVERIFY(!p.hasChangeLog());
}

void DataPacketTest::valuesConvertToFieldType()
{
    DataPacket p;
    p.addField(QStringLiteral("n"), FT::Int32);
    p.addField(QStringLiteral("d"), FT::Date);
    p.addField(QStringLiteral("s"), FT::String);
    p.addField(QStringLiteral("x"), FT::Fixed);
    p.appendRow(
        {QStringLiteral(" 12 "), QStringLiteral("2009/03/07"), 1.5, QStringLiteral("0.30")});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("field n")));
    p.appendRow({QStringLiteral("abc"), QVariant(), true, 2});
    QCOMPARE(p.rows().at(0).values,
             QVariantList({12, QDate(2009, 3, 7), QStringLiteral("1.5"), 0.3}));
    QVERIFY(p.rows().at(1).values.at(0).isNull());
    QCOMPARE(p.rows().at(1).values.at(2), QVariant(QStringLiteral("True")));
}

// A long packet given to a sink piece by piece is the text of the whole packet, in pieces that
// stay small whatever the packet's length.
void DataPacketTest::writerInPiecesMatchesWholeText()
{
    const DataPacket rows = allTypesPacket();
    DataPacket p;
    for (const DataPacket::Field &field : rows.fields())
        p.addField(field.name, field.type, field.width);
    for (int i = 0; i < 20000; ++i)
        p.appendRow(rows.rows().at(i % 2).values);
    p.modifyRow(3, rows.rows().at(0).values);
    p.deleteRow(7);
    p.insertRow(rows.rows().at(1).values);

    QString text;
    qsizetype pieces = 0;
    qsizetype largest = 0;
    DataPacketWriter writer(
        p.fields(),
        [&](QStringView piece) {
            text += piece;
            ++pieces;
            largest = qMax(largest, piece.size());
        },
        p.changeLog());
    for (const DataPacket::Row &row : p.rows())
        writer.writeRow(row.values, row.state);
    QVERIFY(writer.finish().isEmpty());
    QCOMPARE(text, p.toXml());
    QVERIFY(pieces > 10);
    QVERIFY(largest < 64 * 1024);
}

namespace {

// 12,000 rows of every kind of value (long enough to be read in parts at once), with texts that
// repeat down a column, nulls, and rows changed after loading.
const DataPacket &longPacket()
{
    static const DataPacket packet = [] {
        const DataPacket sample = allTypesPacket();
        DataPacket p;
        for (const DataPacket::Field &field : sample.fields())
            p.addField(field.name, field.type, field.width);
        for (int i = 0; i < 12000; ++i) {
            QVariantList values = sample.rows().at(i % 7 == 0 ? 1 : 0).values;
            values[0]
                = i % 3 ? QStringLiteral("仓库%1").arg(i % 5) : QStringLiteral("<&%1>").arg(i);
            values[1] = i;
            values[3] = i / 8.0;
            values[6] = QDateTime(QDate(2020, 1, 1).addDays(i % 900), QTime(i % 24, 0));
            p.appendRow(values);
        }
        p.modifyRow(9000, sample.rows().at(1).values);
        p.deleteRow(17);
        p.insertRow(sample.rows().at(0).values);
        return p;
    }();
    return packet;
}

// Same fields, rows (their states, and values of the same types) and change log.
void compareContent(const DataPacket &a, const DataPacket &b)
{
    QCOMPARE(a.toXml(), b.toXml());
    QCOMPARE(a.rows().size(), b.rows().size());
    for (qsizetype r = 0; r < a.rows().size(); ++r) {
        QCOMPARE(a.rows().at(r).state, b.rows().at(r).state);
        for (qsizetype f = 0; f < a.fields().size(); ++f) {
            const QVariant x = a.rows().at(r).values.at(f);
            const QVariant y = b.rows().at(r).values.at(f);
            QVERIFY2(x.typeId() == y.typeId() && x == y,
                     qPrintable(QStringLiteral("row %1 field %2").arg(r).arg(f)));
        }
    }
}

// The text of a packet of text and integer fields as Qt's XML writer writes all of it.
QString xmlWriterText(const DataPacket &p)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>");
    QXmlStreamWriter w(&out);
    w.writeStartElement("DATAPACKET");
    w.writeAttribute("Version", "2.0");
    w.writeStartElement("METADATA");
    w.writeStartElement("FIELDS");
    for (const DataPacket::Field &field : p.fields()) {
        w.writeStartElement("FIELD");
        w.writeAttribute("attrname", field.name);
        w.writeAttribute("fieldtype", DataPacket::typeName(field.type));
        if (field.type == FT::String)
            w.writeAttribute("WIDTH", QString::number(field.width));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement("PARAMS");
    QStringList log;
    for (int n : p.changeLog())
        log << QString::number(n);
    if (!log.isEmpty())
        w.writeAttribute("CHANGE_LOG", log.join(' '));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement("ROWDATA");
    for (const DataPacket::Row &row : p.rows()) {
        w.writeStartElement("ROW");
        if (row.state != DataPacket::Unchanged)
            w.writeAttribute("RowState", QString::number(row.state));
        for (int i = 0; i < p.fields().size(); ++i) {
            if (!row.values.at(i).isNull())
                w.writeAttribute(DataPacket::attributeName(p.fields().at(i).name),
                                 row.values.at(i).toString());
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    return out;
}

} // namespace

void DataPacketTest::longPacketReadsAsAWhole_data()
{
    // Something put in the text before a row three quarters down the rows, or that row replaced.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("ok");
    QTest::newRow("as written") << QString() << QString() << true;
    QTest::newRow("attributes in another order")
        << QString() << QStringLiteral("<ROW 数量=\"2.5\" 审核=\"TRUE\" ID=\"7\" 名称=\"x\"/>")
        << true;
    QTest::newRow("an unknown attribute")
        << QString() << QStringLiteral("<ROW 名称=\"x\" other=\"1\"/>") << true;
    QTest::newRow("white space and text between rows")
        << QStringLiteral("\n  text  \n") << QString() << true;
    QTest::newRow("a row in a comment")
        << QStringLiteral("<!-- <ROW 名称=\"y\"/> -->") << QString() << true;
    QTest::newRow("a row in a processing instruction")
        << QStringLiteral("<?note <ROW 名称=\"y\"/> ?>") << QString() << true;
    QTest::newRow("a row state") << QString() << QStringLiteral("<ROW RowState=\"4\" 名称=\"x\"/>")
                                 << true;
    QTest::newRow("an element named like a row") << QStringLiteral("<ROWS/>") << QString() << true;
    QTest::newRow("a bad number") << QString() << QStringLiteral("<ROW ID=\"1x\"/>") << false;
    QTest::newRow("a bad row state")
        << QString() << QStringLiteral("<ROW RowState=\"3\" ID=\"1\"/>") << false;
    QTest::newRow("a row in a row")
        << QString() << QStringLiteral("<ROW ID=\"1\"><ROW ID=\"2\"/></ROW>") << false;
    QTest::newRow("a row in another element")
        << QString() << QStringLiteral("<X><ROW ID=\"2\"/></X>") << false;
    QTest::newRow("an unclosed row") << QString() << QStringLiteral("<ROW ID=\"1\">") << false;
    QTest::newRow("a second ROWDATA") << QStringLiteral("</ROWDATA><ROWDATA>") << QString() << true;
    QTest::newRow("an undeclared entity")
        << QString() << QStringLiteral("<ROW 名称=\"&nothing;\"/>") << false;
}

// A long packet reads as the same packet as when it is read as one piece (a comment before its
// root makes the reading take the whole text at once), right or wrong.
void DataPacketTest::longPacketReadsAsAWhole()
{
    QFETCH(QString, before);
    QFETCH(QString, replacement);
    QFETCH(bool, ok);
    const DataPacket &written = longPacket();
    QString xml = written.toXml();
    QVERIFY(xml.size() > 1000000);
    qsizetype at = -1;
    for (int i = 0; i < written.rows().size() * 3 / 4; ++i)
        at = xml.indexOf(QStringLiteral("<ROW"), at + 1);
    if (!replacement.isEmpty())
        xml.replace(at, xml.indexOf(QStringLiteral("/>"), at) + 2 - at, replacement);
    xml.insert(at, before);

    DataPacket whole = allTypesPacket();
    QString commented = xml;
    commented.insert(xml.indexOf(QStringLiteral("<DATAPACKET")),
                     QStringLiteral("<!-- the whole text -->"));
    QCOMPARE(whole.fromXml(commented), ok);
    DataPacket read = allTypesPacket();
    QCOMPARE(read.fromXml(xml), ok);
    compareContent(read, whole);
    if (before.isEmpty() && replacement.isEmpty())
        compareContent(read, written);
}

void DataPacketTest::textAsTheXmlWriterWritesIt_data()
{
    QTest::addColumn<DataPacket>("packet");
    DataPacket empty;
    empty.addField(QStringLiteral("名称"), FT::String, 8);
    QTest::newRow("no rows") << empty;
    // The names of the packet before, with another width and another type: heads of their own.
    DataPacket wider;
    wider.addField(QStringLiteral("名称"), FT::String, 9);
    QTest::newRow("no rows, a wider field") << wider;
    DataPacket retyped;
    retyped.addField(QStringLiteral("名称"), FT::Int32);
    QTest::newRow("no rows, another type") << retyped;

    // Every UTF-16 code unit in a value, markup and control characters among them, and a pair.
    DataPacket all;
    all.addField(QStringLiteral("编号"), FT::Int32);
    all.addField(QStringLiteral("名称"), FT::String, 256);
    all.addField(QStringLiteral("unit price"), FT::String, 256);
    for (int first = 0; first < 0x10000; first += 256) {
        QString text;
        for (int c = first; c < first + 256; ++c)
            text += QChar(char16_t(c));
        all.appendRow(
            {first, text, first % 512 ? QVariant(QStringLiteral("\U00020000")) : QVariant()});
    }
    QTest::newRow("every character") << all;

    DataPacket edited = all;
    edited.modifyRow(1, {7, QStringLiteral("改\r\n<&>\""), QVariant()});
    edited.deleteRow(2);
    edited.insertRow({8, QString(), QStringLiteral("\t")});
    QTest::newRow("row states and change log") << edited;
}

// Rows written by hand are the text that Qt's XML writer gives for the same packet.
void DataPacketTest::textAsTheXmlWriterWritesIt()
{
    QFETCH(DataPacket, packet);
    QCOMPARE(packet.toXml(), xmlWriterText(packet));
}

QTEST_GUILESS_MAIN(DataPacketTest)
#include "tst_datapacket.moc"

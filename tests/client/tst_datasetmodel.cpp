/*
 * Checks the table model that holds a server's data packet for the client's grids. Most tests load
 * the same two-line packet as XML, then look at the model from both ends: what a view sees through
 * columns and display text, and what the server would read from the XML sent back. Editing tests
 * switch edit mode on first, since a freshly loaded model refuses changes. The change log ties the
 * two ends together, because it tells the server whether and how the lines were altered.
 */
#include "datapacket.h"
#include "datasetmodel.h"

#include <QDate>
#include <QTest>

using namespace Common;
using namespace Client;

namespace {

// Lines of a document as the server sends them: no change log.
QString linesPacket()
{
    DataPacket packet;
    packet.addField("物料编号", DataPacket::FieldType::Int32);
    packet.addField("货号", DataPacket::FieldType::String, 30);
    packet.addField("净重", DataPacket::FieldType::Double);
    packet.addField("日期", DataPacket::FieldType::Date);
    packet.addField("Price", DataPacket::FieldType::Double);
    packet.appendRow({1001, "TB-1", 2.5, QDate(2026, 3, 1), 10.0});
    // The null date and price are there on purpose: they show how missing values are displayed and
    // left out of a record.
    packet.appendRow({1002, "RD-7", 0.125, QVariant(), QVariant()});
    return packet.toXml();
}

// What the server's packet reader makes of what the client sends back.
DataPacket serverRead(const DataSetModel &model)
{
    // Going through XML and a fresh packet shows what survives the transfer, not what the model
    // holds in memory.
    DataPacket packet;
    const bool ok = packet.fromXml(model.toXml());
    Q_ASSERT(ok);
    return packet;
}

} // namespace

class TestDataSetModel : public QObject
{
    Q_OBJECT

private slots:
    void showsVisibleFieldsAndReadsAllByName()
    {
        DataSetModel model;
        QVERIFY(model.loadXml(linesPacket()));
        // Field names are matched without regard to ASCII case, so "PRICE" hides the field "Price"
        // and three of the five columns remain.
        model.hideFields({"物料编号", "PRICE"});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("货号"));
        // Column numbers count visible fields alone. A hidden field has -1, and 净重 is column 1
        // because 物料编号 before it is hidden.
        QCOMPARE(model.columnOfField("物料编号"), -1);
        QCOMPARE(model.columnOfField("净重"), 1);
        // hidden fields stay readable, names ignore ASCII case
        QCOMPARE(model.value(0, "price").toDouble(), 10.0);
        QCOMPARE(model.text(1, "物料编号"), QString("1002"));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString("0.125"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString("2026-03-01"));
        QCOMPARE(model.data(model.index(1, 2)).toString(), QString());
        QVERIFY(model.record(1).contains("货号"));
        // A record leaves out fields whose value is null, as the date of the second line is.
        QVERIFY(!model.record(1).contains("日期"));

        // hiding survives a reload; showing brings the column back
        QVERIFY(model.loadXml(linesPacket()));
        // The hidden fields are remembered across loads, so a screen can hide them once and query
        // again.
        QCOMPARE(model.columnCount(), 3);
        model.setFieldVisible("Price", true);
        QCOMPARE(model.columnCount(), 4);
    }

    // Prices and unit costs per gram show the decimals they have, four at most, never the raw
    // double; other figures show as stored.
    void pricesShowUpToFourDecimals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        // The field's name decides the format. Prices are rounded to four decimals without
        // padding: 0.033 does not become 0.0330, and 12.0 shows as 12.
        QTest::newRow("long price") << "单价" << 0.0596190476190476 << "0.0596";
        QTest::newRow("three decimals") << "货价" << 0.033 << "0.033";
        QTest::newRow("whole price") << "报价" << 12.0 << "12";
        QTest::newRow("rounded up") << "成本单价" << 0.03335 << "0.0334";
        QTest::newRow("weight") << "净重" << 0.125 << "0.125";
    }
    void pricesShowUpToFourDecimals()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QString, shown);
        DataPacket packet;
        packet.addField(field, DataPacket::FieldType::Double);
        packet.appendRow({value});
        DataSetModel model;
        // Rounding belongs to the display text. The value read by name must stay exact, or sending
        // the lines back would alter prices.
        model.setPacket(packet);
        QCOMPARE(model.data(model.index(0, 0)).toString(), shown);
        QCOMPARE(model.value(0, field).toDouble(), value); // the value itself is kept
    }

    void textThatIsNoPacketGivesAnEmptyDataset()
    {
        DataSetModel model;
        // A good packet is loaded first to show that a failed load empties the model instead of
        // leaving the old rows in place.
        QVERIFY(model.loadXml(linesPacket()));
        QVERIFY(!model.loadXml("<Request><RecordCount>3</RecordCount></Request>"));
        QVERIFY(!model.isActive());
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.loadXml("garbage"));
    }

    // Lines loaded and sent back untouched read as unchanged; every kind of edit as changed.
    void changeLogTellsTheServerWhetherLinesChanged_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("currentRows");
        // The edit "none" matches no branch of the test, so the model goes back exactly as it was
        // loaded.
        QTest::newRow("untouched") << "none" << false << 2;
        QTest::newRow("value changed") << "modify" << true << 2;
        QTest::newRow("line added") << "append" << true << 3;
        QTest::newRow("line deleted") << "delete" << true << 1;
        QTest::newRow("changes accepted") << "merge" << false << 2;
    }

    void changeLogTellsTheServerWhetherLinesChanged()
    {
        QFETCH(QString, edit);
        QFETCH(bool, changed);
        QFETCH(int, currentRows);
        DataSetModel model;
        QVERIFY(model.loadXml(linesPacket()));
        model.setEditable(true);
        if (edit == "modify") {
            // Views hand over edited text; the model turns it into the field's own type, here a
            // double.
            QVERIFY(model.setData(model.index(0, model.columnOfField("净重")), "3.75"));
            QCOMPARE(model.value(0, "净重").toDouble(), 3.75);
        } else if (edit == "append") {
            // The return value is the new line's row number, 2 after the two loaded lines.
            QCOMPARE(model.appendRecord({{"物料编号", "1003"}, {"货号", "BL-2"}}), 2);
            QCOMPARE(model.value(2, "物料编号").toInt(), 1003);
        } else if (edit == "delete") {
            QVERIFY(model.removeRows(0, 1));
            QCOMPARE(model.text(0, "货号"), QString("RD-7"));
        } else if (edit == "merge") {
            QVERIFY(model.setValue(1, "货号", "RD-8"));
            // Merging keeps the changed value but drops the log, so the lines read as unchanged
            // with both rows still current.
            model.mergeChangeLog();
        }
        QCOMPARE(model.hasChanges(), changed);
        // The model's own answer and the server's reading must agree; checking just one would miss
        // a log lost in the XML.
        const DataPacket read = serverRead(model);
        QCOMPARE(read.hasChangeLog(), changed);
        QCOMPARE(read.currentRows().size(), currentRows);
    }

    void editsNeedEditModeAndFittingValues()
    {
        DataSetModel model;
        QVERIFY(model.loadXml(linesPacket()));
        const QModelIndex weight = model.index(0, model.columnOfField("净重"));
        QVERIFY(!(model.flags(weight) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(weight, "1"));
        QVERIFY(!model.removeRows(0, 1));

        model.setEditable(true);
        model.setReadOnlyFields({"货号"});
        QVERIFY(!model.setData(model.index(0, model.columnOfField("货号")), "X"));
        // Each refused call has its own reason: text that is no number, an impossible date, an
        // unknown field, and row 5 of a two-line model.
        QVERIFY(!model.setValue(0, "净重", "二点五"));
        QVERIFY(!model.setValue(0, "日期", "2026-13-45"));
        QVERIFY(!model.setValue(0, "没有的列", "1"));
        QVERIFY(!model.setValue(5, "净重", "1"));
        // A refused edit must leave no trace in the log, or the server would take the lines as
        // changed.
        QVERIFY(!model.hasChanges());

        QVERIFY(model.setValue(0, "日期", "2026/04/02"));
        QCOMPARE(model.value(0, "日期").toDate(), QDate(2026, 4, 2));
        // Empty text clears a number to null rather than to zero, and this counts as a change.
        QVERIFY(model.setValue(0, "净重", ""));
        QVERIFY(model.value(0, "净重").isNull());
        QVERIFY(model.hasChanges());
    }

    // A line changed and then deleted leaves one deletion of the original line in the log.
    void changedThenDeletedLineReadsAsDeleted()
    {
        DataSetModel model;
        QVERIFY(model.loadXml(linesPacket()));
        model.setEditable(true);
        QVERIFY(model.setValue(1, "净重", "9"));
        QVERIFY(model.deleteRecord(1));
        const DataPacket read = serverRead(model);
        QCOMPARE(read.currentRows().size(), 1);
        // The earlier change must not remain as a second entry beside the deletion.
        QCOMPARE(read.changeCount(), 1);
        int deleted = 0;
        for (const DataPacket::Row &row : read.rows())
            deleted += (row.state & DataPacket::Deleted) ? 1 : 0;
        QCOMPARE(deleted, 1);
    }
};

QTEST_MAIN(TestDataSetModel)

#include "tst_datasetmodel.moc"

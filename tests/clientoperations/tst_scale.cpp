// The scale frames, the port table, the port search and a scale port read through a
// pseudo-terminal pair standing in for the scale.
#include "clientapp.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "portsearchdialog.h"
#include "ptypair.h"
#include "scaleframe.h"
#include "scaleport.h"
#include "weighingboard.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Common;
using namespace Client;

// Checks the path a weight takes from raw serial bytes to an order line: bytes are joined into
// frames, a frame is parsed into grams, and the grams pick a line. The first three stages are
// table-driven, each with its own data method, so a new case is one more row. The port tests then
// cover how a COM name becomes a device path and how the search walks down those names, with a
// probe function in place of real devices. The last test runs table, probe, port and parser
// together. The port table is shared static state, so it is reset between tests.
class ScaleTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one. An
    // empty list drops the paths a test has set, so the next test starts from the default table.
    void cleanup() { ScalePortTable::setConfiguredPaths({}); }

    void parseFrame_data();
    void parseFrame();
    void frameBuffer_data();
    void frameBuffer();
    void matchingLine_data();
    void matchingLine();
    void portTable();
    void searchFindsHighestAnsweringPort();
    void searchWithoutPortsAndCancel();
    void searchFallbackAfterAWholeSearch();
    void portReadsSplitFramesFromPseudoTerminal();
};

// A frame is valid only with a stable start (ST,NT in either case) and a plus sign. The unit
// decides the factor: 1.234 kg becomes 1234 g, while 250.0 g stays 250.
void ScaleTest::parseFrame_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("grams");

    QTest::newRow("kilograms") << "ST,NT,+  1.234kg" << true << 1234.0;
    QTest::newRow("lower case start, grams, trailing blank") << "st,nt,+  250.0g " << true << 250.0;
    QTest::newRow("unit KG any case") << "ST,NT,+0001.50KG" << true << 1500.0;
    QTest::newRow("text after the unit ignored") << "ST,NT,+   12.5g  xyz" << true << 12.5;
    // An unreadable weight still gives a valid reading, of 0 g, unlike a wrong start or sign,
    // which makes the reading invalid.
    QTest::newRow("weight not a number counts 0") << "ST,NT,+ abcdefkg" << true << 0.0;
    // With no unit in the frame the number is taken as grams: 3.5 stays 3.5.
    QTest::newRow("frame ends inside the weight") << "ST,NT,+  3.5" << true << 3.5;
    QTest::newRow("minus sign") << "ST,NT,-  1.234kg" << false << 0.0;
    QTest::newRow("unstable") << "US,NT,+  1.234kg" << false << 0.0;
    QTest::newRow("garbage") << "\x01\x02garbage" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void ScaleTest::parseFrame()
{
    QFETCH(QString, frame);
    QFETCH(bool, valid);
    QFETCH(double, grams);
    const ScaleReading reading = ScaleReading::parse(frame);
    QCOMPARE(reading.valid, valid);
    // The grams of an invalid reading are not checked, so the 0.0 in those rows is only a filler
    // for the column.
    if (valid)
        QCOMPARE(reading.grams, grams);
}

// Each row gives the bytes as the port might deliver them and the frames that must come out. Bytes
// after the last finished frame are not expected in the result: they stay pending in the buffer.
void ScaleTest::frameBuffer_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("frames");

    QTest::newRow("one whole frame")
        << QList<QByteArray>{"ST,NT,+  1.234kg\r\n"} << QStringList{"ST,NT,+  1.234kg"};
    QTest::newRow("split inside the weight")
        << QList<QByteArray>{"ST,NT,+  1.", "234kg\r\n"} << QStringList{"ST,NT,+  1.234kg"};
    // The CR already ends the first frame, so the LF opening the next read must not add an empty
    // one. The trailing "ST,N" is an unfinished frame and does not appear.
    QTest::newRow("split between CR and LF, two frames in one read")
        << QList<QByteArray>{"ST,NT,+  1.000kg\r", "\nST,NT,+  2.000kg\r\nST,N"}
        << QStringList{"ST,NT,+  1.000kg", "ST,NT,+  2.000kg"};
    // Without line ends a reading has to be closed by its own layout. Each one here is 16
    // characters long with its unit: 7 up to the sign, then 9 for blanks, number and unit, as in "
    // 1.000kg" or "  250.0 g".
    QTest::newRow("readings without line ends, split anywhere")
        << QList<QByteArray>{"ST,NT,+  1.000kgst,nt", ",+  250.0 gUS,NT,+  3.000kg\r\n"}
        << QStringList{"ST,NT,+  1.000kg", "st,nt,+  250.0 g", "US,NT,+  3.000kg"};
    QTest::newRow("text after the unit comes as its own line")
        << QList<QByteArray>{"ST,NT,+  1.000kg  #7\r\n"} << QStringList{"ST,NT,+  1.000kg", "  #7"};
    // The length is passed because the constructor would otherwise stop at the zero byte: 16
    // characters of reading, the zero and 4 of "junk" make 21. The junk has no end yet and stays
    // pending.
    QTest::newRow("zero byte ends a frame")
        << QList<QByteArray>{QByteArray("ST,NT,+ 250.0 g \0junk", 21)}
        << QStringList{"ST,NT,+ 250.0 g "};
    // Cutting the stream by length alone would carry the one-byte offset through all six readings,
    // so the buffer has to find the start of a reading again.
    QTest::newRow("stray byte before readings without line ends")
        << QList<QByteArray>{"\xffST,NT,+  1.000kgST,NT,+  2.000kgST,NT,+",
                             "  3.000kgST,NT,+  4.000kgST,NT,+  5.000kgST,NT,+  6.000kg"}
        << QStringList{"ST,NT,+  1.000kg",
                       "ST,NT,+  2.000kg",
                       "ST,NT,+  3.000kg",
                       "ST,NT,+  4.000kg",
                       "ST,NT,+  5.000kg",
                       "ST,NT,+  6.000kg"};
    // A new start inside an unfinished weight discards the unfinished part. Joined together, the
    // two would give a wrong weight.
    QTest::newRow("a reading cut off in its weight, then a whole one")
        << QList<QByteArray>{"ST,NT,+  2", "ST,NT,+  20.41g \r\n"}
        << QStringList{"ST,NT,+  20.41g "};
    // The cut-off part has 14 characters, so the "st" of the next reading fills the two places of
    // the unit and makes 16. Length alone therefore must not close a frame. The new start counts
    // in lower case too.
    QTest::newRow("a reading cut off where its unit would start, then a whole one")
        << QList<QByteArray>{"ST,NT,+  20.41", "st,nt,+  20.41g \r\n"}
        << QStringList{"st,nt,+  20.41g "};
    QTest::newRow("readings without line ends, one cut off between them")
        << QList<QByteArray>{"ST,NT,+  1.000kgST,NT,+  0.", "ST,NT,+  2.000kgST,NT,+  3.000kg"}
        << QStringList{"ST,NT,+  1.000kg", "ST,NT,+  2.000kg", "ST,NT,+  3.000kg"};
    // Here "ST," is followed by a line end and never becomes a full start, so the text before it
    // is kept: 13 + 3 characters come out as one frame.
    QTest::newRow("a cut-off reading ended by a line end stays a frame of its own")
        << QList<QByteArray>{"ST,NT,+  20.4ST,\r\nST,NT,+  20.41g \r\n"}
        << QStringList{"ST,NT,+  20.4ST,", "ST,NT,+  20.41g "};
    // Noise without an end is thrown away in blocks of MaxFrameLength, which bounds the buffer.
    // The remainder of the 200 bytes comes out as a frame once the line end arrives.
    QTest::newRow("endless noise is dropped")
        << QList<QByteArray>{QByteArray(200, 'x'), "\nST,NT,+    5.0g\n"}
        << QStringList{QString(200 % ScaleFrameBuffer::MaxFrameLength, QLatin1Char('x')),
                       "ST,NT,+    5.0g"};
}

// The frames do not depend on how the port splits the bytes: each row is read in its own
// reads, byte by byte, and in two reads split at every place.
void ScaleTest::frameBuffer()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, frames);
    const auto framesOf = [](const QList<QByteArray> &chunks) {
        // A new buffer for each call, so no pending bytes carry over from one way of splitting to
        // the next.
        ScaleFrameBuffer buffer;
        QStringList got;
        for (const QByteArray &chunk : chunks) {
            got += buffer.feed(chunk);
            // The limit is checked after each read, since a buffer that grows and shrinks again
            // would still give the right frames. The marker text equals no expected list and so
            // fails the comparison.
            if (buffer.pending().size() > ScaleFrameBuffer::MaxFrameLength)
                return QStringList{QStringLiteral("<buffer grew>")};
        }
        return got;
    };
    QCOMPARE(framesOf(reads), frames);
    const QByteArray stream = reads.join();
    QList<QByteArray> bytes;
    for (const char c : stream)
        bytes.append(QByteArray(1, c));
    QCOMPARE(framesOf(bytes), frames);
    for (int at = 1; at < stream.size(); ++at)
        QCOMPARE(framesOf({stream.left(at), stream.mid(at)}), frames);
}

// The expected number is the row index counted from 0, not the 物料编号, which starts at 1; -1 means
// no line matches.
void ScaleTest::matchingLine_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("line");

    // Lines: pigment 12.5, filler 500, filler 510, filler 15, pigment 1, pigment 0.2; the
    // empty drift 1 g.
    QTest::newRow("pigment low edge") << "ST,NT,+  12.45g" << 0;
    QTest::newRow("pigment high edge") << "ST,NT,+  12.55g" << 0;
    QTest::newRow("past the pigment, within 20 g of the small filler") << "ST,NT,+  12.65g" << 3;
    QTest::newRow("no line within range") << "ST,NT,+  0.300kg" << -1;
    QTest::newRow("filler low edge") << "ST,NT,+  0.480kg" << 1;
    QTest::newRow("two lines fit: the first") << "ST,NT,+  505.0g" << 1;
    // 525 is 25 g from the 500 g filler but 15 g from the 510 g one, so only the latter is within
    // 20 g.
    QTest::newRow("only the second fits") << "ST,NT,+  0.525kg" << 2;
    QTest::newRow("filler out of range") << "ST,NT,+  0.531kg" << -1;
    // An empty scale matches nothing, however near a line's planned weight is to 0.
    QTest::newRow("not a number counts 0") << "ST,NT,+ ------g" << -1;
    QTest::newRow("empty scale") << "ST,NT,+  0.000kg" << -1;
    QTest::newRow("empty scale's drift") << "ST,NT,+    0.8g" << -1;
    // Above the drift the fillers count again. The 15 g filler is 13.9 g away and stands before
    // the 1 g pigment, so the first fitting line is row 3.
    QTest::newRow("just above the drift") << "ST,NT,+    1.1g" << 3;
    // A small pigment is weighed above half its planned weight, even within the drift.
    QTest::newRow("1 g pigment, low edge") << "ST,NT,+    0.9g" << 4;
    QTest::newRow("1 g pigment, at the drift") << "ST,NT,+    1.0g" << 4;
    QTest::newRow("0.2 g pigment") << "ST,NT,+    0.2g" << 5;
    QTest::newRow("0.2 g pigment, half of it is empty") << "ST,NT,+    0.1g" << -1;
    QTest::newRow("drift of an empty scale") << "ST,NT,+    0.5g" << -1;
}

void ScaleTest::matchingLine()
{
    QFETCH(QString, frame);
    QFETCH(int, line);
    DataPacket packet;
    packet.addField(QStringLiteral("物料编号"), DataPacket::FieldType::Int32);
    packet.addField(QStringLiteral("分类"), DataPacket::FieldType::String, 20);
    packet.addField(QStringLiteral("净重"), DataPacket::FieldType::Double);
    packet.appendRow({1, QStringLiteral("颜料"), 12.5});
    packet.appendRow({2, QStringLiteral("填料"), 500.0});
    packet.appendRow({3, QStringLiteral("填料"), 510.0});
    packet.appendRow({4, QStringLiteral("填料"), 15.0});
    packet.appendRow({5, QStringLiteral("颜料"), 1.0});
    packet.appendRow({6, QStringLiteral("颜料"), 0.2});
    DataSetModel lines;
    lines.setPacket(packet);
    const ScaleReading reading = ScaleReading::parse(frame);
    QVERIFY(reading.valid);
    // The drift is passed in as 1 g, so the result does not depend on the settings file.
    QCOMPARE(WeighingBoard::matchingLine(lines, reading.grams, 1.0), line);
}

void ScaleTest::portTable()
{
    QCOMPARE(ScalePortTable::portNumber(QStringLiteral("COM12")), 12);
    QCOMPARE(ScalePortTable::portNumber(QStringLiteral("LPT1")), 0);
    QCOMPARE(ScalePortTable::devicePath(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    // Configured paths are numbered from COM2: the first is COM2, the second COM3, and a name past
    // the end of the list has an empty path.
    ScalePortTable::setConfiguredPaths({QStringLiteral("/dev/a"), QStringLiteral("/dev/b")});
    QCOMPARE(ScalePortTable::devicePath(QStringLiteral("COM2")), QStringLiteral("/dev/a"));
    QCOMPARE(ScalePortTable::devicePath(QStringLiteral("COM3")), QStringLiteral("/dev/b"));
    QVERIFY(ScalePortTable::devicePath(QStringLiteral("COM4")).isEmpty());
    QVERIFY(!probeSerialPort(QStringLiteral("COM4")));
    QVERIFY(!probeSerialPort(QStringLiteral("COM2"))); // no such device

    // The setting in the settings file beside the program.
    ScalePortTable::setConfiguredPaths({});
    // The settings file goes to a temporary folder, removed when the test ends, so no real
    // settings are read or overwritten.
    QTemporaryDir dir;
    ClientApp::startUp(dir.filePath(QStringLiteral("palvora")));
    QFile ini(ClientApp::settingsFilePath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Scale]\nScalePorts=/dev/ttyACM0; /dev/ttyACM1\n");
    ini.close();
    QCOMPARE(ScalePortTable::configuredPaths(), (QStringList{"/dev/ttyACM0", "/dev/ttyACM1"}));
    QCOMPARE(ScalePortTable::devicePath(QStringLiteral("COM3")), QStringLiteral("/dev/ttyACM1"));
    QCOMPARE(ScaleSettings::emptyDrift(), 1.0); // not set
    // Opening with WriteOnly empties the file, so each round holds this one key, and the new value
    // must be seen without a restart. Zero is a legal drift; a negative value or text falls back
    // to 1 g. The first pair names its type because the list's type is deduced from it.
    for (const auto &[value, drift] :
         {std::pair{"2.5", 2.5}, {"0", 0.0}, {"-1", 1.0}, {"x", 1.0}}) {
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Scale]\nEmptyDrift=") + value + "\n");
        ini.close();
        QCOMPARE(ScaleSettings::emptyDrift(), drift);
    }
}

// The search runs downwards from COM64 and stops at the first answer. COM5 would answer too, but
// is never tried because COM7 comes first.
void ScaleTest::searchFindsHighestAnsweringPort()
{
    QStringList tried;
    PortSearchDialog dialog;
    dialog.setProbe([&tried](const QString &name) {
        tried.append(name);
        return name == QStringLiteral("COM7") || name == QStringLiteral("COM5");
    });
    dialog.searchPorts();
    QVERIFY(dialog.found());
    QCOMPARE(dialog.foundPort(), QStringLiteral("COM7"));
    QCOMPARE(tried.first(), QStringLiteral("COM64"));
    QCOMPARE(tried.last(), QStringLiteral("COM7"));
    QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("成功检测到串口硬件...COM7"));
}

void ScaleTest::searchWithoutPortsAndCancel()
{
    QStringList tried;
    PortSearchDialog dialog;
    dialog.setProbe([&](const QString &name) {
        tried.append(name);
        return false;
    });
    dialog.searchPorts();
    QCOMPARE(tried.size(), 63); // COM64 down to COM2; COM1 is never tried
    QCOMPARE(tried.last(), QStringLiteral("COM2"));
    QVERIFY(!dialog.found());
    QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("未能检测到串口硬件..."));
    QCOMPARE(dialog.okButton()->text(), QStringLiteral("重新搜索"));

    // "取消" during a search stops it after the port being tried.
    tried.clear();
    dialog.setProbe([&](const QString &name) {
        tried.append(name);
        // The click arrives while the search is still running, from inside its own probe. The same
        // button cancels during a search and starts a new one afterwards.
        if (name == QStringLiteral("COM60"))
            dialog.okButton()->click();
        return false;
    });
    dialog.okButton()->click(); // "重新搜索"
    QCOMPARE(tried.last(), QStringLiteral("COM60"));
    QCOMPARE(dialog.okButton()->text(), QStringLiteral("重新搜索"));
}

// The fallback names a port only when a whole search found none, not after 取消.
void ScaleTest::searchFallbackAfterAWholeSearch()
{
    int fallbacks = 0;
    PortSearchDialog dialog;
    dialog.setFallback([&fallbacks] {
        ++fallbacks;
        return QStringLiteral("COM3");
    });
    dialog.setProbe([&dialog](const QString &name) {
        if (name == QStringLiteral("COM60"))
            dialog.okButton()->click(); // 取消
        return false;
    });
    dialog.searchPorts();
    QVERIFY(!dialog.found());
    QCOMPARE(fallbacks, 0);

    // The same dialog searches again after a cancel. This probe rejects COM3 as well, so the port
    // named by the fallback is accepted without being probed.
    dialog.setProbe([](const QString &) { return false; });
    dialog.searchPorts();
    QCOMPARE(fallbacks, 1);
    QVERIFY(dialog.found());
    QCOMPARE(dialog.foundPort(), QStringLiteral("COM3"));
    QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("成功检测到串口硬件...COM3"));
}

void ScaleTest::portReadsSplitFramesFromPseudoTerminal()
{
    PtyPair pty;
    QVERIFY(!pty.slavePath.isEmpty());
    // The slave end becomes COM2, the first configured name, so the probe and the port open it as
    // they would a real device.
    ScalePortTable::setConfiguredPaths({pty.slavePath});
    QVERIFY(probeSerialPort(QStringLiteral("COM2")));

    ScalePort port(QStringLiteral("COM2"));
    QVERIFY(port.start());
    // The spy is attached before anything is written, so no frame can be missed.
    QSignalSpy frames(&port, &ScalePort::frameReceived);
    QVERIFY(pty.write("ST,NT,+  1."));
    // Runs the event loop so that the first half is read by itself. Without the pause both writes
    // could arrive in one read and the joining of a split frame would go untested.
    QTest::qWait(50);
    QVERIFY(pty.write("234kg\r\nST,NT,+ 250.0 g\r\n"));
    QTRY_COMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0).at(0).toString(), QStringLiteral("ST,NT,+  1.234kg"));
    QCOMPARE(ScaleReading::parse(frames.at(1).at(0).toString()).grams, 250.0);
    port.stop();
    QVERIFY(!port.isOpen());
}

QTEST_MAIN(ScaleTest)
#include "tst_scale.moc"

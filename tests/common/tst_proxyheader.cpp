/*
 * Checks that a PROXY protocol header, in its text or binary form, is recognised and measured at
 * the head of a byte stream, and that an address is found in a comma-separated list. Rows built
 * from a shared signature and shared address blocks go through the parser, and length and source
 * are compared just for complete headers. Growing prefixes of valid headers then pin the line
 * between unfinished and broken input. A narrower check asks whether a stream starts with a header
 * at all.
 */
#include "proxyheader.h"

#include <QByteArray>
#include <QTest>

using namespace Common;

namespace {

using Status = ProxyHeader::Status;

// The length is passed because the fifth byte is NUL, at which the constructor would otherwise
// stop and keep 4 bytes of the 12.
const QByteArray Signature = QByteArray("\r\n\r\n\0\r\nQUIT\n", 12);

// A binary header as HAProxy's send-proxy-v2 writes it: command byte, family byte, block.
QByteArray binary(char command, char family, const QByteArray &block)
{
    // The block length takes two bytes, high byte first: 216 becomes 00 D8. It is computed from
    // the block given, so a row that needs a wrong length patches or cuts the result.
    return Signature + command + family + char(block.size() >> 8) + char(block.size() & 0xFF)
           + block;
}

// 192.0.2.1:56324 -> 198.51.100.2:2110.
const QByteArray Inet4Block = QByteArray::fromHex("c0000201c6336402dc04083e");
const QByteArray Inet6Block = QByteArray::fromHex("20010db8000000000000000000000001"
                                                  "20010db8000000000000000000000002"
                                                  "dc04083e");

} // namespace

// QtTest keeps row values as QVariant, so the enum must be declared to the meta-type system, at
// global scope, before a column or a QFETCH uses it.
Q_DECLARE_METATYPE(Common::ProxyHeader::Status)

// The PROXY protocol header that a load balancer puts before a client's stream.
class ProxyHeaderTest : public QObject
{
    Q_OBJECT

private slots:
    void headers_data();
    void headers();
    void byteByByte();
    void begins_data();
    void begins();
    void listedAddresses();
};

// Where the status is not Complete, the length 0 and the empty source are fillers that headers
// does not compare.
void ProxyHeaderTest::headers_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("source");

    const QByteArray tcp4 = "PROXY TCP4 192.0.2.1 198.51.100.2 56324 2110\r\n";
    QTest::newRow("v1 TCP4, frames after it")
        << tcp4 + "Content-Length: 2\r\n\r\n{}" << Status::Complete << int(tcp4.size())
        << "192.0.2.1";
    const QByteArray tcp6 = "PROXY TCP6 2001:DB8::1 2001:db8::2 1 65535\r\n";
    QTest::newRow("v1 TCP6, address in its one form")
        << tcp6 << Status::Complete << int(tcp6.size()) << "2001:db8::1";
    // An IPv4-mapped source comes back as the plain IPv4 address.
    QTest::newRow("v1 TCP6 of an IPv4 client")
        << QByteArray("PROXY TCP6 ::ffff:192.0.2.7 ::1 1 2\r\n") << Status::Complete << 37
        << "192.0.2.7";
    QTest::newRow("v1 UNKNOWN") << QByteArray("PROXY UNKNOWN\r\n") << Status::Complete << 15 << "";
    // After UNKNOWN the rest of the line is not read as addresses, so text that is no address
    // passes. The header ends at byte 35, before GET.
    QTest::newRow("v1 UNKNOWN with addresses")
        << QByteArray("PROXY UNKNOWN ffff:f...f:ffff 1 2\r\nGET") << Status::Complete << 35 << "";
    // 11 bytes up to the first address, 39 for each address, 5 for each port, 3 spaces between
    // them and CR LF make 104.
    const QByteArray longest = "PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff "
                               "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 65535 65535\r\n";
    QTest::newRow("v1 at its 107 bytes")
        << longest << Status::Complete << 104 << "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
    // 14 + 93 bytes make 107 without a line end, so the answer is Malformed and no longer
    // NeedMore. In the next row the line end is complete only at byte 108, which shows that CR LF
    // counts toward the limit.
    QTest::newRow("v1 without its line end past 107 bytes")
        << QByteArray("PROXY UNKNOWN ") + QByteArray(93, 'x') << Status::Malformed << 0 << "";
    QTest::newRow("v1 line end past 107 bytes")
        << QByteArray("PROXY UNKNOWN ") + QByteArray(92, 'x') + "\r\n"
        << Status::Malformed << 0 << "";
    QTest::newRow("v1 bare LF") << QByteArray("PROXY UNKNOWN\n") << Status::Malformed << 0 << "";
    QTest::newRow("v1 CR without LF")
        << QByteArray("PROXY UNKNOWN\rX") << Status::Malformed << 0 << "";
    QTest::newRow("v1 IPv6 address in TCP4")
        << QByteArray("PROXY TCP4 ::1 ::1 1 2\r\n") << Status::Malformed << 0 << "";
    QTest::newRow("v1 bad address")
        << QByteArray("PROXY TCP4 192.0.2 198.51.100.2 1 2\r\n") << Status::Malformed << 0 << "";
    QTest::newRow("v1 port above 65535")
        << QByteArray("PROXY TCP4 192.0.2.1 198.51.100.2 65536 2\r\n") << Status::Malformed << 0
        << "";
    QTest::newRow("v1 NUL inside the source address")
        << QByteArray("PROXY TCP4 127.0.77.1\0junk 198.51.100.2 1 2\r\n", 45) << Status::Malformed
        << 0 << "";
    QTest::newRow("v1 tab for a space")
        << QByteArray("PROXY TCP4 192.0.2.1\t198.51.100.2 1 2\r\n") << Status::Malformed << 0 << "";
    QTest::newRow("v1 UNKNOWN with a control byte")
        << QByteArray("PROXY UNKNOWN \x01\r\n") << Status::Malformed << 0 << "";
    QTest::newRow("v1 double space")
        << QByteArray("PROXY TCP4  192.0.2.1 198.51.100.2 1 2\r\n") << Status::Malformed << 0 << "";
    QTest::newRow("v1 missing port")
        << QByteArray("PROXY TCP4 192.0.2.1 198.51.100.2 1\r\n") << Status::Malformed << 0 << "";
    QTest::newRow("v1 other protocol")
        << QByteArray("PROXY UDP4 192.0.2.1 198.51.100.2 1 2\r\n") << Status::Malformed << 0 << "";
    // A wrong first word means that there is no header, whereas a fault after PROXY and its space
    // is Malformed.
    QTest::newRow("v1 lower case") << QByteArray("proxy UNKNOWN\r\n") << Status::Absent << 0 << "";

    QTest::newRow("v2 PROXY TCP4") << binary(0x21, 0x11, Inet4Block) + "Content-Length"
                                   << Status::Complete << 28 << "192.0.2.1";
    QTest::newRow("v2 PROXY TCP6")
        << binary(0x21, 0x21, Inet6Block) << Status::Complete << 52 << "2001:db8::1";
    // ALPN "h2", authority "x", a NOOP pad of 3 bytes: skipped.
    const QByteArray tlvs = QByteArray::fromHex("010002683202000178040003000000");
    QTest::newRow("v2 TCP4 with TLVs") << binary(0x21, 0x11, Inet4Block + tlvs) << Status::Complete
                                       << 28 + int(tlvs.size()) << "192.0.2.1";
    // The entry announces 5 value bytes and has 2. The block itself arrived in full, so more input
    // could not help and the answer is Malformed rather than NeedMore.
    QTest::newRow("v2 TLV past the end")
        << binary(0x21, 0x11, Inet4Block + QByteArray::fromHex("0100056832")) << Status::Malformed
        << 0 << "";
    QTest::newRow("v2 TLV cut in its head")
        << binary(0x21, 0x11, Inet4Block + QByteArray::fromHex("0100")) << Status::Malformed << 0
        << "";
    QTest::newRow("v2 LOCAL (health check)")
        << binary(0x20, 0x00, {}) << Status::Complete << 16 << "";
    // LOCAL leaves the source empty even with addresses present, yet the block still counts in the
    // length: 16 + 12 = 28.
    QTest::newRow("v2 LOCAL with an address block")
        << binary(0x20, 0x11, Inet4Block) << Status::Complete << 28 << "";
    QTest::newRow("v2 PROXY UNSPEC") << binary(0x21, 0x00, {}) << Status::Complete << 16 << "";
    QTest::newRow("v2 TCP4 block too short")
        << binary(0x21, 0x11, Inet4Block.left(11)) << Status::Malformed << 0 << "";
    QTest::newRow("v2 TCP6 block too short")
        << binary(0x21, 0x21, Inet4Block) << Status::Malformed << 0 << "";
    QTest::newRow("v2 UDP") << binary(0x21, 0x12, Inet4Block) << Status::Malformed << 0 << "";
    QTest::newRow("v2 no family, an unknown transport")
        << binary(0x21, 0x0D, Inet4Block) << Status::Malformed << 0 << "";
    QTest::newRow("v2 no family, over a stream")
        << binary(0x21, 0x01, {}) << Status::Malformed << 0 << "";
    QTest::newRow("v2 UNIX stream")
        << binary(0x21, 0x31, QByteArray(216, 'a')) << Status::Complete << 232 << "";
    QTest::newRow("v2 UNIX, an unknown transport")
        << binary(0x21, 0x3F, QByteArray(216, 'a')) << Status::Malformed << 0 << "";
    QTest::newRow("v2 unknown family")
        << binary(0x21, 0x41, Inet4Block) << Status::Malformed << 0 << "";
    QTest::newRow("v2 version 1") << binary(0x11, 0x11, Inet4Block) << Status::Malformed << 0 << "";
    QTest::newRow("v2 unknown command")
        << binary(0x22, 0x11, Inet4Block) << Status::Malformed << 0 << "";
    QTest::newRow("v2 length beyond what came")
        << binary(0x21, 0x11, Inet4Block).left(27) << Status::NeedMore << 0 << "";
    // Bytes 14 and 15 hold the block length, after 12 of signature, the command and the family.
    // Set to FF FF they announce 65535 bytes, and the parser waits for them rather than refusing
    // the size.
    QByteArray announced = binary(0x21, 0x11, Inet4Block);
    announced[14] = char(0xFF);
    announced[15] = char(0xFF);
    QTest::newRow("v2 of 64 KiB announced, 12 bytes sent")
        << announced << Status::NeedMore << 0 << "";

    QTest::newRow("a frame") << QByteArray("Content-Length: 2\r\n\r\n{}") << Status::Absent << 0
                             << "";
    QTest::newRow("an HTTP request")
        << QByteArray("POST / HTTP/1.1\r\n") << Status::Absent << 0 << "";
    // CR LF CR LF also opens the binary signature. The fifth byte, G in place of NUL, settles it
    // as Absent.
    QTest::newRow("blank lines, then a request")
        << QByteArray("\r\n\r\nGET / HTTP/1.1\r\n") << Status::Absent << 0 << "";
    QTest::newRow("nothing yet") << QByteArray() << Status::NeedMore << 0 << "";
    QTest::newRow("start of v1") << QByteArray("PROX") << Status::NeedMore << 0 << "";
    QTest::newRow("start of v2") << Signature.left(7) << Status::NeedMore << 0 << "";
}

void ProxyHeaderTest::headers()
{
    QFETCH(QByteArray, stream);
    QFETCH(Status, status);
    QFETCH(int, length);
    QFETCH(QString, source);
    const ProxyHeader::Result result
        = ProxyHeader::parse(std::string_view(stream.constData(), size_t(stream.size())));
    QCOMPARE(result.status, status);
    if (status == Status::Complete) {
        QCOMPARE(int(result.length), length);
        QCOMPARE(QString::fromStdString(result.source), source);
    }
}

// Headers arriving a byte at a time are taken whole, and only once they are.
void ProxyHeaderTest::byteByByte()
{
    for (const QByteArray &header :
         {QByteArray("PROXY TCP4 192.0.2.1 198.51.100.2 56324 2110\r\n"),
          binary(0x21, 0x11, Inet4Block + QByteArray::fromHex("0400020000"))}) {
        // The cuts run from 0 to one byte short of the whole. The binary sample has 33 bytes, so
        // cuts from 28 to 32 hold the full addresses and must still wait for the trailing entry.
        for (int cut = 0; cut < header.size(); ++cut) {
            QCOMPARE(ProxyHeader::parse(std::string_view(header.constData(), size_t(cut))).status,
                     Status::NeedMore);
        }
        const ProxyHeader::Result whole
            = ProxyHeader::parse(std::string_view(header.constData(), size_t(header.size())));
        QCOMPARE(whole.status, Status::Complete);
        QCOMPARE(whole.source, std::string("192.0.2.1"));
        QCOMPARE(whole.sourcePort, 56324);
    }
}

void ProxyHeaderTest::begins_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Status>("status");
    QTest::newRow("v1") << QByteArray("PROXY garbage") << Status::Complete;
    QTest::newRow("v2") << Signature << Status::Complete;
    QTest::newRow("start of v1") << QByteArray("PROXY") << Status::NeedMore;
    QTest::newRow("start of v2") << QByteArray("\r\n\r\n") << Status::NeedMore;
    QTest::newRow("a frame") << QByteArray("Content-Length: 5") << Status::Absent;
    QTest::newRow("one blank line, then a request") << QByteArray("\r\nGET") << Status::Absent;
}

// Whether a stream from an address that may send no header begins with one.
void ProxyHeaderTest::begins()
{
    QFETCH(QByteArray, stream);
    QFETCH(Status, status);
    QCOMPARE(ProxyHeader::begins(std::string_view(stream.constData(), size_t(stream.size()))),
             status);
}

void ProxyHeaderTest::listedAddresses()
{
    const std::string list = " 10.0.0.5 ,::1,, 2001:DB8::7";
    QVERIFY(addressListed("10.0.0.5", list));
    QVERIFY(addressListed("::ffff:10.0.0.5", list));
    QVERIFY(addressListed("::1", list));
    QVERIFY(addressListed("2001:db8:0::7", list));
    QVERIFY(!addressListed("10.0.0.50", list));
    QVERIFY(!addressListed("127.0.0.1", list));
    // An empty address must not match the empty entry between the two commas.
    QVERIFY(!addressListed("", list));
    QVERIFY(!addressListed("10.0.0.5", ""));
}

QTEST_APPLESS_MAIN(ProxyHeaderTest)
#include "tst_proxyheader.moc"

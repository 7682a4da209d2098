#include "des.h"
#include "envelope.h"
#include "textcodec.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <iconv.h>
#include <zlib.h>

using namespace Common;

class EnvelopeTest : public QObject
{
    Q_OBJECT

private slots:
    void desKnownAnswers_data();
    void desKnownAnswers();
    void desSubKeys();
    void desRunOfBlocks();
    void packMatchesReference_data();
    void packMatchesReference();
    void roundTrip_data();
    void roundTrip();
    void compressedStreamEndingInZeros();
    void writerInPiecesMatchesWholeBuffers_data();
    void writerInPiecesMatchesWholeBuffers();
    void writerGivenUpMidway();
    void repliesAtFastestLevel_data();
    void repliesAtFastestLevel();
    void base64Lines_data();
    void base64Lines();
    void unpackIgnoresLineBreaksAndBlanks();
    void damagedInput_data();
    void damagedInput();
    void unpackedSizeIsCapped();
    void keySetting();
    void textCodec();
    void ansiBytesOfEveryCharacter();
    void md5();
};

// FIPS 46 / NBS (SP 500-20) and FIPS 81 known answers, also checked with OpenSSL's des-ecb.
void EnvelopeTest::desKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("worked example")
        << QByteArray("133457799BBCDFF1") << QByteArray("0123456789ABCDEF")
        << QByteArray("85E813540F0AB405");
    QTest::newRow("FIPS 81 ECB 1")
        << QByteArray("0123456789ABCDEF") << QByteArray("4E6F772069732074")
        << QByteArray("3FA40E8A984D4815");
    QTest::newRow("FIPS 81 ECB 3")
        << QByteArray("0123456789ABCDEF") << QByteArray("666F7220616C6C20")
        << QByteArray("893D51EC4B563B53");
    QTest::newRow("zero result") << QByteArray("0E329232EA6D0D73") << QByteArray("8787878787878787")
                                 << QByteArray("0000000000000000");
    QTest::newRow("variable plaintext")
        << QByteArray("0101010101010101") << QByteArray("8000000000000000")
        << QByteArray("95F8A5E5DD31D900");
    QTest::newRow("variable key") << QByteArray("8001010101010101")
                                  << QByteArray("0000000000000000")
                                  << QByteArray("95A8D72813DAA94D");
    QTest::newRow("S-box") << QByteArray("7CA110454A1A6E57") << QByteArray("01A1D6D039776742")
                           << QByteArray("690F5B0D9A26939B");
    QTest::newRow("parity bits ignored")
        << QByteArray("0000000000000000") << QByteArray("0000000000000000")
        << QByteArray("8CA64DE9C1B123A7");
}

void EnvelopeTest::desKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const Des des(QByteArray::fromHex(key));
    QByteArray block = QByteArray::fromHex(plain);
    des.cryptBlock(Des::Encipher, reinterpret_cast<unsigned char *>(block.data()));
    QCOMPARE(block.toHex().toUpper(), cipher);
    des.cryptBlock(Des::Decipher, reinterpret_cast<unsigned char *>(block.data()));
    QCOMPARE(block.toHex().toUpper(), plain);
}

void EnvelopeTest::desSubKeys()
{
    // Round keys 1 and 16 of the standard's worked example.
    const QByteArray key = QByteArray::fromHex("133457799BBCDFF1");
    const Des::SubKeys k = Des::makeSubKeys(reinterpret_cast<const unsigned char *>(key.data()));
    QCOMPARE(k[0], 0b000110110000001011101111111111000111000001110010ULL);
    QCOMPARE(k[15], 0b110010110011110110001011000011100001011111110101ULL);
}

// A run of blocks goes through the rounds several blocks side by side: each block of it comes out
// as it does alone, whatever its place in the run and the run's length.
void EnvelopeTest::desRunOfBlocks()
{
    const Des des(QByteArray::fromHex("133457799BBCDFF1"));
    for (const int blocks : {1, 7, 8, 9, 17, 19}) {
        QByteArray run;
        for (int i = 0; i < 8 * blocks; ++i)
            run.append(char((i * 151 + blocks) % 256));
        QByteArray alone = run;
        for (int b = 0; b < blocks; ++b)
            des.cryptBlock(Des::Encipher, reinterpret_cast<unsigned char *>(alone.data() + 8 * b));
        QByteArray together = run;
        des.cryptEcb(Des::Encipher, together);
        QCOMPARE(together.toHex(), alone.toHex());
        des.cryptEcb(Des::Decipher, together);
        QCOMPARE(together.toHex(), run.toHex());
    }
}

// Envelopes built independently (Python zlib, OpenSSL des-ecb, Base64) with the default key.
void EnvelopeTest::packMatchesReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("envelope");
    QTest::newRow("empty") << QString() << QStringLiteral("sbxLnBnaTXbM25z9BzAhdg==");
    QTest::newRow("request")
        << QStringLiteral(
               "<?xml version=\"1.0\"?>\n<Request><function>100001</function><operation>200103"
               "</operation><uid>系统</uid></Request>\n")
        << QStringLiteral("dOHFi9DH8EW/+3LdQ6WygXaumI60Pp8oAbDfrEhIq73AxsFg9bYOmEFeromCgxy"
                          "rHH0mgN5ePhVt\r\n0IVdEKq2Z2urilbC9pIbHfBgJHcaIumn6iBzcUNsiAKzE/"
                          "isHDS/");
    QTest::newRow("outside code page 936")
        << QStringLiteral("颜料色粉 masterbatch ✓ \U00020000")
        << QStringLiteral("E2PWj5LulqRH7CGCV5iUXPqnnHm/iihoNFR4jTXvXDKNaIkoXawa0A==");
}

void EnvelopeTest::packMatchesReference()
{
    QFETCH(QString, text);
    QFETCH(QString, envelope);
    const QString key = Envelope::defaultKeyText();
    QCOMPARE(Envelope::pack(text, key), envelope);
    QCOMPARE(Envelope::unpack(envelope, key), text);
    // Again (the thread keeps its last short envelope), and after the same text under another key.
    QCOMPARE(Envelope::pack(text, key), envelope);
    QVERIFY(Envelope::pack(text, QStringLiteral("12345678")) != envelope);
    QCOMPARE(Envelope::pack(text, key), envelope);
}

void EnvelopeTest::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("chinese") << QStringLiteral("客户名称：上海颜料有限公司\r\n备注；a=b\\c")
                             << Envelope::defaultKeyText();
    QTest::newRow("short key") << QStringLiteral("短钥匙") << QStringLiteral("ab");
    QTest::newRow("empty key") << QStringLiteral("no key at all") << QString();
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("<行 编号=\"%1\">色粉%2</行>").arg(i).arg(i * 7 % 1013);
    QTest::newRow("large") << big << Envelope::defaultKeyText();
}

void EnvelopeTest::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    const QString packed = Envelope::pack(text, key);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/=\r\n]+$")).match(packed).hasMatch());
    QCOMPARE(Envelope::unpack(packed, key), text);
}

void EnvelopeTest::compressedStreamEndingInZeros()
{
    // 546 times "x" sums to 65520, so the Adler-32 low half is 0: the stream ends in two zero
    // bytes, which the zero padding must not swallow.
    const QString text(546, QLatin1Char('x'));
    const QByteArray compressed = Envelope::compress(text.toLatin1());
    QVERIFY(compressed.endsWith(QByteArray(2, '\0')));
    const QByteArray cipher = Envelope::encryptBytes(compressed, Envelope::defaultKeyText());
    QCOMPARE(cipher.size() % 8, 0);
    QCOMPARE(Envelope::decryptBytes(cipher, Envelope::defaultKeyText()), compressed);
    QCOMPARE(Envelope::unpack(Envelope::pack(text)), text);
}

void EnvelopeTest::writerInPiecesMatchesWholeBuffers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pieceSize");
    // Several megabytes of a data packet's rows: many deflate blocks, and output past several
    // of the writer's buffers.
    QString rows;
    for (int i = 0; i < 60000; ++i) {
        rows += QStringLiteral("<ROW 物料编号=\"%1\" 货号=\"PB-%2\" 颜色=\"大红%3\" 单价=\"%4\"/>")
                    .arg(100000 + i)
                    .arg(i * 7919 % 60000)
                    .arg(i % 977)
                    .arg(i / 7.0, 0, 'g', 15);
    }
    QTest::newRow("packet rows, whole") << rows << int(rows.size());
    QTest::newRow("packet rows, 64 KiB pieces") << rows << 32 * 1024;
    QTest::newRow("packet rows, odd pieces") << rows << 4093;
    // A surrogate pair and the euro sign (one byte in code page 936) cut across pieces.
    const QString cut = QStringLiteral("色粉€\U00020000x\U00020001€");
    QTest::newRow("pairs and euro, one character a piece") << cut.repeated(500) << 1;
    QTest::newRow("pairs and euro, three characters a piece") << cut.repeated(500) << 3;
    QTest::newRow("empty") << QString() << 1;
}

// Text written to the envelope in pieces packs to the bytes that the whole text gives through
// the layers one by one (GB18030, deflate, DES, Base64), each on the whole buffer.
void EnvelopeTest::writerInPiecesMatchesWholeBuffers()
{
    QFETCH(QString, text);
    QFETCH(int, pieceSize);
    const QString key = Envelope::defaultKeyText();
    EnvelopeWriter writer(key);
    for (qsizetype at = 0; at < text.size(); at += pieceSize)
        writer.write(QStringView(text).mid(at, pieceSize));
    const QString envelope = writer.finish();
    QCOMPARE(envelope, Envelope::encryptBase64(Envelope::compress(TextCodec::toAnsi(text)), key));
    QCOMPARE(Envelope::pack(text, key), envelope);
    QCOMPARE(Envelope::unpack(envelope, key), text);
}

// A writer dropped before its end (its caller failed) stops its thread at once, and the writers
// after it, which may take up its deflate stream, pack as ever.
void EnvelopeTest::writerGivenUpMidway()
{
    const QString key = Envelope::defaultKeyText();
    const QString piece = QStringLiteral("<ROW 名称=\"色粉%1\"/>").repeated(3000);
    for (int round = 0; round < 20; ++round) {
        EnvelopeWriter writer(key);
        for (int i = 0; i <= round; ++i)
            writer.write(piece.arg(i));
    }
    EnvelopeWriter writer(key);
    writer.write(piece);
    writer.write(piece);
    QCOMPARE(Envelope::unpack(writer.finish(), key), piece + piece);
}

void EnvelopeTest::repliesAtFastestLevel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pieceSize");
    // Short enough for the thread's kept envelope, and a page of rows written in pieces.
    QTest::newRow("short") << QStringLiteral("<Reply><result>1</result></Reply>") << 8;
    QString page;
    for (int i = 0; i < 24; ++i)
        page += QStringLiteral("<ROW 编号=\"%1\" 名称=\"佛山华达塑料有限公司\"/>").arg(10000 + i);
    QTest::newRow("page of rows") << page.repeated(40) << 1000;
}

// A reply is deflated at zlib's fastest level, whole or in pieces, and unpacks as any envelope;
// the thread's kept envelope of a text is never handed out for the same text at another level.
void EnvelopeTest::repliesAtFastestLevel()
{
    QFETCH(QString, text);
    QFETCH(int, pieceSize);
    const QString key = Envelope::keyText();
    const QString request = Envelope::pack(text, key);
    const QString reply = Envelope::packReply(text);
    QVERIFY(reply != request);
    QCOMPARE(Envelope::unpack(reply, key), text);
    // The zlib header's level field: 0 for the fastest level, 2 for the default one.
    const auto level = [&key](const QString &envelope) {
        return quint8(Envelope::decryptBase64(envelope, key).at(1)) >> 6;
    };
    QCOMPARE(level(reply), 0);
    QCOMPARE(level(request), 2);
    QCOMPARE(Envelope::pack(text, key), request);

    EnvelopeWriter writer(key, Envelope::ReplyLevel);
    for (qsizetype at = 0; at < text.size(); at += pieceSize)
        writer.write(QStringView(text).mid(at, pieceSize));
    QCOMPARE(writer.finish(), reply);
}

void EnvelopeTest::base64Lines_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("endsWithBreak");
    QTest::newRow("76 chars end with CR LF") << 57 << 78 << true;
    QTest::newRow("80 chars break after 76 only") << 60 << 82 << false;
    QTest::newRow("two full lines") << 114 << 156 << true;
    QTest::newRow("short, no break") << 16 << 24 << false;
    QTest::newRow("short, one padding character") << 17 << 24 << false;
}

void EnvelopeTest::base64Lines()
{
    QFETCH(int, bytes);
    QFETCH(int, length);
    QFETCH(bool, endsWithBreak);
    QByteArray data(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        data[i] = char(i * 37 + 11);
    const QString text = Envelope::toBase64Lines(data);
    QCOMPARE(QString(text).remove(QStringLiteral("\r\n")), QString::fromLatin1(data.toBase64()));
    QCOMPARE(text.size(), length);
    QCOMPARE(text.endsWith(QStringLiteral("\r\n")), endsWithBreak);
    QCOMPARE(text.indexOf(QStringLiteral("\r\n")), length > 76 ? 76 : -1);
    QCOMPARE(text.count(QLatin1Char('\r')), text.count(QStringLiteral("\r\n")));
    QCOMPARE(Envelope::fromBase64Lenient(text), data);
}

void EnvelopeTest::unpackIgnoresLineBreaksAndBlanks()
{
    const QString text = QStringLiteral("换行与空格 test");
    QString packed = Envelope::pack(text);
    QString spread;
    for (int i = 0; i < packed.size(); ++i)
        spread += packed.at(i) + QString(i % 5 == 0 ? QStringLiteral(" \n") : QString());
    QCOMPARE(Envelope::unpack(QStringLiteral("\r\n  ") + spread + QStringLiteral("\t ")), text);
}

void EnvelopeTest::damagedInput_data()
{
    QTest::addColumn<QString>("envelope");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("error");
    const QString key = Envelope::defaultKeyText();
    const QString good
        = Envelope::pack(QStringLiteral("一段将被损坏的文字，足够长以便压缩。"), key);
    QTest::newRow("empty") << QString() << key << QStringLiteral("buffer error");
    QTest::newRow("blanks only") << QStringLiteral(" \r\n ") << key
                                 << QStringLiteral("buffer error");
    QTest::newRow("not an envelope")
        << Envelope::encryptBase64(QByteArray("plain text, not zlib"), key) << key
        << QStringLiteral("data error");
    // Cut the cipher after its first block: the zlib stream stops before its end.
    QTest::newRow("truncated") << Envelope::encryptBase64(
        Envelope::compress(QByteArray(300, 'q')).left(6), key)
                               << key << QStringLiteral("buffer error");
    QString flipped = good;
    flipped[20] = flipped.at(20) == u'A' ? u'B' : u'A';
    QTest::newRow("bit damage") << flipped << key << QString();
    QTest::newRow("wrong key") << good << QStringLiteral("other key text") << QString();
}

void EnvelopeTest::damagedInput()
{
    QFETCH(QString, envelope);
    QFETCH(QString, key);
    QFETCH(QString, error);
    try {
        Envelope::unpack(envelope, key);
        QFAIL("unpack accepted a damaged envelope");
    } catch (const EnvelopeError &e) {
        const QString what = QString::fromLatin1(e.what());
        if (!error.isEmpty())
            QCOMPARE(what, error);
        else // damage anywhere gives one of zlib's own texts
            QVERIFY2(what == QLatin1String(zError(Z_DATA_ERROR))
                         || what == QLatin1String(zError(Z_BUF_ERROR)),
                     qPrintable(what));
    }
}

// A small envelope that unfolds beyond the cap is refused before it is unfolded further.
void EnvelopeTest::unpackedSizeIsCapped()
{
    const QString bomb = Envelope::pack(QString(8 * 1024 * 1024, QLatin1Char(' ')));
    QVERIFY(bomb.size() < 64 * 1024);
    QVERIFY_THROWS_EXCEPTION(EnvelopeError,
                             Envelope::unpackLimited(bomb, Envelope::MaxUnpackedLoginSize));
    QCOMPARE(Envelope::unpackLimited(bomb, 8 * 1024 * 1024).size(), 8 * 1024 * 1024);
    QVERIFY_THROWS_EXCEPTION(EnvelopeError, Envelope::unpackLimited(bomb, 8 * 1024 * 1024 - 1));
    const QString login = Envelope::pack(QStringLiteral("<Request><uid>system</uid></Request>"));
    QCOMPARE(Envelope::unpackLimited(login, Envelope::MaxUnpackedLoginSize),
             QStringLiteral("<Request><uid>system</uid></Request>"));
}

void EnvelopeTest::keySetting()
{
    const QString key = Envelope::defaultKeyText();
    QCOMPARE(key.size(), 63);
    QVERIFY(
        QRegularExpression(QStringLiteral("^[[:punct:]]{16}\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                          "[0-9A-F]{4}-[0-9A-F]{12}\\}[[:punct:]]{9}$"))
            .match(key)
            .hasMatch());
    QCOMPARE(Envelope::keyText(), key);
    // Only the first eight characters count.
    QCOMPARE(Envelope::pack(QStringLiteral("x"), key.left(8) + QStringLiteral("anything")),
             Envelope::pack(QStringLiteral("x"), key));
    Envelope::setKeyText(QStringLiteral("12345678"));
    const QString packed = Envelope::pack(QStringLiteral("设置"));
    QCOMPARE(Envelope::unpack(packed, QStringLiteral("12345678")), QStringLiteral("设置"));
    QVERIFY(packed != Envelope::pack(QStringLiteral("设置"), key));
    Envelope::setKeyText(key);
}

void EnvelopeTest::textCodec()
{
    // Code page 936 bytes for its characters; four-byte GB18030 sequences for the others.
    QCOMPARE(TextCodec::toAnsi(QStringLiteral("中文A")),
             QByteArray("\xD6\xD0\xCE\xC4"
                        "A"));
    QCOMPARE(TextCodec::toAnsi(QStringLiteral("a€中€")), QByteArray("a\x80\xD6\xD0\x80"));
    QCOMPARE(TextCodec::fromAnsi(QByteArray("a\x80\xD6\xD0\x80")), QStringLiteral("a€中€"));
    QCOMPARE(TextCodec::fromAnsi(QByteArray("\x81\x80")), QStringLiteral("\u4E90"));
    const QString rare = QStringLiteral("✓\U00020000");
    QCOMPARE(TextCodec::fromAnsi(TextCodec::toAnsi(rare)), rare);
    QCOMPARE(TextCodec::fromAnsi(QByteArray("ok\xFF")), QStringLiteral("ok\uFFFD"));
    QCOMPARE(TextCodec::fromAnsi(QByteArray("cut\xD6")), QStringLiteral("cut\uFFFD"));
    QCOMPARE(TextCodec::toAnsi(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")),
             QByteArray("a?b"));
    QCOMPARE(TextCodec::toAnsi(QString()), QByteArray());
}

// The GB18030 bytes iconv gives, with the code page's euro byte and "?" for what it refuses.
static QByteArray iconvAnsi(QStringView text)
{
    const iconv_t cd = iconv_open("GB18030", "UTF-16LE");
    QByteArray out(text.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
    size_t inLeft = size_t(text.size()) * 2;
    char *next = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &next, &outLeft) == size_t(-1)) {
        if (errno == E2BIG)
            break;
        *next++ = '?';
        --outLeft;
        const size_t skip = qMin<size_t>(2, inLeft);
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    out.truncate(next - out.constData());
    return out;
}

void EnvelopeTest::ansiBytesOfEveryCharacter()
{
    // Every character of the BMP, each beside ASCII, so one character's bytes cannot hide another's.
    QString text;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (!QChar::isSurrogate(c) && c != 0x20AC) {
            text += QChar(char16_t(c));
            text += QLatin1Char('|');
        }
    }
    const QByteArray bytes = TextCodec::toAnsi(text);
    QCOMPARE(bytes.size(), iconvAnsi(text).size());
    QVERIFY(bytes == iconvAnsi(text));
    // Pairs beyond the BMP among others, unpaired halves inside a text and at its ends.
    const QString mixed = QChar(0xDC00) + QStringLiteral("a\U00020000\U0010FFFF中") + QChar(0xD800)
                          + QStringLiteral("b\U0001F600") + QChar(0xDBFF);
    QCOMPARE(TextCodec::toAnsi(mixed), iconvAnsi(mixed));
    QCOMPARE(TextCodec::toAnsi(mixed).count('?'), 3);
    // A long text of wide characters outgrows the first room of the bytes.
    const QString wide = QString(20000, QChar(0x0080)) + QStringLiteral("\U00020000€");
    QCOMPARE(TextCodec::toAnsi(wide), iconvAnsi(wide.chopped(1)) + '\x80');
}

void EnvelopeTest::md5()
{
    QCOMPARE(md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(md5Hex(QStringLiteral("system")), QStringLiteral("54b53072540eeeb8f8e9343e71f28176"));
    // Over the GB18030 bytes, not UTF-8.
    QCOMPARE(md5Hex(QStringLiteral("中文")),
             QString::fromLatin1(
                 QCryptographicHash::hash("\xD6\xD0\xCE\xC4", QCryptographicHash::Md5).toHex()));
}

QTEST_GUILESS_MAIN(EnvelopeTest)
#include "tst_envelope.moc"

/*
 * Pins the exact text forms of numbers, money, dates, INI files, rights strings, GUIDs and XML
 * escapes, largely by tables of input and expected output. A slot ending in _data fills the rows
 * that the slot of the same name then runs through. Number, date and INI writers are also checked
 * against their readers, so a value must come back from its own text. Files are written just in
 * temporary folders, while the test of the current date switches the time zone.
 */
#include "authority.h"
#include "datetext.h"
#include "guid.h"
#include "inifile.h"
#include "numbertext.h"
#include "textcodec.h"
#include "timezone.h"
#include "xmltext.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Common;

class TextsTest : public QObject
{
    Q_OBJECT

private slots:
    void generalFormat_data();
    void generalFormat();
    void strictNumberReaders_data();
    void strictNumberReaders();
    void booleans();
    void fen_data();
    void fen();
    void dates_data();
    void dates();
    void compactDates_data();
    void compactDates();
    void dateOrToday_data();
    void dateOrToday();
    void todayFollowsTheZone();
    void dateTexts_data();
    void dateTexts();
    void iniRoundTrip();
    void iniLookupAndEdit();
    void iniEncodings_data();
    void iniEncodings();
    void iniPrivateFile();
    void authorityAndGuid();
    void xmlEscapesAtEveryPlace_data();
    void xmlEscapesAtEveryPlace();
    void xmlEscapesInAnsi();
};

// The rows pin at most 15 significant digits, no trailing zeros and a switch to exponent form:
// 123456789012345 is still written out, one digit more is not, and 0.00001 stays fixed where
// 0.000001 becomes 1E-6.
void TextsTest::generalFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("1.5") << 1.5 << "1.5";
    QTest::newRow("100") << 100.0 << "100";
    QTest::newRow("0.1") << 0.1 << "0.1";
    // The sum is 0.30000000000000004 as a double; rounding to 15 digits brings back 0.3.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("negative") << -12.25 << "-12.25";
    QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
    // The 16 digits are rounded to 15, so the mantissa ends in 346 and not in 3456.
    QTest::newRow("16 digits") << 1234567890123456.0 << "1.23456789012346E15";
    QTest::newRow("1E20") << 1e20 << "1E20";
    QTest::newRow("small fixed") << 0.00001 << "0.00001";
    QTest::newRow("smaller") << 0.000001 << "1E-6";
    QTest::newRow("rounding carries") << 9.9999999999999999 << "10";
    QTest::newRow("two thirds") << 2.0 / 3.0 << "0.666666666666667";
    QTest::newRow("mantissa") << -2.5e-7 << "-2.5E-7";
    QTest::newRow("money") << 1234567.89 << "1234567.89";
    QTest::newRow("large exponent") << 1.25e300 << "1.25E300";
    QTest::newRow("small exponent") << -3e-300 << "-3E-300";
}

void TextsTest::generalFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberText::general(value), text);
    bool ok = false;
    // The text is compared with its own standard reading and not with value, since 15 digits can
    // lose the last bits: 0.1 + 0.2 reads back as 0.3.
    QCOMPARE(NumberText::toDouble(text, &ok), std::stod(text.toStdString()));
    QVERIFY(ok);
}

void TextsTest::strictNumberReaders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isDouble");
    QTest::addColumn<bool>("isInt");
    QTest::newRow("int") << "42" << true << true;
    QTest::newRow("blanks") << " -7 " << true << true;
    QTest::newRow("decimal") << "1.5" << true << false;
    QTest::newRow("exponent") << "1E20" << true << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blank") << "  " << false << false;
    QTest::newRow("letters") << "12a" << false << false;
    QTest::newRow("comma decimal") << "1,5" << false << false;
    QTest::newRow("two points") << "1.2.3" << false << false;
    QTest::newRow("nan") << "nan" << false << false;
    QTest::newRow("inf") << "inf" << false << false;
    // Beyond the 32-bit limit of 2147483647, yet within a 64-bit integer and a double; the test
    // singles this text out for toInt64.
    QTest::newRow("int overflow") << "3000000000" << true << false;
    QTest::newRow("leading zero") << "007" << true << true;
    QTest::newRow("zero point") << "0.25" << true << false;
    QTest::newRow("point last") << "12." << true << false;
    QTest::newRow("point first") << ".5" << true << false;
    QTest::newRow("long decimal") << "0.12345678901234567" << true << false;
    QTest::newRow("plus") << "+3" << true << true;
    // Full-width digits are digits in Unicode, so a reader built on QChar::isDigit would let them
    // through.
    QTest::newRow("wide digits") << "１２" << false << false;
}

void TextsTest::strictNumberReaders()
{
    QFETCH(QString, text);
    QFETCH(bool, isDouble);
    QFETCH(bool, isInt);
    // The flag starts as the opposite of the expected answer, so a reader that does not write it
    // fails.
    bool ok = !isDouble;
    const double d = NumberText::toDouble(text, &ok);
    QCOMPARE(ok, isDouble);
    if (isDouble)
        QCOMPARE(d, QLocale::c().toDouble(text.trimmed()));
    ok = !isInt;
    const int i = NumberText::toInt(text, &ok);
    QCOMPARE(ok, isInt);
    // No row holds -99, so getting it back proves that the default was used.
    QCOMPARE(NumberText::toIntDef(text, -99), isInt ? i : -99);
    NumberText::toInt64(text, &ok);
    QCOMPARE(ok, isInt || text == QLatin1String("3000000000"));
}

// In the first four checks the default is the opposite of the expected result, so it cannot pass
// for a parsed value. Unknown text and a null string give the default back.
void TextsTest::booleans()
{
    QCOMPARE(NumberText::toBool(QStringLiteral("TRUE"), false), true);
    QCOMPARE(NumberText::toBool(QStringLiteral("false"), true), false);
    QCOMPARE(NumberText::toBool(QStringLiteral("1"), false), true);
    QCOMPARE(NumberText::toBool(QStringLiteral("0"), true), false);
    QCOMPARE(NumberText::toBool(QStringLiteral("yes"), true), true);
    QCOMPARE(NumberText::toBool(QString(), false), false);
}

void TextsTest::fen_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<qint64>>("fen");
    QTest::newRow("whole") << 120.0 << std::optional<qint64>(12000);
    // 1.005 is stored slightly below itself, so 1.005 * 100 falls just under 100.5 and plain
    // rounding would give 100. The decimal value decides, which gives 101.
    QTest::newRow("half a fen, binary below") << 1.005 << std::optional<qint64>(101);
    QTest::newRow("stored thousandths") << 20.415 << std::optional<qint64>(2042);
    QTest::newRow("below half") << 20.4129 << std::optional<qint64>(2041);
    QTest::newRow("line of grams") << 0.0333 * 12.5 << std::optional<qint64>(42);
    QTest::newRow("negative away from zero") << -2.675 << std::optional<qint64>(-268);
    QTest::newRow("tiny") << 1e-300 << std::optional<qint64>(0);
    // Doubles near 1e17 lie 16 apart and 99999999999999990 is no multiple of 16, so multiplying by
    // 100 in floating point cannot reach this result.
    QTest::newRow("largest") << 999999999999999.9 << std::optional<qint64>(99999999999999990);
    // An empty optional means no amount at all, which differs from the 0 of the tiny row. 1e15 is
    // refused although its 1e17 fen would fit in qint64, so the limit lies below that of the type.
    QTest::newRow("too large") << 1e15 << std::optional<qint64>();
    QTest::newRow("nan") << std::nan("") << std::optional<qint64>();
    QTest::newRow("infinite") << -HUGE_VAL << std::optional<qint64>();
}

void TextsTest::fen()
{
    QFETCH(double, value);
    QFETCH(std::optional<qint64>, fen);
    QCOMPARE(NumberText::toFen(value), fen);
}

void TextsTest::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: refused
    const QDate d(2009, 3, 7);
    QTest::newRow("iso date") << "2009-03-07" << QDateTime(d, QTime(0, 0));
    QTest::newRow("short parts") << "2009-3-7" << QDateTime(d, QTime(0, 0));
    QTest::newRow("slashes") << "2009/03/07" << QDateTime(d, QTime(0, 0));
    QTest::newRow("with time") << "2009-03-07 13:05:09" << QDateTime(d, QTime(13, 5, 9));
    // The fraction is read as a decimal part of a second, so .5 is 500 ms and not 5.
    QTest::newRow("T and ms") << "2009-03-07T13:05:09.5" << QDateTime(d, QTime(13, 5, 9, 500));
    QTest::newRow("no seconds") << "2009/03/07 08:30" << QDateTime(d, QTime(8, 30));
    // A bare number counts days from 1899-12-30, with the time as its fraction: 39879 is
    // 2009-03-07, and .75 of a day is 18:00.
    QTest::newRow("OLE day") << "39879" << QDateTime(d, QTime(0, 0));
    QTest::newRow("OLE with time") << "39879.75" << QDateTime(d, QTime(18, 0));
    QTest::newRow("OLE epoch") << "0" << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    QTest::newRow("blanks around") << " 2009-3-7 8:30 " << QDateTime(d, QTime(8, 30));
    QTest::newRow("ms in full") << "2009-03-07 13:05:09.123" << QDateTime(d, QTime(13, 5, 9, 123));
    // Both separators must be the same. The refused rows below also hold each part to its
    // permitted number of digits, so a near miss is not guessed at.
    QTest::newRow("mixed separators") << "2009-03/07" << QDateTime();
    QTest::newRow("three-digit day") << "2009-03-071" << QDateTime();
    QTest::newRow("two-digit year") << "09-03-07" << QDateTime();
    QTest::newRow("time cut short") << "2009-03-07 13:" << QDateTime();
    QTest::newRow("four ms digits") << "2009-03-07 13:05:09.1234" << QDateTime();
    QTest::newRow("full-width digits") << "２００９-03-07" << QDateTime();
    QTest::newRow("no such day") << "2009-02-30" << QDateTime();
    QTest::newRow("bad time") << "2009-03-07 25:00:00" << QDateTime();
    QTest::newRow("text") << "yesterday" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("huge OLE") << "1e12" << QDateTime();
}

void TextsTest::dates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    bool ok = !expected.isValid();
    const QDateTime dt = DateText::parseDateTime(text, &ok);
    QCOMPARE(ok, expected.isValid());
    // Two invalid QDateTime values compare equal, so this one comparison serves the refused rows
    // too, and parseDate must then give an invalid QDate.
    QCOMPARE(dt, expected);
    QCOMPARE(DateText::parseDate(text, &ok), expected.date());
    if (expected.isValid()) {
        QCOMPARE(DateText::dateText(dt.date()), dt.date().toString(Qt::ISODate));
        // dateTimeText writes no milliseconds, so the expected value is rebuilt from hours,
        // minutes and seconds: 13:05:09.5 comes back as 13:05:09.
        QCOMPARE(
            DateText::parseDateTime(DateText::dateTimeText(dt)),
            QDateTime(dt.date(), QTime(dt.time().hour(), dt.time().minute(), dt.time().second())));
    }
}

// The form data packets write dates in.
void TextsTest::compactDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: refused
    const QDate d(2009, 3, 7);
    QTest::newRow("date") << "20090307" << QDateTime(d, QTime(0, 0));
    QTest::newRow("time") << "20090307T13:05:09" << QDateTime(d, QTime(13, 5, 9));
    // The milliseconds follow the seconds without a point, so 09250 is 9 s and 250 ms. With two
    // digits, as in the next row, the text is refused.
    QTest::newRow("time and ms") << "20090307T13:05:09250" << QDateTime(d, QTime(13, 5, 9, 250));
    QTest::newRow("two ms digits") << "20090307T13:05:0925" << QDateTime();
    QTest::newRow("no seconds") << "20090307T13:05" << QDateTime();
    QTest::newRow("no such month") << "20091307" << QDateTime();
    QTest::newRow("short") << "2009037" << QDateTime();
    QTest::newRow("iso") << "2009-03-07" << QDateTime();
    // Blanks are not trimmed here, unlike in parseDateTime.
    QTest::newRow("blank after") << "20090307 " << QDateTime();
}

void TextsTest::compactDates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(DateText::parseCompact(text), expected);
}

void TextsTest::dateOrToday_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDate>("expected"); // invalid: today
    QTest::newRow("text") << QVariant(QStringLiteral("2009-03-07")) << QDate(2009, 3, 7);
    QTest::newRow("date time drops time")
        << QVariant(QDateTime(QDate(2009, 3, 7), QTime(23, 59))) << QDate(2009, 3, 7);
    // 0.9 of a day is 21:36 and still the same date: the fraction is cut and not rounded to the
    // next day.
    QTest::newRow("OLE number") << QVariant(39879.9) << QDate(2009, 3, 7);
    QTest::newRow("empty text") << QVariant(QString()) << QDate();
    QTest::newRow("null") << QVariant() << QDate();
    QTest::newRow("no date") << QVariant(QStringLiteral("abc")) << QDate();
}

void TextsTest::dateOrToday()
{
    QFETCH(QVariant, value);
    QFETCH(QDate, expected);
    const QDate today = QDate::currentDate();
    const QDate got = DateText::toDateOrToday(value);
    if (expected.isValid())
        QCOMPARE(got, expected);
    else
        QVERIFY(got == today || got == QDate::currentDate()); // midnight may pass in between
}

// The kept date of today follows a change of the time zone within a second (the dates of UTC+14
// and UTC-11 always differ).
void TextsTest::todayFollowsTheZone()
{
    TimeZoneSwitch zone;
    zone.set("Pacific/Kiritimati");
    // The kept date may lag behind the switch, so the comparison is retried for up to 3 seconds
    // before it fails.
    QTRY_COMPARE_WITH_TIMEOUT(DateText::today(), QDate::currentDate(), 3000);
    const QDate east = DateText::today();
    zone.set("Pacific/Pago_Pago");
    QTRY_COMPARE_WITH_TIMEOUT(DateText::today(), QDate::currentDate(), 3000);
    QVERIFY(DateText::today() < east);
}

// The texts bound for dates, at the ends of the years they are made quickly for and beyond.
void TextsTest::dateTexts_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("dateTime");
    // The 999 ms are cut off and not rounded up to 07:05:04.
    QTest::newRow("usual") << QDateTime(QDate(2026, 3, 10), QTime(7, 5, 3, 999)) << "2026-03-10"
                           << "2026-03-10 07:05:03";
    // Years are padded to four digits, and beyond 9999 they simply grow.
    QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0)) << "0001-01-01"
                            << "0001-01-01 00:00:00";
    QTest::newRow("year 999") << QDateTime(QDate(999, 12, 31), QTime(23, 59, 59)) << "0999-12-31"
                              << "0999-12-31 23:59:59";
    QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)) << "9999-12-31"
                               << "9999-12-31 23:59:59";
    QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(0, 0)) << "10000-01-01"
                                << "10000-01-01 00:00:00";
    QTest::newRow("before year 1") << QDateTime(QDate(-1, 1, 1), QTime(0, 0)) << "-0001-01-01"
                                   << "-0001-01-01 00:00:00";
    // Written by the value's own clock: there is no conversion from UTC to the local zone.
    QTest::newRow("UTC") << QDateTime(QDate(2026, 3, 10), QTime(23, 0), Qt::UTC) << "2026-03-10"
                         << "2026-03-10 23:00:00";
    QTest::newRow("invalid") << QDateTime() << ""
                             << "";
}

void TextsTest::dateTexts()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, date);
    QFETCH(QString, dateTime);
    QCOMPARE(DateText::dateText(value.date()), date);
    QCOMPARE(DateText::dateTimeText(value), dateTime);
}

void TextsTest::iniRoundTrip()
{
    const QString text
        = QStringLiteral("; settings of the server\n"
                         "[Information]\n"
                         "DataConnectStr=Provider=PostgreSQL;Host=db;Password=a;b=c\\d\n"
                         "ConnectType = 1 \n"
                         "Backup Path=D:\\备份\\\n"
                         "\n"
                         "[Other]\n"
                         "z=1\n"
                         "a=2\n");
    IniFile ini;
    ini.parse(text);
    // A line splits at its first = sign, and neither a later = nor ; nor a backslash ends or
    // alters the value, so connection strings survive whole. Section and key are matched without
    // regard to case.
    QCOMPARE(ini.value(QStringLiteral("information"), QStringLiteral("DATACONNECTSTR")),
             QStringLiteral("Provider=PostgreSQL;Host=db;Password=a;b=c\\d"));
    QCOMPARE(ini.value(QStringLiteral("Information"), QStringLiteral("ConnectType")),
             QStringLiteral("1"));
    QCOMPARE(ini.value(QStringLiteral("Information"), QStringLiteral("Backup Path")),
             QStringLiteral("D:\\备份\\"));
    QCOMPARE(ini.keys(QStringLiteral("Other")), QStringList({"z", "a"}));
    // The unnamed first section stands for what comes before the first header, here the comment
    // line.
    QCOMPARE(ini.sections(), QStringList({"", "Information", "Other"}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.ini"));
    QVERIFY(ini.save(path));
    IniFile again;
    QVERIFY(again.load(path));
    // The saved form is compared with toText() of the first object and not with the source text,
    // which leaves open how parsing tidies the original layout.
    QCOMPARE(again.toText(), ini.toText());
    QVERIFY(again.toText().startsWith(QLatin1String("; settings of the server\n")));
    QCOMPARE(again.keys(QStringLiteral("Other")), QStringList({"z", "a"}));
    QCOMPARE(again.value(QStringLiteral("Information"), QStringLiteral("DataConnectStr")),
             ini.value(QStringLiteral("Information"), QStringLiteral("DataConnectStr")));
}

void TextsTest::iniLookupAndEdit()
{
    IniFile ini;
    ini.parse(QStringLiteral("[S]\nKey=first\nkey=second\n[T]\nx=1\n"));
    // Of two keys that differ just in case, the first line is the one read.
    QCOMPARE(ini.value(QStringLiteral("s"), QStringLiteral("KEY")), QStringLiteral("first"));
    QVERIFY(!ini.hasKey(QStringLiteral("S"), QStringLiteral("missing")));
    QCOMPARE(ini.value(QStringLiteral("S"), QStringLiteral("missing"), QStringLiteral("fb")),
             QStringLiteral("fb"));
    ini.setValue(QStringLiteral("s"), QStringLiteral("KEY"), QStringLiteral("a;b=c"));
    QCOMPARE(ini.value(QStringLiteral("S"), QStringLiteral("Key")), QStringLiteral("a;b=c"));
    ini.setValue(QStringLiteral("S"), QStringLiteral("New"), QStringLiteral("n"));
    ini.setValue(QStringLiteral("U"), QStringLiteral("k"), QStringLiteral("v"));
    // Setting KEY changed the first line in place and kept its spelling Key. The duplicate key
    // stays, and New is appended after both.
    QCOMPARE(ini.keys(QStringLiteral("S")), QStringList({"Key", "key", "New"}));
    ini.eraseSection(QStringLiteral("t"));
    QCOMPARE(ini.sections(), QStringList({"S", "U"}));
    QVERIFY(!ini.hasKey(QStringLiteral("T"), QStringLiteral("x")));
    QVERIFY(!IniFile().load(QStringLiteral("/nonexistent/folder/x.ini")));
}

void TextsTest::iniEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("[公司]\n名称=上海色粉\n");
    QTest::newRow("utf-8") << text.toUtf8();
    QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // This row and the next carry no mark that names their encoding, so load must tell it from the
    // bytes.
    QTest::newRow("gb18030") << TextCodec::toAnsi(text);
    QTest::newRow("gb18030 crlf") << TextCodec::toAnsi(QString(text).replace("\n", "\r\n"));
}

void TextsTest::iniEncodings()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes to disk, without which load could find an empty file.
    file.close();
    IniFile ini;
    QVERIFY(ini.load(path));
    QCOMPARE(ini.value(QStringLiteral("公司"), QStringLiteral("名称")), QStringLiteral("上海色粉"));
    // Saving over the same file settles its form: for all four rows UTF-8 with bare LF comes out,
    // as the raw read below shows.
    QVERIFY(ini.save(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("[公司]\n名称=上海色粉\n"));
}

void TextsTest::iniPrivateFile()
{
    QTemporaryDir dir;
    IniFile ini;
    ini.setValue(QStringLiteral("Information"),
                 QStringLiteral("DataConnectStr"),
                 QStringLiteral("Password=secret"));
    const QString secret = dir.filePath(QStringLiteral("secret.ini"));
    QVERIFY(ini.save(secret, true));
    // The mask covers group and others, so a single bit left on for either fails the checks below.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY(QFile::permissions(secret) & QFileDevice::WriteOwner);
    QVERIFY(!(QFile::permissions(secret) & others));
    // Saving over an existing readable file makes it private too.
    const QString open = dir.filePath(QStringLiteral("open.ini"));
    // Proves that the file starts out readable, so that the private save has rights to take away.
    QVERIFY(ini.save(open));
    QVERIFY(QFile::permissions(open) & QFileDevice::ReadOther);
    QVERIFY(ini.save(open, true));
    QVERIFY(!(QFile::permissions(open) & others));
}

void TextsTest::authorityAndGuid()
{
    QCOMPARE(Authority::none(), QString(128, QLatin1Char('0')));
    QCOMPARE(Authority::full(), QString(128, QLatin1Char('1')));
    QCOMPARE(Authority::length, 128);

    // 32 upper-case hex digits and 4 dashes make 36 characters. The braced form adds 2, hence the
    // size 38 and mid(1, 36) below.
    const QRegularExpression plain(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString g = newGuidString(false);
        QVERIFY2(plain.match(g).hasMatch(), qPrintable(g));
        seen.insert(g);
    }
    // The set drops duplicates, so a repeated GUID would leave fewer than 100.
    QCOMPARE(seen.size(), 100);
    const QString braced = newGuidString(true);
    QCOMPARE(braced.size(), 38);
    QVERIFY(braced.startsWith(QLatin1Char('{')) && braced.endsWith(QLatin1Char('}')));
    QVERIFY(plain.match(braced.mid(1, 36)).hasMatch());
}

void TextsTest::xmlEscapesAtEveryPlace_data()
{
    QTest::addColumn<QChar>("special");
    QTest::addColumn<QString>("inText");
    QTest::addColumn<QString>("inAttribute");
    QTest::newRow("less") << QChar(u'<') << "&lt;"
                          << "&lt;";
    QTest::newRow("greater") << QChar(u'>') << "&gt;"
                             << "&gt;";
    QTest::newRow("ampersand") << QChar(u'&') << "&amp;"
                               << "&amp;";
    QTest::newRow("quote") << QChar(u'"') << "&quot;"
                           << "&quot;";
    // An XML parser turns a raw tab or line feed in an attribute into a space, so there they are
    // written as references; in text they survive as they are.
    QTest::newRow("tab") << QChar(u'\t') << "\t"
                         << "&#9;";
    QTest::newRow("line feed") << QChar(u'\n') << "\n"
                               << "&#10;";
    // Escaped in text as well, because a parser turns a raw carriage return into a line feed.
    QTest::newRow("carriage return") << QChar(u'\r') << "&#13;"
                                     << "&#13;";
    // XML 1.0 does not admit this character even as a reference, so it is dropped, as are U+FFFE
    // and U+FFFF below.
    QTest::newRow("control") << QChar(u'\x01') << ""
                             << "";
    QTest::newRow("space") << QChar(u' ') << " "
                           << " ";
    QTest::newRow("U+FFFE") << QChar(0xFFFE) << ""
                            << "";
    QTest::newRow("U+FFFF") << QChar(0xFFFF) << ""
                            << "";
    QTest::newRow("U+FFFD") << QChar(0xFFFD) << QString(QChar(0xFFFD)) << QString(QChar(0xFFFD));
}

void TextsTest::xmlEscapesAtEveryPlace()
{
    QFETCH(QChar, special);
    QFETCH(QString, inText);
    QFETCH(QString, inAttribute);
    // Runs of kept characters, ASCII and wide, of every length around the blocks read at once,
    // with the character after each run and again at the end.
    const QString kept = QStringLiteral("RowState 编号10000 客户a-b.c/d_e;f");
    // Length 0 puts the two specials side by side, and the full length places them after the
    // longest run.
    for (qsizetype length = 0; length <= kept.size(); ++length) {
        const QString run = kept.left(length);
        const QString value = run + special + run + special;
        // The leading x shows that the call appends and leaves earlier text alone.
        QString text = QStringLiteral("x");
        XmlText::appendCharacters(text, value);
        QCOMPARE(text, QLatin1Char('x') + run + inText + run + inText);
        QString attribute;
        XmlText::appendAttribute(attribute, u"a", value);
        QCOMPARE(attribute, QStringLiteral(" a=\"") + run + inAttribute + run + inAttribute + '"');
    }
}

// The escapes written in ANSI bytes in one pass are the bytes of the escaped text: every UTF-16
// code unit (lone surrogates among them, which become "?"), and a character beyond the BMP.
void TextsTest::xmlEscapesInAnsi()
{
    QString every;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and never leave the
    // loop. Counting upward puts 0xDBFF right before 0xDC00, and these two form a valid pair.
    for (int c = 0; c <= 0xFFFF; ++c)
        every += QChar(char16_t(c));
    every += QStringLiteral("客户\U00020000a\"b");
    QString text;
    XmlText::appendCharacters(text, every);
    QByteArray written("x");
    XmlText::appendAnsiCharacters(written, every);
    QCOMPARE(written, "x" + TextCodec::toAnsi(text));
    QString attribute;
    XmlText::appendAttribute(attribute, u"a", every);
    text.clear();
    // sliced(4) drops the space, the name, the equals sign and the opening quote, and chopped(1)
    // the closing quote. The attribute's escapes are then escaped once more as text, so
    // appendAnsiAttributeCharacters must write an attribute value nested in text, with the
    // ampersand of each reference itself escaped.
    XmlText::appendCharacters(text, QStringView(attribute).sliced(4).chopped(1));
    written = "x";
    XmlText::appendAnsiAttributeCharacters(written, every);
    QCOMPARE(written, "x" + TextCodec::toAnsi(text));
}

// Creates a QCoreApplication but no GUI one, so the tests run without a display.
QTEST_GUILESS_MAIN(TextsTest)
#include "tst_texts.moc"

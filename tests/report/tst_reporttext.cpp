/*
 * Checks the text side of reports: amounts in Chinese capitals, version suffixes, the expression
 * parser and evaluator, number and date formats, and RTF reading and writing. Most checks are
 * tables: a slot ending in _data adds rows, and its namesake then runs once per row, fetching the
 * columns by name. Expressions go through parse, evaluate and toText, with FixedEnv supplying
 * field and variable values. The RTF checks build their own documents and look at text, alignment
 * and character formats, so no slot depends on what another left behind.
 */
#include "expression.h"
#include "moneytext.h"
#include "rtfcodec.h"
#include "valueformat.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Report;

namespace {

// Lets the expected capitals be written without blanks. The blanks themselves are checked by
// moneyTextHasBlankBeforeEveryCharacter. The text is taken by value, so the caller's string stays
// as it was.
QString unspaced(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// Fields and variables for expression checks: one row with 单价 12.5, 数量 4, 名称 "钛白".
class FixedEnv : public ExprEnvironment
{
public:
    // Looks only at the field name, not at the band name before it. An unknown name gives an
    // invalid QVariant, which the row "null field counts as zero" relies on.
    QVariant field(const ExprNode &node) const override
    {
        if (node.field == QStringLiteral("单价"))
            return 12.5;
        // A whole number on purpose beside the fractional price, so that the product 12.5 * 4
        // mixes both kinds of number.
        if (node.field == QStringLiteral("数量"))
            return 4;
        if (node.field == QStringLiteral("名称"))
            return QStringLiteral("钛白");
        if (node.field == QStringLiteral("日期"))
            return QDate(2026, 1, 5);
        return {};
    }
    // The name arrives without its angle brackets. Anything but Page# gives an invalid QVariant,
    // which has to end up as empty text.
    QVariant variable(const QString &name) const override
    {
        return name == QLatin1String("Page#") ? QVariant(3) : QVariant();
    }
    // No row of evaluate_data uses an aggregate, so an invalid value is enough here.
    QVariant aggregate(const ExprNode &) const override { return {}; }
};

} // namespace

class ReportTextTest : public QObject
{
    Q_OBJECT

private slots:
    void moneyToChinese_data();
    void moneyToChinese();
    void moneyTextHasBlankBeforeEveryCharacter();
    void stripVersionSuffix_data();
    void stripVersionSuffix();
    void evaluate_data();
    void evaluate();
    void parseErrors_data();
    void parseErrors();
    void formats_data();
    void formats();
    void rtfReadsAnsiBytesUnicodeAndFormatting();
    void rtfRoundTrip();
    void rtfRefusesOtherText();
};

void ReportTextTest::moneyToChinese_data()
{
    // Column names and types must match the QFETCH calls in moneyToChinese; a mismatch fails at
    // run time, not when compiling.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("capitals");
    QTest::newRow("1234.56") << 1234.56 << QStringLiteral("壹仟贰佰叁拾肆元伍角陆分");
    QTest::newRow("1234.5") << 1234.5 << QStringLiteral("壹仟贰佰叁拾肆元伍角");
    // 整 closes an amount that has neither jiao nor fen; 1234.5 above ends at 角 without it.
    QTest::newRow("100") << 100.0 << QStringLiteral("壹佰元整");
    QTest::newRow("1000000") << 1000000.0 << QStringLiteral("壹佰万元整");
    // The two zeros between 仟 and 伍 are written as a single 零.
    QTest::newRow("1005.3") << 1005.3 << QStringLiteral("壹仟零伍元叁角");
    // The zeros that end the yuan part write nothing, but an empty jiao before a fen does:
    // 20000.07 gives 零角柒分.
    QTest::newRow("20000.07 keeps zero before jiao")
        << 20000.07 << QStringLiteral("贰万元零角柒分");
    QTest::newRow("0.5") << 0.5 << QStringLiteral("伍角");
    // Zero has no wording of its own and gives empty text.
    QTest::newRow("0") << 0.0 << QString();
    QTest::newRow("yi and wan") << 100000000.0 << QStringLiteral("壹亿元整");
    // The four digits of the wan group are 0001: their leading zeros become one 零 between 亿 and
    // 壹万. In the row above that group is 0000 and leaves out 万 altogether.
    QTest::newRow("yi with wan gap") << 100010000.0 << QStringLiteral("壹亿零壹万元整");
    // The highest amount with a wording. The part above 亿 is 99999, so it needs a 万 of its own.
    // The row "ten trillion" is one fen more and gives empty text.
    QTest::newRow("largest") << 9999999999999.99
                             << QStringLiteral(
                                    "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    // Half a fen rounds as the figures of the amount print: away from zero, on the decimal text.
    QTest::newRow("half fen, binary exact") << 0.125 << QStringLiteral("壹角叁分");
    // Rounding halves to the even digit would also give 0.38 here, but 0.12 for the 0.125 above;
    // the two rows together pin rounding away from zero.
    QTest::newRow("half fen, binary exact, odd") << 0.375 << QStringLiteral("叁角捌分");
    // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
    // 1.00. The decimal figures give 1.01.
    QTest::newRow("half fen as written") << 1.005 << QStringLiteral("壹元零角壹分");
    QTest::newRow("half fen of a large sum")
        << 12042158.125 << QStringLiteral("壹仟贰佰零肆万贰仟壹佰伍拾捌元壹角叁分");
    QTest::newRow("negative") << -12.0 << QStringLiteral("负壹拾贰元整");
    QTest::newRow("ten trillion") << 1e13 << QString();
    QTest::newRow("not a number") << std::nan("") << QString();
}

void ReportTextTest::moneyToChinese()
{
    QFETCH(double, amount);
    QFETCH(QString, capitals);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no arguments and hides the function under test.
    QCOMPARE(unspaced(::moneyToChinese(amount)), capitals);
}

void ReportTextTest::moneyTextHasBlankBeforeEveryCharacter()
{
    QCOMPARE(::moneyToChinese(100), QStringLiteral(" 壹 佰 元 整"));
}

void ReportTextTest::stripVersionSuffix_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("stripped");
    // The suffix is @V followed by three digits at the end of the text; the next rows change one
    // part of that each and must come back untouched.
    QTest::newRow("suffix") << "P1001@V003"
                            << "P1001";
    QTest::newRow("two digits") << "P1001@V03"
                                << "P1001@V03";
    QTest::newRow("letter in digits") << "P1001@V0a3"
                                      << "P1001@V0a3";
    QTest::newRow("suffix only") << "@V001"
                                 << "";
    // Shorter than the five characters of a suffix, so there is nothing to cut.
    QTest::newRow("short") << "V001"
                           << "V001";
    QTest::newRow("no suffix") << "P1001"
                               << "P1001";
}

void ReportTextTest::stripVersionSuffix()
{
    QFETCH(QString, number);
    QFETCH(QString, stripped);
    QCOMPARE(::stripVersionSuffix(number), stripped);
}

void ReportTextTest::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text");
    // 12.5 * 4 is a fractional product with a whole value, and prints without a decimal point.
    QTest::newRow("field product") << "<masterdata.\"单价\"> * <masterdata.\"数量\">"
                                   << "50";
    QTest::newRow("bare field") << "masterdata.\"名称\""
                                << "钛白";
    QTest::newRow("precedence") << "1 + 2 * 3 - 4 / 2"
                                << "5";
    // 7 div 2 is 3 and 7 mod 2 is 1; both bind tighter than the plus.
    QTest::newRow("integer division") << "7 div 2 + 7 mod 2"
                                      << "4";
    // With text on one side, + joins instead of adding, and the page number 3 turns into text.
    QTest::newRow("text join") << "'第' + <Page#> + '页'"
                               << "第3页";
    QTest::newRow("quote in text") << "'it''s'"
                                   << "it's";
    QTest::newRow("iif and compare") << "IIF(<masterdata.\"单价\"> >= 12.5, 'high', 'low')"
                                     << "high";
    // Comparisons must group before and/or: (true and false) or true gives y.
    QTest::newRow("and/or without brackets") << "IIF(1 = 1 and 2 < 1 or 3 <> 4, 'y', 'n')"
                                             << "y";
    QTest::newRow("not") << "IIF(not (1 = 2), 'y', 'n')"
                         << "y";
    QTest::newRow("text compare") << "IIF(<masterdata.\"名称\"> = '钛白', 'y', 'n')"
                                  << "y";
    QTest::newRow("format float") << "FormatFloat('#,##0.00', 1234567.5)"
                                  << "1,234,567.50";
    QTest::newRow("format date") << "FormatDateTime('yyyy年mm月dd日', <masterdata.\"日期\">)"
                                 << "2026年01月05日";
    // 12.5 * 8 is 100. The blanks stay in the expected text because this result does not pass
    // through unspaced.
    QTest::newRow("capitals") << "CallRealToChinese(<masterdata.\"单价\"> * 8)"
                              << " 壹 佰 元 整";
    // 0.5 * 12.25 is 6.125, a half fen. Figures and capitals must round it the same way, to 6.13,
    // or one printed amount would contradict itself. The blank after 6.13 is the one that capitals
    // start with.
    QTest::newRow("capitals and figures of one amount")
        << "FormatFloat('0.00', 0.5 * 12.25) + CallRealToChinese(0.5 * 12.25)"
        << "6.13 陆 元 壹 角 叁 分";
    QTest::newRow("functions ignore case") << "fixpfnumber('P7@V002')"
                                           << "P7";
    QTest::newRow("division by zero is empty") << "1 / (2 - 2)"
                                               << "";
    QTest::newRow("null field counts as zero") << "<masterdata.\"缺\"> + 1"
                                               << "1";
    // Alone, a missing value prints as empty text; it counts as zero only inside a sum, as in the
    // row above.
    QTest::newRow("unknown variable is empty") << "<Nobody>"
                                               << "";
    QTest::newRow("nested brackets") << "[1 + [2]]"
                                     << "3";
    // The double sum is 0.30000000000000004; printing 15 significant digits hides the tail.
    QTest::newRow("general number format") << "0.1 + 0.2"
                                           << "0.3";
    // One past the largest signed 64-bit number. The sum must move to floating point, since signed
    // overflow is undefined in C++.
    QTest::newRow("whole sum beyond 64 bits") << "9223372036854775807 + 1"
                                              << "9.22337203685478E18";
    QTest::newRow("whole product beyond 64 bits") << "4294967296 * 4294967296"
                                                  << "1.84467440737096E19";
    // The smallest whole number is built as -9223372036854775807 - 1, because its digits without
    // the sign do not fit in 64 bits. For the same reason its negation has to become floating
    // point.
    QTest::newRow("negated smallest whole") << "-(-9223372036854775807 - 1)"
                                            << "9.22337203685478E18";
    QTest::newRow("smallest whole div -1") << "(-9223372036854775807 - 1) div -1"
                                           << "9.22337203685478E18";
    // The remainder is plainly 0, yet this division is undefined in C++ for 64-bit operands, so it
    // cannot simply be handed to the % operator.
    QTest::newRow("smallest whole mod -1") << "(-9223372036854775807 - 1) mod -1"
                                           << "0";
    // The .0 makes the operands floating point. The product is 2 to the power of 65, which has no
    // 64-bit whole value to divide.
    QTest::newRow("div beyond 64 bits is empty") << "(4294967296.0 * 4294967296.0 * 2) div 3"
                                                 << "";
    QTest::newRow("mod beyond 64 bits is empty") << "7 mod -(4294967296.0 * 4294967296.0 * 2)"
                                                 << "";
    QTest::newRow("date of a day number beyond range")
        << "FormatDateTime('yyyy', 4294967296.0 * 4294967296.0 * 4294967296.0)"
        << "";
}

void ReportTextTest::evaluate()
{
    QFETCH(QString, expression);
    QFETCH(QString, text);
    QString error;
    const auto node = Expression::parse(expression, Expression::Mode::Report, &error);
    // Stops the row before node is dereferenced below, and shows the parser's own message.
    QVERIFY2(node, qPrintable(error));
    QCOMPARE(Expression::toText(Expression::evaluate(*node, FixedEnv())), text);
}

void ReportTextTest::parseErrors_data()
{
    QTest::addColumn<QString>("expression");
    // Names are checked while parsing, so a misspelt function is reported before any data is read.
    QTest::newRow("unknown function") << "Frobnicate(1)";
    QTest::newRow("open bracket") << "(1 + 2";
    QTest::newRow("dangling operator") << "1 +";
    QTest::newRow("unterminated text") << "'abc";
    QTest::newRow("unterminated reference") << "<masterdata.\"a\"";
    QTest::newRow("wrong argument count") << "IIF(1, 2)";
    QTest::newRow("trailing words") << "1 2";
    QTest::newRow("empty") << "  ";
    QTest::newRow("sum without band name") << "SUM(1, )";
    // This row and the next two are well formed; only their length or depth can refuse them. Here
    // 2000 additions make 4001 characters.
    QTest::newRow("too long") << "1" + QString("+1").repeated(2000);
    QTest::newRow("deep not") << QString("not ").repeated(300) + "1";
    // 500 brackets each way come to only 1001 characters, so depth has to be limited apart from
    // length.
    QTest::newRow("deep nesting") << QString(500, QLatin1Char('(')) + "1"
                                         + QString(500, QLatin1Char(')'));
}

void ReportTextTest::parseErrors()
{
    QFETCH(QString, expression);
    QString error;
    QVERIFY(!Expression::parse(expression, Expression::Mode::Report, &error));
    // A refused expression must also say why, as evaluate prints this text when a parse fails.
    QVERIFY(!error.isEmpty());
}

void ReportTextTest::formats_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("float optional digits") << "float"
                                           << "0.##" << QVariant(2.5) << "2.5";
    // 2.675 is stored slightly below its written value; rounding the binary number would print
    // 2.67.
    QTest::newRow("float rounding") << "float"
                                    << "0.00" << QVariant(2.675) << "2.68";
    // The second section serves negative numbers and receives the value without its sign, so the
    // brackets alone mark it. With a single section, as in "float negative", a minus is put in
    // front.
    QTest::newRow("float negative section") << "float"
                                            << "0.0;(0.0)" << QVariant(-3.0) << "(3.0)";
    QTest::newRow("float zero section") << "float"
                                        << "0.0;-0.0;'零'" << QVariant(0.0) << "零";
    QTest::newRow("float literal") << "float"
                                   << "0.00'元'" << QVariant(5.0) << "5.00元";
    QTest::newRow("float negative") << "float"
                                    << "#,##0.00" << QVariant(-1234.5) << "-1,234.50";
    // The first mm is the month, 02; the one after hh is the minutes, 05. The slashes of the
    // format come out as dashes.
    QTest::newRow("date minutes after hours")
        << "date"
        << "yyyy/mm/dd hh:mm" << QVariant(QDateTime(QDate(2026, 2, 3), QTime(4, 5)))
        << "2026-02-03 04:05";
    QTest::newRow("date short") << "date"
                                << "yy-m-d" << QVariant(QDateTime(QDate(2026, 2, 3), QTime(4, 5)))
                                << "26-2-3";
    QTest::newRow("printf fixed") << "printf"
                                  << "%2.2f" << QVariant(3.14159) << "3.14";
    // Width 8 pads on the left: five blanks and the three characters of 3.1. In the row above,
    // width 2 is less than the text needs and cuts nothing.
    QTest::newRow("printf width") << "printf"
                                  << "%8.1f" << QVariant(3.14159) << "     3.1";
    // Here n means a number with thousands separators, unlike the n of C's printf.
    QTest::newRow("printf thousands") << "printf"
                                      << "%.2n" << QVariant(1234567.891) << "1,234,567.89";
    QTest::newRow("printf integer") << "printf"
                                    << "%d 件" << QVariant(7.0) << "7 件";
}

void ReportTextTest::formats()
{
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // Any kind other than float and date is taken as printf, so a misspelt kind in the table would
    // run the wrong formatter.
    if (kind == QLatin1String("float"))
        QCOMPARE(ValueFormat::formatFloat(format, value.toDouble()), text);
    else if (kind == QLatin1String("date"))
        QCOMPARE(ValueFormat::formatDateTime(format, value.toDateTime()), text);
    else
        QCOMPARE(ValueFormat::formatPrintf(format, value), text);
}

void ReportTextTest::rtfReadsAnsiBytesUnicodeAndFormatting()
{
    // "岚泽色粉" as GB18030 bytes, then "公司" as \u with fallback characters, bold, 16 pt, red,
    // centred; a second paragraph left aligned.
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
        "{\\f1\\fswiss Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
        "{\\*\\generator Riched20;}\\pard\\qc\\f0\\fs32\\b\\cf1 \\'e1\\'b0\\'d4\\'f3\\'c9\\'ab"
        "\\'b7\\'db\\u20844?\\u21496?\\par\\pard\\f1\\fs20\\b0\\cf0 Tel: 0755\\{1\\}\\par}");
    QTextDocument doc;
    QVERIFY(RtfCodec::toDocument(rtf, &doc));
    const QTextBlock first = doc.begin();
    QCOMPARE(first.text(), QStringLiteral("岚泽色粉公司"));
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat f = first.begin().fragment().charFormat();
    QCOMPARE(f.fontWeight(), int(QFont::Bold));
    // \fs counts half points, so \fs32 is 16 points.
    QCOMPARE(f.fontPointSize(), 16.0);
    // Colour 0 is the empty entry before the first semicolon of the table, which makes \cf1 the
    // red one.
    QCOMPARE(f.foreground().color(), QColor(255, 0, 0));
    // The font name is given as escaped bytes too, and has to be decoded like the text.
    QCOMPARE(f.fontFamilies().toStringList().value(0), QStringLiteral("宋体"));
    const QTextBlock second = first.next();
    QCOMPARE(second.text(), QStringLiteral("Tel: 0755{1}"));
    // \pard ends the centring set by \qc; without that reset the second paragraph would stay
    // centred.
    QCOMPARE(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(second.begin().fragment().charFormat().fontWeight(), int(QFont::Normal));
}

void ReportTextTest::rtfRoundTrip()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(18);
    bold.setFontFamilies(QStringList{QStringLiteral("宋体")});
    bold.setForeground(QColor(0, 128, 0));
    // Braces and the backslash are RTF syntax and must be escaped to survive. The last character
    // lies beyond 16 bits and takes two UTF-16 units, which must come back as one pair.
    c.insertText(QStringLiteral("岚泽色粉 {A\\B} 𠀀"), bold);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    QTextCharFormat plain;
    plain.setFontItalic(true);
    plain.setFontUnderline(true);
    plain.setFontPointSize(9);
    c.insertText(QStringLiteral("电话 0755"), plain);

    const QString rtf = RtfCodec::fromDocument(doc);
    QVERIFY(rtf.startsWith(QLatin1String("{\\rtf1")));
    for (const QChar ch : rtf)
        QVERIFY2(ch.unicode() < 0x80, "RTF is plain ASCII");
    QTextDocument back;
    QVERIFY(RtfCodec::toDocument(rtf, &back));
    // The end of the last paragraph must not add an empty third block.
    QCOMPARE(back.blockCount(), 2);
    QCOMPARE(back.begin().text(), QStringLiteral("岚泽色粉 {A\\B} 𠀀"));
    const QTextCharFormat f = back.begin().begin().fragment().charFormat();
    QCOMPARE(f.fontWeight(), int(QFont::Bold));
    QCOMPARE(f.fontPointSize(), 18.0);
    QCOMPARE(f.foreground().color(), QColor(0, 128, 0));
    QCOMPARE(f.fontFamilies().toStringList().value(0), QStringLiteral("宋体"));
    const QTextBlock second = back.begin().next();
    QCOMPARE(second.text(), QStringLiteral("电话 0755"));
    QCOMPARE(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    const QTextCharFormat g = second.begin().fragment().charFormat();
    QVERIFY(g.fontItalic());
    QVERIFY(g.fontUnderline());
    QCOMPARE(g.fontPointSize(), 9.0);
    // Writing what was read gives the same RTF again.
    QCOMPARE(RtfCodec::fromDocument(back), rtf);

    // Text typed without a format of its own takes the document's font; a pixel-sized default
    // font writes 10 points.
    QTextDocument typed;
    QFont pixels(QStringLiteral("DejaVu Sans"));
    // A font sized in pixels reports no point size (Qt gives -1), so the writer cannot take its
    // size from there.
    pixels.setPixelSize(20);
    typed.setDefaultFont(pixels);
    typed.setPlainText(QStringLiteral("abc"));
    const QString typedRtf = RtfCodec::fromDocument(typed);
    // The 20 is 10 points in half points; that it equals the pixel size set above is a
    // coincidence.
    QVERIFY(typedRtf.contains(QLatin1String("\\fs20")));
    QVERIFY(typedRtf.contains(QLatin1String("DejaVu Sans;")));
}

void ReportTextTest::rtfRefusesOtherText()
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old"));
    QVERIFY(!RtfCodec::toDocument(QStringLiteral("plain header text"), &doc));
    // A refusal also empties the document: the old text must not remain as if it had been read.
    QVERIFY(doc.isEmpty());
    // Damaged RTF (unbalanced groups, a cut \' escape) reads without a crash.
    QVERIFY(RtfCodec::toDocument(QStringLiteral("{\\rtf1{{{\\b abc\\'c"), &doc));
    // Only the start is compared, which leaves open what the cut escape at the end turns into.
    QVERIFY(doc.toPlainText().startsWith(QLatin1String("abc")));
}

// Creates the application object before any slot runs, which fonts and text documents rely on. The
// include after it is needed because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(ReportTextTest)
#include "tst_reporttext.moc"

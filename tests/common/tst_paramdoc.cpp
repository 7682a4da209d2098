/*
 * Tests the routines that keep named values as elements of a small XML document held in a string.
 * Most tests start from an empty string, let setParam build the document and read it back by name
 * or by path and position; the rest start from a literal document, often a damaged one. Two other
 * implementations are held to the same results: Params, which parses a text and then answers by
 * name, and ansiDocumentOf, which writes a whole document at once as encoded bytes. The tests
 * share no state, as each slot builds its own strings.
 */
#include "paramdoc.h"
#include "params.h"
#include "textcodec.h"
#include "xmltext.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

using namespace Common;

using namespace ParamDoc;

using ParamList = QList<std::pair<QString, QVariant>>;

// Qt Test runs a slot once for each row that the slot of the same name with _data adds, and QFETCH
// reads the row's columns by name and type. A column added, renamed or retyped in one slot must
// therefore change in the other as well. Slots without such a partner run once.
class ParamDocTest : public QObject
{
    Q_OBJECT

private slots:
    void setOnEmptyText();
    void namesAreNormalised_data();
    void namesAreNormalised();
    void valueTexts_data();
    void valueTexts();
    void valuesSurviveRoundTrip_data();
    void valuesSurviveRoundTrip();
    void missingAndEmptyElements();
    void elementOrderKept();
    void unusableInput_data();
    void unusableInput();
    void anyDocumentElement();
    void pathRoutines_data();
    void pathRoutines();
    void parsedReadsAsText_data();
    void parsedReadsAsText();
    void valuesAsDocumentHasThem_data();
    void valuesAsDocumentHasThem();
    void documentAsSetParamWritesIt_data();
    void documentAsSetParamWritesIt();
};

// The first value set on an empty string also creates the XML declaration and the Request root.
// The integer 0 must be stored as the text "0" rather than taken for an empty value. The name is
// written in lower case and found in any case, and child positions count from 1.
void ParamDocTest::setOnEmptyText()
{
    QString doc;
    setParam(doc, QStringLiteral("RecNo"), 0);
    QVERIFY(doc.startsWith(QLatin1String("<?xml version=\"1.0\"?>")));
    QVERIFY(doc.contains(QLatin1String("<Request><recno>0</recno></Request>")));
    QCOMPARE(getParam(doc, QStringLiteral("RECNO")), QStringLiteral("0"));
    QCOMPARE(getChildCount(doc, QStringLiteral("Request")), 1);
    QCOMPARE(getChildName(doc, QStringLiteral("Request"), 1), QStringLiteral("recno"));
}

// The first two columns are spellings that must mean the same parameter, the third is the element
// name actually stored. Plain literals can be streamed here because QTestData turns a const char *
// into a QString, so these columns have to be QString.
void ParamDocTest::namesAreNormalised_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("other"); // a name that must not reach the element
    // Blanks are cut at the ends only: " sKey" with its tab becomes "skey", while "s key" keeps
    // its inner blank and finds nothing.
    QTest::newRow("blanks and case") << " sKey\t"
                                     << "SKEY"
                                     << "skey"
                                     << "s key";
    QTest::newRow("chinese unchanged") << "名称"
                                       << " 名称 "
                                       << "名称"
                                       << "名";
    // Folding covers ASCII letters alone: "ÄBC" is stored as "Äbc", with its first letter
    // unchanged, so "äbc" is a different name.
    QTest::newRow("only A-Z fold") << "ÄBC"
                                   << "Äbc"
                                   << "Äbc"
                                   << "äbc";
}

// The value is set under both spellings in turn. One child holding "two" shows that the second
// call replaced the first value instead of adding an element beside it.
void ParamDocTest::namesAreNormalised()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, element);
    QFETCH(QString, other);
    QString doc;
    setParam(doc, first, QStringLiteral("one"));
    setParam(doc, second, QStringLiteral("two"));
    QCOMPARE(getChildCount(doc, QStringLiteral("Request")), 1);
    QCOMPARE(getChildName(doc, QStringLiteral("Request"), 1), element);
    QCOMPARE(getParam(doc, first), QStringLiteral("two"));
    QVERIFY(!hasParam(doc, other));
}

void ParamDocTest::valueTexts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("true") << QVariant(true) << QStringLiteral("True");
    QTest::newRow("false") << QVariant(false) << QStringLiteral("False");
    QTest::newRow("null") << QVariant() << QString();
    // A null variant that has a type must still give empty text, not the "0" of a default int.
    QTest::newRow("typed null") << QVariant(QMetaType(QMetaType::Int)) << QString();
    QTest::newRow("negative") << QVariant(-42) << QStringLiteral("-42");
    // This is 2^53 + 1, the first whole number a double cannot hold. Converted by way of a double
    // it would end in 992.
    QTest::newRow("int64") << QVariant(Q_INT64_C(9007199254740993))
                           << QStringLiteral("9007199254740993");
    QTest::newRow("double") << QVariant(1.5) << QStringLiteral("1.5");
    QTest::newRow("whole double") << QVariant(100.0) << QStringLiteral("100");
    QTest::newRow("0.1") << QVariant(0.1) << QStringLiteral("0.1");
    // Doubles are written with at most 15 significant digits. With 17, 0.1 above would read
    // 0.10000000000000001 and this value would end in 63 instead of 67.
    QTest::newRow("15 digits") << QVariant(2.0 / 3.0) << QStringLiteral("0.666666666666667");
    QTest::newRow("date") << QVariant(QDate(2009, 3, 7)) << QStringLiteral("2009-03-07");
    // A time of exactly 00:00 is left out, so a date and a midnight date time give the same text
    // and cannot be told apart afterwards.
    QTest::newRow("midnight") << QVariant(QDateTime(QDate(2009, 3, 7), QTime(0, 0)))
                              << QStringLiteral("2009-03-07");
    QTest::newRow("date time") << QVariant(QDateTime(QDate(2009, 3, 7), QTime(13, 5, 9)))
                               << QStringLiteral("2009-03-07 13:05:09");
    QTest::newRow("text") << QVariant(QStringLiteral(" 原样 ")) << QStringLiteral(" 原样 ");
}

// The text is checked directly and again after passing through a document, which also shows that
// blanks at the ends of a value survive, unlike those of a name.
void ParamDocTest::valueTexts()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(valueText(value), text);
    QString doc;
    setParam(doc, QStringLiteral("v"), value);
    QCOMPARE(getParam(doc, QStringLiteral("v")), text);
}

void ParamDocTest::valuesSurviveRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("markup") << QStringLiteral("<a x=\"1\">&amp; 'q' ]]></a>");
    // The "]]>" matters as much as the angle brackets, since XML does not allow it unescaped in
    // character data.
    QTest::newRow("CR LF") << QStringLiteral("第一行\r\n第二行\r\n");
    // An XML parser turns a raw CR, or CR LF, into a single LF. These values come back intact only
    // if the CR is written as a character reference.
    QTest::newRow("lone CR and tab") << QStringLiteral("a\rb\tc\n");
    // The value already holds "&lt;", which has to be escaped once more on writing and unescaped
    // just once on reading, or the inner document would change.
    QTest::newRow("nested document")
        << QStringLiteral("<?xml version=\"1.0\"?>\r\n<Request><a>x&lt;y</a></Request>\r\n");
    QTest::newRow("envelope text") << QStringLiteral(
        "dOHFi9DH8EW/+3LdQ6WygXaumI60Pp8oAbDfrEhIq73AxsFg9bYOmEFeromCgxyrHH0mgN5ePhVt\r\n0IVd");
}

// Setting the second value makes setParam read and rewrite the document, so the first value must
// survive that pass too. Storing the result in another document then adds a second level of
// escaping.
void ParamDocTest::valuesSurviveRoundTrip()
{
    QFETCH(QString, value);
    QString inner;
    setParam(inner, QStringLiteral("first"), value);
    setParam(inner, QStringLiteral("second"), QStringLiteral("2"));
    QCOMPARE(getParam(inner, QStringLiteral("first")), value);
    // The whole document stored inside another one comes back unchanged.
    QString outer;
    setParam(outer, QStringLiteral("RecordDetia"), inner);
    QCOMPARE(getParam(outer, QStringLiteral("recorddetia")), inner);
}

// An empty element and a missing one both read as empty text, so only hasParam tells them apart;
// hasParamValue is false for both. getChildValue marks an existing empty element with an invalid
// variant, which becomes a string variant once the element has text.
void ParamDocTest::missingAndEmptyElements()
{
    QString doc;
    setParam(doc, QStringLiteral("empty"), QString());
    QCOMPARE(getParam(doc, QStringLiteral("empty")), QString());
    QCOMPARE(getParam(doc, QStringLiteral("missing")), QString());
    QVERIFY(hasParam(doc, QStringLiteral("empty")));
    QVERIFY(!hasParam(doc, QStringLiteral("missing")));
    QVERIFY(!hasParamValue(doc, QStringLiteral("empty")));
    QVERIFY(!hasParamValue(doc, QStringLiteral("missing")));
    const QVariant v = getChildValue(doc, QStringLiteral("Request"), 1);
    QVERIFY(!v.isValid());
    setParam(doc, QStringLiteral("empty"), QStringLiteral("now"));
    QVERIFY(hasParamValue(doc, QStringLiteral("empty")));
    QCOMPARE(getChildValue(doc, QStringLiteral("Request"), 1), QVariant(QStringLiteral("now")));
}

void ParamDocTest::elementOrderKept()
{
    QString doc;
    setParam(doc, QStringLiteral("function"), 100001);
    setParam(doc, QStringLiteral("operation"), 200103);
    setParam(doc, QStringLiteral("uid"), QStringLiteral("系统"));
    // Setting a name again, here in another case, replaces the text in place: the element stays
    // first and the count stays 3.
    setParam(doc, QStringLiteral("Function"), 100002);
    QCOMPARE(getChildCount(doc, QStringLiteral("Request")), 3);
    QCOMPARE(getChildName(doc, QStringLiteral("Request"), 1), QStringLiteral("function"));
    QCOMPARE(getChildName(doc, QStringLiteral("Request"), 2), QStringLiteral("operation"));
    QCOMPARE(getChildName(doc, QStringLiteral("Request"), 3), QStringLiteral("uid"));
    QCOMPARE(getParam(doc, QStringLiteral("function")), QStringLiteral("100002"));
}

// The first three rows have a text that is not a well-formed document; the last three have a good
// document and a name that cannot be an element name, the last one being empty once its blanks are
// cut.
void ParamDocTest::unusableInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("not XML") << QStringLiteral("function=1") << QStringLiteral("function");
    QTest::newRow("unclosed") << QStringLiteral("<Request><a>1</a>") << QStringLiteral("a");
    QTest::newRow("two roots") << QStringLiteral("<a/><b/>") << QStringLiteral("a");
    QTest::newRow("bad name digit") << QStringLiteral("<Request/>") << QStringLiteral("1abc");
    QTest::newRow("bad name blank") << QStringLiteral("<Request/>") << QStringLiteral("a b");
    QTest::newRow("empty name") << QStringLiteral("<Request/>") << QStringLiteral("  ");
}

// With a bad text or a bad name, setParam must leave the string exactly as it was, and reading
// must report nothing rather than fail.
void ParamDocTest::unusableInput()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QString doc = text;
    setParam(doc, name, QStringLiteral("x"));
    QCOMPARE(doc, text);
    QCOMPARE(getParam(doc, name), QString());
    QVERIFY(!hasParam(doc, name));
    QVERIFY(!hasParamValue(doc, name));
    // The child count depends on the document and not on the name, so it is checked for the rows
    // whose text itself cannot be read.
    if (!text.startsWith(QLatin1String("<Request/>")))
        QCOMPARE(getChildCount(doc, QStringLiteral("Request")), 0);
}

// Parameters are the children of whatever root the document has, not just of Request. The line
// breaks and indents between the elements do not count as children, so Reply has 2, and the added
// element becomes number 3. Rewriting must keep the root's attribute and the comment before it.
void ParamDocTest::anyDocumentElement()
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<!-- reply -->\n"
                                 "<Reply kind=\"x\">\n  <bret>True</bret>\n  <msg>好</msg>\n"
                                 "</Reply>\n");
    QCOMPARE(getParam(doc, QStringLiteral("BRET")), QStringLiteral("True"));
    QCOMPARE(getChildCount(doc, QStringLiteral("Reply")), 2);
    setParam(doc, QStringLiteral("extra"), 1);
    QCOMPARE(getParam(doc, QStringLiteral("msg")), QStringLiteral("好"));
    QCOMPARE(getChildName(doc, QStringLiteral("Reply"), 3), QStringLiteral("extra"));
    QVERIFY(doc.contains(QLatin1String("<Reply kind=\"x\">")));
    QVERIFY(doc.contains(QLatin1String("<!-- reply -->")));
}

// Rows are read against the document built in pathRoutines: function is 7, operation is 8 and note
// is empty. Paths are separated by backslashes and begin with the root's name.
void ParamDocTest::pathRoutines_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    // A position without a node gives a variant holding an empty string, while the empty note
    // element gives an invalid one. The two variants do not compare equal, so the rows keep the
    // cases apart.
    const QVariant empty = QVariant(QString());
    QTest::newRow("first") << "Request" << 1 << 3 << "function" << QVariant(QStringLiteral("7"));
    QTest::newRow("last") << "Request" << 3 << 3 << "note" << QVariant();
    QTest::newRow("index 0") << "Request" << 0 << 3 << "" << empty;
    QTest::newRow("one past last") << "Request" << 4 << 3 << "" << empty;
    // Blanks and separators at the ends of a path are ignored, so this is the same as "Request".
    QTest::newRow("blanks and separators")
        << " \\Request\\ " << 2 << 3 << "operation" << QVariant(QStringLiteral("8"));
    // Stepping into an element that holds only text finds one child, the text node, under the
    // DOM's name "#text".
    QTest::newRow("into an element")
        << "Request\\function" << 1 << 1 << "#text" << QVariant(QStringLiteral("7"));
    // Path steps are compared as written, unlike parameter names, which are folded to lower case.
    QTest::newRow("case matters") << "request" << 1 << 0 << "" << empty;
    QTest::newRow("empty path") << "" << 1 << 0 << "" << empty;
    QTest::newRow("missing node") << "Request\\nothing" << 1 << 0 << "" << empty;
}

void ParamDocTest::pathRoutines()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QString doc;
    setParam(doc, QStringLiteral("function"), 7);
    setParam(doc, QStringLiteral("operation"), 8);
    setParam(doc, QStringLiteral("note"), QString());
    QCOMPARE(getChildCount(doc, path), count);
    QCOMPARE(getChildName(doc, path, index), name);
    QCOMPARE(getChildValue(doc, path, index), value);
    QCOMPARE(getChildCount(QString(), path), 0);
    QCOMPARE(getChildName(QString(), path, index), QString());
}

// No expected values are given: a row only demands that both ways of reading agree, including on
// repeated names, upper-case elements, nested text and unreadable input.
void ParamDocTest::parsedReadsAsText_data()
{
    QTest::addColumn<QString>("text");
    QString lines;
    setParam(lines, QStringLiteral("function"), 100011);
    setParam(lines, QStringLiteral("RecNo"), 48);
    setParam(lines, QStringLiteral("empty"), QString());
    setParam(lines, QStringLiteral("进仓明细"), QStringLiteral("<DATAPACKET a=\"1&amp;\"/>"));
    QTest::newRow("request") << lines;
    QTest::newRow("repeated name") << QStringLiteral("<Request><a>1</a><a>2</a></Request>");
    QTest::newRow("upper-case element") << QStringLiteral("<Request><RecNo>5</RecNo></Request>");
    QTest::newRow("nested text") << QStringLiteral("<Request><a>x<b>y</b>z</a></Request>");
    QTest::newRow("other root") << QStringLiteral("<Reply><bret>True</bret></Reply>");
    QTest::newRow("not XML") << QStringLiteral("function=1");
    QTest::newRow("empty") << QString();
}

// The parsed document answers every name exactly as the text routines do.
void ParamDocTest::parsedReadsAsText()
{
    QFETCH(QString, text);
    const Params params(text);
    QCOMPARE(params.text(), text);
    // Every name is tried on every text, so most lookups are misses. The list includes two
    // spellings of one name, a name with outer blanks and one that is not a valid element name.
    for (const QString &name : {QStringLiteral("function"),
                                QStringLiteral("RECNO"),
                                QStringLiteral("recno"),
                                QStringLiteral("empty"),
                                QStringLiteral(" 进仓明细 "),
                                QStringLiteral("a"),
                                QStringLiteral("b"),
                                QStringLiteral("bret"),
                                QStringLiteral("missing"),
                                QStringLiteral("1abc")}) {
        QCOMPARE(params.value(name), getParam(text, name));
        QCOMPARE(params.has(name), hasParam(text, name));
        QCOMPARE(params.hasValue(name), hasParamValue(text, name));
    }
}

void ParamDocTest::valuesAsDocumentHasThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("value");
    const QString none;
    QTest::newRow("escapes and references")
        << "<Request><a>x&lt;y&amp;&quot;&apos;&gt;&#13;&#x4E2D;</a></Request>"
        << "a" << true << QStringLiteral("x<y&\"'>\r中");
    // Inside CDATA nothing is unescaped, so "&amp;" stays as its five characters.
    QTest::newRow("CDATA joins its text") << "<Request><a>p<![CDATA[<b>&amp;]]>q</a></Request>"
                                          << "a" << true << "p<b>&amp;q";
    QTest::newRow("blank CDATA beside an element")
        << "<Request><a><![CDATA[ ]]><b>y</b></a></Request>"
        << "a" << true << "y";
    // The element a has child elements, so its blank pieces before b and before c are dropped. The
    // " y " inside b and the "z " after c are not wholly blank and stay complete, giving " y z ".
    QTest::newRow("layout around elements") << "<Request><a>\n <b> y </b>\n <c/>z </a></Request>"
                                            << "a" << true << " y z ";
    // Without a child element blanks are content: the comment disappears and the blank on either
    // side of it stays, two in all.
    QTest::newRow("blanks without elements") << "<Request><a> <!--c--> </a></Request>"
                                             << "a" << true << "  ";
    // The comment cuts the text into " " and "x". As b is a child element, the blank piece is
    // dropped; in the next row there is no element and the blank stays.
    QTest::newRow("comment splits blanks from text") << "<Request><a> <!--c-->x<b/></a></Request>"
                                                     << "a" << true << "x";
    QTest::newRow("comment and text, no element") << "<Request><a> <!--c-->x</a></Request>"
                                                  << "a" << true << " x";
    // A blank written as a reference is treated like a typed one, and so is dropped beside an
    // element.
    QTest::newRow("blank reference beside an element") << "<Request><a>&#32;<b/></a></Request>"
                                                       << "a" << true << "";
    QTest::newRow("instruction inside") << "<Request><a>1<?pi data?>2</a></Request>"
                                        << "a" << true << "12";
    QTest::newRow("empty element") << "<Request><a/><b></b></Request>"
                                   << "b" << true << "";
    QTest::newRow("missing") << "<Request><a>1</a></Request>"
                             << "b" << false << "";
    QTest::newRow("text of the root") << "<Request>t<a>1</a>u</Request>"
                                      << "a" << true << "1";
    // Of two elements with the same name the first one counts, and its value includes the text of
    // the elements inside it.
    QTest::newRow("inner element of the same name") << "<Request><a><a>in</a></a><a>2</a></Request>"
                                                    << "a" << true << "in";
    // The text is already Unicode, so the encoding named in the declaration must not alter the
    // characters read.
    QTest::newRow("GB18030 and UTF-8 texts")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"GB18030\"?>\n"
                          "<Request><名称>颜料 €𠀀 ñ</名称></Request>")
        << " 名称" << true << QStringLiteral("颜料 €𠀀 ñ");
    QTest::newRow("byte order mark")
        << QStringLiteral("\uFEFF <Request><a>1</a></Request>") << "a" << true << "1";
    QTest::newRow("lone surrogate") << QString(QStringLiteral("<Request><a>x") + QChar(0xD800)
                                               + QStringLiteral("y</a></Request>"))
                                    << "a" << true << "x?y";
    // A NUL after each character: read as UTF-32, a well-formed document and a stray half.
    QString spread;
    // QChar() is U+0000. In little-endian order "<" and the NUL after it are the bytes 3C 00 00
    // 00, the same as "<" in UTF-32; the final x adds only two bytes, half a unit.
    for (const QChar c : QStringLiteral("<Request><a>1</a></Request>"))
        spread.append(c).append(QChar());
    spread.append(u'x');
    QTest::newRow("NUL after the first character") << spread << "a" << false << "";
    // XML allows nothing before the declaration, yet leading blanks are accepted here.
    QTest::newRow("blanks around the document")
        << "\r\n <?xml version=\"1.0\"?><Request><a>1</a></Request>\n\t"
        << "a" << true << "1";
    QTest::newRow("control character after the document")
        << QStringLiteral("<Request><a>1</a></Request>\x01") << "a" << true << "1";
    QTest::newRow("entity of the document")
        << "<!DOCTYPE Request [<!ENTITY e \"ent\">]><Request><a>x&e;y</a></Request>"
        << "a" << true << "xenty";
    QTest::newRow("undeclared entity") << "<Request><a>x&u;y</a></Request>"
                                       << "a" << false << "";
    // The value of a is complete before the fault, but the unclosed b spoils the whole document,
    // so a is not found either.
    QTest::newRow("fault after the value") << "<Request><a>1</a><b></Request>"
                                           << "a" << false << "";
}

// Values read from documents whose text, blanks and markup mix: each value is all the text of
// its element, whitespace between child elements left out, and a fault anywhere reads as nothing.
void ParamDocTest::valuesAsDocumentHasThem()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, has);
    QFETCH(QString, value);
    // The same expectations are put to the parsed document and to the text routines, so a change
    // to one reader has to be matched in the other.
    const Params params(text);
    QCOMPARE(params.has(name), has);
    QCOMPARE(params.value(name), value);
    QCOMPARE(hasParam(text, name), has);
    QCOMPARE(getParam(text, name), value);
}

void ParamDocTest::documentAsSetParamWritesIt_data()
{
    QTest::addColumn<ParamList>("params");
    // Every UTF-16 code unit, lone surrogates among them: the writer's escapes, and the characters
    // it leaves out. Last, as setParam reads back what it wrote before (through UTF-8, which turns
    // a lone surrogate into "?").
    QString every;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would
    // never end. In this order DBFF and DC00 meet and form one valid pair; the other surrogates
    // stand alone.
    for (int c = 0; c <= 0xFFFF; ++c)
        every += QChar(char16_t(c));
    const QString packet
        = QStringLiteral("<DATAPACKET><ROW 名称=\"色粉&quot;A&quot;&lt;&amp;&gt;\" "
                         "备注=\"a&#13;&#10;b\"/></DATAPACKET>");
    QTest::newRow("a page's reply") << ParamList{{QStringLiteral("RecordCount"), 25},
                                                 {QStringLiteral("RecordDetia"), packet},
                                                 {QStringLiteral("RecordCountExact"), false}};
    QTest::newRow("empty and null values, names normalised")
        << ParamList{{QStringLiteral(" RecNo "), QString()},
                     {QStringLiteral("x"), QVariant()},
                     {QStringLiteral("Text"), QStringLiteral("a\r\nb\tc <&> \"q\" \U00020000")}};
    // setParam ignores a name that starts with a digit, so the writer must skip that entry and go
    // on with the next.
    QTest::newRow("an invalid name is left out")
        << ParamList{{QStringLiteral("1st"), 1}, {QStringLiteral("ok"), 2}};
    QTest::newRow("every code unit")
        << ParamList{{QStringLiteral("n"), 1.5}, {QStringLiteral("every"), every}};
}

// A document written at once is the text that setParam gives for the same values in turn.
void ParamDocTest::documentAsSetParamWritesIt()
{
    QFETCH(ParamList, params);
    QString expected;
    for (const auto &[name, value] : params)
        setParam(expected, name, value);
    // With an empty name no value counts as escaped beforehand. The writer returns encoded bytes,
    // so the expected text is encoded before comparing.
    QCOMPARE(ansiDocumentOf(params, {}, {}), TextCodec::toAnsi(expected));
    // With any one value given escaped already.
    for (const auto &[name, value] : params) {
        // Each value in turn is escaped and encoded here and handed over under its name as listed,
        // blanks and case included. The bytes must not change, which fails if the writer escapes
        // such a value again or does not match its name.
        QString escaped;
        XmlText::appendCharacters(escaped, valueText(value));
        QCOMPARE(ansiDocumentOf(params, name, TextCodec::toAnsi(escaped)),
                 TextCodec::toAnsi(expected));
    }
}

// The guiless main needs no display. The moc file is included below because the Q_OBJECT class is
// defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(ParamDocTest)
#include "tst_paramdoc.moc"

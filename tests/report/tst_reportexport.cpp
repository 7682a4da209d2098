/*
 * Renders small reports, writes them in several formats and reads the files back with independent
 * programs, such as poppler's tools, zbarimg, Python and LibreOffice, to compare what a reader
 * gets with what was laid out. A typical test builds a template with the fixture, renders it over
 * a TableDataset, calls ReportExport::write() into the temporary directory and hands the path to
 * run() or python(). init() gives each test a directory of its own. listReport() is the shared
 * three-page sample, and articles() supplies both its rows and the texts expected from the files.
 */
#include "reportexport.h"
#include "reportfixture.h"
#include "requirement.h"
#include "rtfcodec.h"
#include "textcodec.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QtMath>

using namespace Report;

namespace {

// Binds a band to the dataset that renderTemplate() registers as masterdata; passed as the extra
// attributes of band().
const QString kData = QStringLiteral("DataSet=\"masterdata\" DataSetName=\"masterdata\"");

// Runs a program and returns its standard output; empty when it fails.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot start or runs longer than 60 seconds yields an empty string and leaves
    // exitCode untouched, which is why callers initialise theirs to -1. A program that ends with a
    // non-zero code still has its output returned, so callers that care compare the code
    // themselves.
    if (!p.waitForFinished(60000))
        return {};
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool haveTools(const QStringList &tools)
{
    for (const QString &t : tools) {
        // findExecutable() searches PATH for a bare name and takes an absolute path as given; one
        // missing tool is enough for false.
        if (QStandardPaths::findExecutable(t).isEmpty())
            return false;
    }
    return true;
}

// The texts of an HTML export as Python's HTML parser reads them, one per line, and the
// number of pages (elements of class "page").
const char *kHtmlReader = R"(import sys
from html.parser import HTMLParser
class R(HTMLParser):
    pages = 0
    texts = []
    def handle_starttag(self, tag, attrs):
        if ('class', 'page') in attrs:
            self.pages += 1
    def handle_data(self, data):
        if data.strip():
            self.texts.append(data.strip())
r = R()
r.feed(open(sys.argv[1], encoding='utf-8').read())
print(r.pages)
print('\n'.join(r.texts))
)";

// The cells of the first sheet as openpyxl reads them: one line per row, cells as
// "type:value" separated by tabs.
const char *kXlsxReader = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print('breaks:' + ','.join(str(b.id) for b in ws.row_breaks.brk))
for row in ws.iter_rows():
    cells = [type(c.value).__name__ + ':' + str(c.value) for c in row if c.value is not None]
    if cells:
        print('\t'.join(cells))
)";

// A document converted to PDF by LibreOffice's word processor, as a user opens and prints it;
// empty when it cannot be converted.
QString wordProcessorPdf(const QString &path)
{
    const QFileInfo info(path);
    const QString profile = info.absolutePath() + QStringLiteral("/profile");
    QProcess p;
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + profile,
             QStringLiteral("--headless"),
             QStringLiteral("--convert-to"),
             QStringLiteral("pdf"),
             QStringLiteral("--outdir"),
             info.absolutePath() + QStringLiteral("/converted"),
             path});
    if (!p.waitForFinished(120000))
        return {};
    const QString pdf = info.absolutePath() + QStringLiteral("/converted/")
                        + info.completeBaseName() + QStringLiteral(".pdf");
    // Success is judged by the converted file, not by the exit code: list.rtf must have become
    // converted/list.pdf.
    return QFileInfo::exists(pdf) ? pdf : QString();
}

// Debian's Python, where python3-openpyxl installs.
QString python(const char *script, const QString &file)
{
    // With -c the script is an argument and the file follows it, so the script finds the path in
    // sys.argv[1]. The exit code is not looked at; a script that raises simply leaves its output
    // short or empty, and the caller's comparison fails.
    return run(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QString::fromUtf8(script), file});
}

// Asserts that every text appears once, in this order.
void checkInOrder(const QString &haystack, const QStringList &texts)
{
    qsizetype at = 0;
    for (const QString &t : texts) {
        const qsizetype hit = haystack.indexOf(t, at);
        // QVERIFY2 returns from this helper only: the running test is marked as failed, but its
        // caller carries on after the call.
        QVERIFY2(hit >= 0, qPrintable(QStringLiteral("missing or out of order: ") + t));
        // The next search starts behind this hit, which is what enforces the order; a text listed
        // twice needs two separate occurrences.
        at = hit + t.size();
    }
}

} // namespace

// QTest runs the private slots as tests in the order of their declaration. A slot whose name ends
// in _data fills the table for the slot of the same name, which then runs once per row.
// listReport() and articles() are no slots, so they are not taken for tests.
class ReportExportTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before every test function and before every data row.
    void init();
    void barcodeDecodesFromPng_data();
    void barcodeDecodesFromPng();
    void threePageMemoReadsBackFromPdf();
    void everyGb2312CharacterReadsBackFromPdf_data();
    void everyGb2312CharacterReadsBackFromPdf();
    void pdfFontsAreSubsetsAndCellsRectangles();
    void chartsDrawnFromDataset();
    void exportsReadBack_data();
    void exportsReadBack();
    void rtfOpensInAWordProcessorAsLaidOut();
    void rtfKeepsTheHeadersForm();
    void xlsxFiguresKeepTheirDecimals();
    void toolRunsWithoutDisplay();
    void labelsCarryAScannableArticleNumber_data();
    void labelsCarryAScannableArticleNumber();

private:
    // Owns the directory for the current test or row; paths taken from it are valid until the next
    // init().
    std::unique_ptr<QTemporaryDir> m_dir;
    // A list of 100 articles over three pages, with a title and a page number.
    RenderedReport listReport();
    QStringList articles() const;
};

void ReportExportTest::init()
{
    // Replacing the pointer deletes the previous directory with its contents, so a file left by an
    // earlier row cannot pass for the output of this one.
    m_dir = std::make_unique<QTemporaryDir>();
}

QStringList ReportExportTest::articles() const
{
    QStringList out;
    // The number is padded to four digits, so 7 gives SM-0007 and no article number is the
    // beginning of another.
    for (int i = 1; i <= 100; ++i)
        out.append(QStringLiteral("SM-%1").arg(i, 4, 10, QLatin1Char('0')));
    return out;
}

RenderedReport ReportExportTest::listReport()
{
    // A hundred rows of 24 units take 2400, more than two content heights of 1047 and less than
    // three, hence three pages. Changing the row height or the number of articles changes the page
    // count that exportsReadBack() expects.
    const QByteArray xml = fr3(
        band("TfrxReportTitle",
             "RT",
             0,
             30,
             memo("Title", 0, 0, 400, 26, "物料清单", "Font.Style=\"1\""))
        + band("TfrxMasterData",
               "MD",
               60,
               24,
               memo("No", 0, 0, 150, 24, "[masterdata.\"货号\"]", "Frame.Typ=\"15\"")
                   + memo("Colour", 150, 0, 200, 24, "[masterdata.\"颜色\"]", "Frame.Typ=\"15\"")
                   + memo("Price",
                          350,
                          0,
                          100,
                          24,
                          "[masterdata.\"货价\"]",
                          "Frame.Typ=\"15\" HAlign=\"haRight\""),
               kData)
        + band("TfrxPageFooter", "PF", 200, 20, memo("Page", 0, 0, 200, 20, "第[Page#]页")));
    TableDataset data({QStringLiteral("货号"), QStringLiteral("颜色"), QStringLiteral("货价")});
    const QStringList names = articles();
    // Index 6 gives SM-0007, 大红7 and 16.5, the row that several formats are checked for literally.
    // The price is a number rather than text, so that the spreadsheet can be tested for a numeric
    // cell.
    for (int i = 0; i < names.size(); ++i)
        data.appendRow({names.at(i), QStringLiteral("大红%1").arg(i + 1), 10.5 + i});
    RenderedReport r;
    QString error;
    // QVERIFY cannot be used here, since it returns without a value from a function that has to
    // return a report. The message goes to the log, and exportsReadBack() notices a failed
    // rendering by its page count.
    if (!renderTemplate(xml, &data, nullptr, &r, &error))
        qWarning() << error;
    return r;
}

void ReportExportTest::barcodeDecodesFromPng_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("decoded");
    // The expected text has the form zbarimg prints, the symbology, a colon and the data, so a
    // code drawn in the wrong symbology fails even when its data are right.
    QTest::newRow("code 128") << "TfrxBarCodeView"
                              << "bcCode128"
                              << "SM-00012"
                              << "CODE-128:SM-00012";
    // Twelve digits go in and thirteen come out, the last being the check digit. The digits at odd
    // places add up to 26 and those at even places to 34; 26 + 3 * 34 = 128, and 2 are missing to
    // the next multiple of ten.
    QTest::newRow("ean-13") << "TfrxBarCodeView"
                            << "bcCodeEAN13"
                            << "690123456789"
                            << "EAN-13:6901234567892";
    QTest::newRow("code 39") << "TfrxBarCodeView"
                             << "bcCode39"
                             << "AB12"
                             << "CODE-39:AB12";
    // The two-dimensional code has an element type of its own and carries Chinese text, so the
    // character encoding is tested along with the drawing.
    QTest::newRow("qr") << "TfrxBarcode2DView"
                        << "bcCodeQR"
                        << "SM-00012 大红"
                        << "QR-Code:SM-00012 大红";
}

void ReportExportTest::barcodeDecodesFromPng()
{
    TINTORA_REQUIRE(haveTools({"zbarimg"}), "zbarimg (zbar-tools)");
    QFETCH(QString, element);
    QFETCH(QString, barType);
    QFETCH(QString, data);
    QFETCH(QString, decoded);
    // A label-sized barcode, as the label templates print it: 60 mm wide, 15 mm high.
    const QString object
        = QStringLiteral("<%1 Name=\"Code\" Left=\"20\" Top=\"10\" Width=\"227\" Height=\"%3\" "
                         "BarType=\"%2\" Expression=\"&lt;masterdata.&quot;货号&quot;&gt;\"/>")
              .arg(element, barType)
              .arg(element == QLatin1String("TfrxBarcode2DView") ? 120 : 57);
    // The one record holds the data under the field that the barcode's expression names, so the
    // value passes through expression evaluation before it is encoded.
    const TableDataset rows({QStringLiteral("货号")}, {{data}});
    RenderedReport r;
    QString error;
    QVERIFY2(
        renderTemplate(
            fr3(band("TfrxMasterData", "MD", 0, 140, object, kData)), &rows, nullptr, &r, &error),
        qPrintable(error));
    const QString path = m_dir->filePath("label.png");
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Png, path, &error), qPrintable(error));
    // The PNG export derives its file names from the given path, one per page, so the name to read
    // is asked from pngPaths() instead of being taken as label.png.
    const QString png = ReportExport::pngPaths(path, 1).first();
    // Stays -1 when zbarimg does not finish, so the comparison with 0 fails; zbarimg itself ends
    // with a non-zero code when it finds no symbol.
    int code = -1;
    const QString out = run("zbarimg", {"-q", png}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(out.trimmed(), decoded);
}

namespace {

// A chart over masterdata whose stored chart stream names the given series classes.
QString
chartView(const QString &name, double top, const QStringList &classes, const QStringList &yFields)
{
    // Names are preceded by their length: both TChart and Chart1 have six characters. The literal
    // is split because a hex escape takes in every hex digit that follows, and the C of Chart1 is
    // one.
    QByteArray stream("TPF0\x06TChart\x06"
                      "Chart1");
    // The length byte is computed for the class name, 10 for TBarSeries, and fixed at 7 for
    // Series1. Changing either name by hand needs the matching length.
    for (const QString &c : classes)
        stream += char(c.size()) + c.toLatin1() + "\x07Series1\x00";
    QString items;
    // One item per value field, in the same order as the classes: the first field belongs to the
    // first series class, so {"TBarSeries", "TLineSeries"} with {"Kg", "Cost"} draws Kg as bars
    // and Cost as a line. The quotes around field names are character references because the whole
    // expression sits in an attribute.
    for (const QString &y : yFields)
        items += QStringLiteral("<TfrxSeriesItem DataType=\"dtDBData\" DataSet=\"masterdata\" "
                                "DataSetName=\"masterdata\" SortOrder=\"soNone\" TopN=\"0\" "
                                "XType=\"xtText\" Source1=\"masterdata.&#34;Pigment&#34;\" "
                                "Source2=\"masterdata.&#34;%1&#34;\" "
                                "XSource=\"masterdata.&#34;Pigment&#34;\" "
                                "YSource=\"masterdata.&#34;%1&#34;\"/>")
                     .arg(y);
    // The binary stream is written in hex digits, since its control bytes could not stand in an
    // XML attribute.
    return QStringLiteral("<TfrxChartView Name=\"%1\" Left=\"0\" Top=\"%2\" Width=\"400\" "
                          "Height=\"200\" HighlightIndex=\"-1\" Chart=\"%3\">%4</TfrxChartView>")
        .arg(name)
        .arg(top)
        .arg(QString::fromLatin1(stream.toHex()), items);
}

QList<const RenderedItem *>
itemsOf(const RenderedPage &page, const QString &object, RenderedItem::Kind kind)
{
    // The pointers refer into page.items and are valid only while the page exists unchanged. They
    // keep the order of the items on the page, which the chart test relies on when it takes index
    // 0 for the first category.
    QList<const RenderedItem *> out;
    for (const RenderedItem &it : page.items) {
        if (it.object == object && it.kind == kind)
            out.append(&it);
    }
    return out;
}

} // namespace

void ReportExportTest::chartsDrawnFromDataset()
{
    // Three charts, each 200 units high, stand at 0, 210 and 420 in one title band of 630. The
    // title is not bound to a dataset, so the charts are not repeated for each record; each one
    // goes through the records by itself.
    const QByteArray xml
        = fr3(band("TfrxReportTitle",
                   "RT",
                   0,
                   630,
                   chartView("Bars", 0, {"TBarSeries", "TLineSeries"}, {"Kg", "Cost"})
                       + chartView("Pie", 210, {"TPieSeries"}, {"Kg"})
                       + chartView("Signed", 420, {"TBarSeries"}, {"Change"})));
    const TableDataset data({QStringLiteral("Pigment"),
                             QStringLiteral("Kg"),
                             QStringLiteral("Cost"),
                             QStringLiteral("Change")},
                            {{"Red", 40, 5, 20}, {"Blue", 10, 15, -10}, {"Green", 30, 25, 5}});
    RenderedReport r;
    QString error;
    QVERIFY2(renderTemplate(xml, &data, nullptr, &r, &error), qPrintable(error));
    const RenderedPage &page = r.pages.at(0);

    // Bars stand on one line, their heights in proportion to 40, 10 and 30; the small squares
    // are the legend's.
    QList<const RenderedItem *> bars;
    for (const RenderedItem *it : itemsOf(page, "Bars", RenderedItem::Rect)) {
        if (it->rect.width() > 20)
            bars.append(it);
    }
    QCOMPARE(bars.size(), 3);
    // The first bar stands for 40, so this is the number of units per kilogram, the scale against
    // which the other bars and the line are measured.
    const double perKg = bars.at(0)->rect.height() / 40;
    // Without a lower bound, bars of no height at all would satisfy the proportions below.
    QVERIFY(perKg > 1);
    QVERIFY(qAbs(bars.at(1)->rect.height() - 10 * perKg) < 0.01);
    QVERIFY(qAbs(bars.at(2)->rect.height() - 30 * perKg) < 0.01);
    QCOMPARE(bars.at(1)->rect.bottom(), bars.at(0)->rect.bottom());
    QVERIFY(bars.at(0)->rect.right() <= bars.at(1)->rect.left());
    // The line over the costs 5, 15, 25 rises by 10 per category, on the bars' scale.
    QList<const RenderedItem *> segments;
    for (const RenderedItem *it : itemsOf(page, "Bars", RenderedItem::Line)) {
        // The pen width tells the series line from the chart's other lines, which belong to the
        // same object.
        if (it->penWidth == 2)
            segments.append(it);
    }
    // Three categories joined by a line give two segments.
    QCOMPARE(segments.size(), 2);
    // The rectangle of a line item runs from its start to its end and is not normalised. As y
    // grows downwards, a rising line has its top, the start, at a larger y than its bottom.
    for (const RenderedItem *s : segments)
        QVERIFY(qAbs(s->rect.top() - s->rect.bottom() - 10 * perKg) < 0.01);

    // Pie slices of 40, 10 and 30 out of 80: 180, 45 and 135 degrees clockwise from the top.
    const auto edges = itemsOf(page, "Pie", RenderedItem::Line);
    // One edge per slice, running from the centre to the rim.
    QCOMPARE(edges.size(), 3);
    QList<double> angles;
    for (const RenderedItem *e : edges) {
        // The difference points from the centre to the rim; y is negated below so that angles
        // count anticlockwise from the right, as in mathematics.
        const QPointF d = e->rect.bottomRight() - e->rect.topLeft();
        angles.append(qRadiansToDegrees(qAtan2(-d.y(), d.x())));
    }
    // The edges lie at 0, 180 and 180 + 45 = 225 degrees clockwise from the top. An angle t
    // measured that way is 90 - t here, which gives 90, -90 and -135.
    const QList<double> expected{90, -90, -135};
    for (int i = 0; i < 3; ++i)
        QVERIFY2(qAbs(angles.at(i) - expected.at(i)) < 0.01,
                 qPrintable(QString::number(angles.at(i))));
    QCOMPARE(itemsOf(page, "Pie", RenderedItem::Image).size(), 1);

    // A bar below zero hangs from the zero line, its value under it, inside the chart.
    const auto signedBars = itemsOf(page, "Signed", RenderedItem::Rect);
    QCOMPARE(signedBars.size(), 3);
    // The bar for 20 ends on the zero line and the bar for -10 begins there, so the two edges must
    // be the same value.
    QCOMPARE(signedBars.at(1)->rect.top(), signedBars.at(0)->rect.bottom());
    // The heights for -10 and 20 must be in the ratio one to two, so values below zero use the
    // same scale as those above.
    QVERIFY(qAbs(signedBars.at(1)->rect.height() * 2 - signedBars.at(0)->rect.height()) < 0.01);
    // Keyed by the text itself; if a label occurs twice in the chart, the last one stays in the
    // map.
    QMap<QString, QRectF> texts;
    for (const RenderedItem *it : itemsOf(page, "Signed", RenderedItem::Text))
        texts.insert(it->text, it->rect);
    // Going down the page below the zero line come the bar, its value and then the category name;
    // above it, the value stands over its bar. The 0.01 allows for rounding in the arithmetic.
    QVERIFY(texts.value("-10").top() >= signedBars.at(1)->rect.bottom() - 0.01);
    QVERIFY(texts.value("Blue").top() >= texts.value("-10").bottom() - 0.01);
    QVERIFY(texts.value("20").bottom() <= signedBars.at(0)->rect.top() + 0.01);

    // Categories, values and the legends (the pie's, and the two series') come back from the PDF.
    TINTORA_REQUIRE(haveTools({"pdftotext"}), "pdftotext (poppler-utils)");
    const QString pdf = m_dir->filePath("chart.pdf");
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Pdf, pdf, &error), qPrintable(error));
    const QStringList words
        = run("pdftotext", {pdf, "-"}).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // Whole words are compared, so the 5 has to be there as a label of its own and is not found
    // inside 15 or 25.
    for (const char *w : {"Red", "Blue", "Green", "40", "10", "30", "5", "15", "25", "0"})
        QVERIFY2(words.contains(QLatin1String(w)), w);
    // Joining the words with single blanks makes a legend entry such as "Red 40" match however
    // pdftotext spaced or broke it.
    for (const char *legend : {"Red 40", "Blue 10", "Green 30", "Kg", "Cost"})
        QVERIFY2(words.join(' ').contains(QLatin1String(legend)), legend);
}

void ReportExportTest::threePageMemoReadsBackFromPdf()
{
    TINTORA_REQUIRE(haveTools({"pdftotext"}), "pdftotext (poppler-utils)");
    QStringList lines;
    // All 150 lines go into one record, so a single memo must grow beyond its 20 units and be
    // divided over the pages.
    for (int i = 1; i <= 150; ++i)
        lines.append(QStringLiteral("第%1行：色母粒配方说明，避光保存。").arg(i));
    const QByteArray xml = fr3(
        band("TfrxMasterData",
             "MD",
             0,
             20,
             memo("Long", 0, 0, 600, 20, "[masterdata.\"备注\"]", "StretchMode=\"smActualHeight\""),
             kData + " Stretched=\"True\""));
    const TableDataset data({QStringLiteral("备注")}, {{lines.join(QLatin1Char('\n'))}});
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    QCOMPARE(r.pages.size(), 3);
    const QString pdf = m_dir->filePath("memo.pdf");
    QString error;
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Pdf, pdf, &error), qPrintable(error));
    const QString text = run("pdftotext", {pdf, "-"});
    // pdftotext ends every page with a form feed, the last one included, so the count equals the
    // number of pages.
    QCOMPARE(text.count(QLatin1Char('\f')), 3);
    checkInOrder(text, lines);
    // A line at a page break must be neither lost nor printed on both pages. The numbers cannot be
    // confused with each other: 第1行 is not contained in 第11行, because the 第 stands directly before
    // the number.
    for (const QString &line : lines)
        QCOMPARE(text.count(line), 1);
}

void ReportExportTest::everyGb2312CharacterReadsBackFromPdf_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("style");
    // The style number becomes the memo's Font.Style attribute, where 1 is bold.
    QTest::newRow("song") << QStringLiteral("宋体") << 0;
    QTest::newRow("song bold") << QStringLiteral("宋体") << 1;
    QTest::newRow("hei") << QStringLiteral("黑体") << 0;
}

// Text searched or copied from a printout is the text printed: every character of GB2312
// (symbols and the 6,763 ideographs), one code row per line, comes back from pdftotext as it
// went in, in the serif face, plain and bold, and the sans face.
void ReportExportTest::everyGb2312CharacterReadsBackFromPdf()
{
    QFETCH(QString, font);
    QFETCH(int, style);
    TINTORA_REQUIRE(haveTools({"pdftotext"}), "pdftotext (poppler-utils)");
    TableDataset data({QStringLiteral("text")});
    QStringList lines;
    for (int row = 0xA1; row <= 0xF7; ++row) {
        QString line;
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            // Two bytes make one character: the row is the lead byte and the cell the trail byte.
            // The condition below also asks for the way back, keeping a character only if it
            // converts to two bytes again.
            const QString c = Common::TextCodec::fromAnsi(QByteArray(1, char(row)) + char(cell));
            // Unassigned codes of the row, and the ideographic space that reads as a blank.
            if (c.size() == 1 && c.at(0).unicode() >= 0x80 && !c.at(0).isSpace()
                && c.at(0).isPrint() && Common::TextCodec::toAnsi(c).size() == 2)
                line += c;
        }
        // A row without any usable character would add an empty record, which contributes nothing
        // to the comparison.
        if (line.isEmpty())
            continue;
        lines.append(line);
        data.appendRow({line});
    }
    // Guards the test itself: if the codec returned nothing, both sides would be empty and would
    // compare as equal.
    QVERIFY(lines.join(QString()).size() > 7000);
    // The memo is built with the fixture's font and size, which are then replaced in the finished
    // markup; this depends on memo() writing exactly those two literals. A row has up to 94
    // characters, and at a height of 7 they take about 658 of the 718 units, while at 13 they
    // would need 1222 and wrap.
    const QString cell = memo("Line",
                              0,
                              0,
                              718,
                              20,
                              "[masterdata.\"text\"]",
                              QStringLiteral("Font.Style=\"%1\"").arg(style))
                             .replace(QStringLiteral("宋体"), font)
                             .replace(QStringLiteral("\"-13\""), QStringLiteral("\"-7\""));
    RenderedReport r;
    QVERIFY(
        renderTemplate(fr3(band("TfrxMasterData", "MD", 0, 20, cell, kData)), &data, nullptr, &r));
    const QString pdf = m_dir->filePath("gb2312.pdf");
    QString error;
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Pdf, pdf, &error), qPrintable(error));
    QString text = run("pdftotext", {pdf, "-"});
    // Line ends and page ends fall wherever pdftotext puts them, so all white space is dropped.
    // That is also why characters counting as space are kept out of the expected text.
    text.remove(QRegularExpression("\\s+"));
    const QString expected = lines.join(QString());
    QString wrong;
    // Stops after ten differences, each taking four characters of the message. Once a character is
    // missing, everything behind it is shifted, so the first pair is the one to look at.
    for (qsizetype i = 0; i < qMin(expected.size(), text.size()) && wrong.size() < 40; ++i) {
        if (expected.at(i) != text.at(i))
            wrong += expected.at(i) + QStringLiteral("→") + text.at(i) + QLatin1Char(' ');
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The loop covers only the common length; characters missing or added at the end show up here.
    QCOMPARE(text.size(), expected.size());
}

namespace {

// The page contents of a PDF, inflated.
QByteArray pageContents(const QByteArray &pdf)
{
    QByteArray out;
    // The filter is named in the dictionary that precedes its stream, so each hit is followed by
    // the data it describes. The search resumes one byte further and so finds the next compressed
    // object.
    for (qsizetype at = pdf.indexOf("/FlateDecode"); at >= 0;
         at = pdf.indexOf("/FlateDecode", at + 1)) {
        const qsizetype begin = pdf.indexOf("stream\n", at) + 7;
        const qsizetype end = pdf.indexOf("endstream", begin);
        // The 7 is the length of the keyword with its line feed, so a failed search, -1 + 7, shows
        // as a value below 7.
        if (begin < 7 || end < 0)
            break;
        // qUncompress wants the size up front; it grows its buffer when that is too small.
        const QByteArray zlib = QByteArray::fromHex("00100000") + pdf.mid(begin, end - begin);
        const QByteArray text = qUncompress(zlib);
        // Tf is the PDF operator that selects a font, so its presence tells page contents from
        // other compressed streams such as font programs. Data that do not inflate give an empty
        // array and are passed over as well.
        if (text.contains(" Tf "))
            out += text;
    }
    return out;
}

} // namespace

void ReportExportTest::pdfFontsAreSubsetsAndCellsRectangles()
{
    TINTORA_REQUIRE(haveTools({"pdffonts", "pdftotext"}), "pdffonts and pdftotext (poppler-utils)");
    // The cell has both a frame and a background, and its text mixes a field with fixed Chinese
    // characters, so one template serves the font check and the rectangle count.
    const QByteArray xml = fr3(band("TfrxMasterData",
                                    "MD",
                                    0,
                                    20,
                                    memo("Cell",
                                         0,
                                         0,
                                         300,
                                         20,
                                         "[masterdata.\"货号\"] 色母粒",
                                         "Frame.Typ=\"15\" Color=\"15000804\""),
                                    kData));
    TableDataset data({QStringLiteral("货号")});
    for (int i = 1; i <= 40; ++i)
        data.appendRow({QStringLiteral("SM-%1").arg(i, 3, 10, QLatin1Char('0'))});
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    const QString pdf = m_dir->filePath("subsets.pdf");
    QString error;
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Pdf, pdf, &error), qPrintable(error));

    // Every font embedded as a subset: its name tagged, "yes" in pdffonts' emb and sub columns.
    const QStringList fonts = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    // The two heading lines of pdffonts are already cut off. An empty list would let the loop
    // below pass without checking a font.
    QVERIFY(fonts.size() >= 2);
    for (const QString &font : fonts) {
        const QStringList columns = font.split(' ', Qt::SkipEmptyParts);
        QVERIFY2(QRegularExpression("^[A-Z]{6}\\+").match(columns.first()).hasMatch(),
                 qPrintable(font));
        // Columns are counted from the end, because the type, such as "CID TrueType", may contain
        // blanks. The last five are emb, sub, uni and the two numbers of the object, so the first
        // two of them are wanted.
        QCOMPARE(columns.mid(columns.size() - 5, 2), QStringList({"yes", "yes"}));
    }
    // The offsets still hold: poppler reads the text without repairing the file.
    QProcess p;
    // Started directly and not through run(), which returns only the standard output; here the
    // error output matters.
    p.start("pdftotext", {pdf, "-"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (int i = 1; i <= 40; ++i)
        QVERIFY(text.contains(QStringLiteral("SM-%1 色母粒").arg(i, 3, 10, QLatin1Char('0'))));

    // A framed cell with a background is two rectangles (fill, outline), not a traced outline.
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray contents = pageContents(f.readAll());
    // Forty cells with two rectangles each make 80. A further rectangle in the page contents, or a
    // frame drawn as separate lines, would change the count.
    QCOMPARE(contents.count(" re\n"), 80);
}

void ReportExportTest::exportsReadBack_data()
{
    // The suffix is all a row has to give, since the test gets the format from formatOf().
    QTest::addColumn<QString>("file");
    QTest::newRow("pdf") << "list.pdf";
    QTest::newRow("png") << "list.png";
    QTest::newRow("html") << "list.html";
    QTest::newRow("rtf") << "list.rtf";
    QTest::newRow("xlsx") << "list.xlsx";
    QTest::newRow("text") << "list.txt";
}

void ReportExportTest::exportsReadBack()
{
    QFETCH(QString, file);
    const RenderedReport r = listReport();
    QCOMPARE(r.pages.size(), 3);
    const QString path = m_dir->filePath(file);
    ReportExport::Format format;
    QVERIFY(ReportExport::formatOf(path, &format));
    QString error;
    QVERIFY2(ReportExport::write(r, format, path, &error), qPrintable(error));
    // The texts in reading order: the title, the hundred articles and the footer of the last page.
    // That footer must come after the last article, which shows that the pages are in sequence.
    QStringList expected{QStringLiteral("物料清单")};
    for (const QString &a : articles())
        expected.append(a);
    expected.append(QStringLiteral("第3页"));

    QString text;
    int pages = 0;
    // Every case reads its file in its own way but has to set both text and pages, which are
    // compared after the switch.
    switch (format) {
    case ReportExport::Format::Pdf:
        TINTORA_REQUIRE(haveTools({"pdftotext"}), "pdftotext (poppler-utils)");
        // With -layout the text keeps the arrangement of the page, so the cells of one row stay
        // together on a line.
        text = run("pdftotext", {"-layout", path, "-"});
        pages = int(text.count(QLatin1Char('\f')));
        break;
    case ReportExport::Format::Png: {
        // Four names are asked for although three pages are expected, so that a surplus fourth
        // file would be counted and fail the comparison.
        const QStringList files = ReportExport::pngPaths(path, 4);
        for (const QString &f : files) {
            if (QFile::exists(f))
                ++pages;
        }
        const QImage first(files.first());
        QCOMPARE(first.size(), QSize(1240, 1754)); // A4 at 150 dpi
        // The background must be painted white and not left transparent. The margin of 10 mm is 59
        // pixels and the title's 26 units are 41 more, so this pixel lies just below the title on
        // bare paper.
        QVERIFY(first.pixelColor(100, 100) == Qt::white);
        text = expected.join(QLatin1Char(' ')); // pictures carry no text
        break;
    }
    case ReportExport::Format::Html: {
        // The script prints the page count first and the texts after it. If it printed nothing,
        // the list would still hold one empty string, so first() is valid and the count is 0.
        const QStringList out = python(kHtmlReader, path).split(QLatin1Char('\n'));
        pages = out.first().toInt();
        text = out.mid(1).join(QLatin1Char('\n'));
        // Colour and price have to follow each other as separate pieces of text, the price without
        // trailing zeros.
        QVERIFY(text.contains(QStringLiteral("\n大红7\n16.5\n")));
        break;
    }
    case ReportExport::Format::Rtf: {
        // As a word processor opens it.
        TINTORA_REQUIRE(haveTools({"soffice", "pdftotext"}),
                        "soffice (libreoffice-writer-nogui) and pdftotext");
        const QString pdf = wordProcessorPdf(path);
        QVERIFY(!pdf.isEmpty());
        text = run("pdftotext", {pdf, "-"});
        pages = int(text.count(QLatin1Char('\f')));
        break;
    }
    case ReportExport::Format::Xlsx: {
        text = python(kXlsxReader, path);
        // One row per listed article, numbers as numbers; page footers between the pages.
        QVERIFY2(text.contains(QStringLiteral("str:SM-0007\tstr:大红7\tfloat:16.5\n")),
                 qPrintable(text.left(500)));
        // Of the cells in this report, only the footers begin with 第.
        pages = int(text.count(QStringLiteral("str:第"))); // one page footer per page
        // A page break before the first row of every page but the first.
        const QStringList breaks = text.section(QLatin1Char('\n'), 0, 0)
                                       .mid(QStringLiteral("breaks:").size())
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Depends on pages having been counted just above; three pages need two breaks.
        QCOMPARE(breaks.size(), pages - 1);
        break;
    }
    case ReportExport::Format::Text: {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(f.readAll());
        // Here the form feeds stand between the pages, so there is one fewer than pages, unlike in
        // pdftotext's output.
        pages = int(text.count(QLatin1Char('\f'))) + 1;
        // The columns are padded with a varying number of blanks, and the line ends directly after
        // the price.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("SM-0007 +大红7 +16.5\n"))));
        break;
    }
    }
    QCOMPARE(pages, 3);
    checkInOrder(text, expected);
}

// The RTF export opened in a word processor: each page's footer is the last line of its own page,
// and the cell borders run unbroken from top to bottom.
void ReportExportTest::rtfOpensInAWordProcessorAsLaidOut()
{
    TINTORA_REQUIRE(haveTools({"soffice", "pdftotext", "pdftoppm"}),
                    "soffice (libreoffice-writer-nogui), pdftotext and pdftoppm");
    const RenderedReport r = listReport();
    const QString path = m_dir->filePath("list.rtf");
    QString error;
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Rtf, path, &error), qPrintable(error));
    const QString pdf = wordProcessorPdf(path);
    QVERIFY(!pdf.isEmpty());
    // Words with their boxes in points, page by page.
    const QStringList pages = run("pdftotext", {"-bbox", pdf, "-"}).split(QStringLiteral("<page "));
    // The piece before the first page tag is the document's head, so the list has one entry more
    // than there are pages, and page p is found at index p + 1.
    QCOMPARE(pages.size() - 1, r.pages.size());
    static const QRegularExpression word(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (int p = 0; p < r.pages.size(); ++p) {
        const QString footer = QStringLiteral("第%1页").arg(p + 1);
        // Looks up the footer in the rendered report, whose position is the one the converted
        // document is measured against.
        const auto laid = std::find_if(r.pages.at(p).items.cbegin(),
                                       r.pages.at(p).items.cend(),
                                       [&](const RenderedItem &it) { return it.text == footer; });
        QVERIFY(laid != r.pages.at(p).items.cend());
        // A position off the page, so that a footer that is not found on this page fails the
        // comparison below.
        QPointF at(-1, -1);
        for (auto m = word.globalMatch(pages.at(p + 1)); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            // Poppler gives points, 72 to the inch, and the report counts 96 units to the inch: 72
            // points become 96 units.
            if (hit.captured(3) == footer)
                at = QPointF(hit.captured(1).toDouble(), hit.captured(2).toDouble()) * 96 / 72;
        }
        QVERIFY2(qAbs(at.x() - laid->rect.left()) < 4 && qAbs(at.y() - laid->rect.top()) < 6,
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(footer).arg(at.x()).arg(at.y())));
    }

    // Page 1 at 96 dots per inch, one pixel a template unit: every vertical cell border (a
    // framed cell's sides, a vertical line) is dark along its whole length.
    QVERIFY(
        run("pdftoppm", {"-r", "96", "-f", "1", "-l", "1", "-png", pdf, m_dir->filePath("page")})
            .isEmpty());
    // pdftoppm adds the page number to the prefix it was given, with as many digits as the
    // document's page count needs, so a report of ten or more pages would give page-01.png. Its
    // standard output is empty in any case; whether it drew anything is settled by loading the
    // image.
    const QImage page(m_dir->filePath("page-1.png"));
    QVERIFY(!page.isNull());
    QList<QLineF> sides;
    for (const RenderedItem &it : r.pages.first().items) {
        // Normalised because the ends of a line may be stored in either direction, while the scan
        // below runs from the smaller y to the larger.
        const QRectF box = it.rect.normalized();
        // A rectangle with no pen is a mere background and has no sides to look for.
        if (it.kind == RenderedItem::Rect && it.penWidth > 0) {
            sides.append(QLineF(box.topLeft(), box.bottomLeft()));
            sides.append(QLineF(box.topRight(), box.bottomRight()));
        } else if (it.kind == RenderedItem::Line && box.width() == 0) {
            sides.append(QLineF(box.topLeft(), box.bottomLeft()));
        }
    }
    int borders = 0;
    QStringList gaps;
    for (const QLineF &side : std::as_const(sides)) {
        if (side.length() < 10)
            continue;
        ++borders;
        const int x = qRound(side.x1());
        // Two pixels are left out at either end, where rounding may shorten the line.
        for (int y = qCeil(side.y1()) + 2; y < side.y2() - 2; ++y) {
            bool dark = false;
            // Rounding may also move the line sideways, so one dark pixel among three neighbours
            // is enough. The column is kept inside the image for sides near its edge.
            for (int dx = -1; dx <= 1 && !dark; ++dx)
                dark = qGray(page.pixel(qBound(0, x + dx, page.width() - 1), y)) < 128;
            if (!dark) {
                gaps.append(QStringLiteral("%1,%2").arg(x).arg(y));
                // The first gap is enough to report a side, which keeps the message short.
                break;
            }
        }
    }
    // Without a minimum, a page on which no border was found would pass as having no gaps.
    QVERIFY(borders >= 40);
    QVERIFY2(gaps.isEmpty(), qPrintable(gaps.join(' ')));
}

// The company header (a rich text: centred, bold, 16 points) keeps its form in the RTF export, as
// it does in PDF and HTML.
void ReportExportTest::rtfKeepsTheHeadersForm()
{
    TINTORA_REQUIRE(haveTools({"soffice", "pdftotext", "pdffonts"}),
                    "soffice (libreoffice-writer-nogui), pdftotext and pdffonts");
    // Held by a shared pointer because the rendered item keeps the document as well.
    auto header = std::make_shared<QTextDocument>();
    // In RTF, \qc centres the paragraph, \b makes it bold, and \fs counts half points, so 32
    // stands for 16 points.
    QVERIFY(RtfCodec::toDocument(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}"
                                                "\\pard\\qc\\f0\\fs32\\b Lanze Pigments\\par}"),
                                 header.get()));
    RenderedReport r;
    RenderedPage page;
    // The report is put together by hand, without a template, so paper size and page size have to
    // agree: 210 mm at 96 units to the inch are 794, and 297 mm are 1123.
    page.paperMm = QSizeF(210, 297);
    page.size = QSizeF(794, 1123);
    RenderedItem it;
    it.kind = RenderedItem::RichText;
    it.rect = QRectF(38, 38, 718, 40);
    it.text = header->toPlainText();
    it.document = header;
    it.object = QStringLiteral("ReportHead");
    page.items.append(it);
    r.pages.append(page);
    const QString path = m_dir->filePath("header.rtf");
    QString error;
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Rtf, path, &error), qPrintable(error));
    const QString pdf = wordProcessorPdf(path);
    QVERIFY(!pdf.isEmpty());
    // The face has to be bold in the converted document too, where the font's name shows it.
    QVERIFY2(run("pdffonts", {pdf}).contains(QStringLiteral("Bold")), "not bold");
    // All four edges of each word are captured, since width and height are checked here as well as
    // the position.
    static const QRegularExpression word(QStringLiteral(
        "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"));
    QMap<QString, QRectF> words; // in template units
    for (auto m = word.globalMatch(run("pdftotext", {"-bbox", pdf, "-"})); m.hasNext();) {
        const QRegularExpressionMatch hit = m.next();
        const double k = 96.0 / 72;
        words.insert(hit.captured(5),
                     QRectF(QPointF(hit.captured(1).toDouble(), hit.captured(2).toDouble()) * k,
                            QPointF(hit.captured(3).toDouble(), hit.captured(4).toDouble()) * k));
    }
    QVERIFY2(words.contains("Lanze") && words.contains("Pigments"),
             qPrintable(words.keys().join(' ')));
    // Left edge of the first word and right edge of the last give the middle of the line, which
    // should be that of the item: 38 + 718 / 2 = 397.
    const double centre = (words.value("Lanze").left() + words.value("Pigments").right()) / 2;
    QVERIFY2(qAbs(centre - it.rect.center().x()) < 6, qPrintable(QString::number(centre)));
    // 16 points are 21 units; DejaVu's line box is about 1.16 of that.
    const double height = words.value("Lanze").height();
    QVERIFY2(height > 21 && height < 28, qPrintable(QString::number(height)));
}

// Figures written to Excel keep the decimals their memos print: 118.00 stays 118.00, a price of
// 0.033 stays 0.033, a count stays whole.
void ReportExportTest::xlsxFiguresKeepTheirDecimals()
{
    // Asks for the very interpreter that python() calls, not for another one that may come first
    // on PATH.
    TINTORA_REQUIRE(haveTools({"/usr/bin/python3"}), "python3-openpyxl");
    // Three cases side by side: a fixed number of decimals, up to four decimals as needed, and no
    // format at all.
    const QByteArray xml
        = fr3(band("TfrxMasterData",
                   "MD",
                   0,
                   20,
                   memo("Amount",
                        0,
                        0,
                        100,
                        20,
                        "[masterdata.\"金额\"]",
                        "DisplayFormat.FormatStr=\"%2.2f\" DisplayFormat.Kind=\"fkNumeric\"")
                       + memo("Price",
                              100,
                              0,
                              100,
                              20,
                              "[masterdata.\"单价\"]",
                              "DisplayFormat.FormatStr=\"0.####\" DisplayFormat.Kind=\"fkNumeric\"")
                       + memo("Count", 200, 0, 100, 20, "[masterdata.\"数量\"]"),
                   kData));
    const TableDataset data(
        {QStringLiteral("金额"), QStringLiteral("单价"), QStringLiteral("数量")},
        {{118.0, 0.033, 12}});
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    const QString path = m_dir->filePath("figures.xlsx");
    QString error;
    QVERIFY2(ReportExport::write(r, ReportExport::Format::Xlsx, path, &error), qPrintable(error));
    // A reader of its own, because the number format of each cell is wanted here and kXlsxReader
    // prints only type and value.
    static const char *reader = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print(type(c.value).__name__, c.value, c.number_format)
)";
    const QString cells = python(reader, path);
    // openpyxl reads a whole number back as an integer.
    QVERIFY2(cells.contains(QStringLiteral("int 118 0.00\n"))
                 && cells.contains(QStringLiteral("float 0.033 0.000\n"))
                 && cells.contains(QStringLiteral("int 12 0\n")),
             qPrintable(cells));
}

void ReportExportTest::toolRunsWithoutDisplay()
{
    // The tool is the built program, located through an environment variable.
    const QString tool = qEnvironmentVariable("TINTORA_BIN_DIR") + "/fr3topdf";
    TINTORA_REQUIRE(QFile::exists(tool), "fr3topdf");
    QFile tpl(m_dir->filePath("t.fr3"));
    QVERIFY(tpl.open(QIODevice::WriteOnly));
    tpl.write(
        fr3(band("TfrxReportTitle", "RT", 0, 20, memo("T", 0, 0, 200, 20, "无显示也能打印"))));
    // Closing writes out the buffered template, which the tool opens from another process.
    tpl.close();
    // Only the child's environment is changed; the test keeps its own platform. QT_QPA_PLATFORM
    // goes too, since a value set for the test run would choose the platform for the tool and hide
    // whether it manages alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // The suffix of the output path is the only difference between the two runs.
    for (const QString &out : {QStringLiteral("t.pdf"), QStringLiteral("t.txt")}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, {tpl.fileName(), m_dir->filePath(out)});
        QVERIFY(p.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QVERIFY(QFile::exists(m_dir->filePath(out)));
    }
    // The plain text file is read directly, so no outside program is needed to see that the words
    // were printed.
    QFile text(m_dir->filePath("t.txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(text.readAll()).contains(QStringLiteral("无显示也能打印")));
}

void ReportExportTest::labelsCarryAScannableArticleNumber_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("decoded");
    // Product numbers of 16 characters, article numbers of 18; a formula label shows the
    // formula number without its version suffix.
    QTest::newRow("产品标签") << "产品标签"
                              << "SF-20261214-00017";
    QTest::newRow("纸箱标签A") << "纸箱标签A"
                               << "SF-20261214-00017";
    QTest::newRow("配方标签") << "配方标签"
                              << "SF-20261214-00017";
    QTest::newRow("纸箱标签") << "纸箱标签"
                              << "TB-101-2026-000017";
}

void ReportExportTest::labelsCarryAScannableArticleNumber()
{
    TINTORA_REQUIRE(haveTools({"zbarimg"}), "zbarimg (zbar-tools)");
    QFETCH(QString, report);
    QFETCH(QString, decoded);
    // These are the real label templates from the source tree, not ones made with fr3(), so a
    // change to a template in prints can fail here.
    QFile file(qEnvironmentVariable("TINTORA_SOURCE_DIR") + "/prints/" + report + ".fr3");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList masterFields = {"色粉编号",
                                      "颜色",
                                      "包装规格",
                                      "生产日期",
                                      "生产单号",
                                      "客户名称",
                                      "数量",
                                      "单位",
                                      "份重",
                                      "用料",
                                      "配方日期",
                                      "送货单号",
                                      "送货日期",
                                      "仓库",
                                      "PoNo",
                                      "收款",
                                      "包装费",
                                      "运输费",
                                      "备注"};
    // The values are appended in the order of masterFields, as a record is matched to its fields
    // by position.
    QVariantList master;
    for (const QString &f : masterFields) {
        // The number has 17 characters and the suffix @V003 another five. The formula label gets
        // all 22 and must leave the suffix out by itself; the other labels are given the bare
        // number.
        if (f == QStringLiteral("色粉编号"))
            master.append(QStringLiteral("SF-20261214-00017@V003")
                              .left(report == QStringLiteral("配方标签") ? 22 : 17));
        else if (f.endsWith(QStringLiteral("日期")))
            master.append(QDateTime(QDate(2026, 12, 14), QTime()));
        else
            master.append(f == QStringLiteral("数量") ? QVariant(12.0) : QVariant(f + "值"));
    }
    const TableDataset masterData(masterFields, {master});
    // The detail record, registered as userdata. The number expected on 纸箱标签 occurs only here, so
    // a right result shows that this label reads its code from the detail lines.
    const TableDataset lines({"货号", "颜色", "数量", "单位", "净重", "备注"},
                             {{"TB-101-2026-000017", "钛白", 10.0, "kg", 10.0, ""}});
    RenderedReport r;
    QString error;
    QVERIFY2(renderTemplate(file.readAll(), &masterData, &lines, &r, &error), qPrintable(error));
    QCOMPARE(r.pages.size(), 1);
    // Written to the system's temporary directory, not to m_dir, so the image is still there after
    // the test.
    const QString png = QDir::temp().filePath(report + ".png");
    QVERIFY(ReportExport::pageImage(r.pages.first(), 300).save(png));
    int code = -1;
    // With --raw zbarimg prints the data without the symbology, so a label may use any code it can
    // read. A second code on the label would add a line and fail the comparison.
    const QString out = run("zbarimg", {"-q", "--raw", png}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(out.trimmed(), decoded);
}

int main(int argc, char *argv[])
{
    // Fonts and text drawing need a QGuiApplication, which must exist before the tests start and
    // outlive them.
    QGuiApplication app(argc, argv);
    ReportExportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportexport.moc"

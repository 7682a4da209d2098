/*
 * Runs whole printouts through ReportPrinter, from a template on disk to a result code, PDF,
 * printer job or preview window. Tests write a template into a temporary directory or take one
 * from the source tree, build the printer from settings(), and compare the result with the
 * collected messages, the pages in lastReport() and the PDF text. The settings' callbacks append
 * to members of the fixture. init() clears those members and replaces the directory before each
 * test, so settings() and pdfPath() have to be called within the test that uses them.
 */
#include "datapacket.h"
#include "paramdoc.h"
#include "pdftext.h"
#include "reportfixture.h"
#include "reportpreview.h"
#include "reportprinter.h"
#include "requirement.h"
#include "testfiles.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Common;
using namespace Report;

namespace {

// The environment variable takes precedence over the path compiled in through the macro, so a
// built test can be pointed at another copy of the source tree.
QString sourceDir()
{
    return qEnvironmentVariable("TINTORA_SOURCE_DIR", QStringLiteral(TINTORA_SOURCE_DIR_FALLBACK));
}

// A list whose master band, height high, shows the field of each row in one memo.
QByteArray masterList(const QString &field, double height = 20)
{
    // The band height sets how many rows fit a page, while the memo stays 20 high. With about 1047
    // units of page height, a height of 100 gives 10 rows a page and 400 gives 2; the paging tests
    // below count on this.
    return fr3(band("TfrxMasterData",
                    "MD",
                    0,
                    height,
                    memo("M", 0, 0, 90, 20, "[masterdata.\"" + field + "\"]"),
                    "DataSet=\"masterdata\" DataSetName=\"masterdata\""));
}

QByteArray imageBytes(const QColor &colour, const char *format)
{
    // Eight by four pixels has the same 2:1 proportion as the 80 by 40 picture boxes in the
    // templates, so a picture scaled in proportion fills its box exactly.
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// Gives two receipts with different numbers, suppliers, dates and payment states, so a filter on
// 进仓单号 has one row to keep and one to drop. 备注 is null in both, which makes the template cope with
// an empty field.
DataPacket receiptHeaders()
{
    DataPacket p;
    p.addField(QStringLiteral("进仓单号"), DataPacket::FieldType::String, 20);
    p.addField(QStringLiteral("供应商"), DataPacket::FieldType::String, 40);
    p.addField(QStringLiteral("仓库"), DataPacket::FieldType::String, 20);
    p.addField(QStringLiteral("进仓日期"), DataPacket::FieldType::DateTime);
    p.addField(QStringLiteral("收款"), DataPacket::FieldType::String, 10);
    p.addField(QStringLiteral("备注"), DataPacket::FieldType::String, 100);
    p.appendRow({QStringLiteral("JC0001"),
                 QStringLiteral("华彩颜料有限公司"),
                 QStringLiteral("主仓库"),
                 QDateTime(QDate(2026, 1, 5), QTime(0, 0)),
                 QStringLiteral("未付款"),
                 QVariant()});
    p.appendRow({QStringLiteral("JC0002"),
                 QStringLiteral("东方化工"),
                 QStringLiteral("主仓库"),
                 QDateTime(QDate(2026, 1, 6), QTime(0, 0)),
                 QStringLiteral("已付款"),
                 QVariant()});
    return p;
}

DataPacket receiptLines()
{
    DataPacket p;
    const QStringList texts = {"货号", "原货号", "分类", "颜色", "环保", "适用范围", "单位"};
    p.addField(QStringLiteral("物料编号"), DataPacket::FieldType::Int32);
    // Row values go by position, so these two lists have to stay in step with the rows below: one
    // integer, then seven strings, then four doubles.
    for (const QString &t : texts)
        p.addField(t, DataPacket::FieldType::String, 20);
    for (const char *n : {"数量", "单价", "库存单价", "净重"})
        p.addField(QString::fromUtf8(n), DataPacket::FieldType::Double);
    p.appendRow(
        {10000, "TB-101", "R101", "钛白", "白", "是", "塑料", "kg", 10.0, 12.5, 12.5, 10.0});
    // The one line whose 数量 and 净重 differ, 2.0 against 50.0. By count its amount would be 2 × 100
    // = 200, by weight it is 50 × 100 = 5000, and receiptToPdfReadsBack expects 5000.00.
    p.appendRow({10001, "FH-7", "C7", "炭黑", "黑", "是", "涂料", "包", 2.0, 100.0, 100.0, 50.0});
    p.appendRow({10002, "YL-3", "Y3", "黄", "黄", "否", "涂料", "kg", 0.1, 0.2, 0.2, 0.1});
    return p;
}

} // namespace

// Qt Test calls the private slots in the order declared. A slot ending in _data is not a test: it
// fills the table for the slot of the same name without the ending, which then runs once per row.
class ReportPrintTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void missingTemplateAndEmptyMasterPrintNothingSilently();
    void reportNameIsAFileInThePrintsFolder_data();
    void reportNameIsAFileInThePrintsFolder();
    void badInputGivesOneMessageAndNoOutput_data();
    void badInputGivesOneMessageAndNoOutput();
    void variablesLogoAndHeader();
    void templatePictureStaysWithoutStoredLogo();
    void filterShowsSelectedRowsOnly();
    void designOpensDesigner();
    void unknownElementsWarnOnceAndSurviveSave();
    void receiptToPdfReadsBack();
    void damagedTemplatesNeverCrash();
    void materialListPagesAndCount();
    void printerGetsEveryPage();
    void toolRendersPacketsToPdf();
    void previewShowsAndCloses();
    void previewDrawsOnlyThePagesInView();
    void progressFollowsAndStopsALongPrintout();

private:
    // Holds the templates and output of the running test. Assigning a new directory in init()
    // destroys the old QTemporaryDir, which deletes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Filled by the message callback. Tests check its size as well as its text, because a failure
    // has to be told exactly once and an empty report or a cancelled one not at all.
    QStringList m_messages;
    // Kept apart from m_messages because a warning goes with a printout that still succeeds.
    QStringList m_warnings;
    // Parameter document built with ParamDoc::setParam; the tests use its entries Tel, Icon and
    // ReportHead.
    QString m_sysInfo;
    ReportPrinter::Settings settings();
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }
};

// Builds settings for a PDF printout, with templates and output in the same temporary directory.
// Tests change single fields of the returned copy, such as target or printsDir, before making a
// printer from it. The callbacks capture this, so such a printer must not outlive the fixture; the
// tests keep theirs as locals.
ReportPrinter::Settings ReportPrintTest::settings()
{
    ReportPrinter::Settings s;
    s.printsDir = m_dir->path();
    s.loginUser = [] {
        return QStringLiteral("张三");
    };
    // Reads the member when called rather than a copy taken here. Two tests change m_sysInfo
    // between prints of the same printer and expect the next print to follow.
    s.sysInfo = [this] {
        return m_sysInfo;
    };
    s.message = [this](const QString &m) {
        m_messages.append(m);
    };
    s.warning = [this](const QString &w) {
        m_warnings.append(w);
    };
    s.target = ReportPrinter::Target::Pdf;
    s.pdfPath = pdfPath();
    return s;
}

// Runs before each test function and again before each data row, so no file, message or parameter
// carries over. Within one function nothing is reset: a test that prints repeatedly has to remove
// the PDF itself before checking that none was made.
void ReportPrintTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_messages.clear();
    m_warnings.clear();
    m_sysInfo.clear();
}

// A missing template and an empty master dataset are told apart by the result code alone; neither
// goes through the message callback. The same printer then prints normally, so the two earlier
// outcomes leave it usable.
void ReportPrintTest::missingTemplateAndEmptyMasterPrintNothingSilently()
{
    // The template has a title band and no data band. NothingToPrint below therefore comes from
    // the dataset passed in having no rows, not from a band that found nothing.
    QVERIFY(
        TestFiles::write(m_dir->filePath("list.fr3"),
                         fr3(band("TfrxReportTitle", "RT", 0, 20, memo("T", 0, 0, 90, 20, "x")))));
    ReportPrinter printer(settings());
    const TableDataset rows({"a"}, {{1}});
    const TableDataset empty({"a"});
    QCOMPARE(printer.printReport(rows, nullptr, "nosuch", false, QString()),
             ReportPrinter::Result::NoTemplate);
    QCOMPARE(printer.printReport(empty, nullptr, "list", false, QString()),
             ReportPrinter::Result::NothingToPrint);
    QVERIFY(m_messages.isEmpty());
    // Has to come before the third call, which creates this file.
    QVERIFY(!QFile::exists(pdfPath()));
    QCOMPARE(printer.printReport(rows, nullptr, "list", false, QString()),
             ReportPrinter::Result::Printed);
    QVERIFY(QFile::exists(pdfPath()));
}

void ReportPrintTest::reportNameIsAFileInThePrintsFolder_data()
{
    // Names that would lead out of the prints folder: through the parent, through an absolute
    // path, and through a backslash as separator.
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../outside";
    QTest::newRow("absolute") << "/tmp/outside";
    QTest::newRow("backslash") << "..\\outside";
}

// The template lies one level above the prints folder, where ../outside would find it. NoTemplate
// for that row thus means that the name itself is refused, not that the file is absent.
void ReportPrintTest::reportNameIsAFileInThePrintsFolder()
{
    QFETCH(QString, name);
    QDir(m_dir->path()).mkdir("prints");
    QVERIFY(
        TestFiles::write(m_dir->filePath("outside.fr3"),
                         fr3(band("TfrxReportTitle", "RT", 0, 20, memo("T", 0, 0, 90, 20, "x")))));
    auto s = settings();
    // Only the template folder moves down a level; pdfPath was already set by settings() and still
    // points into m_dir.
    s.printsDir = m_dir->filePath("prints");
    ReportPrinter printer(s);
    const TableDataset rows({"a"}, {{1}});
    QCOMPARE(printer.printReport(rows, nullptr, name, false, QString()),
             ReportPrinter::Result::NoTemplate);
    QVERIFY(!QFile::exists(pdfPath()));
}

// The third column is a piece of text that the message has to contain, so the user can find the
// cause: the file name, the dataset, the field, the expression or the filter.
void ReportPrintTest::badInputGivesOneMessageAndNoOutput_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    const QByteArray good = masterList("货号");
    QTest::newRow("not well-formed")
        << QByteArray("<TfrxReport><TfrxReportPage></TfrxReport>") << QString() << "list.fr3";
    // 300 levels of nesting go past what the parser accepts, and the message is expected to
    // mention 256.
    QTest::newRow("nested too deeply") << "<TfrxReport>" + QByteArray("<a>").repeated(300)
                                              + QByteArray("</a>").repeated(300) + "</TfrxReport>"
                                       << QString() << "256";
    QTest::newRow("not a template")
        << QByteArray("<?xml version=\"1.0\"?><html/>") << QString() << "html";
    QTest::newRow("unknown dataset")
        << fr3(band("TfrxMasterData", "MD", 0, 20, "", "DataSet=\"goods\" DataSetName=\"goods\""))
        << QString() << "goods";
    // The dataset of this test has the single field 货号, so 颜色 is well-formed but cannot be
    // resolved.
    QTest::newRow("unknown field") << fr3(
        band("TfrxReportTitle", "RT", 0, 20, memo("M", 0, 0, 90, 20, "[masterdata.\"颜色\"]")))
                                   << QString() << "颜色";
    QTest::newRow("expression") << fr3(
        band("TfrxReportTitle", "RT", 0, 20, memo("M", 0, 0, 90, 20, "[IIF(1)]")))
                                << QString() << "IIF(1)";
    // Both filter rows use a good template, so the failure can only come from the filter.
    QTest::newRow("filter does not parse") << good << "货号 = "
                                           << "货号 = ";
    QTest::newRow("filter names unknown field") << good << "颜色 = 'x'"
                                                << "颜色";
}

void ReportPrintTest::badInputGivesOneMessageAndNoOutput()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, filter);
    QFETCH(QString, message);
    QVERIFY(TestFiles::write(m_dir->filePath("list.fr3"), xml));
    ReportPrinter printer(settings());
    // One row is enough to get past the check for an empty master; otherwise the result would be
    // NothingToPrint instead of Failed.
    const TableDataset rows({"货号"}, {{"A1"}});
    QCOMPARE(printer.printReport(rows, nullptr, "list", false, filter),
             ReportPrinter::Result::Failed);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(message), qPrintable(m_messages.first()));
    // Besides the cause, each message names the report.
    QVERIFY(m_messages.first().contains(QStringLiteral("list")));
    QVERIFY(!QFile::exists(pdfPath()));
    // A failed print leaves no pages behind in lastReport(), not even ones laid out before the
    // error.
    QVERIFY((printer.lastReport().pageCount() == 0));
}

// Checks the three sources that fill a template besides the datasets: the variables, the Icon
// parameter for the picture named LOGO, and the ReportHead parameter for the rich text named
// Header. Both objects are empty in the template, so what they show can only come from the
// parameters.
void ReportPrintTest::variablesLogoAndHeader()
{
    const QByteArray jpeg = imageBytes(QColor(10, 200, 30), "JPEG");
    ParamDoc::setParam(m_sysInfo, "Tel", "0755-1234567");
    ParamDoc::setParam(m_sysInfo, "Icon", QString::fromLatin1(jpeg.toBase64()));
    // No code page is declared in this RTF, yet its four escaped bytes have to print as the two
    // characters compared below.
    ParamDoc::setParam(
        m_sysInfo,
        "ReportHead",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\f0 \\'e1\\'b0\\'d4\\'f3\\par}");
    const QByteArray xml = fr3(band(
        "TfrxPageHeader",
        "PH",
        0,
        80,
        memo("V", 0, 0, 400, 20, "[LoginUser]/[loginuser]/[Tel]/[<Tel>]/[NoSuchVar]/[开始日期]")
            + "<TfrxPictureView Name=\"LOGO\" Left=\"0\" Top=\"20\" Width=\"80\" Height=\"40\"/>"
            + "<TfrxRichView Name=\"Header\" Left=\"100\" Top=\"20\" Width=\"300\" "
              "Height=\"40\"/>"));
    QVERIFY(TestFiles::write(m_dir->filePath("head.fr3"), xml));
    ReportPrinter::Settings s = settings();
    s.variables.insert(QStringLiteral("开始日期"), QStringLiteral("2026-12-01"));
    ReportPrinter printer(s);
    const TableDataset rows({"a"}, {{1}});
    QCOMPARE(printer.printReport(rows, nullptr, "head", false, QString()),
             ReportPrinter::Result::Printed);
    const RenderedReport r = RenderedReport::from(printer.lastReport());
    // Traces the memo part by part: a variable name matches in any case, [Tel] and [<Tel>] mean
    // the same, the unknown NoSuchVar prints as nothing and so leaves two slashes together, and
    // the last value comes from s.variables.
    QCOMPARE(r.texts(0).first(), QStringLiteral("张三/张三/0755-1234567/0755-1234567//2026-12-01"));
    // The flags catch a picture or header that is missing altogether; without them the loop would
    // pass with no such item on the page.
    bool logo = false;
    bool header = false;
    for (const RenderedItem &it : r.pages.at(0).items) {
        if (it.kind == RenderedItem::Image) {
            logo = true;
            // JPEG does not keep colours exactly, so the green of 200 is only required to stay
            // above 150.
            QCOMPARE(it.image.pixelColor(4, 2).green() > 150, true);
        }
        if (it.kind == RenderedItem::RichText) {
            header = true;
            QCOMPARE(it.text, QStringLiteral("岚泽"));
        }
    }
    QVERIFY(logo);
    QVERIFY(header);

    // A header that is not RTF leaves the object empty; the printout goes on.
    ParamDoc::setParam(m_sysInfo, "ReportHead", "岚泽");
    QCOMPARE(printer.printReport(rows, nullptr, "head", false, QString()),
             ReportPrinter::Result::Printed);
    for (const RenderedItem &it : printer.lastReport().page(0).items)
        QVERIFY(it.kind != RenderedItem::RichText);
    QVERIFY(m_messages.isEmpty());
}

// The stored logo replaces a picture of this name only if it gives an image. With an empty Icon,
// or one that yields no picture, the picture saved in the template has to stay.
void ReportPrintTest::templatePictureStaysWithoutStoredLogo()
{
    // The designer stores a picture as its class name followed by the image file's bytes.
    const QByteArray png = imageBytes(QColor(200, 0, 0), "PNG");
    const QByteArray stored = QByteArray("\x0cTPngImage", 11) + png;
    const QByteArray xml
        = fr3(band("TfrxReportTitle",
                   "RT",
                   0,
                   50,
                   "<TfrxPictureView Name=\"Logo\" Left=\"0\" Top=\"0\" Width=\"80\" "
                   "Height=\"40\" Picture.PropData=\""
                       + QString::fromLatin1(stored.toHex()) + "\"/>"));
    QVERIFY(TestFiles::write(m_dir->filePath("pic.fr3"), xml));
    ReportPrinter printer(settings());
    const TableDataset rows({"a"}, {{1}});
    for (const QString &icon : {QString(), QStringLiteral("bm90IGEganBlZw==")}) {
        // The printer was built before the loop and gets each new value through the sysInfo
        // callback.
        ParamDoc::setParam(m_sysInfo, "Icon", icon);
        QCOMPARE(printer.printReport(rows, nullptr, "pic", false, QString()),
                 ReportPrinter::Result::Printed);
        const auto &items = printer.lastReport().page(0).items;
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().kind, RenderedItem::Image);
        // PNG is lossless, so here the colour can be compared exactly.
        QCOMPARE(items.first().image.pixelColor(1, 1), QColor(200, 0, 0));
        QCOMPARE(items.first().rect.size(), QSizeF(80, 40)); // 8x4 kept in proportion
    }
}

// In a filter a doubled quote inside a string stands for one quote, and field names may be written
// bare or in brackets. 'A''2' selects the row A'2, and 数量 >= 4 adds A4, so two of the four rows
// print, in their original order.
void ReportPrintTest::filterShowsSelectedRowsOnly()
{
    QVERIFY(TestFiles::write(m_dir->filePath("list.fr3"), masterList("货号")));
    ReportPrinter printer(settings());
    const TableDataset rows({"货号", "数量"}, {{"A1", 1}, {"A'2", 2}, {"A3", 3}, {"A4", 4}});
    QCOMPARE(printer.printReport(rows, nullptr, "list", false, "货号='A''2' or [数量] >= 4"),
             ReportPrinter::Result::Printed);
    QCOMPARE(printer.lastReport().texts(0), (QStringList{"A'2", "A4"}));
    // Filtering works on a view or copy; the caller's dataset keeps its four rows.
    QCOMPARE(rows.rowCount(), 4);
}

// With the fourth argument true, the printer hands the full path of the template to the designer
// callback and returns Designed without printing.
void ReportPrintTest::designOpensDesigner()
{
    QVERIFY(TestFiles::write(m_dir->filePath("list.fr3"), fr3(QString())));
    auto s = settings();
    // Declared before the printer and captured by reference, so it is still alive whenever the
    // callback runs.
    QString opened;
    s.designer = [&](const QString &path) {
        opened = path;
    };
    ReportPrinter printer(s);
    const TableDataset rows({"a"}, {{1}});
    QCOMPARE(printer.printReport(rows, nullptr, "list", true, QString()),
             ReportPrinter::Result::Designed);
    QCOMPARE(opened, m_dir->filePath("list.fr3"));
    QVERIFY(!QFile::exists(pdfPath()));
}

// Elements the renderer does not know must neither stop a printout nor get lost when the template
// is saved. The test goes through loading, saving, editing the tree and printing with the same
// XML.
void ReportPrintTest::unknownElementsWarnOnceAndSurviveSave()
{
    const QByteArray xml
        = fr3(band("TfrxMasterData",
                   "MD",
                   40,
                   50,
                   memo("M", 0, 0, 90, 50, "第一行\r\n第二行", "Future.Property=\"7\"")
                       + "<TfrxOLEView Name=\"Ole1\" Left=\"100\" SizeMode=\"fsZoom\">"
                         "<Extra Data=\"&lt;x&gt;\">text &amp; more</Extra></TfrxOLEView>"
                         "<TfrxOLEView Name=\"Ole1\" Left=\"200\"/>",
                   "DataSet=\"masterdata\" DataSetName=\"masterdata\"")
              + "<TfrxColumnHeader Name=\"CH\" Top=\"0\" Height=\"20\"/>");
    ReportTemplate t;
    QString error;
    QVERIFY(t.load(xml, &error));
    // Two elements are called Ole1, but type and name together are listed once.
    QCOMPARE(t.unknownElements(), (QStringList{"TfrxOLEView (Ole1)", "TfrxColumnHeader (CH)"}));

    // Loading the saved bytes must give the original tree, and saving that again the same bytes,
    // so repeated saves do not drift.
    const QByteArray saved = t.save();
    ReportTemplate again;
    QVERIFY(again.load(saved, &error));
    XmlNode original;
    QVERIFY(XmlTree::parse(xml, &original, &error));
    QVERIFY(again.tree() == original); // every element, attribute and text as it was
    QCOMPARE(again.save(), saved);
    QCOMPARE(again.pages().first().bands.first().objects.first().text,
             QStringLiteral("第一行\r\n第二行"));

    // An edit of the tree (as the designer makes it) keeps the elements the renderer skips.
    XmlNode edited = again.tree();
    // The search calls itself, which a lambda held by auto could not do by name, hence
    // std::function. It goes depth first and returns a pointer into the tree it was given, or
    // nullptr; the pointer is good only while that tree's children are not rearranged.
    std::function<XmlNode *(XmlNode &)> findMemo = [&](XmlNode &n) -> XmlNode * {
        if (n.attribute("Name") == QLatin1String("M"))
            return &n;
        for (XmlNode &c : n.children) {
            if (XmlNode *hit = findMemo(c))
                return hit;
        }
        return nullptr;
    };
    findMemo(edited)->setAttribute("Text", "改过");
    // setTree has to rebuild the parsed pages from the new tree; the next line reads the changed
    // text through them.
    QVERIFY(again.setTree(edited, &error));
    QCOMPARE(again.pages().first().bands.first().objects.first().text, QStringLiteral("改过"));
    QVERIFY(again.save().contains("TfrxOLEView"));
    QVERIFY(again.save().contains("Future.Property=\"7\""));

    QVERIFY(TestFiles::write(m_dir->filePath("bar.fr3"), xml));
    ReportPrinter printer(settings());
    // Two rows print the band twice, yet one warning is expected: it belongs to the template, not
    // to each time the band is drawn.
    const TableDataset rows({"a"}, {{1}, {2}});
    QCOMPARE(printer.printReport(rows, nullptr, "bar", false, QString()),
             ReportPrinter::Result::Printed);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY(m_warnings.first().contains("TfrxOLEView (Ole1)"));
    QCOMPARE(printer.lastReport().texts(0), (QStringList{"第一行", "第二行", "第一行", "第二行"}));
    QVERIFY(m_messages.isEmpty());
}

// Prints a receipt with a template from the source tree and reads the text back out of the PDF, so
// fonts, layout and totals are checked together. A change to 物料进仓单.fr3 can therefore break this
// test.
void ReportPrintTest::receiptToPdfReadsBack()
{
    TINTORA_REQUIRE(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext");
    auto s = settings();
    s.printsDir = sourceDir() + "/prints";
    ParamDoc::setParam(
        m_sysInfo,
        "ReportHead",
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
        "\\pard\\qc\\f0\\fs32\\b \\'e1\\'b0\\'d4\\'f3\\'c9\\'ab\\'b7\\'db\\par}");
    ReportPrinter printer(s);
    const DataPacket headers = receiptHeaders();
    const DataPacket lines = receiptLines();
    // The filter picks the master row; the detail lines are passed whole and all three belong to
    // the receipt that prints.
    QCOMPARE(printer.printReport(headers, &lines, "物料进仓单", false, "进仓单号='JC0001'"),
             ReportPrinter::Result::Printed);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(printer.lastReport().pageCount(), 1);
    const QString text = pdfText(pdfPath());
    // The totals follow from receiptLines(): weights 10 + 50 + 0.1 = 60.10, and weight times price
    // 125 + 5000 + 0.02 = 5125.02. The amount in words spells the same sum, with a zero for the
    // empty tenths before the two hundredths.
    for (const QString &expected : {QStringLiteral("岚泽色粉"),
                                    QStringLiteral("物料进仓单"),
                                    QStringLiteral("进仓单号：JC0001"),
                                    QStringLiteral("华彩颜料有限公司"),
                                    QStringLiteral("进仓日期：2026-01-05"),
                                    QStringLiteral("TB-101"),
                                    QStringLiteral("炭黑"),
                                    QStringLiteral("5000.00"),
                                    QStringLiteral("60.10"),
                                    QStringLiteral("5125.02"),
                                    QStringLiteral("金额大写：伍仟壹佰贰拾伍元零角贰分"),
                                    QStringLiteral("制单：张三"),
                                    QStringLiteral("第1页/共1页")})
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in:\n" + text));
    QVERIFY(!text.contains(QStringLiteral("JC0002")));
}

// Damages a real template at many places and expects rendering to end each time, in pages or in an
// error text. A refusal without a message counts as a failure.
void ReportPrintTest::damagedTemplatesNeverCrash()
{
    QFile f(sourceDir() + "/prints/物料进仓单.fr3");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    const PacketDataset headers(receiptHeaders());
    const PacketDataset lines(receiptLines());
    RenderedReport intact;
    QString intactError;
    // The undamaged file has to render first; otherwise a general fault would make every refusal
    // below look right.
    QVERIFY2(renderTemplate(whole, &headers, &lines, &intact, &intactError),
             qPrintable(intactError));
    // Steps of 61 bytes sample the file instead of trying each position, which keeps the run
    // short. Positions count bytes, so a cut may fall inside a multi-byte character.
    for (qsizetype cut = 1; cut < whole.size(); cut += 61) {
        // Cut short, or with one byte overwritten: either refused with a message or printed.
        for (const QByteArray &xml : {whole.left(cut), QByteArray(whole).replace(cut, 1, "<")}) {
            RenderedReport r;
            QString error;
            if (!renderTemplate(xml, &headers, &lines, &r, &error))
                QVERIFY(!error.isEmpty());
        }
    }
}

// Prints 100 rows with the 货号表 template from the source tree and checks what must hold on each
// page and what only on the last.
void ReportPrintTest::materialListPagesAndCount()
{
    auto s = settings();
    s.printsDir = sourceDir() + "/prints";
    ReportPrinter printer(s);
    DataPacket list;
    for (const char *f : {"物料编号",
                          "货号",
                          "分类",
                          "颜色",
                          "环保",
                          "原货号",
                          "适用范围",
                          "货价",
                          "最小库存",
                          "备注"})
        list.addField(QString::fromUtf8(f), DataPacket::FieldType::String, 20);
    // 货号 is padded to three digits, H001 to H100. 货价 goes as a number into a column declared as
    // String, and the last two fields are null.
    for (int i = 1; i <= 100; ++i)
        list.appendRow({i,
                        QStringLiteral("H%1").arg(i, 3, 10, QLatin1Char('0')),
                        "色母",
                        "红",
                        "是",
                        "R",
                        "塑料",
                        12.345,
                        QVariant(),
                        QVariant()});
    QCOMPARE(printer.printReport(list, nullptr, "货号表", false, QString()),
             ReportPrinter::Result::Printed);
    const RenderedReport r = RenderedReport::from(printer.lastReport());
    QVERIFY(r.pages.size() >= 3);
    // The page count is taken from the result, with three as the minimum, so small changes to the
    // template's layout do not break the test.
    const int n = int(r.pages.size());
    for (int p = 0; p < n; ++p) {
        QVERIFY(r.texts(p).contains(QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(n)));
        QVERIFY(r.texts(p).contains(QStringLiteral("货号"))); // column titles on every page
    }
    QCOMPARE(r.find("H100").size(), 1);
    QCOMPARE(r.find("12.345").size(), 100); // a price prints the decimals it has
    // find() gives the page index first; the record count belongs on the last page, index n - 1.
    QCOMPARE(r.find("共 100 条记录").first().first, n - 1);
}

// The printer target is given a QPrinter that writes PDF, so the path to a real printer is tested
// without a device. The settings hold a pointer to it, so device is declared before the
// ReportPrinter and outlives it.
void ReportPrintTest::printerGetsEveryPage()
{
    TINTORA_REQUIRE(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext");
    QPrinter device(QPrinter::HighResolution);
    device.setOutputFormat(QPrinter::PdfFormat);
    const QString file = m_dir->filePath("printer.pdf");
    device.setOutputFileName(file);
    auto s = settings();
    s.target = ReportPrinter::Target::Printer;
    s.printer = &device;
    // Bands 400 high fit twice on a page, so five rows need three pages: 2 + 2 + 1.
    QVERIFY(TestFiles::write(m_dir->filePath("list.fr3"), masterList("a", 400)));
    ReportPrinter printer(s);
    const TableDataset rows({"a"}, {{"R1"}, {"R2"}, {"R3"}, {"R4"}, {"R5"}});
    QCOMPARE(printer.printReport(rows, nullptr, "list", false, QString()),
             ReportPrinter::Result::Printed);
    QCOMPARE(printer.lastReport().pageCount(), 3);
    const QString text = pdfText(file);
    // pdftotext ends each page with a form feed, so counting them counts the pages in the file.
    QCOMPARE(text.count(QLatin1Char('\f')), 3);
    QVERIFY(text.indexOf("R1") < text.indexOf("R5"));
}

// Runs the command line program as a separate process, with the datasets passed as XML files, and
// checks its exit code, error output and PDF.
void ReportPrintTest::toolRendersPacketsToPdf()
{
    const QString tool = qEnvironmentVariable("TINTORA_BIN_DIR") + "/fr3topdf";
    TINTORA_REQUIRE(QFile::exists(tool), "fr3topdf");
    TINTORA_REQUIRE(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext");
    QVERIFY(TestFiles::write(m_dir->filePath("head.xml"), receiptHeaders().toXml().toUtf8()));
    QVERIFY(TestFiles::write(m_dir->filePath("lines.xml"), receiptLines().toXml().toUtf8()));
    QProcess p;
    p.start(tool,
            {sourceDir() + "/prints/物料进仓单.fr3",
             pdfPath(),
             "--master",
             m_dir->filePath("head.xml"),
             "--detail",
             m_dir->filePath("lines.xml"),
             "--user",
             "王五",
             "--filter",
             "进仓单号='JC0002'"});
    // Returns false if the program could not be started or runs longer than a minute, so the exit
    // code is read only after a real end.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = pdfText(pdfPath());
    QVERIFY2(text.contains(QStringLiteral("进仓单号：JC0002")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("制单：王五")));

    // A bad template: exit code 2, the message on the error output, no PDF.
    QVERIFY(TestFiles::write(m_dir->filePath("bad.fr3"), "<TfrxReport>"));
    // Removes the PDF of the successful run; it has the same path and would defeat the last check.
    QFile::remove(pdfPath());
    p.start(tool, {m_dir->filePath("bad.fr3"), pdfPath()});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardError().contains("bad.fr3"));
    QVERIFY(!QFile::exists(pdfPath()));
}

// printReport() does not return until the preview is closed, so something has to close it from
// within its event loop. The timer does this and must be running before the call.
void ReportPrintTest::previewShowsAndCloses()
{
    QVERIFY(TestFiles::write(m_dir->filePath("list.fr3"), masterList("a")));
    auto s = settings();
    s.target = ReportPrinter::Target::Preview;
    ReportPrinter printer(s);
    // Closes the preview as soon as it is shown, however long the machine takes.
    QString title;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        // Null until the preview is up; the timer repeats every 50 ms, so an early tick does
        // nothing and a later one closes the window.
        if (QWidget *w = QApplication::activeModalWidget()) {
            title = w->windowTitle();
            w->close();
        }
    });
    closer.start(50);
    const TableDataset rows({"a"}, {{"R1"}});
    QCOMPARE(printer.printReport(rows, nullptr, "list", false, QString()),
             ReportPrinter::Result::Printed);
    QCOMPARE(title, QStringLiteral("list"));
}

// A long report in its page file: the preview shows the first page, goes to the last, and holds
// only the few pages it has drawn, decoded.
void ReportPrintTest::previewDrawsOnlyThePagesInView()
{
    QVERIFY(TestFiles::write(m_dir->filePath("list.fr3"), masterList("a", 100)));
    TableDataset rows({"a"});
    for (int i = 1; i <= 2000; ++i)
        rows.appendRow({QStringLiteral("R%1").arg(i)});
    ReportPrinter printer(settings());
    PageFile pages;
    QString error;
    // Calls render() directly with the full path: pages go into the given PageFile, with no PDF or
    // window involved.
    QVERIFY2(printer.render(m_dir->filePath("list.fr3"), &rows, nullptr, &pages, &error),
             qPrintable(error));
    // Ten rows of 100 fit a page, so 2000 rows give 200 pages, and the last, index 199, holds
    // R1991 to R2000.
    QCOMPARE(pages.pageCount(), 200);
    QCOMPARE(pages.texts(199),
             QStringList({"R1991",
                          "R1992",
                          "R1993",
                          "R1994",
                          "R1995",
                          "R1996",
                          "R1997",
                          "R1998",
                          "R1999",
                          "R2000"}));

    // pages is declared before the preview and so stays alive as long as the window that shows it.
    ReportPreview preview(pages, QStringLiteral("list"));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QVERIFY(preview.findChild<QAction *>("exportAction"));
    QCOMPARE(preview.findChild<QLabel *>()->text(), QStringLiteral(" / 200 "));
    // currentPage() counts from 0, while the page box, checked further down, counts from 1.
    QCOMPARE(preview.currentPage(), 0);
    // Printed page text is dark on white: the first page is drawn.
    const QImage shown = preview.grab().toImage();
    bool dark = false;
    for (int y = 0; y < shown.height() && !dark; ++y) {
        for (int x = 0; x < shown.width() && !dark; ++x)
            dark = qGray(shown.pixel(x, y)) < 60;
    }
    QVERIFY(dark);
    QVERIFY(preview.decodedPages() >= 1 && preview.decodedPages() <= 3);

    preview.findChild<QAction *>("lastAction")->trigger();
    // grab() forces the widget to paint; pages are decoded when they are drawn, so without it the
    // counts below would show little.
    preview.grab();
    QCOMPARE(preview.currentPage(), 199);
    QCOMPARE(preview.findChild<QSpinBox *>("pageBox")->value(), 200);
    // Visits 29 pages from 0 to 196, far more than may stay decoded; the limit of 6 afterwards
    // shows that pages out of view are dropped.
    for (int i = 0; i < 200; i += 7) {
        preview.showPage(i);
        preview.grab();
        QCOMPARE(preview.currentPage(), i);
    }
    QVERIFY(preview.decodedPages() <= 6);
    preview.findChild<QAction *>("previousAction")->trigger();
    // One page back from 196, where the loop ended.
    QCOMPARE(preview.currentPage(), 195);
}

// A long printout reports each page laid out, and the caller can stop it: nothing is printed
// then and no message is given; either way the end of the layout is told once.
void ReportPrintTest::progressFollowsAndStopsALongPrintout()
{
    QVERIFY(TestFiles::write(m_dir->filePath("list.fr3"), masterList("a", 100)));
    TableDataset rows({"a"});
    for (int i = 1; i <= 2000; ++i)
        rows.appendRow({QStringLiteral("R%1").arg(i)});
    // Page counts are reported from 1 up, so a stopAt of 0 matches none of them and lets the
    // printout finish; 5 stops it at the fifth page.
    for (const int stopAt : {0, 5}) {
        // Both passes share one directory, and the first leaves a PDF that the second must not
        // find.
        QFile::remove(pdfPath());
        auto s = settings();
        QList<int> reported;
        int laidOut = 0;
        // Returning false asks the printer to stop. The list expected below ends at 5, so layout
        // stops at once and no sixth page is reported.
        s.progress = [&](int pages) {
            reported.append(pages);
            return pages != stopAt;
        };
        s.laidOut = [&] {
            ++laidOut;
        };
        ReportPrinter printer(s);
        const auto result = printer.printReport(rows, nullptr, "list", false, QString());
        QCOMPARE(laidOut, 1);
        QVERIFY(m_messages.isEmpty());
        if (stopAt == 0) {
            QCOMPARE(result, ReportPrinter::Result::Printed);
            QCOMPARE(reported.size(), 200);
            QCOMPARE(reported.last(), 200);
            QCOMPARE(printer.lastReport().pageCount(), 200);
        } else {
            QCOMPARE(result, ReportPrinter::Result::Cancelled);
            QCOMPARE(reported, QList<int>({1, 2, 3, 4, 5}));
            // The five pages already laid out are thrown away, just as after a failure.
            QCOMPARE(printer.lastReport().pageCount(), 0);
            QVERIFY(!QFile::exists(pdfPath()));
        }
    }
}

// The preview tests use widgets and therefore need the QApplication that this macro sets up. The
// moc file is included at the end because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ReportPrintTest)
#include "tst_reportprint.moc"

/*
 * Lays out small templates with renderTemplate(), without a printer or template file, and checks
 * the resulting pages item by item: text, position, font and frame. Each test builds its XML from
 * the fixture's band() and memo(), passes up to two datasets as master and detail, and reads the
 * RenderedReport through itemsOf(), textsOf() or texts(). Positions are in units of 96 to the
 * inch, with page margins of 10 mm, or about 37.8, and text set in by 2 at the sides and 1 at the
 * top and bottom. The tests share no state.
 */
#include "reportfixture.h"

#include <QGuiApplication>
#include <QTest>

using namespace Report;

namespace {

// Master rows: 货号 A1..An, 分类 in runs, 货价 = row number.
TableDataset materials(int count, int groupSize = 1000)
{
    TableDataset d({QStringLiteral("货号"), QStringLiteral("分类"), QStringLiteral("货价")});
    // Whole-number division makes the runs: with groupSize 3, rows 1 to 3 give 类1, rows 4 to 6
    // give 类2 and row 7 gives 6 / 3 + 1 = 类3. The default of 1000 leaves the smaller tables in one
    // group.
    for (int i = 1; i <= count; ++i)
        d.appendRow({QStringLiteral("A%1").arg(i),
                     QStringLiteral("类%1").arg((i - 1) / groupSize + 1),
                     double(i)});
    return d;
}

// Gives the text items that one template object produced on a page, in drawing order; a wrapped
// memo yields one item per line. Frames carry the same object name, so the kind is checked too.
// The pointers lead into page.items and are void once the page goes away or the report is rendered
// again.
QList<const RenderedItem *> itemsOf(const RenderedPage &page, const QString &object)
{
    QList<const RenderedItem *> out;
    for (const RenderedItem &it : page.items) {
        if (it.kind == RenderedItem::Text && it.object == object)
            out.append(&it);
    }
    return out;
}

// Walks the pages in order, so the first and last entries are the first and last texts printed for
// that object in the whole report.
QStringList textsOf(const RenderedReport &r, const QString &object)
{
    QStringList out;
    for (const RenderedPage &p : r.pages) {
        for (const RenderedItem *it : itemsOf(p, object))
            out.append(it->text);
    }
    return out;
}

} // namespace

// There is no init() and no member here; each test makes its own datasets and report, so the order
// of the slots does not matter.
class ReportRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void pagesWithHeadersFootersAndTotalPages();
    void headerReprintedOnNewPage();
    void groupsWithTotals();
    void detailPerMasterRow();
    void longChineseMemoWrapsAndStretchesBand();
    void valueWiderThanItsBoxWrapsOrShrinks_data();
    void valueWiderThanItsBoxWrapsOrShrinks();
    void objectsBelowAGrowingMemoMoveDown();
    void memoAlignmentAndFrame();
    void childBandsFollowTheirBand();
    void badTemplates_data();
    void badTemplates();
    void unknownDetailDatasetUnboundPrintsNoRows();
};

// Paging with a header and footer on each page. The same SUM expression stands in the page footer
// and in the summary, and has to give the total of one page in the first and of the whole report
// in the second.
void ReportRenderTest::pagesWithHeadersFootersAndTotalPages()
{
    // Content height 1047.4: page header 40 + page footer 30 leave room for 48 rows of 20.
    const QByteArray xml = fr3(
        band("TfrxPageHeader", "PH", 10, 40, memo("Head", 0, 0, 300, 20, "货号表 [LoginUser]"))
        + band("TfrxMasterData",
               "MasterData1",
               60,
               20,
               memo("No", 0, 0, 100, 20, "[masterdata.\"货号\"]"),
               "DataSet=\"masterdata\" DataSetName=\"masterdata\"")
        + band("TfrxPageFooter",
               "PF",
               200,
               30,
               memo("Foot", 0, 5, 300, 20, "第[Page#]页 共[TotalPages#]页")
                   + memo("PageSum", 400, 5, 300, 20, "[SUM(<masterdata.\"货价\">, MasterData1)]"))
        + band("TfrxReportSummary",
               "RS",
               150,
               20,
               memo("Sum", 0, 0, 300, 20, "[SUM(<masterdata.\"货价\">, MasterData1)]")));
    const TableDataset data = materials(100);
    RenderedReport r;
    QString error;
    // The fixture supplies the user's name for [LoginUser]; only the master dataset is passed, as
    // the template has no detail band.
    QVERIFY2(renderTemplate(xml, &data, nullptr, &r, &error), qPrintable(error));

    QCOMPARE(r.pages.size(), 3); // 48 + 48 + 4 rows and the summary
    QCOMPARE(textsOf(r, "No").size(), 100);
    QCOMPARE(textsOf(r, "No").first(), QStringLiteral("A1"));
    QCOMPARE(textsOf(r, "No").last(), QStringLiteral("A100"));
    // The sum of 1 to 100 is 100 × 101 / 2 = 5050, printed without decimals although 货价 holds
    // doubles.
    QCOMPARE(textsOf(r, "Sum"), QStringList{"5050"});
    // The footer hangs from the bottom margin and ignores the Top of 200 in the template: (297 -
    // 10) mm is about 1084.7 units, less the height of 30 gives 1054.7.
    const double footerTop = (297 - 10) * 96 / 25.4 - 30;
    for (int p = 0; p < r.pages.size(); ++p) {
        const RenderedPage &page = r.pages.at(p);
        QCOMPARE(page.paperMm, QSizeF(210, 297));
        QCOMPARE(itemsOf(page, "Head").size(), 1);
        QCOMPARE(itemsOf(page, "Head").first()->text, QStringLiteral("货号表 张三"));
        const auto foot = itemsOf(page, "Foot");
        QCOMPARE(foot.size(), 1);
        // The first page already shows the total of 3, which is known only when the last page is
        // laid out, so this text has to be completed afterwards.
        QCOMPARE(foot.first()->text, QStringLiteral("第%1页 共3页").arg(p + 1));
        // Within the footer the memo starts at 5, and the text lies 1 below the memo's edge.
        QVERIFY(std::abs(foot.first()->rect.top() - (footerTop + 5 + 1)) < 0.01);
        // Rows sit below the page header and end above the footer.
        for (const RenderedItem *row : itemsOf(page, "No")) {
            QVERIFY(row->rect.top() > itemsOf(page, "Head").first()->rect.bottom());
            QVERIFY(row->rect.bottom() <= footerTop);
        }
    }
    QCOMPARE(itemsOf(r.pages.at(0), "No").size(), 48);
    // Page totals count the rows of their own page: 1..48, 49..96, 97..100.
    QCOMPARE(textsOf(r, "PageSum"), (QStringList{"1176", "3480", "394"}));
    QCOMPARE(itemsOf(r.pages.at(2), "No").size(), 4);
}

// A column header repeats on later pages only with ReprintOnNewPage. The page count is the same
// either way, so the number of headers is the one difference between the two passes.
void ReportRenderTest::headerReprintedOnNewPage()
{
    // Rows of 100 make the count easy: header 20 + 10 rows = 1020 fits on a page, an eleventh row
    // does not. 25 rows split into 10, 10 and 5.
    const QString master = band("TfrxMasterData",
                                "MasterData1",
                                60,
                                100,
                                memo("No", 0, 0, 100, 20, "[Line#]"),
                                "DataSet=\"masterdata\" DataSetName=\"masterdata\"");
    for (const bool reprint : {true, false}) {
        const QByteArray xml = fr3(band("TfrxHeader",
                                        "Header1",
                                        20,
                                        20,
                                        memo("Cols", 0, 0, 100, 20, "列"),
                                        reprint ? "ReprintOnNewPage=\"True\"" : "")
                                   + master
                                   + band("TfrxFooter",
                                          "Footer1",
                                          300,
                                          20,
                                          memo("Total", 0, 0, 100, 20, "[COUNT(MasterData1)]")));
        const TableDataset data = materials(25);
        RenderedReport r;
        QVERIFY(renderTemplate(xml, &data, nullptr, &r));
        QCOMPARE(r.pages.size(), 3); // 10 rows of 100 per page
        QCOMPARE(textsOf(r, "Cols").size(), reprint ? 3 : 1);
        // The band footer stands once after the last row and counts the rows of all three pages.
        QCOMPARE(textsOf(r, "Total"), QStringList{"25"});
        // [Line#] runs on across page breaks instead of starting again on each page.
        QCOMPARE(textsOf(r, "No").last(), QStringLiteral("25"));
    }
}

// A group footer has to print with the values of the group that just ended, although the change
// shows only when the next row is read: the first subtotal is labelled 类1, not 类2.
void ReportRenderTest::groupsWithTotals()
{
    const QByteArray xml
        = fr3(band("TfrxGroupHeader",
                   "GH",
                   20,
                   20,
                   memo("Group", 0, 0, 200, 20, "分类：[masterdata.\"分类\"]"),
                   "Condition=\"masterdata.&quot;分类&quot;\"")
              + band("TfrxMasterData",
                     "MasterData1",
                     60,
                     20,
                     memo("Row", 0, 0, 200, 20, "[masterdata.\"货号\"]"),
                     "DataSet=\"masterdata\" DataSetName=\"masterdata\"")
              + band("TfrxGroupFooter",
                     "GF",
                     100,
                     20,
                     memo("Sub",
                          0,
                          0,
                          300,
                          20,
                          "[masterdata.\"分类\"]小计 [SUM(<masterdata.\"货价\">, MasterData1)] "
                          "共[COUNT(MasterData1)]"))
              + band("TfrxReportSummary",
                     "RS",
                     200,
                     20,
                     memo("All", 0, 0, 200, 20, "合计 [SUM(<masterdata.\"货价\">, MasterData1)]")));
    // Group sums and counts start again with each group: 6, 15 and 7. The summary uses the same
    // SUM and gives 28, so resetting a group must not touch the report's total.
    const TableDataset data = materials(7, 3); // 类1: 1+2+3, 类2: 4+5+6, 类3: 7
    RenderedReport r;
    QString error;
    QVERIFY2(renderTemplate(xml, &data, nullptr, &r, &error), qPrintable(error));
    QCOMPARE(r.texts(0),
             (QStringList{"分类：类1",
                          "A1",
                          "A2",
                          "A3",
                          "类1小计 6 共3",
                          "分类：类2",
                          "A4",
                          "A5",
                          "A6",
                          "类2小计 15 共3",
                          "分类：类3",
                          "A7",
                          "类3小计 7 共1",
                          "合计 28"}));
}

// The detail rows are repeated under each master row, with the line number and the footer's sum
// starting again each time.
void ReportRenderTest::detailPerMasterRow()
{
    // The %1 in the master band is filled by arg() with extra band attributes, so the same bands
    // serve for the runs with and without PrintIfDetailEmpty.
    const QString detailBands
        = band("TfrxHeader", "H", 0, 20, memo("H", 0, 0, 200, 20, "标题"))
          + band("TfrxMasterData",
                 "MasterData1",
                 20,
                 20,
                 memo("M", 0, 0, 200, 20, "[masterdata.\"货号\"]"),
                 "DataSet=\"masterdata\" DataSetName=\"masterdata\" %1")
          + band("TfrxDetailData",
                 "DetailData1",
                 60,
                 20,
                 memo("D", 0, 0, 200, 20, "[Line#]. [userdata.\"名称\"] [<userdata.\"数量\"> * 2]"),
                 "DataSet=\"userdata\" DataSetName=\"userdata\"")
          + band("TfrxFooter",
                 "Footer1",
                 100,
                 20,
                 memo("DF", 0, 0, 200, 20, "小计 [SUM(<userdata.\"数量\">, DetailData1)]"));
    const TableDataset master = materials(2);
    // With these rows the memo's expression gives 1.5 × 2 = 3 and 2 × 2 = 4, and the footer 1.5 +
    // 2 = 3.5.
    const TableDataset detail({QStringLiteral("名称"), QStringLiteral("数量")},
                              {{QStringLiteral("钛白"), 1.5}, {QStringLiteral("炭黑"), 2}});
    RenderedReport r;
    QString error;
    QVERIFY2(renderTemplate(fr3(detailBands.arg(QString())), &master, &detail, &r, &error),
             qPrintable(error));
    // 标题 appears once, before the first master row; it belongs to the master band and is not
    // repeated for each set of details.
    QCOMPARE(r.texts(0),
             (QStringList{"标题",
                          "A1",
                          "1. 钛白 3",
                          "2. 炭黑 4",
                          "小计 3.5",
                          "A2",
                          "1. 钛白 3",
                          "2. 炭黑 4",
                          "小计 3.5"}));

    // Without detail rows a master row prints only when the band asks for it, and the master's
    // header only with a row.
    const TableDataset none({QStringLiteral("名称"), QStringLiteral("数量")});
    QVERIFY(renderTemplate(fr3(detailBands.arg(QString())), &master, &none, &r));
    QCOMPARE(r.texts(0), QStringList());
    QVERIFY(
        renderTemplate(fr3(detailBands.arg("PrintIfDetailEmpty=\"True\"")), &master, &none, &r));
    // Both master rows now print under one header, but the detail footer stays away: with no rows
    // there is no subtotal of 0.
    QCOMPARE(r.texts(0), (QStringList{"标题", "A1", "A2"}));
}

// The memo is 120 wide, which leaves 116 for text. At 13 pixels a line takes eight full-width
// characters, 104 wide, so the 24 characters of the name need three lines.
void ReportRenderTest::valueWiderThanItsBoxWrapsOrShrinks_data()
{
    QTest::addColumn<QString>("attributes"); // of the memo, 120 units wide
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("stretched"); // the band
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("lines");    // how many it prints on (-1: any)
    QTest::addColumn<bool>("smaller"); // in a smaller type
    QTest::addColumn<bool>("cut");     // at half its type, ending in "…"
    const QString name = QStringLiteral("深圳市宝安区恒彩塑胶制品有限公司（户外用品分厂）");
    const QString code = QStringLiteral("SH20261214001SH20261214001SH2026");
    const QString noWrap = QStringLiteral("WordWrap=\"False\"");
    // At 7 pixels the name would still be about 168 wide, more than the 116 there are, so
    // shrinking alone does not do and the end is cut.
    QTest::newRow("one line, no wrap: half the type, then cut")
        << noWrap << 20.0 << false << name << 1 << true << true;
    // WordWrap is off here, but the box is 60 high and holds three lines, so the text wraps at
    // full size instead of shrinking.
    QTest::newRow("room for three lines: wraps")
        << noWrap << 60.0 << false << name << 3 << false << false;
    // The number of lines is left open, as it depends on how far the type shrinks; what counts is
    // that the whole value is shown in smaller type.
    QTest::newRow("wrapping memo, one line: shrinks")
        << QString() << 20.0 << false << name << -1 << true << false;
    QTest::newRow("growing memo: grows") << QStringLiteral("StretchMode=\"smActualHeight\"") << 20.0
                                         << true << name << 3 << false << false;
    // The code has 32 characters and no place to break between words. It shrinks first, even in a
    // band that may stretch, and only then breaks inside.
    QTest::newRow("code: half the type, then breaks between characters")
        << QString() << 60.0 << true << code << 2 << true << false;
}

// A value wider than its box wraps where the box has room (or grows where it may), else its type
// shrinks, to half its size at most; there a code breaks between characters and what still does
// not fit is cut with "…".
void ReportRenderTest::valueWiderThanItsBoxWrapsOrShrinks()
{
    QFETCH(QString, attributes);
    QFETCH(double, height);
    QFETCH(bool, stretched);
    QFETCH(QString, value);
    QFETCH(int, lines);
    QFETCH(bool, smaller);
    QFETCH(bool, cut);
    const QByteArray xml
        = fr3(band("TfrxMasterData",
                   "MasterData1",
                   20,
                   height,
                   memo("Name", 0, 0, 120, height, "[masterdata.\"名称\"]", attributes),
                   QStringLiteral("DataSet=\"masterdata\" DataSetName=\"masterdata\"")
                       + (stretched ? QStringLiteral(" Stretched=\"True\"") : QString())));
    const TableDataset data({QStringLiteral("名称")}, {{value}});
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    const auto items = itemsOf(r.pages.at(0), "Name");
    QString joined;
    for (const RenderedItem *it : items) {
        joined += it->text;
        // Nothing may rely on clipping: the text itself has to fit, which the next check confirms
        // against the memo's box.
        QVERIFY2(it->clip.isNull(), qPrintable(it->text));
        QVERIFY(it->box.contains(it->rect));
        QCOMPARE(it->font.pixelSize() < 13, smaller); // Font.Height -13 is 13 pixels
        QVERIFY(it->font.pixelSize() >= 7);           // never below half
    }
    // A cut value must be a true beginning of the original followed by the ellipsis; chopped(1)
    // takes that last character off. Without a cut the lines joined together must give back the
    // full value.
    if (cut)
        QVERIFY2(joined.endsWith(QChar(0x2026)) && value.startsWith(joined.chopped(1)),
                 qPrintable(joined));
    else
        QCOMPARE(joined, value);
    // A count of -1 in the table skips this check.
    if (lines >= 0)
        QCOMPARE(int(items.size()), lines);
}

void ReportRenderTest::longChineseMemoWrapsAndStretchesBand()
{
    // 35 characters without a space or punctuation mark. The memo is 104 wide, so 100 is left for
    // text and seven characters of 13 pixels fit on a line, which makes five lines.
    const QString text
        = QStringLiteral("本产品为高浓度色母粒适用于聚乙烯聚丙烯等多种塑料制品请存放于阴凉干燥处");
    const QByteArray xml = fr3(
        band("TfrxMasterData",
             "MasterData1",
             20,
             20,
             memo("Long", 0, 0, 104, 20, "[masterdata.\"备注\"]", "StretchMode=\"smActualHeight\"")
                 + memo("Side",
                        110,
                        0,
                        100,
                        20,
                        "[masterdata.\"货号\"]",
                        "StretchMode=\"smMaxHeight\" Frame.Typ=\"15\""),
             "DataSet=\"masterdata\" DataSetName=\"masterdata\" Stretched=\"True\""));
    // The second row is short, so its position shows how far the first one pushed it down.
    const TableDataset data(
        {QStringLiteral("货号"), QStringLiteral("备注")},
        {{QStringLiteral("A1"), text}, {QStringLiteral("A2"), QStringLiteral("短")}});
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    const auto lines = itemsOf(r.pages.at(0), "Long");
    const int firstRowLines = int(lines.size()) - 1; // the last item is the second row's "短"
    QVERIFY2(firstRowLines >= 5, qPrintable(QString::number(firstRowLines)));
    QString joined;
    for (int i = 0; i < firstRowLines; ++i) {
        joined += lines.at(i)->text;
        QVERIFY(lines.at(i)->rect.width() <= 100 + 0.01); // width minus the gaps
        QVERIFY(lines.at(i)->rect.left() >= 37.79 + 2 - 0.01);
        if (i > 0)
            QVERIFY(lines.at(i)->rect.top() > lines.at(i - 1)->rect.top());
    }
    QCOMPARE(joined, text); // broken between characters, nothing lost
    // The band grew with the memo: the second row starts below the last line, and the framed
    // memo beside it (max height) reaches to the band's bottom.
    QVERIFY(lines.last()->text == QStringLiteral("短"));
    // If the band had kept its height of 20, the second row would start in the middle of the first
    // row's text.
    QVERIFY(lines.last()->rect.top() > lines.at(firstRowLines - 1)->rect.bottom());
    double frameBottom = 0;
    for (const RenderedItem &it : r.pages.at(0).items) {
        // Takes the first frame only, that of the first row. The name is checked because frames of
        // other objects would be of the same kind, and the second row has a frame for Side as
        // well.
        if (it.kind == RenderedItem::Rect && it.object == QLatin1String("Side")) {
            frameBottom = qMax(frameBottom, it.rect.bottom());
            break;
        }
    }
    QVERIFY(frameBottom >= lines.at(firstRowLines - 1)->rect.bottom());

    // A band that does not stretch keeps its height, rows stay 20 apart: the memo shows what
    // its box holds at half its type, and the cut shows.
    QVERIFY(renderTemplate(QByteArray(xml).replace(" Stretched=\"True\"", ""), &data, nullptr, &r));
    const auto side = itemsOf(r.pages.at(0), "Side");
    QCOMPARE(side.size(), 2);
    QCOMPARE(side.at(1)->rect.top() - side.at(0)->rect.top(), 20.0);
    const auto fixed = itemsOf(r.pages.at(0), "Long");
    QString shown;
    // Leaves out the last item, which is the second row's text.
    for (const RenderedItem *it : fixed.mid(0, fixed.size() - 1)) {
        shown += it->text;
        QCOMPARE(it->font.pixelSize(), 7); // half of 13, rounded up
        QVERIFY(it->rect.bottom() <= side.at(0)->rect.top() + 20);
    }
    QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
}

// Only objects that lie below the growing memo and overlap it sideways move down. Grow covers 0 to
// 60: Below starts at 10 and moves, Beside starts at 100 and stays, and Fixed lies under it but
// opts out through its ShiftMode.
void ReportRenderTest::objectsBelowAGrowingMemoMoveDown()
{
    const QByteArray xml = fr3(
        band("TfrxReportTitle",
             "RT",
             0,
             40,
             memo("Grow",
                  0,
                  0,
                  60,
                  20,
                  "一二三四五六七八九十一二三四五六七八九十",
                  "StretchMode=\"smActualHeight\"")
                 + memo("Below", 10, 20, 100, 20, "下")
                 + memo("Fixed", 10, 20, 100, 20, "定", "ShiftMode=\"smDontShift\"")
                 + memo("Beside", 100, 20, 100, 20, "旁")
                 + "<TfrxLineView Name=\"Rule\" Left=\"0\" Top=\"40\" Width=\"200\" Height=\"0\"/>",
             "Stretched=\"True\""));
    RenderedReport r;
    // No dataset is needed, since a title band with fixed texts reads none.
    QVERIFY(renderTemplate(xml, nullptr, nullptr, &r));
    const RenderedPage &page = r.pages.at(0);
    const auto grow = itemsOf(page, "Grow");
    // With 56 units for text, four characters of 13 pixels fit on a line, so twenty characters
    // take about five lines, well past the memo's 20.
    QVERIFY(grow.size() >= 4);
    const double growBottom = grow.last()->rect.bottom() + 1; // gap below the text
    const double top = 10 * 96 / 25.4;
    QVERIFY(itemsOf(page, "Below").first()->rect.top() >= growBottom);
    // Unmoved means the template's position: the margin, plus a Top of 20, plus the gap of 1 above
    // the text.
    QCOMPARE(itemsOf(page, "Fixed").first()->rect.top(), top + 20 + 1);
    QCOMPARE(itemsOf(page, "Beside").first()->rect.top(), top + 20 + 1);
    for (const RenderedItem &it : page.items) {
        // In the template the line lies 20 below the bottom edge of Grow, and it must keep at
        // least that distance after the move.
        if (it.object == QLatin1String("Rule"))
            QVERIFY(it.rect.top() >= growBottom + 20);
    }
}

// Puts several memos side by side in one title band and checks where the text lies within each
// box, then the cut text and the frame. The band's Top of 20 plays no part: it prints at the upper
// margin.
void ReportRenderTest::memoAlignmentAndFrame()
{
    const QByteArray xml = fr3(
        band("TfrxReportTitle",
             "RT",
             20,
             40,
             memo("L", 0, 0, 200, 40, "左", "Frame.Typ=\"15\" Frame.Width=\"2\" Color=\"255\"")
                 + memo("R", 200, 0, 200, 40, "右", "HAlign=\"haRight\" VAlign=\"vaBottom\"")
                 + memo("C", 400, 0, 200, 40, "中", "HAlign=\"haCenter\" VAlign=\"vaCenter\"")
                 + memo("Cut", 600, 0, 40, 20, "一二三四五六七八", "WordWrap=\"False\"")
                 + "<TfrxMemoView Name=\"Old\" Top=\"20\" Width=\"200\" Height=\"20\" "
                   "Memo.UTF8=\"\xC3\xA6\xC2\x97\xC2\xA7\"/>"
                 + "<TfrxMemoView Name=\"Wide\" Top=\"20\" Width=\"200\" Height=\"20\" "
                   "Memo.UTF8W=\"旧\"/>"));
    RenderedReport r;
    QVERIFY(renderTemplate(xml, nullptr, nullptr, &r));
    const RenderedPage &page = r.pages.at(0);
    const double left = 10 * 96 / 25.4;
    const double top = left;
    const RenderedItem *l = itemsOf(page, "L").first();
    const RenderedItem *rt = itemsOf(page, "R").first();
    const RenderedItem *c = itemsOf(page, "C").first();
    // The text starts 2 from the left edge, even though the frame of this memo is itself 2 wide.
    QCOMPARE(l->rect.left(), left + 2);
    QCOMPARE(l->rect.top(), top + 1);
    // The second memo spans 200 to 400, so right-aligned text ends 2 before 400.
    QVERIFY(std::abs(rt->rect.right() - (left + 400 - 2)) < 0.01);
    QVERIFY(std::abs(rt->rect.bottom() - (top + 40 - 1)) < 0.6);
    // The third memo spans 400 to 600 and is 40 high, which puts the centre of its text at 500 and
    // 20.
    QVERIFY(std::abs(c->rect.center().x() - (left + 500)) < 0.01);
    QVERIFY(std::abs(c->rect.center().y() - (top + 20)) < 0.01);
    // Texts of older designers: UTF-8 bytes one per character, or plain text.
    QCOMPARE(itemsOf(page, "Old").first()->text, QStringLiteral("旧"));
    QCOMPARE(itemsOf(page, "Wide").first()->text, QStringLiteral("旧"));
    // A line too wide for its memo at half its type is cut with "…" inside the box, unclipped.
    const RenderedItem *cut = itemsOf(page, "Cut").first();
    // The memo is 40 wide and leaves 36 for text. At 7 pixels that is five characters, of which
    // the ellipsis takes one, so four of the eight remain.
    QCOMPARE(cut->text, QStringLiteral("一二三四\u2026"));
    QVERIFY(cut->clip.isNull());
    QCOMPARE(cut->font.pixelSize(), 7);
    QVERIFY(QRectF(left + 600, top, 40, 20).contains(cut->rect));
    QVERIFY(l->clip.isNull());
    // Framed on all sides with a background: one outlined, filled rectangle behind the text.
    QCOMPARE(page.items.first().kind, RenderedItem::Rect);
    QCOMPARE(page.items.first().object, QStringLiteral("L"));
    // The template's colour number 255 has to come out as pure red, so red is the lowest byte of
    // the number.
    QCOMPARE(page.items.first().fill, QColor(255, 0, 0));
    QCOMPARE(page.items.first().penWidth, 2.0);
    // The frame covers the full box of the memo; the inner gaps apply to the text alone.
    QCOMPARE(page.items.first().rect, QRectF(left, top, 200, 40));
}

// A child band prints straight after its parent and reads the same master row: 子1 takes its 1 from
// the 货价 of row A1.
void ReportRenderTest::childBandsFollowTheirBand()
{
    // The second child names the first again: the chain ends instead of looping.
    const QByteArray xml
        = fr3(band("TfrxMasterData",
                   "MD",
                   0,
                   20,
                   memo("M", 0, 0, 90, 20, "[masterdata.\"货号\"]"),
                   "DataSet=\"masterdata\" DataSetName=\"masterdata\" Child=\"C1\"")
              + band("TfrxChild",
                     "C1",
                     100,
                     20,
                     memo("C", 0, 0, 90, 20, "子[masterdata.\"货价\"]"),
                     "Child=\"C2\"")
              + band("TfrxChild", "C2", 200, 20, "", "Child=\"C1\""));
    const TableDataset data = materials(2);
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    const QStringList texts = r.texts(0);
    QCOMPARE(texts.mid(0, 2), (QStringList{"A1", "子1"}));
    // The second row still comes, and once only, so ending the chain does not end the data band.
    QCOMPARE(texts.count(QStringLiteral("A2")), 1);
    // A loose upper limit; it fails if the two children keep calling each other for a while before
    // the chain is stopped.
    QVERIFY(texts.size() < 40);
}

// Each row pairs a faulty template with a piece of text the error has to contain, either the name
// that could not be found or the object in which the fault lies.
void ReportRenderTest::badTemplates_data()
{
    QTest::addColumn<QString>("bands");
    QTest::addColumn<QString>("message");
    // The normal link to the master dataset, for the rows whose fault lies elsewhere in the band.
    const QString data = "DataSet=\"masterdata\" DataSetName=\"masterdata\"";
    // DataSet and DataSetName differ on purpose: the message has to show the one from DataSetName.
    QTest::newRow("unknown dataset of band")
        << band("TfrxMasterData", "MD", 0, 20, "", "DataSet=\"x\" DataSetName=\"otherdata\"")
        << "otherdata";
    QTest::newRow("unknown dataset in memo")
        << band("TfrxReportTitle", "RT", 0, 20, memo("M", 0, 0, 90, 20, "[goods.\"货号\"]"))
        << "goods";
    QTest::newRow("unknown field") << band(
        "TfrxMasterData", "MD", 0, 20, memo("M", 0, 0, 90, 20, "[masterdata.\"颜色\"]"), data)
                                   << "颜色";
    // Here the field is named by the DataField attribute instead of an expression in the text, and
    // it has to be checked just the same.
    QTest::newRow("unknown data field")
        << band("TfrxMasterData",
                "MD",
                0,
                20,
                "<TfrxMemoView Name=\"M\" Width=\"90\" Height=\"20\" DataSetName=\"masterdata\" "
                "DataField=\"色号\"/>",
                data)
        << "色号";
    QTest::newRow("expression does not parse")
        << band("TfrxReportTitle", "RT", 0, 20, memo("M", 0, 0, 90, 20, "[1 + ]")) << "1 + ";
    // With the bracket left open there is no complete expression to quote, so the message names
    // the memo.
    QTest::newRow("unclosed bracket")
        << band("TfrxReportTitle", "RT", 0, 20, memo("M", 0, 0, 90, 20, "总计 [SUM(1")) << "M";
    QTest::newRow("sum of unknown band")
        << band("TfrxReportSummary", "RS", 0, 20, memo("M", 0, 0, 90, 20, "[SUM(1, Nowhere)]"))
        << "Nowhere";
    // Filter and group condition belong to a band, so these two messages name the band, MD and GH.
    QTest::newRow("bad filter") << band("TfrxMasterData",
                                        "MD",
                                        0,
                                        20,
                                        "",
                                        data + " Filter=\"&lt;masterdata.&quot;货号&quot;&gt; =\"")
                                << "MD";
    QTest::newRow("bad group condition")
        << band("TfrxGroupHeader", "GH", 0, 20, "", "Condition=\"(\"")
               + band("TfrxMasterData", "MD", 30, 20, "", data)
        << "GH";
}

void ReportRenderTest::badTemplates()
{
    QFETCH(QString, bands);
    QFETCH(QString, message);
    // The data is sound and has rows, so a refusal can only come from the template.
    const TableDataset data = materials(3);
    RenderedReport r;
    QString error;
    QVERIFY(!renderTemplate(fr3(bands), &data, nullptr, &r, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // A refused template leaves no partial pages in the report.
    QVERIFY(r.pages.isEmpty());
}

// The difference from badTemplates() is the name: goods and otherdata are unknown and refused,
// while userdata is one of the two known names and may be absent.
void ReportRenderTest::unknownDetailDatasetUnboundPrintsNoRows()
{
    // userdata is known but not bound: its band prints no rows, its fields print empty.
    const QByteArray xml
        = fr3(band("TfrxReportTitle", "RT", 0, 20, memo("T", 0, 0, 200, 20, "[userdata.\"名称\"]-"))
              + band("TfrxMasterData",
                     "MD",
                     30,
                     20,
                     memo("D", 0, 0, 200, 20, "x"),
                     "DataSet=\"userdata\" DataSetName=\"userdata\""));
    RenderedReport r;
    QString error;
    // Both datasets are null, and rendering still has to succeed.
    QVERIFY2(renderTemplate(xml, nullptr, nullptr, &r, &error), qPrintable(error));
    // The dash is what remains of the title once the field is empty; the x of the data band must
    // not appear.
    QCOMPARE(r.texts(0), QStringList{"-"});
}

// Laying out text needs fonts and so a QGuiApplication, but no widgets are used. The application
// object has to exist before the tests run, and the result of qExec becomes the exit code, which
// is 0 only if no test failed.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    ReportRenderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportrender.moc"

/*
 * Builds report templates as XML in memory, renders them, and checks where text, lines,
 * rectangles, images and barcodes land on the pages. A test joins bands and objects into a string,
 * wraps it with fr3, passes it to renderTemplate with a TableDataset or a null one, and inspects
 * the RenderedReport that comes back. The lookup helpers return pointers into that report, so it
 * must stay alive and unchanged while the pointers are in use. Expected positions are worked out
 * in units of 96 per inch, which makes a 10 mm margin about 37.8 units.
 */
#include "reportfixture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QMap>
#include <QTest>

using namespace Report;

namespace {

// Binds a band to the dataset under the name that the expressions use, as in [masterdata."货号"];
// the two spellings have to stay equal.
const QString kData = QStringLiteral("DataSet=\"masterdata\" DataSetName=\"masterdata\"");

// Numbers start at 1 and make every line unique, so a lost, repeated or swapped line shows up when
// the printed texts are compared with this list. A count of 0 gives an empty list.
QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("第%1行配方说明").arg(i));
    return lines;
}

// Text items of an object over all pages, in page order: (page, item).
QList<QPair<int, const RenderedItem *>> textsOf(const RenderedReport &r, const QString &object)
{
    // Page numbers here are 0-based indexes into r.pages. The pointers refer to items stored in r,
    // so passing a temporary report would leave them dangling.
    QList<QPair<int, const RenderedItem *>> out;
    for (int p = 0; p < r.pages.size(); ++p) {
        for (const RenderedItem &it : r.pages.at(p).items) {
            if (it.kind == RenderedItem::Text && it.object == object)
                out.append({p, &it});
        }
    }
    return out;
}

// Scans in item order and returns the first match, or nullptr if the page has none. Tests use the
// null result too, to prove that something was not drawn, so callers check it before reading a
// field.
const RenderedItem *
firstOf(const RenderedPage &page, RenderedItem::Kind kind, const QString &object)
{
    for (const RenderedItem &it : page.items) {
        if (it.kind == kind && it.object == object)
            return &it;
    }
    return nullptr;
}

// The space after \par and after \fs24 ends the control word and is not printed. The closing brace
// balances the one opened before \rtf1; \fs24 counts half points, so the text is 12 point.
QString rtfParagraphs(int count)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ");
    for (int i = 1; i <= count; ++i)
        rtf += QStringLiteral("Paragraph %1\\par ").arg(i);
    return rtf + QLatin1Char('}');
}

// The RTF travels as hex digits inside an attribute, so its braces and backslashes need no XML
// escaping. It passes through Latin-1 first, so rtf must hold only characters of that set. The
// last arg call takes two strings at once and fills %4 and %5 in one pass, so neither text is
// searched for further place markers.
QString
richView(const QString &name, double top, double height, const QString &rtf, const QString &extra)
{
    return QStringLiteral(
               "<TfrxRichView Name=\"%1\" Left=\"0\" Top=\"%2\" Width=\"300\" Height=\"%3\" "
               "%5 RichEdit.PropData=\"%4\"/>")
        .arg(name)
        .arg(top)
        .arg(height)
        .arg(QString::fromLatin1(("08526963684564697402" + rtf.toLatin1()).toHex()), extra);
}

} // namespace

// Qt Test finds the private slots by name through the meta-object and runs them in declaration
// order. A slot ending in _data runs before its namesake and builds a table; the test then runs
// once per row, so the two names must change together. There are no init or cleanup slots and no
// fields, so each test builds its own report. Q_OBJECT in a .cpp file also needs the .moc include
// at the end.
class ReportLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void memoSplitsAcrossPages_data();
    void memoSplitsAcrossPages();
    void richTextStretchesAndSplits();
    void pageColumnsFillOneAfterAnother();
    void dataBandColumnsPrintRowsSideBySide();
    void checkBoxPictureAndGradientFromData();
    void crossTabTotals_data();
    void crossTabTotals();
    void barcodesDrawBarsAndText_data();
    void barcodesDrawBarsAndText();
};

void ReportLayoutTest::memoSplitsAcrossPages_data()
{
    // Column names and types must match the QFETCH lines of the test, which looks the values up by
    // name at run time.
    QTest::addColumn<QString>("bandAttributes");
    QTest::addColumn<bool>("titleFirst");
    QTest::addColumn<bool>("columnHeaders");
    // A band too tall for any page splits wherever it starts, below the column headers too (it
    // does not leave them alone on a page); one that allows splitting starts on the page where
    // the title left room.
    QTest::newRow("stretched") << "Stretched=\"True\"" << false << false;
    QTest::newRow("stretched below column headers") << "Stretched=\"True\"" << false << true;
    QTest::newRow("below a title and column headers") << "Stretched=\"True\"" << true << true;
    QTest::newRow("allow split below a title")
        << "Stretched=\"True\" AllowSplit=\"True\"" << true << false;
}

void ReportLayoutTest::memoSplitsAcrossPages()
{
    QFETCH(QString, bandAttributes);
    QFETCH(bool, titleFirst);
    QFETCH(bool, columnHeaders);
    // The text must be long enough to reach a third page and short enough not to need a fourth,
    // also when the title takes 300 units of the first. The page count checked below therefore
    // depends on the line height too.
    const QStringList lines = numberedLines(150);
    const QString title
        = titleFirst ? band("TfrxReportTitle", "RT", 0, 300, memo("T", 0, 0, 200, 20, "标题"))
                     : QString();
    const QString headers
        = columnHeaders ? band("TfrxHeader", "CH", 350, 20, memo("C", 0, 0, 200, 20, "货号"))
                        : QString();
    // The band is declared only 20 high, so its printed height comes from stretching. Long grows
    // with its own text, while Side holds one short value and grows only because smMaxHeight makes
    // it follow the band.
    const QByteArray xml = fr3(
        title + headers
        + band(
            "TfrxMasterData",
            "MD",
            400,
            20,
            memo("Long", 0, 0, 400, 20, "[masterdata.\"备注\"]", "StretchMode=\"smActualHeight\"")
                + memo("Side",
                       420,
                       0,
                       200,
                       20,
                       "[masterdata.\"货号\"]",
                       "StretchMode=\"smMaxHeight\" Frame.Typ=\"5\""),
            kData + " " + bandAttributes)
        + band("TfrxPageFooter", "PF", 900, 20, memo("F", 0, 0, 200, 20, "第[Page#]页")));
    const TableDataset data({QStringLiteral("货号"), QStringLiteral("备注")},
                            {{QStringLiteral("A1"), lines.join(QLatin1Char('\n'))}});
    RenderedReport r;
    QString error;
    // A failed check leaves the test function at once, so the lines below it only see a report
    // that was rendered.
    QVERIFY2(renderTemplate(xml, &data, nullptr, &r, &error), qPrintable(error));
    QCOMPARE(r.pages.size(), 3);

    // Every line once, in order, and inside the body of its page (above the page footer).
    const auto items = textsOf(r, QStringLiteral("Long"));
    QStringList printed;
    // (297 - 10) mm is about 1084.7 units, and the 20-unit footer puts the end of the body at
    // about 1064.7. The 0.01 in the checks below absorbs floating-point rounding.
    const double footerTop = (297 - 10) * 96 / 25.4 - 20;
    for (const auto &[page, it] : items) {
        printed.append(it->text);
        QVERIFY2(it->rect.bottom() <= footerTop + 0.01, qPrintable(it->text));
        QVERIFY(it->rect.top() >= 10 * 96 / 25.4 - 0.01);
    }
    // Equal lists also prove that items is not empty, which the first() calls below rely on.
    QCOMPARE(printed, lines);
    // The title leaves less room on the first page, so the band starts there and splits.
    QCOMPARE(items.first().first, 0);
    // Both outcomes are checked in one comparison. With the title, the text starts no higher than
    // 37.8 + 300 = 337.8; without it, only the margin and perhaps a 20-unit header lie above, far
    // less than 300.
    QCOMPARE(items.first().second->rect.top() > 300, titleFirst);
    // The framed memo beside it is cut with it: its left side runs on every page, and the text
    // of the row prints once.
    QCOMPARE(textsOf(r, QStringLiteral("Side")).size(), 1);
    for (const RenderedPage &page : r.pages)
        QVERIFY(firstOf(page, RenderedItem::Line, QStringLiteral("Side")));
    // textsOf returns items in page order, so last() is the footer of the last page, and its text
    // shows that [Page#] was worked out for that page.
    QCOMPARE(textsOf(r, QStringLiteral("F")).last().second->text, QStringLiteral("第3页"));
}

void ReportLayoutTest::richTextStretchesAndSplits()
{
    // No dataset is passed for these templates, so RowCount="1" is what gives the data band its
    // single row.
    auto xml = [](int paragraphs) {
        return fr3(
            band("TfrxMasterData",
                 "MD",
                 0,
                 20,
                 richView(
                     "Rich", 0, 20, rtfParagraphs(paragraphs), "StretchMode=\"smActualHeight\""),
                 "RowCount=\"1\" Stretched=\"True\"")
            + band("TfrxReportSummary", "RS", 100, 20, memo("After", 0, 0, 200, 20, "结束")));
    };
    RenderedReport r;
    QString error;
    QVERIFY2(renderTemplate(xml(8), nullptr, nullptr, &r, &error), qPrintable(error));
    const RenderedItem *doc = firstOf(r.pages.at(0), RenderedItem::RichText, "Rich");
    QVERIFY(doc);
    // 8 paragraphs at 14 units make 112, well above the declared height of 20, so only a stretched
    // object can pass.
    QVERIFY2(doc->rect.height() > 8 * 14, qPrintable(QString::number(doc->rect.height())));
    QVERIFY(doc->text.contains(QStringLiteral("Paragraph 8")));
    // The band grew with the text: what follows starts below it.
    QVERIFY(textsOf(r, "After").first().second->rect.top() >= doc->rect.bottom() - 0.01);

    // Taller than a page: the text goes on where the first part stopped.
    QVERIFY(renderTemplate(xml(120), nullptr, nullptr, &r, &error));
    // Guards the at(1) below, which needs a second page.
    QVERIFY(r.pages.size() >= 2);
    // The second render wrote to r again, so doc from the first render is no longer usable and
    // both parts are looked up afresh.
    const RenderedItem *first = firstOf(r.pages.at(0), RenderedItem::RichText, "Rich");
    const RenderedItem *second = firstOf(r.pages.at(1), RenderedItem::RichText, "Rich");
    QVERIFY(first && second);
    QCOMPARE(first->documentTop, 0.0);
    // documentTop is the offset into the whole text at which a part begins. If the first part
    // shows 1000 units, the second must begin at 1000: a smaller value would repeat text and a
    // larger one would skip some.
    QCOMPARE(second->documentTop, first->rect.height());
}

void ReportLayoutTest::pageColumnsFillOneAfterAnother()
{
    // Two columns of 95 mm; 60 rows of 20 units: 52 fit in one column of this page.
    const QByteArray xml
        = fr3(band("TfrxPageHeader", "PH", 0, 47, memo("H", 0, 0, 300, 20, "表头"))
                  + band("TfrxMasterData",
                         "MD",
                         100,
                         20,
                         memo("M", 0, 0, 150, 20, "[masterdata.\"货号\"]"),
                         kData),
              "Columns=\"2\" ColumnWidth=\"95\" ColumnPositions.Text=\"0&#13;&#10;95\"");
    TableDataset data({QStringLiteral("货号")});
    // The check at index 2 * firstInSecond needs a row after two full columns, so 120 rows are
    // enough only while one column holds fewer than 60.
    for (int i = 1; i <= 120; ++i)
        data.appendRow({QStringLiteral("R%1").arg(i)});
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    const auto rows = textsOf(r, "M");
    QCOMPARE(rows.size(), 120);
    // In numbers: left is about 37.8, the second column starts at 37.8 + 359.1 = 396.9, and the
    // body below the 47-unit header starts at 84.8.
    const double left = 10 * 96 / 25.4;
    const double second = left + 95 * 96 / 25.4;
    const double top = left + 47;
    // The text sits 2 units in from the left edge of its memo and 1 below the top, hence the + 2
    // and + 1 in these checks.
    QCOMPARE(rows.at(0).second->rect.left(), left + 2);
    QCOMPARE(rows.at(0).second->rect.top(), top + 1);
    // The first column fills to the page end, then the second starts at the top of the body,
    // below the page header.
    int firstInSecond = -1;
    // First-column text lies near 39.8 and second-column text near 398.8, so comparing with 396.9
    // separates them. The index stays -1 if no row moved over.
    for (int i = 0; i < rows.size() && firstInSecond < 0; ++i) {
        if (rows.at(i).second->rect.left() > second)
            firstInSecond = i;
    }
    // Also stops the test when the search found nothing, before -1 could be used to index rows.
    QVERIFY(firstInSecond > 40);
    QVERIFY(rows.at(firstInSecond - 1).second->rect.bottom() > 1000);
    // Still page 0: a full column leads to the next column, not to a new page.
    QCOMPARE(rows.at(firstInSecond).first, 0);
    QCOMPARE(rows.at(firstInSecond).second->rect.top(), top + 1);
    QCOMPARE(rows.at(firstInSecond).second->rect.left(), second + 2);
    // Both columns full: the next row starts page 2 in the first column; the header prints once
    // per page, across the page.
    QCOMPARE(rows.at(2 * firstInSecond).first, 1);
    QCOMPARE(rows.at(2 * firstInSecond).second->rect.left(), left + 2);
    QCOMPARE(textsOf(r, "H").size(), r.pages.size());
}

void ReportLayoutTest::dataBandColumnsPrintRowsSideBySide()
{
    // Three labels per row, 200 wide with a 10 gap; the second row starts below the tallest
    // label of the first.
    const QByteArray xml = fr3(
        band("TfrxMasterData",
             "MD",
             0,
             30,
             memo("M", 0, 0, 190, 30, "[masterdata.\"货号\"]", "StretchMode=\"smActualHeight\""),
             kData + " Stretched=\"True\" Columns=\"3\" ColumnWidth=\"200\" ColumnGap=\"10\"")
        + band("TfrxFooter", "FT", 100, 20, memo("End", 0, 0, 100, 20, "合计")));
    const TableDataset data({QStringLiteral("货号")},
                            {{"L1"}, {"L2\n二\n三\n四"}, {"L3"}, {"L4"}, {"L5"}});
    RenderedReport r;
    QVERIFY(renderTemplate(xml, &data, nullptr, &r));
    const auto rows = textsOf(r, "M");
    const double left = 10 * 96 / 25.4 + 2;
    // Columns repeat every 200 + 10 = 210 units, so labels start near 39.8, 249.8 and 459.8, and
    // the fourth wraps back to the first position.
    const QList<double> xs = {left, left + 210, left + 420, left, left + 210};
    QStringList starts;
    for (const auto &[page, it] : rows) {
        if (it->text.startsWith(QLatin1Char('L')))
            starts.append(it->text);
    }
    // Exactly five labels in data order also keeps k within the five entries of xs in the loop
    // below.
    QCOMPARE(starts, (QStringList{"L1", "L2", "L3", "L4", "L5"}));
    // k counts labels, not text items. L2 prints as four items, one for each line, and its three
    // continuation lines must not advance k.
    int k = 0;
    double secondRowTop = 0;
    double tallestBottom = 0;
    for (const auto &[page, it] : rows) {
        // Only the continuation lines of L2 lack the leading L, so this collects the bottom of the
        // tallest label in the first row.
        if (!it->text.startsWith(QLatin1Char('L'))) {
            tallestBottom = qMax(tallestBottom, it->rect.bottom());
            continue;
        }
        QCOMPARE(it->rect.left(), xs.at(k));
        // The tall L2 must not push its neighbours down: all three labels of the first row share
        // one top.
        if (k < 3)
            QCOMPARE(it->rect.top(), rows.first().second->rect.top());
        // Index 3 is L4, the first label of the second row.
        if (k == 3)
            secondRowTop = it->rect.top();
        ++k;
    }
    QVERIFY(secondRowTop > tallestBottom);
    QVERIFY(textsOf(r, "End").first().second->rect.top() > secondRowTop);
}

void ReportLayoutTest::checkBoxPictureAndGradientFromData()
{
    // 8 by 4 has the same 2:1 shape as the 80 by 40 view, so the size check below holds whether or
    // not the picture keeps its proportions. PNG is lossless, so the red pixel can be compared
    // exactly.
    QImage photo(8, 4, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    // Colours are decimal numbers with red in the lowest byte and blue in the third: 255 is pure
    // red, and 16711680 = 255 * 65536 is pure blue.
    const QString objects = QStringLiteral(
        "<TfrxCheckBoxView Name=\"Box\" Left=\"0\" Top=\"0\" Width=\"20\" Height=\"20\" "
        "DataSet=\"masterdata\" DataField=\"环保\" CheckStyle=\"csCross\" Frame.Typ=\"15\"/>"
        "<TfrxPictureView Name=\"Photo\" Left=\"30\" Top=\"0\" Width=\"80\" Height=\"40\" "
        "DataSet=\"masterdata\" DataField=\"图片\"/>"
        "<TfrxGradientView Name=\"Shade\" Left=\"120\" Top=\"0\" Width=\"100\" "
        "Height=\"40\" BeginColor=\"255\" EndColor=\"16711680\" Style=\"gsHorizontal\"/>");
    const TableDataset data({QStringLiteral("环保"), QStringLiteral("图片")},
                            {{true, png}, {false, QByteArray("not a picture")}});
    RenderedReport r;
    QString error;
    QVERIFY2(
        renderTemplate(
            fr3(band("TfrxMasterData", "MD", 0, 50, objects, kData)), &data, nullptr, &r, &error),
        qPrintable(error));
    QList<int> boxLines = {0, 0};
    QList<const RenderedItem *> photos;
    QList<const RenderedItem *> shades;
    for (const RenderedItem &it : r.pages.at(0).items) {
        // Rows are 50 units high, so they start near 37.8 and 87.8. The limit of 82.8 lies between
        // the first row's items, which start at its top or a little below, and those of the
        // second.
        const int row = it.rect.top() > 10 * 96 / 25.4 + 45 ? 1 : 0;
        if (it.object == QLatin1String("Box") && it.kind == RenderedItem::Line)
            ++boxLines[row];
        else if (it.object == QLatin1String("Photo"))
            photos.append(&it);
        else if (it.object == QLatin1String("Shade"))
            shades.append(&it);
    }
    // Four frame sides each, and the cross only on the checked row.
    QCOMPARE(boxLines, (QList<int>{6, 4}));
    // The picture of the first row; the second row's bytes are no picture and show nothing.
    QCOMPARE(photos.size(), 1);
    QCOMPARE(photos.first()->image.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(photos.first()->rect.size(), QSizeF(80, 40));
    // The gradient runs from red at the left to blue at the right on every row.
    QCOMPARE(shades.size(), 2);
    const QImage &shade = shades.first()->image;
    // Samples the outermost columns at mid height. The limit of 240 instead of 255 leaves room for
    // a gradient that does not reach the pure colour in its first or last pixel.
    QVERIFY(shade.pixelColor(0, shade.height() / 2).red() > 240);
    QVERIFY(shade.pixelColor(shade.width() - 1, shade.height() / 2).blue() > 240);
}

namespace {

// A cross-tab's cells as rows of texts, from its framed rectangles: a cell spanning several
// columns or rows fills the slots it covers with "<" (same row) or "^" (rows below).
QStringList crossGrid(const RenderedPage &page, const QString &object, double *bottom)
{
    // The distinct left and right edges of the rectangles become the column lines of the grid, and
    // the top and bottom edges its row lines. Each cell is then placed by looking up its four
    // edges, so the layout is read back from the drawing alone. The lowest edge goes out through
    // bottom.
    QList<double> xs;
    QList<double> ys;
    QList<QRectF> cells;
    QMap<QPair<double, double>, QString> texts;
    // Neighbouring cells may reach the same edge through different sums. Rounding to hundredths,
    // 37.7953 to 37.8 for example, makes such values equal, so that contains, indexOf and the map
    // keys match.
    auto rounded = [](double v) {
        return qRound(v * 100) / 100.0;
    };
    for (const RenderedItem &it : page.items) {
        if (it.object != object)
            continue;
        if (it.kind == RenderedItem::Rect) {
            cells.append(it.rect);
            for (double x : {it.rect.left(), it.rect.right()})
                if (!xs.contains(rounded(x)))
                    xs.append(rounded(x));
            for (double y : {it.rect.top(), it.rect.bottom()})
                if (!ys.contains(rounded(y)))
                    ys.append(rounded(y));
        } else if (it.kind == RenderedItem::Text) {
            // Keyed by the corner of the cell's box, not of the text itself, which is set in from
            // it. Several text items of one cell are joined without a separator.
            texts[{rounded(it.box.top()), rounded(it.box.left())}] += it.text;
        }
    }
    // Must come before the lookups below: an index in the sorted list is the position in the grid.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    *bottom = ys.isEmpty() ? 0 : ys.last();
    // n edge lines enclose n - 1 columns or rows.
    QList<QStringList> grid(ys.size() - 1, QStringList(xs.size() - 1));
    // For example, the 2023 heading over four columns has r0 = 0, r1 = 1, c0 = 2, c1 = 6 and gives
    // 2023|<|<|<. The right-hand total heading is two rows high and puts ^ in the second row. In
    // lower rows ^ wins over <. The first slot gets the text last, or an empty string if the cell
    // has none.
    for (const QRectF &c : cells) {
        const qsizetype r0 = ys.indexOf(rounded(c.top()));
        const qsizetype r1 = ys.indexOf(rounded(c.bottom()));
        const qsizetype c0 = xs.indexOf(rounded(c.left()));
        const qsizetype c1 = xs.indexOf(rounded(c.right()));
        for (qsizetype r = r0; r < r1; ++r) {
            for (qsizetype k = c0; k < c1; ++k)
                grid[r][k] = r > r0 ? "^" : k > c0 ? "<" : QString();
        }
        grid[r0][c0] = texts.value({rounded(c.top()), rounded(c.left())});
    }
    QStringList out;
    for (const QStringList &row : grid)
        out.append(row.join(QLatin1Char('|')));
    return out;
}

} // namespace

void ReportLayoutTest::crossTabTotals_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("expected");
    // The field names are separated by a line break written as character references, because an
    // XML parser turns a literal line break in an attribute into a space.
    const QString twoByTwo = QStringLiteral(
        "RowFields.Text=\"客户&#13;&#10;产品\" ColumnFields.Text=\"年&#13;&#10;月\" ");
    // Worked by hand from the rows in crossTabTotals: A/P1 10 + 20 in 2023; A/P2 5 in 2023-1 and
    // 7 in 2024-1; B/P1 3 + 4 in 2024-1; B/P2 1 in 2023-2; C/P1 2 in 2023-10; all 52.
    QTest::newRow("two row and two column fields, subtotals and totals")
        << twoByTwo
        << QStringList{"|<|2023|<|<|<|2024|<|合计",
                       "客户|产品|1|2|10|小计|1|小计|^",
                       "A|P1|10|20||30|||30",
                       "^|P2|5|||5|7|7|12",
                       "^|小计|15|20||35|7|7|42",
                       "B|P1|||||7|7|7",
                       "^|P2||1||1|||1",
                       "^|小计||1||1|7|7|8",
                       "C|P1|||2|2|||2",
                       "^|小计|||2|2|||2",
                       "合计|<|15|21|2|38|14|14|52"};
    // The stored cells hide the customers' subtotals; no grand total column at the right.
    const QString memos = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-16\" standalone=\"no\"?><cross><rowtotalmemos>"
        "<TfrxMemoView Name=\"Grand\"/><TfrxMemoView Name=\"Sub\" Visible=\"False\"/>"
        "</rowtotalmemos></cross>");
    // The stored cells are an XML document inside an attribute, so toHtmlEscaped turns its quotes
    // and angle brackets into entities. Compared with the first case, the 小计 rows and the last
    // column are gone, while the 小计 columns of the years and all sums stay the same.
    QTest::newRow("subtotal hidden by its stored cell, no column total")
        << twoByTwo
               + QStringLiteral("ShowColumnTotal=\"False\" Memos=\"%1\" ")
                     .arg(memos.toHtmlEscaped())
        << QStringList{"|<|2023|<|<|<|2024|<",
                       "客户|产品|1|2|10|小计|1|小计",
                       "A|P1|10|20||30||",
                       "^|P2|5|||5|7|7",
                       "B|P1|||||7|7",
                       "^|P2||1||1||",
                       "C|P1|||2|2||",
                       "合计|<|15|21|2|38|14|14"};
    // One field each: months sort as numbers, rows of one customer and month add up.
    const QString oneByOne = QStringLiteral("RowFields.Text=\"客户\" ColumnFields.Text=\"月\" ");
    // Without a year field, equal months of different years share a column: A in month 1 is 10 + 5
    // from 2023 plus 7 from 2024, giving 22. Sorted as text, 10 would come before 2.
    QTest::newRow("one field each")
        << oneByOne
        << QStringList{"客户|1|2|10|合计", "A|22|20||42", "B|7|1||8", "C|||2|2", "合计|29|21|2|52"};
    // The row total is the row at the bottom, the column total the column at the right.
    QTest::newRow("no row total") << oneByOne + QStringLiteral("ShowRowTotal=\"False\" ")
                                  << QStringList{
                                         "客户|1|2|10|合计", "A|22|20||42", "B|7|1||8", "C|||2|2"};
}

void ReportLayoutTest::crossTabTotals()
{
    QFETCH(QString, attributes);
    QFETCH(QStringList, expected);
    const QString cross
        = QStringLiteral(
              "<TfrxDBCrossView Name=\"Cross\" Left=\"10\" Top=\"0\" Width=\"200\" Height=\"40\" "
              "DataSet=\"masterdata\" DataSetName=\"masterdata\" %1 CellFields.Text=\"金额\" "
              "Font.Name=\"宋体\" Font.Height=\"-13\"/>")
              .arg(attributes);
    // The cross-tab sits in a title band declared 40 high, less than the finished table needs, and
    // the summary after it shows whether the band was enlarged.
    const QByteArray xml
        = fr3(band("TfrxReportTitle", "RT", 0, 40, cross)
              + band("TfrxReportSummary", "RS", 100, 20, memo("After", 0, 0, 100, 20, "完")));
    // The rows are out of order on purpose of the check: B comes before A and 2024 before 2023, so
    // the sorted headings expected can't come from the input order. B/P1 appears twice for 2024-1
    // and must be added up, 3 + 4 = 7.
    const TableDataset data({QStringLiteral("客户"),
                             QStringLiteral("产品"),
                             QStringLiteral("年"),
                             QStringLiteral("月"),
                             QStringLiteral("金额")},
                            {{"B", "P1", 2024, 1, 3.0},
                             {"A", "P1", 2023, 1, 10.0},
                             {"C", "P1", 2023, 10, 2.0},
                             {"A", "P2", 2024, 1, 7.0},
                             {"A", "P1", 2023, 2, 20.0},
                             {"B", "P2", 2023, 2, 1.0},
                             {"A", "P2", 2023, 1, 5.0},
                             {"B", "P1", 2024, 1, 4.0}});
    RenderedReport r;
    QString error;
    QVERIFY2(renderTemplate(xml, &data, nullptr, &r, &error), qPrintable(error));
    // Filled by crossGrid inside the next comparison, so the last check of this test has to stay
    // after it.
    double bottom = 0;
    QCOMPARE(crossGrid(r.pages.at(0), QStringLiteral("Cross"), &bottom), expected);
    QCOMPARE(firstOf(r.pages.at(0), RenderedItem::Rect, QStringLiteral("Cross"))->rect.left(),
             10 * 96 / 25.4 + 10);
    // The band grew with the table: what follows starts below it.
    const RenderedItem *after = r.find(QStringLiteral("完")).first().second;
    QVERIFY(after->rect.top() >= bottom);
}

void ReportLayoutTest::barcodesDrawBarsAndText_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("barType");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("square");
    QTest::addColumn<bool>("refused"); // text is then the notice printed inside the box
    QTest::newRow("code 128") << "TfrxBarCodeView"
                              << "bcCode128"
                              << "SM-00012"
                              << "SM-00012" << false << false;
    // Weighting the twelve digits 1, 3, 1, 3 and so on gives 128; the check digit brings that up
    // to 130, so it is 2.
    QTest::newRow("ean-13 adds its check digit") << "TfrxBarCodeView"
                                                 << "bcCodeEAN13"
                                                 << "690123456789"
                                                 << "6901234567892" << false << false;
    // The empty text is the expectation that a two-dimensional code prints no caption; the data
    // mixes ASCII with Chinese characters.
    QTest::newRow("qr") << "TfrxBarcode2DView"
                        << "bcCodeQR"
                        << "SM-00012 大红"
                        << "" << true << false;
    QTest::newRow("ean-13 refuses letters") << "TfrxBarCodeView"
                                            << "bcCodeEAN13"
                                            << "ABC"
                                            << "条码内容无效" << false << true;
    // 17 digits are valid characters but more than EAN-13 holds, so the notice differs from the
    // one for letters.
    QTest::newRow("too long for ean-13") << "TfrxBarCodeView"
                                         << "bcCodeEAN13"
                                         << "69012345678901234"
                                         << "条码内容过长" << false << true;
    QTest::newRow("too long for code 128")
        << "TfrxBarCodeView"
        << "bcCode128" << QString(400, QLatin1Char('7')) << "条码内容过长" << false << true;
}

void ReportLayoutTest::barcodesDrawBarsAndText()
{
    QFETCH(QString, element);
    QFETCH(QString, barType);
    QFETCH(QString, data);
    QFETCH(QString, text);
    QFETCH(bool, square);
    QFETCH(bool, refused);
    // After XML decoding the expression reads <masterdata."货号">. The barcode data itself comes
    // through the dataset and not the template, so it needs no escaping.
    const QString object
        = QStringLiteral("<%1 Name=\"Code\" Left=\"10\" Top=\"0\" Width=\"300\" Height=\"120\" "
                         "BarType=\"%2\" Expression=\"&lt;masterdata.&quot;货号&quot;&gt;\" "
                         "Font.Name=\"Arial\" Font.Height=\"-13\"/>")
              .arg(element, barType);
    const TableDataset rows({QStringLiteral("货号")}, {{data}});
    RenderedReport r;
    QString error;
    QVERIFY2(
        renderTemplate(
            fr3(band("TfrxMasterData", "MD", 0, 130, object, kData)), &rows, nullptr, &r, &error),
        qPrintable(error));
    const RenderedItem *bars = firstOf(r.pages.at(0), RenderedItem::Barcode, "Code");
    const auto texts = textsOf(r, "Code");
    if (refused) {
        // Refused data prints a short notice in place of bars, inside the box.
        QVERIFY(!bars);
        QCOMPARE(texts.size(), 1);
        const RenderedItem *notice = texts.first().second;
        QCOMPARE(notice->text, text);
        // A null clip and a box that contains the text together show that the notice fits whole
        // and is not cut off at the edge.
        QVERIFY(notice->clip.isNull());
        QVERIFY(notice->box.contains(notice->rect));
        return;
    }
    QVERIFY(bars);
    QVERIFY(!bars->image.isNull());
    const double left = 10 * 96 / 25.4 + 10;
    QCOMPARE(bars->rect.left(), left);
    if (square) {
        // The box is 300 by 120, so a code stretched to fill it would not be square.
        QCOMPARE(bars->rect.width(), bars->rect.height());
        QVERIFY(texts.isEmpty());
    } else {
        QCOMPARE(bars->rect.width(), 300.0);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().second->text, text);
        QVERIFY(texts.first().second->rect.top() >= bars->rect.bottom() - 0.01);
    }
}

// The application object must exist before fonts and text layout are used, so it is created before
// the tests run. qExec reads the arguments, which lets a single test be chosen by name, and its
// result is nonzero if a test fails.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    ReportLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportlayout.moc"

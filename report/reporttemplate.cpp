/*
 * Turns a template's XML into the pages, bands and objects the renderer works from. loadFile() and
 * load() end in setTree(), which empties the old state and then descends through readPage(),
 * readBand() and readObject(), one level of the tree each. Attributes pass through small readers
 * that put a default in place of absent or unusable text, so past the root check odd content does
 * not make a load fail; elements of unknown classes are collected for a warning instead. The
 * structs are a one-way reading of the tree: save() writes the tree alone, so edits made through
 * pages() or findObject() are not saved. Each struct's node index leads back to its element in the
 * tree.
 */
#include "reporttemplate.h"

#include <QFile>
#include <QRegularExpression>

namespace Report {

namespace {

// Absent or empty text gives the fallback, so each caller states its own default. Any other text
// is true only if it spells "True" in some letter case; "1" reads as false.
bool flag(const XmlNode &n, const QString &key, bool fallback)
{
    const QString v = n.attribute(key);
    if (v.isEmpty())
        return fallback;
    return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

double number(const XmlNode &n, const QString &key, double fallback)
{
    return ReportTemplate::toNumber(n.attribute(key), fallback);
}

// Colours are stored as the platform's colour numbers: 0x00BBGGRR; clNone and the system colours
// (above 0x00FFFFFF) read as no colour.
QColor colour(const QString &text, const QColor &fallback)
{
    // An absent colour gives the fallback, while one that is present but unusable gives an invalid
    // QColor. Callers that need a real colour must therefore check isValid() as well as pass a
    // fallback.
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    // Base 10 only, so a colour name in place of a number also ends as no colour.
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0 || v > 0xFFFFFF)
        return {};
    // Red is the lowest byte: 255 gives pure red, and 16711680 (0xFF0000) gives pure blue.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Accepts both a number and a list of set names. The number's low four bits are used directly
// because they match the Frame flags, so 15 is a full frame. A list such as "[ftLeft, ftTop]"
// gives 1 | 4 = 5, and empty text gives 0.
int frameSides(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        return v & 15;
    int sides = 0;
    if (text.contains(QLatin1String("ftLeft")))
        sides |= ReportObject::FrameLeft;
    if (text.contains(QLatin1String("ftRight")))
        sides |= ReportObject::FrameRight;
    if (text.contains(QLatin1String("ftTop")))
        sides |= ReportObject::FrameTop;
    if (text.contains(QLatin1String("ftBottom")))
        sides |= ReportObject::FrameBottom;
    return sides;
}

// Font.Height is in pixels and wins over Font.Size, which is in points.
ReportFont readFont(const XmlNode &n)
{
    ReportFont f;
    f.family = n.attribute(QStringLiteral("Font.Name"), f.family);
    // Windows font heights are usually negative, the sign only telling character height from cell
    // height, so the sign is dropped. A size of 10 points becomes 10 * 96 / 72 = 13.33 pixels.
    if (n.hasAttribute(QStringLiteral("Font.Height")))
        f.pixelSize = std::abs(number(n, QStringLiteral("Font.Height"), -13));
    else if (n.hasAttribute(QStringLiteral("Font.Size")))
        f.pixelSize = number(n, QStringLiteral("Font.Size"), 10) * 96.0 / 72.0;
    // Covers both a stored zero and a font with neither attribute spoilt by a tiny value;
    // pixelSize is at least 1 from here on.
    if (f.pixelSize < 1)
        f.pixelSize = 13;
    // A bit set: 5 means bold (1) and underlined (4). Absent or non-numeric text converts to 0, a
    // plain font.
    const int style = n.attribute(QStringLiteral("Font.Style")).toInt();
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    f.strikeOut = style & 8;
    f.color = colour(n.attribute(QStringLiteral("Font.Color")), Qt::black);
    // A system colour comes back invalid from colour() even though a fallback was passed, and text
    // must have a colour to be drawn.
    if (!f.color.isValid())
        f.color = Qt::black;
    return f;
}

// Binary properties are stored as hex text; fromHex() skips characters that are not hex digits,
// and an absent attribute gives an empty array.
QByteArray propData(const XmlNode &n, const QString &key)
{
    return QByteArray::fromHex(n.attribute(key).toLatin1());
}

} // namespace

// Looks for a known image signature near the start and decodes from there, so the length of the
// class name in front does not matter. With a 12-byte prefix before a PNG, for example, decoding
// starts at byte 12. If no signature leads to an image, the data is tried whole.
QImage ReportTemplate::pictureFrom(const QByteArray &data)
{
    // The stored stream names the graphic class before the image file's own bytes.
    static const QByteArray magics[] = {QByteArray("\x89PNG", 4),
                                        QByteArray("\xFF\xD8\xFF", 3),
                                        QByteArray("GIF8"),
                                        QByteArray("BM")};
    for (const QByteArray &m : magics) {
        const qsizetype at = data.indexOf(m);
        // The signature must start within the first 64 bytes, since short ones such as "BM" can
        // also turn up by chance inside image data. A match that does not decode is passed over
        // and the next signature is tried.
        if (at >= 0 && at < 64) {
            QImage img = QImage::fromData(data.mid(at));
            if (!img.isNull())
                return img;
        }
    }
    return QImage::fromData(data);
}

namespace {

struct BandKind
{
    const char *element;
    ReportBand::Kind kind;
};

// Read in both directions: readBand() goes from element name to kind, bandElement() from kind to
// element name. A new band kind needs a row here, or its elements are reported as unknown.
const BandKind kBands[] = {
    {"TfrxReportTitle", ReportBand::ReportTitle},
    {"TfrxReportSummary", ReportBand::ReportSummary},
    {"TfrxPageHeader", ReportBand::PageHeader},
    {"TfrxPageFooter", ReportBand::PageFooter},
    {"TfrxHeader", ReportBand::Header},
    {"TfrxFooter", ReportBand::Footer},
    {"TfrxMasterData", ReportBand::MasterData},
    {"TfrxDetailData", ReportBand::DetailData},
    {"TfrxGroupHeader", ReportBand::GroupHeader},
    {"TfrxGroupFooter", ReportBand::GroupFooter},
    {"TfrxChild", ReportBand::Child},
};

} // namespace

// The fallback covers empty text, text that is not a number and values that are not finite.
double ReportTemplate::toNumber(const QString &text, double fallback)
{
    if (text.isEmpty())
        return fallback;
    // "12,5" reads as 12.5. With a thousands separator as well, "1.234,5" becomes "1.234.5", which
    // does not parse and gives the fallback.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.')); // files saved under a comma locale
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

// Each Kind has a row in the table, so the empty result is left for a value outside the enum.
QString ReportTemplate::bandElement(ReportBand::Kind kind)
{
    for (const BandKind &k : kBands) {
        if (k.kind == kind)
            return QLatin1String(k.element);
    }
    return {};
}

// A file that cannot be opened leaves the loaded template as it was; once the bytes reach load(),
// a failure empties it.
bool ReportTemplate::loadFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return load(f.readAll(), error);
}

bool ReportTemplate::load(const QByteArray &data, QString *error)
{
    XmlNode root;
    if (!XmlTree::parse(data, &root, error)) {
        // An empty node fails the root check in setTree(), after the pages, the unknown list and
        // the tree have been cleared. The null error pointer keeps the parser's message from being
        // overwritten.
        setTree(XmlNode(), nullptr);
        return false;
    }
    return setTree(root, error);
}

// Rebuilds everything from root, so pointers and references into the earlier pages, such as those
// from findObject(), are invalid afterwards. root must not be this object's own tree(), because
// m_tree is emptied before root is read.
bool ReportTemplate::setTree(const XmlNode &root, QString *error)
{
    m_pages.clear();
    m_unknown.clear();
    m_tree = XmlNode();
    if (root.name != QLatin1String("TfrxReport")) {
        if (error)
            *error = QStringLiteral("not a report template (root element %1)").arg(root.name);
        return false;
    }
    m_tree = root;
    m_doublePass = flag(root, QStringLiteral("EngineOptions.DoublePass"), false);
    // Data pages, datasets and variables are passed over without a warning because they print
    // nothing themselves; they stay in the tree.
    for (const XmlNode *child : root.elements()) {
        // The pointer difference gives the position among all of the root's children, not just
        // among the elements. It holds for m_tree too, since that is a copy with the same order.
        if (child->name == QLatin1String("TfrxReportPage"))
            readPage(*child, int(child - root.children.constData()));
        else if (child->name != QLatin1String("TfrxDataPage")
                 && child->name != QLatin1String("Datasets")
                 && child->name != QLatin1String("Variables"))
            noteUnknown(*child);
    }
    return true;
}

// Entries are compared as finished text, so two unnamed elements of one class share a single
// entry, while named ones are listed separately.
void ReportTemplate::noteUnknown(const XmlNode &node)
{
    const QString name = node.attribute(QStringLiteral("Name"));
    // The two-argument arg() fills both places in one pass, so a "%1" inside a class or object
    // name is not taken for a placeholder.
    const QString entry
        = name.isEmpty() ? node.name : QStringLiteral("%1 (%2)").arg(node.name, name);
    if (!m_unknown.contains(entry))
        m_unknown.append(entry);
}

QString ReportTemplate::unknownElementsWarning() const
{
    if (m_unknown.isEmpty())
        return {};
    return QStringLiteral("报表模板中有不支持的元素，打印时略过：%1")
        .arg(m_unknown.join(QStringLiteral("、")));
}

// Page columns: Columns, ColumnWidth (mm) and ColumnPositions (mm, one per line); without
// positions the columns stand side by side at the column width.
void ReportTemplate::readColumns(const XmlNode &node, ReportPage *page)
{
    // An absent or unreadable count converts to 0 and is raised to 1.
    page->columns = qBound(1, node.attribute(QStringLiteral("Columns")).toInt(), 20);
    // columnLeft stays empty for a single column; it has one entry per column only from two
    // columns up.
    if (page->columns == 1)
        return;
    // An A4 page with 10 mm margins has a body of 210 - 10 - 10 = 190 mm, so two columns without a
    // ColumnWidth are 95 mm wide and start at 0 and 95.
    const double body = page->paperWidth - page->leftMargin - page->rightMargin;
    const double width = number(node, QStringLiteral("ColumnWidth"), body / page->columns);
    const QStringList positions
        = node.attribute(QStringLiteral("ColumnPositions.Text"))
              .split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    // Each column falls back on its own: a missing or unreadable position gives i * width, and
    // surplus positions are ignored.
    for (int i = 0; i < page->columns; ++i)
        page->columnLeft.append(i < positions.size() ? toNumber(positions.at(i), i * width)
                                                     : i * width);
}

// The defaults describe an A4 page with 10 mm margins. The page is appended only after its bands
// are read, so m_pages holds complete pages.
void ReportTemplate::readPage(const XmlNode &node, int index)
{
    ReportPage page;
    page.name = node.attribute(QStringLiteral("Name"));
    page.node = index;
    page.paperWidth = number(node, QStringLiteral("PaperWidth"), 210);
    page.paperHeight = number(node, QStringLiteral("PaperHeight"), 297);
    page.leftMargin = number(node, QStringLiteral("LeftMargin"), 10);
    page.topMargin = number(node, QStringLiteral("TopMargin"), 10);
    page.rightMargin = number(node, QStringLiteral("RightMargin"), 10);
    page.bottomMargin = number(node, QStringLiteral("BottomMargin"), 10);
    page.titleBeforeHeader = flag(node, QStringLiteral("TitleBeforeHeader"), true);
    // A page too small for its margins would leave no room for any band.
    if (page.paperWidth < 10 || page.paperHeight < 10 || page.paperWidth > 5000
        || page.paperHeight > 5000) {
        // One dimension out of range resets both, so the page does not end up with a mixed shape.
        page.paperWidth = 210;
        page.paperHeight = 297;
    }
    // Must follow the paper size check and the margins, because the default column width is worked
    // out from them.
    readColumns(node, &page);
    for (const XmlNode *child : node.elements()) {
        ReportBand band;
        band.node = int(child - node.children.constData());
        // A rejected band is reported as one entry and its contents are not visited. An object
        // placed directly on the page, outside a band, is not in kBands either and is reported the
        // same way.
        if (readBand(*child, &band))
            page.bands.append(band);
        else
            noteUnknown(*child);
    }
    m_pages.append(page);
}

// Returns false before touching *band when the element is not a known band. The caller fills in
// band->node, as only it knows the position among the page's children.
bool ReportTemplate::readBand(const XmlNode &node, ReportBand *band)
{
    const BandKind *kind = nullptr;
    for (const BandKind &k : kBands) {
        if (node.name == QLatin1String(k.element))
            kind = &k;
    }
    if (!kind)
        return false;
    band->kind = kind->kind;
    band->name = node.attribute(QStringLiteral("Name"));
    band->top = number(node, QStringLiteral("Top"), 0);
    // A negative height would move the following bands upwards, so it counts as 0.
    band->height = qMax(0.0, number(node, QStringLiteral("Height"), 0));
    band->visible = flag(node, QStringLiteral("Visible"), true);
    band->stretched = flag(node, QStringLiteral("Stretched"), false);
    band->startNewPage = flag(node, QStringLiteral("StartNewPage"), false);
    band->printOnFirstPage = flag(node, QStringLiteral("PrintOnFirstPage"), true);
    band->reprintOnNewPage = flag(node, QStringLiteral("ReprintOnNewPage"), false);
    band->printIfDetailEmpty = flag(node, QStringLiteral("PrintIfDetailEmpty"), false);
    // DataSetName is asked for first and DataSet serves as its default.
    band->dataSet
        = node.attribute(QStringLiteral("DataSetName"), node.attribute(QStringLiteral("DataSet")));
    band->filter = node.attribute(QStringLiteral("Filter"));
    band->condition = node.attribute(QStringLiteral("Condition"));
    band->child = node.attribute(QStringLiteral("Child"));
    // The upper bound keeps a damaged count from producing a practically endless report; absent or
    // overflowing text converts to 0.
    band->rowCount = qBound(0, node.attribute(QStringLiteral("RowCount")).toInt(), 100000);
    band->allowSplit = flag(node, QStringLiteral("AllowSplit"), false);
    // At least 1, which the division for the default column width below relies on.
    band->columns = qBound(1, node.attribute(QStringLiteral("Columns")).toInt(), 50);
    band->columnWidth = qMax(0.0, number(node, QStringLiteral("ColumnWidth"), 0));
    band->columnGap = qMax(0.0, number(node, QStringLiteral("ColumnGap"), 0));
    // Without a usable ColumnWidth the band's width is shared equally: a Width of 700 with 2
    // columns gives 350 each.
    if (band->columnWidth <= 0)
        band->columnWidth = number(node, QStringLiteral("Width"), 0) / band->columns;
    for (const XmlNode *child : node.elements()) {
        // readObject() appends one object or, for an unknown class, none. Comparing the sizes
        // keeps an unknown element from overwriting the node index of the object before it.
        const qsizetype before = band->objects.size();
        readObject(*child, band);
        if (band->objects.size() > before)
            band->objects.last().node = int(child - node.children.constData());
    }
    return true;
}

namespace {

// The series kinds in the order the chart's stored TeeChart stream names its series classes.
QList<ChartSeries::Type> seriesTypes(const QString &chartHex)
{
    // The leading T and the trailing "Series" tie a match to a whole class name: "THorizBarSeries"
    // gives HorizBar.
    static const QRegularExpression name(
        QStringLiteral("T(HorizBar|Bar|FastLine|Line|Area|Point|Pie)Series"));
    QList<ChartSeries::Type> types;
    // Latin-1 maps each byte to one character, so the binary parts of the stream cannot upset the
    // decoding or hide a class name.
    const QString stream = QString::fromLatin1(QByteArray::fromHex(chartHex.toLatin1()));
    for (auto it = name.globalMatch(stream); it.hasNext();) {
        const QString kind = it.next().captured(1);
        // Both bar classes end in "Bar" and become Bar; fast line, line, area and point series are
        // all drawn as Line.
        types.append(kind.endsWith(QLatin1String("Bar")) ? ChartSeries::Bar
                     : kind == QLatin1String("Pie")      ? ChartSeries::Pie
                                                         : ChartSeries::Line);
    }
    return types;
}

// A series source `[dataset."field"]` as (dataset, field).
QPair<QString, QString> sourceField(const QString &source)
{
    static const QRegularExpression form(
        QStringLiteral("^\\[?\\s*(?:([^.\"\\[\\]]+)\\.)?\"?([^\"\\]]*)\"?\\s*\\]?$"));
    const auto m = form.match(source.trimmed());
    // Text of another form, such as a calculation, is kept whole as the field name with no
    // dataset.
    if (!m.hasMatch())
        return {QString(), source.trimmed()};
    return {m.captured(1).trimmed(), m.captured(2).trimmed()};
}

// The totals a cross-tab shows along one axis: the grand total by its Show…Total flag, each
// level's subtotal by the Visible flag of that level's total cell in the cells the cross-tab
// stores as an XML document in its "Memos" attribute (the cells of the group element, in level
// order, the grand total's first).
QList<bool> crossTotals(const XmlNode &n, const QString &group, bool grand, int levels)
{
    // levels must be at least 1 for the entry [0] below; readObject() ensures it by never passing
    // an empty field list. Subtotals start as shown and stay so when the stored cells are missing
    // or do not parse.
    QList<bool> totals(levels, true);
    totals[0] = grand;
    // The declaration names the encoding the document had when it was written, not UTF-8.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    XmlNode cross;
    QString error;
    if (!XmlTree::parse(
            n.attribute(QStringLiteral("Memos")).remove(declaration).toUtf8(), &cross, &error))
        return totals;
    for (const XmlNode *e : cross.elements()) {
        if (e->name.compare(group, Qt::CaseInsensitive) != 0)
            continue;
        const QList<const XmlNode *> cells = e->elements();
        // Starts at 1 because cell 0 belongs to the grand total, which the flag has already
        // decided. With two fields, [0] comes from the flag and [1] from the second cell. qMin()
        // ignores surplus cells and leaves levels without a cell at true.
        for (int k = 1; k < qMin(levels, int(cells.size())); ++k)
            totals[k] = flag(*cells.at(k), QStringLiteral("Visible"), true);
    }
    return totals;
}

// The types come from the binary chart stream and the fields from the series items; the two are
// paired by order.
QList<ChartSeries> chartSeries(const XmlNode &n)
{
    const QList<ChartSeries::Type> types = seriesTypes(n.attribute(QStringLiteral("Chart")));
    QList<ChartSeries> out;
    for (const XmlNode *item : n.elements()) {
        if (item->name != QLatin1String("TfrxSeriesItem"))
            continue;
        ChartSeries s;
        // out.size() is the index of the series being built, as other child elements are not
        // counted. Items beyond the types found become bars.
        s.type = types.value(out.size(), ChartSeries::Bar);
        const auto x = sourceField(
            item->attribute(QStringLiteral("XSource"), item->attribute(QStringLiteral("Source1"))));
        const auto y = sourceField(
            item->attribute(QStringLiteral("YSource"), item->attribute(QStringLiteral("Source2"))));
        s.dataSet = item->attribute(QStringLiteral("DataSetName"));
        // The dataset is taken from DataSetName, then DataSet, then the dataset part of the X
        // source.
        if (s.dataSet.isEmpty())
            s.dataSet = item->attribute(QStringLiteral("DataSet"), x.first);
        s.xField = x.second;
        s.yField = y.second;
        out.append(s);
    }
    return out;
}

} // namespace

// Picks the kind from the class name, reads the attributes common to all kinds, then those of the
// one kind. Members that belong to other kinds keep their struct defaults.
void ReportTemplate::readObject(const XmlNode &n, ReportBand *band)
{
    ReportObject o;
    const QString &cls = n.name;
    if (cls == QLatin1String("TfrxMemoView") || cls == QLatin1String("TfrxSysMemoView"))
        o.kind = ReportObject::Memo;
    else if (cls == QLatin1String("TfrxLineView"))
        o.kind = ReportObject::Line;
    else if (cls == QLatin1String("TfrxShapeView"))
        o.kind = ReportObject::Shape;
    else if (cls == QLatin1String("TfrxPictureView"))
        o.kind = ReportObject::Picture;
    else if (cls == QLatin1String("TfrxRichView"))
        o.kind = ReportObject::RichText;
    else if (cls == QLatin1String("TfrxBarCodeView"))
        o.kind = ReportObject::Barcode;
    else if (cls == QLatin1String("TfrxBarcode2DView"))
        o.kind = ReportObject::Barcode2D;
    else if (cls == QLatin1String("TfrxCheckBoxView"))
        o.kind = ReportObject::CheckBox;
    else if (cls == QLatin1String("TfrxGradientView"))
        o.kind = ReportObject::Gradient;
    else if (cls == QLatin1String("TfrxDBCrossView"))
        o.kind = ReportObject::CrossTab;
    else if (cls == QLatin1String("TfrxChartView"))
        o.kind = ReportObject::Chart;
    else {
        // Nothing is appended here, which readBand() detects by the unchanged object count.
        noteUnknown(n);
        return;
    }
    o.name = n.attribute(QStringLiteral("Name"));
    o.rect = QRectF(number(n, QStringLiteral("Left"), 0),
                    number(n, QStringLiteral("Top"), 0),
                    number(n, QStringLiteral("Width"), 0),
                    number(n, QStringLiteral("Height"), 0));
    o.visible = flag(n, QStringLiteral("Visible"), true);
    // Shifting is the default: only an explicit smDontShift turns it off.
    o.shift = n.attribute(QStringLiteral("ShiftMode")) != QLatin1String("smDontShift");
    // Color is used when there is no Fill.BackColor; with neither, the invalid colour means a
    // transparent background.
    o.fill = colour(
        n.attribute(QStringLiteral("Fill.BackColor"), n.attribute(QStringLiteral("Color"))),
        QColor());
    o.frame = frameSides(n.attribute(QStringLiteral("Frame.Typ")));
    // Kept between 0.1 and 50, so a frame that is switched on has a visible, bounded line.
    o.frameWidth = qBound(0.1, number(n, QStringLiteral("Frame.Width"), 1), 50.0);
    o.frameColor = colour(n.attribute(QStringLiteral("Frame.Color")), Qt::black);
    o.font = readFont(n);
    const QString stretch = n.attribute(QStringLiteral("StretchMode"));
    o.stretch = stretch == QLatin1String("smActualHeight") ? ReportObject::ActualHeight
                : stretch == QLatin1String("smMaxHeight")  ? ReportObject::MaxHeight
                                                           : ReportObject::NoStretch;
    o.dataSet = n.attribute(QStringLiteral("DataSetName"), n.attribute(QStringLiteral("DataSet")));
    o.dataField = n.attribute(QStringLiteral("DataField"));

    switch (o.kind) {
    case ReportObject::Memo: {
        // Older designers stored the text as Memo.UTF8W, or as UTF-8 bytes in Memo.UTF8.
        if (n.hasAttribute(QStringLiteral("Text")))
            o.text = n.attribute(QStringLiteral("Text"));
        else if (n.hasAttribute(QStringLiteral("Memo.UTF8W")))
            o.text = n.attribute(QStringLiteral("Memo.UTF8W"));
        else
            o.text = QString::fromUtf8(n.attribute(QStringLiteral("Memo.UTF8")).toLatin1());
        // Values not listed, among them haBlock for justified text, read as left aligned.
        const QString h = n.attribute(QStringLiteral("HAlign"));
        o.hAlign = h == QLatin1String("haRight")    ? Qt::AlignRight
                   : h == QLatin1String("haCenter") ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
        const QString v = n.attribute(QStringLiteral("VAlign"));
        o.vAlign = v == QLatin1String("vaBottom")   ? Qt::AlignBottom
                   : v == QLatin1String("vaCenter") ? Qt::AlignVCenter
                                                    : Qt::AlignTop;
        o.wordWrap = flag(n, QStringLiteral("WordWrap"), true);
        o.allowExpressions = flag(n, QStringLiteral("AllowExpressions"), true);
        o.hideZeros = flag(n, QStringLiteral("HideZeros"), false);
        // The gaps and the line spacing are limited to 0 to 100, so a damaged value cannot turn
        // the text area inside out.
        o.gapX = qBound(0.0, number(n, QStringLiteral("GapX"), 2), 100.0);
        o.gapY = qBound(0.0, number(n, QStringLiteral("GapY"), 1), 100.0);
        o.lineSpacing = qBound(0.0, number(n, QStringLiteral("LineSpacing"), 2), 100.0);
        o.displayKind = n.attribute(QStringLiteral("DisplayFormat.Kind"));
        o.displayFormat = n.attribute(QStringLiteral("DisplayFormat.FormatStr"));
        break;
    }
    case ReportObject::Line:
        o.diagonal = flag(n, QStringLiteral("Diagonal"), false);
        break;
    case ReportObject::Shape:
        o.ellipse = n.attribute(QStringLiteral("Shape")) == QLatin1String("skEllipse");
        break;
    case ReportObject::Picture:
        o.image = pictureFrom(propData(n, QStringLiteral("Picture.PropData")));
        o.keepAspectRatio = flag(n, QStringLiteral("KeepAspectRatio"), true);
        o.center = flag(n, QStringLiteral("Center"), false);
        o.stretchImage = flag(n, QStringLiteral("Stretched"), true);
        break;
    case ReportObject::RichText:
        // The property name in front of PropData is not fixed, so attributes are matched by
        // suffix; if several hold RTF, the last one wins.
        for (const auto &a : n.attributes) {
            if (!a.first.endsWith(QLatin1String("PropData")))
                continue;
            const QByteArray bytes = QByteArray::fromHex(a.second.toLatin1());
            const qsizetype at = bytes.indexOf("{\\rtf");
            if (at >= 0) {
                // Cuts from the opening "{\rtf" to the last brace, dropping the stream's own bytes
                // around the document. With the start at 12 and the brace at 111, that is 111 - 12
                // + 1 = 100 bytes.
                const qsizetype end = bytes.lastIndexOf('}');
                o.rtf = QString::fromLatin1(bytes.mid(at, end - at + 1));
            }
        }
        break;
    case ReportObject::Barcode:
    case ReportObject::Barcode2D:
        // The element class decides the defaults: a 2D code is a QR code without text below it, a
        // linear one is Code 128 with its text shown.
        o.barType = n.attribute(QStringLiteral("BarType"),
                                o.kind == ReportObject::Barcode2D ? QStringLiteral("bcCodeQR")
                                                                  : QStringLiteral("bcCode128"));
        o.expression = n.attribute(QStringLiteral("Expression"));
        o.text = n.attribute(QStringLiteral("Text"));
        o.showText = flag(n, QStringLiteral("ShowText"), o.kind == ReportObject::Barcode);
        o.checksum = flag(n, QStringLiteral("CalcCheckSum"), false);
        break;
    case ReportObject::CheckBox: {
        o.expression = n.attribute(QStringLiteral("Expression"));
        // An absent Checked reads as ticked, unlike the struct's own default.
        o.checked = flag(n, QStringLiteral("Checked"), true);
        const QString style = n.attribute(QStringLiteral("CheckStyle"));
        o.crossMark = style == QLatin1String("csCross") || style == QLatin1String("csLineCross");
        o.checkColor = colour(n.attribute(QStringLiteral("CheckColor")), Qt::black);
        if (!o.checkColor.isValid())
            o.checkColor = Qt::black;
        break;
    }
    case ReportObject::Gradient:
        o.beginColor = colour(n.attribute(QStringLiteral("BeginColor")), Qt::white);
        o.endColor = colour(n.attribute(QStringLiteral("EndColor")), Qt::gray);
        o.gradientStyle = n.attribute(QStringLiteral("Style"), QStringLiteral("gsHorizontal"));
        break;
    case ReportObject::CrossTab: {
        // Splits a one-name-per-line list: "Region\r\nCity" gives two fields. The result always
        // has at least one entry, an empty name if need be, which first() and crossTotals() depend
        // on.
        auto fields = [&](const QString &key) {
            QStringList list;
            for (const QString &f : n.attribute(key).split(
                     QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts))
                list.append(f.trimmed());
            return list.isEmpty() ? QStringList{QString()} : list;
        };
        o.rowFields = fields(QStringLiteral("RowFields.Text"));
        o.columnFields = fields(QStringLiteral("ColumnFields.Text"));
        o.cellField = fields(QStringLiteral("CellFields.Text")).first();
        // The field lists must be read before the totals, as their sizes set the number of levels.
        o.rowTotals = crossTotals(n,
                                  QStringLiteral("rowtotalmemos"),
                                  flag(n, QStringLiteral("ShowRowTotal"), true),
                                  int(o.rowFields.size()));
        o.columnTotals = crossTotals(n,
                                     QStringLiteral("columntotalmemos"),
                                     flag(n, QStringLiteral("ShowColumnTotal"), true),
                                     int(o.columnFields.size()));
        break;
    }
    case ReportObject::Chart:
        o.series = chartSeries(n);
        break;
    }
    band->objects.append(o);
}

// Returns the first match in page, band and object order; an empty name matches the first unnamed
// object. The pointer leads into m_pages, so it lasts only until the template is reloaded or these
// lists change.
ReportObject *ReportTemplate::findObject(const QString &name)
{
    for (ReportPage &p : m_pages) {
        for (ReportBand &b : p.bands) {
            for (ReportObject &o : b.objects) {
                if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &o;
            }
        }
    }
    return nullptr;
}

} // namespace Report

/*
 * Holds a report template as an XML tree and carries out the designer's edits on it. m_root is the
 * tree that is edited and saved; m_report is the reading of it, which supplies pages, bands and
 * objects together with their child indexes in the tree. An edit checks its reference, calls
 * checkpoint to keep the old tree for undo, writes into m_root and then calls reread, which brings
 * m_report up to date and emits changed. References, pointers and indexes taken before that last
 * step belong to the old state. m_saved is the tree as last opened or saved, against which undo
 * and redo decide whether the document is modified.
 */
#include "designdocument.h"

#include "crosstab.h"
#include "memolayout.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <functional>

using namespace Report;

namespace Designer {

namespace {

// Room between bands for the band's caption in the page view.
constexpr double kBandGap = 20;
// Bands closer than this leave their caption no room: the lower one moves down.
constexpr double kBandOverlap = 14;

XmlNode element(const QString &name, const QList<QPair<QString, QString>> &attributes)
{
    XmlNode n;
    n.name = name;
    n.attributes = attributes;
    return n;
}

XmlNode emptyReport()
{
    XmlNode root
        = element(QStringLiteral("TfrxReport"),
                  {{QStringLiteral("Version"), QStringLiteral("5.1.5")},
                   {QStringLiteral("DotMatrixReport"), QStringLiteral("False")},
                   {QStringLiteral("PreviewOptions.Buttons"), QStringLiteral("4095")},
                   {QStringLiteral("PreviewOptions.Zoom"), QStringLiteral("1")},
                   {QStringLiteral("PrintOptions.Printer"), QStringLiteral("Default")},
                   {QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript")},
                   {QStringLiteral("ScriptText.Text"), QStringLiteral("begin\r\n\r\nend.")}});
    root.children.append(element(QStringLiteral("Datasets"), {}));
    root.children.append(element(QStringLiteral("Variables"), {}));
    root.children.append(element(QStringLiteral("TfrxDataPage"),
                                 {{QStringLiteral("Name"), QStringLiteral("Data")},
                                  {QStringLiteral("Height"), QStringLiteral("1000")},
                                  {QStringLiteral("Left"), QStringLiteral("0")},
                                  {QStringLiteral("Top"), QStringLiteral("0")},
                                  {QStringLiteral("Width"), QStringLiteral("1000")}}));
    root.children.append(element(QStringLiteral("TfrxReportPage"),
                                 {{QStringLiteral("Name"), QStringLiteral("Page1")},
                                  {QStringLiteral("PaperWidth"), QStringLiteral("210")},
                                  {QStringLiteral("PaperHeight"), QStringLiteral("297")},
                                  {QStringLiteral("PaperSize"), QStringLiteral("9")},
                                  {QStringLiteral("LeftMargin"), QStringLiteral("10")},
                                  {QStringLiteral("RightMargin"), QStringLiteral("10")},
                                  {QStringLiteral("TopMargin"), QStringLiteral("10")},
                                  {QStringLiteral("BottomMargin"), QStringLiteral("10")}}));
    return root;
}

// The name has to be one that the template reader takes for an object, since addObject returns the
// band's last object after the tree is read again.
const char *objectElement(ReportObject::Kind kind)
{
    switch (kind) {
    case ReportObject::Memo:
        return "TfrxMemoView";
    case ReportObject::Line:
        return "TfrxLineView";
    case ReportObject::Shape:
        return "TfrxShapeView";
    case ReportObject::Picture:
        return "TfrxPictureView";
    case ReportObject::RichText:
        return "TfrxRichView";
    case ReportObject::Barcode:
        return "TfrxBarCodeView";
    case ReportObject::Barcode2D:
        return "TfrxBarcode2DView";
    case ReportObject::CheckBox:
        return "TfrxCheckBoxView";
    case ReportObject::Gradient:
        return "TfrxGradientView";
    case ReportObject::CrossTab:
        return "TfrxDBCrossView";
    case ReportObject::Chart:
        return "TfrxChartView";
    }
    return "TfrxMemoView";
}

// The start of a new object's name, to which uniqueName adds a number: "Memo" gives "Memo1". It is
// not always the element name without its ends, as "DBCross" and "Rich" show.
const char *namePrefix(ReportObject::Kind kind)
{
    switch (kind) {
    case ReportObject::Memo:
        return "Memo";
    case ReportObject::Line:
        return "Line";
    case ReportObject::Shape:
        return "Shape";
    case ReportObject::Picture:
        return "Picture";
    case ReportObject::RichText:
        return "Rich";
    case ReportObject::Barcode:
        return "BarCode";
    case ReportObject::Barcode2D:
        return "Barcode2D";
    case ReportObject::CheckBox:
        return "CheckBox";
    case ReportObject::Gradient:
        return "Gradient";
    case ReportObject::CrossTab:
        return "DBCross";
    case ReportObject::Chart:
        return "Chart";
    }
    return "Memo";
}

// The XML declaration that a file begins with ("<?xml version=... ?>"), so that a template
// saved without a change keeps its first line as its own designer wrote it. Nothing when the
// file names an encoding other than UTF-8, in which the designer does not write.
QByteArray declaration(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A declaration that does not end within these 256 bytes counts as none, and save then keeps
    // the one that the XML writer puts out.
    const QByteArray start = f.read(256);
    const qsizetype end = start.indexOf("?>");
    if (!start.startsWith("<?xml") || end < 0)
        return {};
    const QByteArray text = start.left(end + 2);
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)"));
    const QRegularExpressionMatch named = encoding.match(QString::fromLatin1(text));
    // compare returns 0 for equal names, so this branch is for a different encoding. A declaration
    // that names none is kept, as XML without one is read as UTF-8.
    if (named.hasMatch() && named.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive))
        return {};
    return text;
}

} // namespace

DesignDocument::DesignDocument(QObject *parent)
    : QObject(parent)
{
    newReport();
}

// Rounds to hundredths and drops the zeros at the end: 12.5 gives "12.5", 40 gives "40". The two
// fixed decimals matter, because they put a point before the zeros that are cut; without it 100
// would shrink to "1". Rounding through an integer also turns a tiny negative value into "0"
// rather than "-0".
QString DesignDocument::number(double value)
{
    return QString::number(qRound64(value * 100) / 100.0, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

void DesignDocument::newReport()
{
    m_declaration.clear();
    m_root = emptyReport();
    // Equal trees from the start, so that undoing every edit of a new report leaves it unmodified.
    m_saved = m_root;
    m_undo.clear();
    m_redo.clear();
    m_path.clear();
    m_modified = false;
    reread();
}

bool DesignDocument::open(const QString &path, QString *error)
{
    // Loaded into a template of its own first: when that fails, the document, its path and its
    // undo steps stay as they are.
    ReportTemplate loaded;
    if (!loaded.loadFile(path, error))
        return false;
    m_declaration = declaration(path);
    m_root = loaded.tree();
    m_saved = m_root;
    m_undo.clear();
    m_redo.clear();
    m_path = path;
    m_modified = false;
    reread();
    return true;
}

// Writes the new text beside the target, copies the old file to the backup and only then puts the
// new one in place. A failure at any step returns false with the target file unchanged, and the
// document keeps its path and its modified state.
bool DesignDocument::save(const QString &path, QString *error)
{
    QSaveFile f(path);
    QByteArray data = XmlTree::write(m_root);
    // The first "?>" ends the declaration that the writer produced; everything up to and including
    // it gives way to the one kept from the opened file.
    const qsizetype end = data.indexOf("?>");
    if (!m_declaration.isEmpty() && data.startsWith("<?xml") && end > 0)
        data.replace(0, end + 2, m_declaration);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The template replaced stays beside the new one, as name.bak.
    const QFileInfo info(path);
    const QString backup
        = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".bak");
    if (info.exists()) {
        // QFile::copy does not overwrite, so an earlier backup has to go first. Only the last dot
        // counts for the name: "list.v2.xml" is kept as "list.v2.bak".
        QFile::remove(backup);
        // Has to come before commit, while path still holds the old contents.
        if (!QFile::copy(path, backup)) {
            f.cancelWriting();
            if (error)
                *error = QStringLiteral("无法保留原文件为 %1").arg(backup);
            return false;
        }
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    m_path = path;
    // The undo steps stay after a save. Undoing past this point makes the tree differ from
    // m_saved, and so the document modified again.
    m_saved = m_root;
    m_modified = false;
    emit changed();
    return true;
}

// Keeps the present tree as one undo step. It has to run before the first write of an edit, and
// only when the edit will really happen, or undo would gain a step that changes nothing.
void DesignDocument::checkpoint()
{
    // Within a group only the first edit keeps the tree: three edits between beginGroup and
    // endGroup are undone by one undo.
    if (m_groupDepth > 0 && m_groupSaved)
        return;
    m_groupSaved = m_groupDepth > 0;
    m_undo.append(m_root);
    // A new edit leaves the line of states that redo would follow, so those trees no longer apply.
    m_redo.clear();
    m_modified = true;
}

void DesignDocument::beginGroup()
{
    // Groups may nest; only the outermost one starts a new undo step, and inner ones join it.
    if (m_groupDepth++ == 0)
        m_groupSaved = false;
}

void DesignDocument::endGroup()
{
    Q_ASSERT(m_groupDepth > 0);
    --m_groupDepth;
}

// Puts a kept tree in place for undo and redo, which first store the present tree on the opposite
// stack. The modified flag comes from comparing the trees, so going back to the saved state clears
// it.
void DesignDocument::restore(const XmlNode &tree)
{
    m_root = tree;
    m_modified = !(m_root == m_saved);
    reread();
}

void DesignDocument::undo()
{
    if (m_undo.isEmpty())
        return;
    // The present tree has to be stored before restore replaces it, or redo could not return to
    // it.
    m_redo.append(m_root);
    restore(m_undo.takeLast());
}

void DesignDocument::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo.append(m_root);
    restore(m_redo.takeLast());
}

// Has to follow every write to m_root, because the indexes in m_report point into the tree as it
// was at the last call. After a child is added, removed or moved they would otherwise lead to the
// wrong element.
void DesignDocument::reread()
{
    m_report.setTree(m_root, nullptr);
    emit changed();
}

bool DesignDocument::contains(const DesignRef &ref) const
{
    const auto &pages = m_report.pages();
    if (ref.page < 0 || ref.page >= pages.size())
        return false;
    // A negative index ends the reference at the level above, so a page reference has neither band
    // nor object. An object without a band is refused.
    if (ref.band < 0)
        return ref.object < 0;
    const auto &bands = pages.at(ref.page).bands;
    if (ref.band >= bands.size())
        return false;
    // Also true for a negative object index, which means the band itself.
    return ref.object < bands.at(ref.band).objects.size();
}

const XmlNode *DesignDocument::node(const DesignRef &ref) const
{
    // mutableNode only looks the element up, and the caller gets it as const. The lookup still
    // goes through the writable lists, so a tree shared with a kept copy may be separated by it;
    // pointers should not be held across checkpoint.
    return const_cast<DesignDocument *>(this)->mutableNode(ref);
}

// Follows the child indexes stored in m_report down the tree. These may differ from the positions
// in the reference: a new report has Datasets and Variables before its pages, for example. The
// result is null for a reference that contains refuses.
XmlNode *DesignDocument::mutableNode(const DesignRef &ref)
{
    if (!contains(ref))
        return nullptr;
    const ReportPage &page = m_report.pages().at(ref.page);
    XmlNode *n = &m_root.children[page.node];
    if (ref.band < 0)
        return n;
    const ReportBand &band = page.bands.at(ref.band);
    n = &n->children[band.node];
    if (ref.object < 0)
        return n;
    return &n->children[band.objects.at(ref.object).node];
}

namespace {

const QString kSeriesKey = QStringLiteral("Series.");
const QString kSeriesElement = QStringLiteral("TfrxSeriesItem");

// The element and attribute name a key refers to: a chart's first series for "Series." keys.
const XmlNode *keyed(const XmlNode *n, QString *key)
{
    // The key is shortened in place: "Series.XSource" becomes "XSource", to be looked up on the
    // first series element. Other keys stay with the element itself.
    if (!n || !key->startsWith(kSeriesKey))
        return n;
    *key = key->mid(kSeriesKey.size());
    for (const XmlNode *child : n->elements()) {
        if (child->name == kSeriesElement)
            return child;
    }
    // Reading never creates a series: without one, attribute returns an empty string and
    // hasAttribute false. setAttributes is what adds it.
    return nullptr;
}

} // namespace

QString DesignDocument::attribute(const DesignRef &ref, const QString &key) const
{
    QString name = key;
    const XmlNode *n = keyed(node(ref), &name);
    return n ? n->attribute(name) : QString();
}

// Tells a missing attribute from an empty one, which attribute returns alike.
bool DesignDocument::hasAttribute(const DesignRef &ref, const QString &key) const
{
    QString name = key;
    const XmlNode *n = keyed(node(ref), &name);
    return n && n->hasAttribute(name);
}

// Writes several attributes as one undo step. When all of them already have their values, nothing
// is kept for undo and no signal is sent.
void DesignDocument::setAttributes(const DesignRef &ref,
                                   const QList<QPair<QString, QString>> &values)
{
    const XmlNode *current = node(ref);
    if (!current)
        return;
    // A missing attribute counts as a change even when the new value is empty, since the file
    // would then gain the attribute.
    const bool any = std::any_of(values.begin(), values.end(), [&](const auto &v) {
        return !hasAttribute(ref, v.first) || attribute(ref, v.first) != v.second;
    });
    if (!any)
        return;
    // The tree is kept for undo before the element is taken for writing, so that the kept copy
    // does not share what is written.
    checkpoint();
    XmlNode *target = mutableNode(ref);
    QString dataset;
    for (const auto &v : values) {
        QString name = v.first;
        XmlNode *n = target;
        if (name.startsWith(kSeriesKey)) {
            name = name.mid(kSeriesKey.size());
            auto series = std::find_if(target->children.begin(),
                                       target->children.end(),
                                       [](const XmlNode &c) { return c.name == kSeriesElement; });
            if (series == target->children.end()) {
                target->children.append(element(kSeriesElement, {}));
                // Appending may move the list's elements, so the position is taken again
                // afterwards. target itself stays where it is.
                series = target->children.end() - 1;
            }
            n = &*series;
        }
        n->setAttribute(name, v.second);
        // An element bound to a dataset names it in both attributes, and the report lists it.
        if (name == QLatin1String("DataSet")) {
            n->setAttribute(QStringLiteral("DataSetName"), v.second);
            dataset = v.second;
        }
    }
    if (!dataset.isEmpty())
        ensureDatasetListed(dataset); // may move the elements of the tree: n is not used after
    // Has to come before arrangeBands, which takes the new Top and Height of the band from
    // m_report.
    reread();
    if (ref.isBand())
        arrangeBands(ref.page);
}

// Works on positions as last read and takes no checkpoint of its own: the callers already have
// one, so the moves are undone together with the edit that caused them.
void DesignDocument::arrangeBands(int page)
{
    // Bands that now run into the one above them move down below it, in the order they lie.
    const QList<ReportBand> &bands = m_report.pages().at(page).bands;
    QList<int> order;
    for (int i = 0; i < bands.size(); ++i)
        order.append(i);
    // Sorted by position rather than by place in the file; bands with the same Top keep their file
    // order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return bands.at(a).top < bands.at(b).top;
    });
    XmlNode *pageNode = mutableNode({page});
    bool moved = false;
    // Far above any band, so that the first one never moves.
    double bottom = -1e9;
    for (int i : order) {
        double top = bands.at(i).top;
        // With a band from 0 to 40, one at 50 lies above the limit of 54 and moves to 60, while
        // one at 55 stays.
        if (top < bottom + kBandOverlap) {
            top = bottom + kBandGap;
            pageNode->children[bands.at(i).node].setAttribute(QStringLiteral("Top"), number(top));
            moved = true;
        }
        // Uses the new top, so that a moved band can push the next one in turn.
        bottom = top + bands.at(i).height;
    }
    if (moved)
        reread();
}

void DesignDocument::setAttribute(const DesignRef &ref, const QString &key, const QString &value)
{
    setAttributes(ref, {{key, value}});
}

// Adds the dataset to the report's list unless it is there already, in any letter case. It neither
// takes a checkpoint nor rereads, which is left to the caller.
void DesignDocument::ensureDatasetListed(const QString &name)
{
    XmlNode *list = nullptr;
    for (XmlNode &c : m_root.children) {
        if (c.name == QLatin1String("Datasets"))
            list = &c;
    }
    if (!list) {
        // Prepending shifts the root's children, the pages among them, so pointers and child
        // indexes from before do not hold until the next reread.
        m_root.children.prepend(element(QStringLiteral("Datasets"), {}));
        list = &m_root.children.first();
    }
    for (const XmlNode *item : list->elements()) {
        if (item->attribute(QStringLiteral("DataSetName")).compare(name, Qt::CaseInsensitive) == 0)
            return;
    }
    list->children.append(
        element(QStringLiteral("item"),
                {{QStringLiteral("DataSet"), name}, {QStringLiteral("DataSetName"), name}}));
}

// Collects the names of the whole tree, not just of one page, in lower case so that "Memo1" and
// "MEMO1" count as the same. Callers have to look names up in lower case too.
QSet<QString> DesignDocument::usedNames() const
{
    QSet<QString> used;
    // A std::function, because the lambda calls itself for the children.
    std::function<void(const XmlNode &)> collect = [&](const XmlNode &n) {
        const QString name = n.attribute(QStringLiteral("Name"));
        if (!name.isEmpty())
            used.insert(name.toLower());
        for (const XmlNode &c : n.children)
            collect(c);
    };
    collect(m_root);
    return used;
}

QString DesignDocument::uniqueName(const QString &prefix) const
{
    const QSet<QString> used = usedNames();
    // Counts from 1 and so fills gaps: with Memo1 and Memo3 in use the result is Memo2. The loop
    // ends because the names in use are finite.
    for (int i = 1;; ++i) {
        const QString candidate = prefix + QString::number(i);
        if (!used.contains(candidate.toLower()))
            return candidate;
    }
}

DesignRef DesignDocument::addBand(int page, ReportBand::Kind kind)
{
    if (!contains({page}))
        return {};
    const ReportPage &p = m_report.pages().at(page);
    // The lowest bottom edge of the page's bands, as the last band in the file need not be the
    // lowest. A band from 20 to 60 puts the new one at 80; on an empty page it starts at 20.
    double top = 0;
    for (const ReportBand &b : p.bands)
        top = qMax(top, b.top + b.height);
    const QString elementName = ReportTemplate::bandElement(kind);
    QString prefix = elementName.mid(4); // without "Tfrx"
    // Millimetres to pixels at 96 per inch: paper of 210 with margins of 10 and 10 leaves 190,
    // which is 718.11.
    const double width = (p.paperWidth - p.leftMargin - p.rightMargin) * 96.0 / 25.4;
    QList<QPair<QString, QString>> attributes = {
        {QStringLiteral("Name"), uniqueName(prefix)},
        {QStringLiteral("Height"), QStringLiteral("40")},
        {QStringLiteral("Left"), QStringLiteral("0")},
        {QStringLiteral("Top"), number(top + kBandGap)},
        {QStringLiteral("Width"), number(width)},
    };
    if (kind == ReportBand::MasterData || kind == ReportBand::DetailData)
        attributes.append({QStringLiteral("RowCount"), QStringLiteral("0")});
    checkpoint();
    XmlNode *pageNode = mutableNode({page});
    pageNode->children.append(element(elementName, attributes));
    reread();
    // The band was appended as the page's last child, so it is the last one read.
    return {page, int(m_report.pages().at(page).bands.size()) - 1};
}

// Builds the element with defaults for its kind, finds it a place in the band, and adds it as the
// last child. All of this is worked out before the checkpoint, so the tree is untouched until
// then.
DesignRef DesignDocument::addObject(const DesignRef &band, ReportObject::Kind kind)
{
    if (!band.isBand() || !contains(band))
        return {};
    // The order matters: the branches below change the width and height by position, as entries 3
    // and 4.
    QList<QPair<QString, QString>> attributes = {
        {QStringLiteral("Name"), uniqueName(QLatin1String(namePrefix(kind)))},
        {QStringLiteral("Left"), QStringLiteral("8")},
        {QStringLiteral("Top"), QStringLiteral("4")},
        {QStringLiteral("Width"),
         kind == ReportObject::Line ? QStringLiteral("120") : QStringLiteral("100")},
        {QStringLiteral("Height"),
         kind == ReportObject::Line ? QStringLiteral("0") : QStringLiteral("20")},
    };
    if (kind == ReportObject::Memo) {
        attributes.append({{QStringLiteral("Font.Charset"), QStringLiteral("134")},
                           {QStringLiteral("Font.Color"), QStringLiteral("0")},
                           {QStringLiteral("Font.Height"), QStringLiteral("-13")},
                           {QStringLiteral("Font.Name"), QStringLiteral("宋体")},
                           {QStringLiteral("Font.Style"), QStringLiteral("0")},
                           {QStringLiteral("Text"), QString()}});
    }
    if (kind == ReportObject::Barcode || kind == ReportObject::Barcode2D) {
        const bool twoD = kind == ReportObject::Barcode2D;
        attributes[3].second = twoD ? QStringLiteral("80") : QStringLiteral("200");
        attributes[4].second = twoD ? QStringLiteral("80") : QStringLiteral("60");
        attributes.append(
            {{QStringLiteral("BarType"),
              twoD ? QStringLiteral("bcCodeQR") : QStringLiteral("bcCode128")},
             {QStringLiteral("Expression"), QString()},
             {QStringLiteral("ShowText"), twoD ? QStringLiteral("False") : QStringLiteral("True")},
             {QStringLiteral("Text"), QStringLiteral("12345678")},
             {QStringLiteral("Font.Height"), QStringLiteral("-12")},
             {QStringLiteral("Font.Name"), QStringLiteral("Arial")}});
    }
    if (kind == ReportObject::CheckBox) {
        attributes[3].second = QStringLiteral("20");
        attributes.append({{QStringLiteral("CheckColor"), QStringLiteral("0")},
                           {QStringLiteral("Checked"), QStringLiteral("True")},
                           {QStringLiteral("CheckStyle"), QStringLiteral("csCheck")},
                           {QStringLiteral("Frame.Typ"), QStringLiteral("15")}});
    } else if (kind == ReportObject::CrossTab) {
        attributes[3].second = QStringLiteral("200");
        attributes[4].second = QStringLiteral("60");
        // masterdata is one of the two names that DatasetList::load writes into a missing or empty
        // list.
        attributes.append({{QStringLiteral("DataSet"), QStringLiteral("masterdata")},
                           {QStringLiteral("DataSetName"), QStringLiteral("masterdata")},
                           {QStringLiteral("RowFields.Text"), QString()},
                           {QStringLiteral("ColumnFields.Text"), QString()},
                           {QStringLiteral("CellFields.Text"), QString()},
                           {QStringLiteral("ShowRowTotal"), QStringLiteral("True")},
                           {QStringLiteral("ShowColumnTotal"), QStringLiteral("True")},
                           {QStringLiteral("Font.Height"), QStringLiteral("-13")},
                           {QStringLiteral("Font.Name"), QStringLiteral("宋体")}});
    } else if (kind == ReportObject::Gradient) {
        attributes.append({{QStringLiteral("BeginColor"), QStringLiteral("16777215")},
                           {QStringLiteral("EndColor"), QStringLiteral("8421504")},
                           {QStringLiteral("Style"), QStringLiteral("gsHorizontal")}});
    } else if (kind == ReportObject::Chart) {
        attributes[3].second = QStringLiteral("300");
        attributes[4].second = QStringLiteral("200");
    }
    XmlNode object = element(QLatin1String(objectElement(kind)), attributes);
    const ReportPage &page = m_report.pages().at(band.page);
    // The band's own width, or the printable width of the page when the band gives none that can
    // be read.
    const double bandWidth = ReportTemplate::toNumber(
        node(band)->attribute(QStringLiteral("Width")),
        (page.paperWidth - page.leftMargin - page.rightMargin) * 96.0 / 25.4);
    QSizeF size(ReportTemplate::toNumber(object.attribute(QStringLiteral("Width")), 0),
                ReportTemplate::toNumber(object.attribute(QStringLiteral("Height")), 0));
    if (kind == ReportObject::CrossTab) {
        // The box holds the sample table that the designer draws for it.
        ReportObject sample;
        sample.kind = kind;
        sample.font.family = QStringLiteral("宋体");
        sample.font.pixelSize = 13;
        QList<RenderedItem> items;
        // Only the size returned is used; the items drawn into the list are dropped. The box keeps
        // at least its default size in each direction.
        size = size.expandedTo(emitCrossTable(
            sample, CrossTable::sample(sample), TextFont::from(sample.font), {}, &items));
    }
    // An object wider than its band is cut to the band's width, so that freeSpot can place it
    // without passing the right edge.
    size.setWidth(qMin(size.width(), qMax(0.0, bandWidth)));
    const QRectF place = freeSpot(band, size, bandWidth);
    object.setAttribute(QStringLiteral("Left"), number(place.left()));
    object.setAttribute(QStringLiteral("Top"), number(place.top()));
    object.setAttribute(QStringLiteral("Width"), number(place.width()));
    object.setAttribute(QStringLiteral("Height"), number(place.height()));
    if (kind == ReportObject::Chart) {
        // A chart draws the bars of its series: one, over masterdata, whose fields the user
        // names.
        object.children.append(
            element(kSeriesElement,
                    {{QStringLiteral("DataSet"), QStringLiteral("masterdata")},
                     {QStringLiteral("DataSetName"), QStringLiteral("masterdata")},
                     {QStringLiteral("XSource"), QString()},
                     {QStringLiteral("YSource"), QString()}}));
    }
    checkpoint();
    XmlNode *bandNode = mutableNode(band);
    bandNode->children.append(object);
    // The band grows to hold an object that found no room in it; the bands below move down.
    const bool grows = place.bottom() + 4 > page.bands.at(band.band).height;
    if (grows)
        bandNode->setAttribute(QStringLiteral("Height"), number(place.bottom() + 4));
    reread();
    if (grows)
        arrangeBands(band.page);
    // Looked up again, since the earlier references are from before the reread. arrangeBands
    // changes only Top values, so the new object is still the last.
    const auto &objects = m_report.pages().at(band.page).bands.at(band.band).objects;
    return {band.page, band.band, int(objects.size()) - 1};
}

// Removes a band with everything in it, or a single object. A page is refused, and a refused call
// leaves no undo step.
bool DesignDocument::remove(const DesignRef &ref)
{
    if (!contains(ref) || ref.isPage())
        return false;
    checkpoint();
    const ReportPage &page = m_report.pages().at(ref.page);
    XmlNode &pageNode = m_root.children[page.node];
    const ReportBand &band = page.bands.at(ref.band);
    if (ref.isBand())
        pageNode.children.removeAt(band.node);
    else
        pageNode.children[band.node].children.removeAt(band.objects.at(ref.object).node);
    reread();
    return true;
}

// Takes the object out of its band and appends it to the other one on the same page. Left and Top
// are kept, so it has the same offset within its new band. References to objects that came after
// it in the old band shift down by one.
DesignRef DesignDocument::moveToBand(const DesignRef &object, int band)
{
    if (!object.isObject() || !contains(object) || !contains({object.page, band}))
        return {};
    if (band == object.band)
        return object;
    checkpoint();
    const ReportPage &page = m_report.pages().at(object.page);
    XmlNode &pageNode = m_root.children[page.node];
    XmlNode &from = pageNode.children[page.bands.at(object.band).node];
    XmlNode &to = pageNode.children[page.bands.at(band).node];
    const int index = page.bands.at(object.band).objects.at(object.object).node;
    // Both bands are children of the same page and only their own lists change, so the two
    // references stay valid.
    to.children.append(from.children.takeAt(index));
    reread();
    return {
        object.page, band, int(m_report.pages().at(object.page).bands.at(band).objects.size()) - 1};
}

namespace {

const QString kClipboardRoot = QStringLiteral("TfrxClipboard");

} // namespace

// Writes the objects in the order given, under one root element by which pasteObjects knows its
// own text. References to pages or bands, and those that lead nowhere, are passed over.
QString DesignDocument::copyObjects(const QList<DesignRef> &objects) const
{
    XmlNode root = element(kClipboardRoot, {});
    for (const DesignRef &ref : objects) {
        if (const XmlNode *n = ref.isObject() ? node(ref) : nullptr)
            root.children.append(*n);
    }
    return QString::fromUtf8(XmlTree::write(root));
}

QList<DesignRef> DesignDocument::pasteObjects(const QString &text, const DesignRef &band)
{
    XmlNode root;
    // Text from elsewhere on the clipboard is expected here: it gives an empty result, with no
    // message and no undo step.
    if (!band.isBand() || !contains(band) || !XmlTree::parse(text.toUtf8(), &root, nullptr)
        || root.name != kClipboardRoot || root.elements().isEmpty())
        return {};
    QList<XmlNode> pasting;
    for (const XmlNode *n : root.elements())
        pasting.append(*n);
    // One offset for all objects, worked out before any is added, so that they keep their places
    // relative to each other.
    const double offset = freeOffset(band, pasting);
    checkpoint();
    static const QRegularExpression trailingDigits(QStringLiteral("\\d+$"));
    int added = 0;
    for (const XmlNode *n : root.elements()) {
        XmlNode copy = *n;
        if (offset > 0) {
            for (const QString &key : {QStringLiteral("Left"), QStringLiteral("Top")}) {
                copy.setAttribute(
                    key, number(ReportTemplate::toNumber(copy.attribute(key), 0) + offset));
            }
        }
        // The pasted object keeps its name when the template has none such; otherwise it gets
        // the next free name of its kind.
        QString name = copy.attribute(QStringLiteral("Name"));
        // The names are collected anew for each object, so that one pasted just before is counted
        // too.
        if (name.isEmpty() || usedNames().contains(name.toLower())) {
            QString prefix = name;
            prefix.remove(trailingDigits);
            // "Memo3" is tried again as "Memo1", "Memo2" and so on. A name with nothing before its
            // digits takes the element's name instead: "TfrxMemoView" gives "MemoView1".
            name = uniqueName(prefix.isEmpty() ? copy.name.mid(4) : prefix);
        }
        copy.setAttribute(QStringLiteral("Name"), name);
        // The band is looked up on each turn, after the reread of the turn before.
        mutableNode(band)->children.append(copy);
        reread();
        ++added;
    }
    const auto &objects = m_report.pages().at(band.page).bands.at(band.band).objects;
    QList<DesignRef> out;
    // The pasted objects are the last ones of the band: two added to make five are at 3 and 4.
    for (int i = int(objects.size()) - added; i < objects.size(); ++i)
        out.append({band.page, band.band, i});
    return out;
}

QRectF DesignDocument::freeSpot(const DesignRef &band, const QSizeF &size, double width) const
{
    // Where the object may go: the band's top left corner, right of each object and below it;
    // the first spot, top to bottom and left to right, that covers no object and stays within
    // the band's width, inside its height where one is.
    constexpr double gap = 8;
    QList<QRectF> taken;
    // Normalized, so that a rectangle with a negative width or height still has its edges in order
    // for the tests below.
    for (const ReportObject &o : m_report.pages().at(band.page).bands.at(band.band).objects)
        taken.append(o.rect.normalized());
    QList<QPointF> spots{{gap, 4}};
    for (const QRectF &r : std::as_const(taken))
        spots << QPointF(r.right() + gap, r.top()) << QPointF(gap, r.bottom() + 4)
              << QPointF(r.left(), r.bottom() + 4);
    std::sort(spots.begin(), spots.end(), [](const QPointF &a, const QPointF &b) {
        return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    });
    const double height = m_report.pages().at(band.page).bands.at(band.band).height;
    QRectF lowest;
    for (const QPointF &spot : std::as_const(spots)) {
        // A spot too far right is pulled back to the band's edge: in a width of 300, an object 100
        // wide at 250 goes to 200. The overlap test then runs on that place.
        const QRectF place(QPointF(qMin(spot.x(), qMax(0.0, width - size.width())), spot.y()),
                           size);
        const bool free = std::none_of(taken.cbegin(), taken.cend(), [&](const QRectF &r) {
            // The margin of 0.5 keeps objects from touching. The 0.01 gives a line of zero height
            // or width some area, as QRectF finds no intersection with an empty rectangle.
            return place.adjusted(-0.5, -0.5, 0.5, 0.5).intersects(r.adjusted(0, 0, 0.01, 0.01));
        });
        if (!free)
            continue;
        if (place.bottom() <= height)
            return place;
        // When nothing fits the height, the place that ends highest is kept, so that the band has
        // to grow least.
        if (lowest.isNull() || place.bottom() < lowest.bottom())
            lowest = place;
    }
    // Some place has been found by now: the spot 4 below the lowest object is free in any case.
    return lowest;
}

// Finds how far pasted objects have to shift so that none lies exactly on one of the same element
// and size. Mere overlap is allowed.
double DesignDocument::freeOffset(const DesignRef &band, const QList<XmlNode> &objects) const
{
    // One step of the designer's grid, as a user would move a copy off its original.
    constexpr double step = 8;
    const auto place = [](const XmlNode &n, double offset) {
        return QRectF(ReportTemplate::toNumber(n.attribute(QStringLiteral("Left")), 0) + offset,
                      ReportTemplate::toNumber(n.attribute(QStringLiteral("Top")), 0) + offset,
                      ReportTemplate::toNumber(n.attribute(QStringLiteral("Width")), 0),
                      ReportTemplate::toNumber(n.attribute(QStringLiteral("Height")), 0));
    };
    const QList<const XmlNode *> standing = node(band)->elements();
    const auto covers = [&](double offset) {
        for (const XmlNode &o : objects) {
            for (const XmlNode *n : standing) {
                if (n->name == o.name && place(*n, 0) == place(o, offset))
                    return true;
            }
        }
        return false;
    };
    double offset = 0;
    // A copy of an object at 8, 4 goes to 16, 12, and the next one to 24, 20. The loop ends
    // because each pair of objects can coincide at one offset only.
    while (covers(offset))
        offset += step;
    return offset;
}

// Removes objects from any pages and bands as one undo step. Pages, bands and references that lead
// nowhere are left out; if nothing remains, no step is kept.
void DesignDocument::removeObjects(const QList<DesignRef> &objects)
{
    QList<DesignRef> sorted;
    for (const DesignRef &r : objects) {
        if (r.isObject() && contains(r))
            sorted.append(r);
    }
    if (sorted.isEmpty())
        return;
    // Later objects of a band first, so that the indexes of the others stay valid.
    std::sort(sorted.begin(), sorted.end(), [](const DesignRef &a, const DesignRef &b) {
        return std::tie(a.page, a.band, a.object) > std::tie(b.page, b.band, b.object);
    });
    checkpoint();
    // m_report is not reread until the end, so its indexes are those from before the first
    // removal. Going backwards keeps them right: with objects 1 and 3, removing 3 first leaves 1
    // in its place.
    for (const DesignRef &r : sorted) {
        const ReportPage &page = m_report.pages().at(r.page);
        const ReportBand &band = page.bands.at(r.band);
        m_root.children[page.node].children[band.node].children.removeAt(
            band.objects.at(r.object).node);
    }
    reread();
}

} // namespace Designer

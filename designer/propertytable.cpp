/*
 * Shows the attributes of one page, band or object as rows of caption and editor, and writes edits
 * back to the design document. setTarget() or a change in the document leads to rebuild(), which
 * takes the rows from propertiesOf() and a widget for each from editorFor(). The editors write to
 * m_target, through the commit functions or straight into the document. The document's changed
 * signal then queues another rebuild, so the table shows what the document holds and not what was
 * typed. m_target is the element to edit and m_shown the one the rows were last built for; only
 * while they are equal is the keyboard focus carried over a rebuild. A refused name or number is
 * reported with message() and replaced by the stored value in the queued rebuild.
 */
#include "propertytable.h"

#include "barcode.h"
#include "datasetlist.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>

using namespace Report;

namespace Designer {

namespace {

// One entry of the paper list. Sizes are in millimetres for upright paper; commitPaper() swaps
// them for landscape. The table's order is also the order of the combo box entries, so an index in
// one is an index in the other.
struct PaperKind
{
    const char *caption;
    // Written to PaperSize. 256 marks the custom entry, which has no size of its own and must stay
    // last in the table, because editorFor() falls back to the last entry for unknown codes.
    int code;
    double width;
    double height;
};

// Paper sizes offered in page setup, with the printer paper codes stored in the template.
const PaperKind kPapers[] = {
    {"A4 (210 x 297 mm)", 9, 210, 297},
    {"A3 (297 x 420 mm)", 8, 297, 420},
    {"A5 (148 x 210 mm)", 11, 148, 210},
    {"B5 (182 x 257 mm)", 13, 182, 257},
    {"Letter (215.9 x 279.4 mm)", 1, 215.9, 279.4},
    {"自定义", 256, 0, 0},
};

// The template keeps colours as the platform's colour numbers: 0x00BBGGRR.
QColor fromColourNumber(const QString &text)
{
    // Text that is no number, and numbers outside 0 to 0xFFFFFF, give an invalid QColor, which the
    // colour editor shows as no colour.
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0 || v > 0xFFFFFF)
        return {};
    // Red is in the lowest byte, the reverse of the usual RRGGBB order: 255 is pure red and
    // 16711680 (0xFF0000) is pure blue.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The inverse of fromColourNumber(), in decimal: red 255, green 128, blue 0 gives 255 + 128 * 256
// = 33023. Alpha is dropped, as the number has no place for it.
QString toColourNumber(const QColor &c)
{
    return QString::number(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Builds the text of the font button. The size comes in pixels at 96 per inch and is shown in
// whole points at 72 per inch: 13 pixels are 9.75 points and appear as 10pt. The rounding affects
// this text only; the font dialog starts from the unrounded size.
QString fontCaption(const QString &family, double pixels, int style)
{
    QString text = QStringLiteral("%1, %2pt").arg(family).arg(qRound(pixels * 72.0 / 96.0));
    if (style & 1)
        text += QStringLiteral(", 粗");
    if (style & 2)
        text += QStringLiteral(", 斜");
    if (style & 4)
        text += QStringLiteral(", 下划线");
    return text;
}

// The position of a side is its bit number in the frame flags: left 1, right 2, top 4, bottom 8.
// Reordering the list would make the check boxes set the wrong sides.
const QStringList kFrameSides
    = {QStringLiteral("左"), QStringLiteral("右"), QStringLiteral("上"), QStringLiteral("下")};

} // namespace

PropertyTable::PropertyTable(DesignDocument *document, const QStringList &datasets, QWidget *parent)
    : QTableWidget(0, 2, parent)
    , m_document(document)
    , m_datasets(datasets)
{
    setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    // The caption cells are ordinary table items, which a double click or a key could otherwise
    // turn into text editors.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every value is edited in a widget of its own: Tab goes from one to the next instead of
    // moving the table's current cell, which no editor follows.
    setTabKeyNavigation(false);
    // Edits made here come back through this signal too, so the commit functions need not refresh
    // the table after a successful write.
    connect(m_document, &DesignDocument::changed, this, &PropertyTable::queueRebuild);
}

// An editor that has the focus finishes its editing when the window that holds it goes, after
// the members here: its commit must reach nothing then.
PropertyTable::~PropertyTable()
{
    // The search is recursive, so editors nested in a row's box are found as well. Lambdas
    // connected with this object as their context count as connections to it and are cut along
    // with the member slots.
    for (QObject *editor : findChildren<QObject *>())
        editor->disconnect(this);
}

// Rebuilds at once instead of queueing. m_shown still holds the previous element at this point,
// which is how rebuild() notices that the rows now belong to something else.
void PropertyTable::setTarget(const DesignRef &ref)
{
    m_target = ref;
    rebuild();
}

// Several changes before control returns to the event loop lead to one queued rebuild. rebuild()
// clears the flag itself, so changes that come after it queue a new one.
void PropertyTable::queueRebuild()
{
    // The editor that committed may still be on the stack; rebuild once control is back.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &PropertyTable::rebuild, Qt::QueuedConnection);
}

// Lists the rows for an element in display order. Each entry holds the caption, the attribute
// name, the editor type, the stored values of a choice, their captions, and the fallback shown
// when the attribute is missing. The reference must exist in the document, because pages, bands
// and objects are taken with at(); rebuild() checks this before calling.
QList<PropertyTable::Property> PropertyTable::propertiesOf(const DesignRef &ref) const
{
    const Property name{QStringLiteral("名称"), QStringLiteral("Name"), Text};
    if (ref.isPage()) {
        QStringList captions;
        for (const PaperKind &k : kPapers)
            captions.append(QString::fromUtf8(k.caption));
        return {name,
                {QStringLiteral("纸张"), QStringLiteral("PaperSize"), Paper, {}, captions},
                {QStringLiteral("方向"),
                 QStringLiteral("Orientation"),
                 Choice,
                 {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")},
                 {QStringLiteral("纵向"), QStringLiteral("横向")},
                 QStringLiteral("poPortrait")},
                {QStringLiteral("纸宽 (mm)"),
                 QStringLiteral("PaperWidth"),
                 Number,
                 {},
                 {},
                 QStringLiteral("210")},
                {QStringLiteral("纸高 (mm)"),
                 QStringLiteral("PaperHeight"),
                 Number,
                 {},
                 {},
                 QStringLiteral("297")},
                {QStringLiteral("左边距 (mm)"),
                 QStringLiteral("LeftMargin"),
                 Number,
                 {},
                 {},
                 QStringLiteral("10")},
                {QStringLiteral("上边距 (mm)"),
                 QStringLiteral("TopMargin"),
                 Number,
                 {},
                 {},
                 QStringLiteral("10")},
                {QStringLiteral("右边距 (mm)"),
                 QStringLiteral("RightMargin"),
                 Number,
                 {},
                 {},
                 QStringLiteral("10")},
                {QStringLiteral("下边距 (mm)"),
                 QStringLiteral("BottomMargin"),
                 Number,
                 {},
                 {},
                 QStringLiteral("10")}};
    }
    // Shared by the band and object lists below, so that both use the same captions and fallbacks.
    const Property top{
        QStringLiteral("上"), QStringLiteral("Top"), Number, {}, {}, QStringLiteral("0")};
    const Property height{
        QStringLiteral("高"), QStringLiteral("Height"), Number, {}, {}, QStringLiteral("0")};
    // Without a fallback a missing attribute shows as unchecked. Pictures list the same attribute
    // again with the fallback True, so there a missing value shows as checked.
    const Property stretched{QStringLiteral("可伸展"), QStringLiteral("Stretched"), Bool};
    if (ref.isBand()) {
        const ReportBand &band = m_document->report().pages().at(ref.page).bands.at(ref.band);
        QList<Property> list = {name, top, height};
        // The dataset, row count and filter are offered only on bands that repeat over data.
        if (band.isData()) {
            list.append({QStringLiteral("数据集"), QStringLiteral("DataSet"), Dataset});
            list.append({QStringLiteral("行数"),
                         QStringLiteral("RowCount"),
                         Number,
                         {},
                         {},
                         QStringLiteral("0")});
            list.append({QStringLiteral("过滤"), QStringLiteral("Filter"), Text});
        }
        if (band.kind == ReportBand::GroupHeader)
            list.append({QStringLiteral("条件"), QStringLiteral("Condition"), Text});
        list.append(stretched);
        list.append({QStringLiteral("新页开始"), QStringLiteral("StartNewPage"), Bool});
        return list;
    }
    const ReportObject &o
        = m_document->report().pages().at(ref.page).bands.at(ref.band).objects.at(ref.object);
    // Rows common to all object kinds. The switch below appends the rest, and a kind without a
    // case there keeps just these five.
    QList<Property> list
        = {name,
           {QStringLiteral("左"), QStringLiteral("Left"), Number, {}, {}, QStringLiteral("0")},
           top,
           {QStringLiteral("宽"), QStringLiteral("Width"), Number, {}, {}, QStringLiteral("0")},
           height};
    const Property frameWidth{
        QStringLiteral("线宽"), QStringLiteral("Frame.Width"), Number, {}, {}, QStringLiteral("1")};
    const Property frameColour{QStringLiteral("线条颜色"),
                               QStringLiteral("Frame.Color"),
                               Color,
                               {},
                               {},
                               QStringLiteral("0")};
    // Newer files keep the background as Fill.BackColor, older ones as Color.
    const bool newFill = m_document->node(ref)->hasAttribute(QStringLiteral("Fill.BackColor"));
    // The name is chosen again at each rebuild, so an edit goes to the attribute the element
    // already has. If it has neither, Color is used. There is no fallback, so a missing background
    // shows as none and not as black.
    const Property fill{QStringLiteral("背景色"),
                        newFill ? QStringLiteral("Fill.BackColor") : QStringLiteral("Color"),
                        Color};
    switch (o.kind) {
    case ReportObject::Memo:
        list += {{QStringLiteral("文本"), QStringLiteral("Text"), Memo},
                 {QStringLiteral("字体"), QStringLiteral("Font"), Font},
                 {QStringLiteral("字体颜色"),
                  QStringLiteral("Font.Color"),
                  Color,
                  {},
                  {},
                  QStringLiteral("0")},
                 {QStringLiteral("水平对齐"),
                  QStringLiteral("HAlign"),
                  Choice,
                  {QStringLiteral("haLeft"), QStringLiteral("haCenter"), QStringLiteral("haRight")},
                  {QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右")},
                  QStringLiteral("haLeft")},
                 {QStringLiteral("垂直对齐"),
                  QStringLiteral("VAlign"),
                  Choice,
                  {QStringLiteral("vaTop"), QStringLiteral("vaCenter"), QStringLiteral("vaBottom")},
                  {QStringLiteral("上"), QStringLiteral("居中"), QStringLiteral("下")},
                  QStringLiteral("vaTop")},
                 {QStringLiteral("边框"), QStringLiteral("Frame.Typ"), Frame},
                 frameWidth,
                 frameColour,
                 fill,
                 {QStringLiteral("自动换行"),
                  QStringLiteral("WordWrap"),
                  Bool,
                  {},
                  {},
                  QStringLiteral("True")}};
        break;
    case ReportObject::Line:
        list += {frameWidth, frameColour};
        break;
    case ReportObject::Shape:
        list += {{QStringLiteral("形状"),
                  QStringLiteral("Shape"),
                  Choice,
                  {QStringLiteral("skRectangle"), QStringLiteral("skEllipse")},
                  {QStringLiteral("矩形"), QStringLiteral("椭圆")},
                  QStringLiteral("skRectangle")},
                 frameWidth,
                 frameColour,
                 fill};
        break;
    case ReportObject::Picture:
        list += {{QStringLiteral("图片"), QStringLiteral("Picture.PropData"), Picture},
                 {QStringLiteral("保持比例"),
                  QStringLiteral("KeepAspectRatio"),
                  Bool,
                  {},
                  {},
                  QStringLiteral("True")},
                 {QStringLiteral("拉伸"),
                  QStringLiteral("Stretched"),
                  Bool,
                  {},
                  {},
                  QStringLiteral("True")},
                 {QStringLiteral("居中"), QStringLiteral("Center"), Bool},
                 {QStringLiteral("数据集"), QStringLiteral("DataSet"), Dataset},
                 {QStringLiteral("数据字段"), QStringLiteral("DataField"), Text}};
        break;
    case ReportObject::CheckBox:
        list += {{QStringLiteral("选中"),
                  QStringLiteral("Checked"),
                  Bool,
                  {},
                  {},
                  QStringLiteral("True")},
                 {QStringLiteral("表达式"), QStringLiteral("Expression"), Text},
                 {QStringLiteral("数据集"), QStringLiteral("DataSet"), Dataset},
                 {QStringLiteral("数据字段"), QStringLiteral("DataField"), Text},
                 {QStringLiteral("标记"),
                  QStringLiteral("CheckStyle"),
                  Choice,
                  {QStringLiteral("csCheck"), QStringLiteral("csCross")},
                  {QStringLiteral("勾"), QStringLiteral("叉")},
                  QStringLiteral("csCheck")},
                 {QStringLiteral("标记颜色"),
                  QStringLiteral("CheckColor"),
                  Color,
                  {},
                  {},
                  QStringLiteral("0")},
                 {QStringLiteral("边框"), QStringLiteral("Frame.Typ"), Frame}};
        break;
    // Row and column fields use the Memo editor because they can hold several lines, while the
    // value field is edited as a single line of text.
    case ReportObject::CrossTab:
        list += {{QStringLiteral("数据集"), QStringLiteral("DataSet"), Dataset},
                 {QStringLiteral("行字段"), QStringLiteral("RowFields.Text"), Memo},
                 {QStringLiteral("列字段"), QStringLiteral("ColumnFields.Text"), Memo},
                 {QStringLiteral("数值字段"), QStringLiteral("CellFields.Text"), Text},
                 {QStringLiteral("行合计"),
                  QStringLiteral("ShowRowTotal"),
                  Bool,
                  {},
                  {},
                  QStringLiteral("True")},
                 {QStringLiteral("列合计"),
                  QStringLiteral("ShowColumnTotal"),
                  Bool,
                  {},
                  {},
                  QStringLiteral("True")},
                 {QStringLiteral("字体"), QStringLiteral("Font"), Font}};
        break;
    case ReportObject::Chart:
        list += {{QStringLiteral("数据集"), QStringLiteral("Series.DataSet"), Dataset},
                 {QStringLiteral("X 字段"), QStringLiteral("Series.XSource"), Text},
                 {QStringLiteral("Y 字段"), QStringLiteral("Series.YSource"), Text},
                 {QStringLiteral("字体"), QStringLiteral("Font"), Font}};
        break;
    // The fallbacks are decimal colour numbers: 16777215 is 0xFFFFFF, white, and 8421504 is
    // 0x808080, a middle grey.
    case ReportObject::Gradient:
        list += {{QStringLiteral("起始颜色"),
                  QStringLiteral("BeginColor"),
                  Color,
                  {},
                  {},
                  QStringLiteral("16777215")},
                 {QStringLiteral("结束颜色"),
                  QStringLiteral("EndColor"),
                  Color,
                  {},
                  {},
                  QStringLiteral("8421504")},
                 {QStringLiteral("方向"),
                  QStringLiteral("Style"),
                  Choice,
                  {QStringLiteral("gsHorizontal"),
                   QStringLiteral("gsVertical"),
                   QStringLiteral("gsElliptic"),
                   QStringLiteral("gsRectangle"),
                   QStringLiteral("gsVertCenter"),
                   QStringLiteral("gsHorizCenter")},
                  {QStringLiteral("水平"),
                   QStringLiteral("垂直"),
                   QStringLiteral("椭圆"),
                   QStringLiteral("矩形"),
                   QStringLiteral("垂直居中"),
                   QStringLiteral("水平居中")},
                  QStringLiteral("gsHorizontal")}};
        break;
    case ReportObject::RichText:
        list
            += {{QStringLiteral("伸展"),
                 QStringLiteral("StretchMode"),
                 Choice,
                 {QStringLiteral("smDontStretch"),
                  QStringLiteral("smActualHeight"),
                  QStringLiteral("smMaxHeight")},
                 {QStringLiteral("不伸展"), QStringLiteral("按内容"), QStringLiteral("到区域底部")},
                 QStringLiteral("smDontStretch")}};
        break;
    case ReportObject::Barcode:
    case ReportObject::Barcode2D: {
        const bool twoD = o.kind == ReportObject::Barcode2D;
        // The first type serves as the fallback below, so the list must not be empty for either
        // group of barcodes.
        const QStringList types = Barcode::types(twoD);
        QStringList captions;
        // Only the caption is shortened, by its first six characters, and gets spaces for
        // underscores. The full type name stays in the values and is what gets written to the
        // template.
        for (const QString &t : types)
            captions.append(t.mid(6).replace(QLatin1Char('_'), QLatin1Char(' ')));
        list += {{QStringLiteral("条码类型"),
                  QStringLiteral("BarType"),
                  Choice,
                  types,
                  captions,
                  types.first()},
                 {QStringLiteral("表达式"), QStringLiteral("Expression"), Text},
                 {QStringLiteral("数据"), QStringLiteral("Text"), Text},
                 {QStringLiteral("显示文字"),
                  QStringLiteral("ShowText"),
                  Bool,
                  {},
                  {},
                  twoD ? QStringLiteral("False") : QStringLiteral("True")},
                 {QStringLiteral("字体"), QStringLiteral("Font"), Font}};
        break;
    }
    }
    return list;
}

// Fills the table from the document in a fixed order: note where the keyboard is, drop the old
// rows, check the target, create the new editors, then give the keyboard back. It runs directly
// from setTarget() and through the event loop after document changes.
void PropertyTable::rebuild()
{
    m_rebuildQueued = false;
    // Keep the keyboard on the row being edited when the table is filled again for the same
    // target, and a text box as it was: a value reached with Tab stays selected, so that typing
    // replaces it. Only while the keyboard is in the table: a click on the page (or anywhere
    // else) that chose another object has given the keyboard there.
    int focusRow = -1;
    bool onText = false;
    int selectionStart = -1;
    int selectionLength = 0;
    int cursor = 0;
    // The window's keyboard, also while another window is active; the table's own
    // focusWidget() still names its last editor after the keyboard has gone elsewhere.
    QWidget *focus = window()->focusWidget();
    // The loop does not run when the target has changed, as row numbers of another element mean
    // nothing here. The focus may sit on a child of the cell widget, such as the line edit inside
    // a Memo box, hence the ancestor test.
    for (int r = 0; m_target == m_shown && r < rowCount(); ++r) {
        QWidget *w = cellWidget(r, 1);
        if (w && focus && (w == focus || w->isAncestorOf(focus))) {
            focusRow = r;
            if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
                onText = true;
                // This is -1 when nothing is selected; then only the cursor position is restored
                // below.
                selectionStart = edit->selectionStart();
                selectionLength = int(edit->selectedText().size());
                cursor = edit->cursorPosition();
            }
        }
    }
    // Removes the old editors together with their rows, so focus and selection have to be read
    // before this.
    setRowCount(0);
    // The element may have been removed since the last rebuild. The target then becomes the null
    // reference and the table stays empty.
    if (!m_document->contains(m_target))
        m_target = DesignRef();
    // Must follow the focus loop above, which compares the new target with the element shown so
    // far.
    m_shown = m_target;
    if (!m_target.isValid())
        return;
    const QList<Property> props = propertiesOf(m_target);
    // The rows have to exist before items and cell widgets can be placed in them.
    setRowCount(int(props.size()));
    for (int r = 0; r < props.size(); ++r) {
        auto *caption = new QTableWidgetItem(props.at(r).caption);
        setItem(r, 0, caption);
        // The table takes ownership of the editor, which editorFor() creates without a parent.
        setCellWidget(r, 1, editorFor(props.at(r)));
    }
    // The same element can have fewer rows than before, so the remembered row may be gone.
    if (focusRow < 0 || focusRow >= rowCount())
        return;
    QWidget *w = cellWidget(focusRow, 1);
    auto *edit = qobject_cast<QLineEdit *>(w);
    if (!edit)
        edit = w->findChild<QLineEdit *>();
    // Check boxes, combo boxes and buttons have no text state to restore and just get the focus.
    if (!onText || !edit) {
        w->setFocus();
        return;
    }
    edit->setFocus();
    // A value selected as a whole, such as 210 with start 0 and length 3, is selected again, so
    // the next key replaces it. Without a selection the cursor returns to its old place.
    if (selectionStart >= 0)
        edit->setSelection(selectionStart, selectionLength);
    else
        edit->setCursorPosition(cursor);
}

// Creates the widget for one row and connects it to the document. The caller takes ownership. The
// value is read once, here; later changes reach the widget by its being replaced in a rebuild. The
// handlers read m_target when they run, not when the editor is made. Signals are connected after
// the initial value is set, so filling the table commits nothing.
QWidget *PropertyTable::editorFor(const Property &p)
{
    const QString key = p.key;
    // An attribute that is present but empty is shown as empty; the fallback stands in only for a
    // missing one, and is not written to the template by being shown.
    const QString value = m_document->hasAttribute(m_target, key)
                              ? m_document->attribute(m_target, key)
                              : p.fallback;
    switch (p.type) {
    case Text:
    case Number: {
        auto *edit = new QLineEdit(value);
        edit->setObjectName(key);
        edit->setFrame(false);
        // Limits what can be typed to numbers. Ranges that depend on the attribute or on the rest
        // of the page are checked later, in commitNumber().
        if (p.type == Number)
            edit->setValidator(new QDoubleValidator(edit));
        // The signal comes on Return and also when the focus leaves. Only text changed by the user
        // counts as modified, so tabbing through the rows writes nothing, not even the fallbacks
        // shown in them.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, key, p] {
            if (!edit->isModified())
                return;
            // Reset before the commit, so that a second signal for the same edit, as when the
            // focus leaves after Return, finds nothing to do.
            edit->setModified(false);
            if (key == QLatin1String("Name"))
                commitName(edit->text());
            else if (p.type == Number)
                commitNumber(key, edit->text());
            else
                commit(key, edit->text());
        });
        return edit;
    }
    case Memo: {
        // One-line texts are edited in place; texts with line breaks in the dialog.
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *edit = new QLineEdit(value);
        edit->setObjectName(key);
        edit->setFrame(false);
        // A line edit cannot keep line breaks, so such a text is only displayed here. Read-only
        // mode ensures that the display form with arrows never gets committed.
        const bool multiLine = value.contains(QLatin1Char('\n'));
        edit->setReadOnly(multiLine);
        if (multiLine)
            edit->setText(QString(value).replace(QStringLiteral("\r\n"), QStringLiteral(" ↵ ")));
        auto *more = new QToolButton;
        more->setText(QStringLiteral("…"));
        layout->addWidget(edit, 1);
        layout->addWidget(more);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, key] {
            if (!edit->isModified() || edit->isReadOnly())
                return;
            edit->setModified(false);
            commit(key, edit->text());
        });
        // Takes the text from the document and not from the line edit, whose content may be the
        // display form. The dialog works with plain newlines while the template stores carriage
        // return and newline, so the text is converted both ways. Cancelling leaves ok false and
        // writes nothing.
        connect(more, &QToolButton::clicked, this, [this, key] {
            bool ok = false;
            QString text = m_document->attribute(m_target, key);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text = QInputDialog::getMultiLineText(
                this, QStringLiteral("文本"), QStringLiteral("文本与表达式："), text, &ok);
            if (ok)
                commit(key, text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
        });
        return box;
    }
    case Bool: {
        auto *check = new QCheckBox;
        check->setObjectName(key);
        // Case does not matter, and any value other than True shows as unchecked.
        check->setChecked(value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) {
            commit(key, on ? QStringLiteral("True") : QStringLiteral("False"));
        });
        return check;
    }
    case Choice:
    case Dataset: {
        auto *combo = new QComboBox;
        combo->setObjectName(key);
        QStringList values = p.values;
        QStringList captions = p.captions;
        if (p.type == Dataset) {
            // The blank first entry makes it possible to take a chosen dataset away again.
            values = QStringList{QString()} + m_datasets;
            captions = values;
            if (!value.isEmpty() && !m_datasets.contains(value, Qt::CaseInsensitive)) {
                // A dataset this designer does not offer stays as the template has it.
                values.append(value);
                captions.append(value);
            }
        }
        // The caption is what the user sees, the item data what is stored. Both lists must have
        // the same length and order.
        for (int i = 0; i < values.size(); ++i)
            combo->addItem(captions.at(i), values.at(i));
        // If the stored value matches no entry, the index stays -1 and the box is blank. The value
        // in the template remains until the user picks something.
        int current = -1;
        for (int i = 0; i < values.size(); ++i) {
            if (values.at(i).compare(value, Qt::CaseInsensitive) == 0)
                current = i;
        }
        combo->setCurrentIndex(current);
        // activated is sent for choices by the user only, not for setCurrentIndex(). It also comes
        // when the current entry is picked again, which matters for the orientation below.
        connect(combo, &QComboBox::activated, this, [this, combo, key](int index) {
            const QString chosen = combo->itemData(index).toString();
            if (key == QLatin1String("Orientation")) {
                // Turning the paper swaps its width and height.
                const QString old = m_document->attribute(m_target, key);
                // A missing orientation counts as portrait. Without this test, picking the current
                // entry again would swap the sides although the paper was not turned. From
                // portrait 210 x 297, choosing landscape gives 297 x 210.
                if (chosen != (old.isEmpty() ? QStringLiteral("poPortrait") : old)) {
                    const QString w = m_document->attribute(m_target, QStringLiteral("PaperWidth"));
                    const QString h
                        = m_document->attribute(m_target, QStringLiteral("PaperHeight"));
                    // All three values go in one call, so orientation and size change together.
                    m_document->setAttributes(m_target,
                                              {{key, chosen},
                                               {QStringLiteral("PaperWidth"), h},
                                               {QStringLiteral("PaperHeight"), w}});
                }
                return;
            }
            commit(key, chosen);
        });
        return combo;
    }
    case Paper: {
        auto *combo = new QComboBox;
        combo->setObjectName(key);
        combo->addItems(p.captions);
        const int code = value.toInt();
        // Starts at the last entry, the custom one. Code 9 finds index 0, A4; a missing or
        // unreadable code becomes 0, matches nothing and stays custom.
        int current = int(std::size(kPapers)) - 1;
        for (int i = 0; i < int(std::size(kPapers)); ++i) {
            if (kPapers[i].code == code)
                current = i;
        }
        combo->setCurrentIndex(current);
        // The index sent is a position in kPapers, since the captions were added in that order.
        connect(combo, &QComboBox::activated, this, &PropertyTable::commitPaper);
        return combo;
    }
    case Font: {
        // A font is spread over three attributes, so this editor reads the node directly and
        // leaves the row's own value aside. rebuild() has made sure that the target exists.
        const XmlNode *n = m_document->node(m_target);
        const QString family = n->attribute(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
        // The height is stored as a negative pixel count; the sign is dropped here and put back
        // when writing. A missing height gives 13 pixels.
        const double pixels
            = std::abs(ReportTemplate::toNumber(n->attribute(QStringLiteral("Font.Height")), -13));
        const int style = n->attribute(QStringLiteral("Font.Style")).toInt();
        auto *button = new QPushButton(fontCaption(family, pixels, style));
        button->setObjectName(key);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
        connect(button, &QPushButton::clicked, this, [this, family, pixels, style] {
            QFont f(family);
            // Converts pixels to points without rounding, so a font that is confirmed unchanged
            // keeps its height: 13 pixels become 9.75 points, and 9.75 * 96 / 72 is 13 again,
            // written as -13.
            f.setPointSizeF(pixels * 72.0 / 96.0);
            f.setBold(style & 1);
            f.setItalic(style & 2);
            f.setUnderline(style & 4);
            f.setStrikeOut(style & 8);
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, f, this, QStringLiteral("字体"));
            if (!ok)
                return;
            // Packs the style into the bits it was read from: bold 1, italic 2, underline 4,
            // strike-out 8. Bold and italic together give 3.
            const int newStyle = (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0)
                                 | (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0);
            m_document->setAttributes(
                m_target,
                {{QStringLiteral("Font.Name"), chosen.family()},
                 {QStringLiteral("Font.Height"),
                  QString::number(-qRound(chosen.pointSizeF() * 96.0 / 72.0))},
                 {QStringLiteral("Font.Style"), QString::number(newStyle)}});
        });
        return button;
    }
    case Color: {
        // An invalid colour means none is set or the text cannot be read. The button then has no
        // swatch and the dialog starts at white.
        const QColor colour = fromColourNumber(value);
        auto *button = new QPushButton(colour.isValid() ? colour.name() : QStringLiteral("无"));
        button->setObjectName(key);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
        if (colour.isValid()) {
            QPixmap swatch(12, 12);
            swatch.fill(colour);
            button->setIcon(QIcon(swatch));
        }
        connect(button, &QPushButton::clicked, this, [this, key, colour] {
            const QColor chosen = QColorDialog::getColor(
                colour.isValid() ? colour : Qt::white, this, QStringLiteral("颜色"));
            // The dialog returns an invalid colour when it is cancelled, and then the attribute
            // stays as it is.
            if (chosen.isValid())
                commit(key, toColourNumber(chosen));
        });
        return button;
    }
    case Frame: {
        auto *box = new QWidget;
        box->setObjectName(key);
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(4, 0, 0, 0);
        // The sides as the report reads them: a number of flags, or a set such as
        // "[ftLeft,ftTop]" as other designers write it.
        const auto sidesNow = [this] {
            // Valid only while the target is an object, as both the band and the object index are
            // used. Frame rows are offered for objects alone.
            return m_document->report()
                .pages()
                .at(m_target.page)
                .bands.at(m_target.band)
                .objects.at(m_target.object)
                .frame;
        };
        const int sides = sidesNow();
        for (int i = 0; i < kFrameSides.size(); ++i) {
            auto *check = new QCheckBox(kFrameSides.at(i));
            // Set before the signal is connected, so showing the current sides does not write
            // them.
            check->setChecked(sides & (1 << i));
            layout->addWidget(check);
            connect(check, &QCheckBox::toggled, this, [this, key, i, sidesNow](bool on) {
                // The flags are read again at each toggle, because another box in the row may have
                // been toggled since this one was made. A value captured earlier would undo that
                // change.
                int now = sidesNow();
                // Changes one bit and keeps the others. With left and top set (5), ticking bottom
                // gives 5 | 8 = 13; unticking left then gives 12. The result is written as a
                // number, also when the template had a set of names.
                now = on ? now | (1 << i) : now & ~(1 << i);
                commit(key, QString::number(now));
            });
        }
        return box;
    }
    case Picture: {
        // The value is a long run of hex digits, so the button only tells whether there is a
        // picture.
        auto *button = new QPushButton(value.isEmpty() ? QStringLiteral("（无）载入…")
                                                       : QStringLiteral("已有图片，更换…"));
        button->setObjectName(key);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
        connect(button, &QPushButton::clicked, this, &PropertyTable::choosePicture);
        return button;
    }
    }
    return nullptr;
}

// Writes one attribute of the current target. Values that need checking or belong together with
// others go through commitName(), commitNumber() or commitPaper() instead.
void PropertyTable::commit(const QString &key, const QString &value)
{
    m_document->setAttribute(m_target, key, value);
}

// Writes a new name if it is valid and not yet used in the template. An unchanged name returns
// early; a refused one is reported, and the queued rebuild puts the stored name back into the
// editor.
void PropertyTable::commitName(const QString &value)
{
    const QString old = m_document->attribute(m_target, QStringLiteral("Name"));
    if (value == old)
        return;
    QString problem;
    if (!DatasetList::isValidName(value)) {
        problem = QStringLiteral("名称“%1”无效").arg(value);
    } else {
        // Names are unique in the whole template; only the element's own name may be reused.
        const XmlNode *self = m_document->node(m_target);
        bool used = false;
        // A std::function, because the lambda has to call itself for the children of each node. It
        // searches the document's tree, so names of pages, bands and objects are all compared.
        std::function<void(const XmlNode &)> look = [&](const XmlNode &n) {
            // The element itself is recognised by its address, not by its name. So changing only
            // the case of its own name, from memo1 to Memo1, is accepted, while Memo1 is refused
            // if another element is called memo1.
            if (&n != self
                && n.attribute(QStringLiteral("Name")).compare(value, Qt::CaseInsensitive) == 0)
                used = true;
            for (const XmlNode &c : n.children)
                look(c);
        };
        look(m_document->tree());
        if (used)
            problem = QStringLiteral("名称“%1”已经存在").arg(value);
    }
    if (!problem.isEmpty()) {
        emit message(problem);
        queueRebuild();
        return;
    }
    commit(QStringLiteral("Name"), value);
}

// Checks a typed number and writes it in the document's number format. On a page the whole layout
// is tested with the new value in place. Refused input changes nothing in the document and is
// replaced by the queued rebuild.
void PropertyTable::commitNumber(const QString &key, const QString &value)
{
    // NaN as the fallback tells unreadable text apart from a typed zero.
    double v = ReportTemplate::toNumber(value, qQNaN());
    // Only positions may be negative: -5 is accepted for Left but refused for Width, and equally
    // for margins, line widths and row counts.
    const bool length = key != QLatin1String("Left") && key != QLatin1String("Top");
    if (std::isnan(v) || (length && v < 0)) {
        emit message(QStringLiteral("“%1”不是有效的数值").arg(value));
        queueRebuild();
        return;
    }
    // Rows are counted in whole numbers, so 2.6 becomes 3.
    if (key == QLatin1String("RowCount"))
        v = qRound(v);
    if (m_target.isPage()) {
        // The paper keeps room for the bands inside its margins.
        const ReportPage &p = m_document->report().pages().at(m_target.page);
        // Gives the typed value for the attribute being edited and the report's present value for
        // the others, so the test below sees the page as it would be after the commit.
        auto now = [&](const char *k, double current) {
            return key == QLatin1String(k) ? v : current;
        };
        const double width = now("PaperWidth", p.paperWidth);
        const double height = now("PaperHeight", p.paperHeight);
        // Each side must be 10 to 5000 mm long and leave at least 10 mm between its margins. On
        // paper 210 mm wide with a right margin of 10, a left margin of 190 leaves exactly 10 and
        // passes; 195 leaves 5 and is refused.
        const bool fits
            = width >= 10 && height >= 10 && width <= 5000 && height <= 5000
              && width - now("LeftMargin", p.leftMargin) - now("RightMargin", p.rightMargin) >= 10
              && height - now("TopMargin", p.topMargin) - now("BottomMargin", p.bottomMargin) >= 10;
        if (!fits) {
            emit message(QStringLiteral("纸张减去页边距后至少要留 10 mm"));
            queueRebuild();
            return;
        }
    }
    QList<QPair<QString, QString>> values = {{key, DesignDocument::number(v)}};
    // A size typed by hand no longer matches a named paper.
    if (key == QLatin1String("PaperWidth") || key == QLatin1String("PaperHeight"))
        values.append({QStringLiteral("PaperSize"), QStringLiteral("256")});
    // The size and the custom paper code go in one call, so the template does not name a standard
    // paper with a different size in between.
    m_document->setAttributes(m_target, values);
}

// Applies the paper chosen in the combo box. The index must be a valid position in kPapers.
void PropertyTable::commitPaper(int index)
{
    const PaperKind &k = kPapers[index];
    // The custom entry has no measures, so only the code is written and the current width and
    // height remain.
    if (k.code == 256) {
        commit(QStringLiteral("PaperSize"), QStringLiteral("256"));
        return;
    }
    // The list holds upright sizes, so width and height trade places on landscape pages: A4 is
    // then written as 297 wide and 210 high. A missing orientation counts as portrait.
    const bool landscape = m_document->attribute(m_target, QStringLiteral("Orientation"))
                           == QLatin1String("poLandscape");
    m_document->setAttributes(
        m_target,
        {{QStringLiteral("PaperSize"), QString::number(k.code)},
         {QStringLiteral("PaperWidth"), DesignDocument::number(landscape ? k.height : k.width)},
         {QStringLiteral("PaperHeight"), DesignDocument::number(landscape ? k.width : k.height)}});
}

// Asks for an image file and stores its content in the template itself, so the file is not needed
// afterwards. Cancelling, or a file that cannot be decoded, leaves the present picture in place.
void PropertyTable::choosePicture()
{
    const QString file
        = QFileDialog::getOpenFileName(this,
                                       QStringLiteral("载入图片"),
                                       QString(),
                                       QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        emit message(QStringLiteral("无法读取图片“%1”").arg(file));
        return;
    }
    // Stored as the graphic's class name followed by the image file, as hex digits.
    QByteArray png;
    // The image is encoded again as PNG in memory, whatever format the file had, so the data
    // always fits the class name written in front of it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray cls("TPngImage");
    // One byte gives the length of the class name, followed by the name and the PNG data.
    // TPngImage has 9 characters, so the hex text starts with 09 and then 54506E67 for TPng. A
    // different name must still fit a length of one byte.
    const QByteArray data = char(cls.size()) + cls + png;
    commit(QStringLiteral("Picture.PropData"), QString::fromLatin1(data.toHex().toUpper()));
}

} // namespace Designer

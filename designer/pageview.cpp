/*
 * Draws one page of the report at a zoom and turns mouse and keyboard input into selections and
 * edits of the document. Geometry is held in template units; toWidget() and toUnits() convert to
 * and from widget pixels. A press decides what is dragged, moves change a working rectangle, and
 * the release writes the result to the document, whose changed signal then brings a repaint.
 * m_selection is the current item and m_selected the list of selected objects, which commands and
 * arrow keys work on.
 */
#include "pageview.h"

#include "chart.h"
#include "crosstab.h"
#include "memolayout.h"
#include "reportoutput.h"
#include "rtfcodec.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QTextDocument>

using namespace Report;

namespace Designer {

namespace {

// Template units per millimetre, 96 to the inch: paper 210 mm wide is about 793.7 units, and at
// zoom 1 one unit is one pixel.
constexpr double kUnitsPerMm = 96.0 / 25.4;
constexpr double kBorder = 24; // grey space around the paper, widget pixels
constexpr double kHandle = 6;
constexpr double kMinSize = 2; // template units

QString bandCaption(const ReportBand &band)
{
    QString text = band.name;
    if (!band.dataSet.isEmpty())
        text += QStringLiteral(": ") + band.dataSet;
    return text;
}

} // namespace

PageView::PageView(DesignDocument *document, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
{
    // Without tracking, move events arrive just while a button is down, and the cursor could not
    // change over edges and objects. Click focus lets the arrow keys reach keyPressEvent().
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // References are indexes, so an edit or an undo can leave them pointing past the end. Those
    // are dropped here, before the next paint or key press uses them; the current selection falls
    // back to the first page, or to none without pages. The widget's size is set again because the
    // paper may have changed.
    connect(m_document, &DesignDocument::changed, this, [this] {
        if (!m_document->contains(m_selection))
            m_selection = DesignRef{m_document->report().pages().isEmpty() ? -1 : 0};
        m_selected.removeIf([this](const DesignRef &r) { return !m_document->contains(r); });
        updateGeometry();
        adjustSize();
        update();
    });
}

void PageView::setPage(int page)
{
    m_page = page;
    adjustSize();
    update();
}

// Sets the selection without emitting selectionChanged, so a listener may call it from that
// signal. A page or band clears the list of selected objects, and an object outside the list
// replaces it.
void PageView::setSelection(const DesignRef &ref)
{
    // Choosing one of the selected objects keeps the others selected.
    if (!(ref.isObject() && m_selected.contains(ref)))
        m_selected = ref.isObject() ? QList<DesignRef>{ref} : QList<DesignRef>{};
    if (ref == m_selection)
        return;
    m_selection = ref;
    if (ref.page >= 0 && ref.page != m_page)
        setPage(ref.page);
    update();
}

// The first valid object becomes the current one, so the order of the list matters. Duplicates,
// bands and references that do not exist are left out; an empty result selects the page shown. The
// signal goes out even when the current object stays the same.
void PageView::setSelectedObjects(const QList<DesignRef> &objects)
{
    m_selected.clear();
    for (const DesignRef &r : objects) {
        if (r.isObject() && m_document->contains(r) && !m_selected.contains(r))
            m_selected.append(r);
    }
    const DesignRef primary = m_selected.isEmpty() ? DesignRef{m_page} : m_selected.first();
    m_selection = primary;
    emit selectionChanged(primary);
    update();
}

QRectF PageView::objectRect(const DesignRef &object) const
{
    if (!object.isObject() || !m_document->contains(object))
        return {};
    return m_document->report()
        .pages()
        .at(object.page)
        .bands.at(object.band)
        .objects.at(object.object)
        .rect;
}

// Makes one undo step for all objects. The group may lie inside another one, as in
// mouseReleaseEvent(), where a change of band belongs to the same step. Each rectangle must be
// relative to the band of its object.
void PageView::setObjectRects(const QList<QPair<DesignRef, QRectF>> &rects)
{
    m_document->beginGroup();
    for (const auto &[ref, r] : rects) {
        m_document->setAttributes(ref,
                                  {{QStringLiteral("Left"), DesignDocument::number(r.left())},
                                   {QStringLiteral("Top"), DesignDocument::number(r.top())},
                                   {QStringLiteral("Width"), DesignDocument::number(r.width())},
                                   {QStringLiteral("Height"), DesignDocument::number(r.height())}});
    }
    m_document->endGroup();
}

void PageView::setZoom(double zoom)
{
    m_zoom = qBound(0.25, zoom, 4.0);
    updateGeometry();
    adjustSize();
    update();
}

const ReportPage *PageView::currentPage() const
{
    const auto &pages = m_document->report().pages();
    return m_page >= 0 && m_page < pages.size() ? &pages.at(m_page) : nullptr;
}

// Paper plus the border on both sides: at zoom 1 a width of 210 mm gives 793.7 + 48, cut to 841
// pixels. adjustSize() takes its size from here, so the widget follows zoom and paper.
QSize PageView::sizeHint() const
{
    const ReportPage *p = currentPage();
    if (!p)
        return QSize(400, 300);
    return QSize(int(p->paperWidth * kUnitsPerMm * m_zoom + 2 * kBorder),
                 int(p->paperHeight * kUnitsPerMm * m_zoom + 2 * kBorder));
}

// Needs a current page, which is not checked here. Bands span the width between the side margins,
// and band.top counts from the top margin, not from the edge of the paper.
QRectF PageView::bandRect(const ReportBand &band) const
{
    const ReportPage *p = currentPage();
    const double width = (p->paperWidth - p->leftMargin - p->rightMargin) * kUnitsPerMm;
    return QRectF(
        p->leftMargin * kUnitsPerMm, p->topMargin * kUnitsPerMm + band.top, width, band.height);
}

QRectF PageView::unitRect(const DesignRef &ref) const
{
    const ReportPage *p = currentPage();
    if (!p || ref.page != m_page || !m_document->contains(ref) || ref.band < 0)
        return {};
    const ReportBand &band = p->bands.at(ref.band);
    const QRectF b = bandRect(band);
    if (ref.object < 0)
        return b;
    return band.objects.at(ref.object).rect.translated(b.topLeft());
}

QRectF PageView::widgetRect(const DesignRef &ref) const
{
    const QRectF r = unitRect(ref);
    // QRectF::isNull() looks at width and height alone, so the corner is tested too: a point-sized
    // object away from the origin still counts. Without the test, an empty result would turn into
    // a point at the corner of the paper.
    return r.isNull() && r.topLeft().isNull() ? QRectF() : toWidget(r);
}

// The inverse of toWidget(): at zoom 2 the widget point (124, 24) is (50, 0) on the paper.
QPointF PageView::toUnits(const QPointF &p) const
{
    return (p - QPointF(kBorder, kBorder)) / m_zoom;
}

QRectF PageView::toWidget(const QRectF &r) const
{
    return QRectF(r.topLeft() * m_zoom + QPointF(kBorder, kBorder), r.size() * m_zoom);
}

// Nine squares centred on the corners, the edge middles and the centre. Callers skip index 4, the
// centre, and mousePressEvent() has a table of edges in the same order, so the two must change
// together.
QList<QRectF> PageView::handles(const QRectF &r) const
{
    QList<QRectF> out;
    const double xs[] = {r.left(), r.center().x(), r.right()};
    const double ys[] = {r.top(), r.center().y(), r.bottom()};
    for (double y : ys) {
        for (double x : xs)
            out.append(QRectF(x - kHandle / 2, y - kHandle / 2, kHandle, kHandle));
    }
    return out; // row by row: top left, top, top right, left, centre, right, bottom left, ...
}

// Takes template units. All objects are tried before any band, because an object may reach out
// over a neighbouring band. A point that hits neither, even outside the paper, gives the page.
DesignRef PageView::hit(const QPointF &u) const
{
    const ReportPage *p = currentPage();
    if (!p)
        return {};
    // Objects drawn last lie on top, so they are hit first.
    for (int b = int(p->bands.size()) - 1; b >= 0; --b) {
        const QRectF br = bandRect(p->bands.at(b));
        const auto &objects = p->bands.at(b).objects;
        for (int o = int(objects.size()) - 1; o >= 0; --o) {
            // Normalized first, so that the adjustment below grows a rectangle with negative width
            // or height too instead of shrinking it.
            QRectF r = objects.at(o).rect.translated(br.topLeft()).normalized();
            r.adjust(-2, -2, 2, 2); // lines have no area
            if (r.contains(u))
                return {m_page, b, o};
        }
    }
    for (int b = int(p->bands.size()) - 1; b >= 0; --b) {
        if (bandRect(p->bands.at(b)).adjusted(0, 0, 0, 3).contains(u))
            return {m_page, b};
    }
    return {m_page};
}

// Collects the page as render items in template units and has ReportOutput paint them together. A
// case that ends in break fills the item that is appended after the switch; one that ends in
// continue has added its items itself or has nothing to show. The outline is noted before the
// switch and so is drawn in either case.
void PageView::paintObjects(QPainter &painter) const
{
    const ReportPage *p = currentPage();
    RenderedPage page;
    QList<QRectF> outlines;
    for (const ReportBand &band : p->bands) {
        const QPointF origin = bandRect(band).topLeft();
        for (const ReportObject &o : band.objects) {
            const QRectF r = o.rect.translated(origin);
            outlines.append(r);
            RenderedItem it;
            it.object = o.name;
            it.rect = r;
            switch (o.kind) {
            case ReportObject::Memo: {
                const TextFont font = TextFont::from(o.font);
                const TextBlock block = layoutText(
                    o.text, font, o.rect.width() - 2 * o.gapX, o.wordWrap, o.lineSpacing);
                emitMemo(o, block, font, r, &page.items);
                continue;
            }
            case ReportObject::Line:
                it.kind = RenderedItem::Line;
                it.color = o.frameColor.isValid() ? o.frameColor : QColor(Qt::black);
                it.penWidth = o.frameWidth;
                break;
            case ReportObject::Shape:
                it.kind = o.ellipse ? RenderedItem::Ellipse : RenderedItem::Rect;
                it.color = o.frameColor.isValid() ? o.frameColor : QColor(Qt::black);
                it.fill = o.fill;
                it.penWidth = o.frameWidth;
                break;
            case ReportObject::Picture:
                if (o.image.isNull())
                    continue;
                it.kind = RenderedItem::Image;
                it.image = o.image;
                it.rect = pictureRect(o, o.image.size(), r);
                break;
            case ReportObject::CheckBox:
                emitCheckBox(o, o.checked, r, &page.items);
                continue;
            case ReportObject::CrossTab: {
                // The table's shape, with the field names in place of the data, inside the box:
                // what runs past it is cut at its edges.
                QList<RenderedItem> table;
                emitCrossTable(
                    o, CrossTable::sample(o), TextFont::from(o.font), r.topLeft(), &table);
                for (RenderedItem &cell : table) {
                    // Lines are clamped rather than tested, since QRectF::contains() and
                    // intersects() are false for a rectangle without area. In a box from 0 to 100,
                    // a line from 80 to 130 becomes 80 to 100.
                    if (cell.kind == RenderedItem::Line) {
                        const QPointF a(qBound(r.left(), cell.rect.left(), r.right()),
                                        qBound(r.top(), cell.rect.top(), r.bottom()));
                        const QPointF b(qBound(r.left(), cell.rect.right(), r.right()),
                                        qBound(r.top(), cell.rect.bottom(), r.bottom()));
                        cell.rect = QRectF(a, b);
                    } else if (!r.contains(cell.rect)) {
                        if (!r.intersects(cell.rect))
                            continue;
                        cell.clip = r;
                    }
                    page.items.append(std::move(cell));
                }
                continue;
            }
            case ReportObject::Chart: {
                // The chart's shape: one point per series, its category field as the label.
                QList<ChartPoints> sample;
                for (const ChartSeries &s : o.series)
                    sample.append({s.type, s.yField, {s.xField}, {1}});
                emitChart(o, sample, TextFont::from(o.font), r, &page.items);
                continue;
            }
            case ReportObject::Gradient:
                it.kind = RenderedItem::Image;
                it.image = gradientImage(o, r.size());
                break;
            case ReportObject::Barcode:
            case ReportObject::Barcode2D:
                // The expression is not evaluated here: the bars show the object's own data.
                emitBarcode(o,
                            o.text.isEmpty() ? QStringLiteral("12345678") : o.text,
                            TextFont::from(o.font),
                            r,
                            &page.items);
                continue;
            case ReportObject::RichText: {
                // Empty or unreadable RTF leaves just the dotted outline. The item shares
                // ownership of the document, which must live until paintPage() draws it.
                auto doc = std::make_shared<QTextDocument>();
                if (o.rtf.isEmpty() || !RtfCodec::toDocument(o.rtf, doc.get()))
                    continue;
                it.kind = RenderedItem::RichText;
                it.document = doc;
                break;
            }
            }
            page.items.append(it);
        }
    }
    painter.save();
    // paintPage() gets the border as a translation. The outlines drawn after restore() do without
    // it, as toWidget() adds the border itself.
    painter.translate(kBorder, kBorder);
    ReportOutput::paintPage(painter, page, m_zoom);
    painter.restore();
    // Every object shows its extent, also one without frame or content.
    painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF &r : outlines)
        painter.drawRect(toWidget(r));
    paintForeignObjects(painter);
}

// The node of a ReportObject is the index of its element among the children of the band's element.
// Child elements whose index no object claims are the ones drawn here.
void PageView::paintForeignObjects(QPainter &painter) const
{
    // Objects of kinds this designer does not edit are kept in the file; they show as hatched
    // boxes with their kind so that nothing is placed over them unawares.
    const ReportPage *p = currentPage();
    painter.setFont(QFont(font().family(), 7));
    for (int b = 0; b < p->bands.size(); ++b) {
        const ReportBand &band = p->bands.at(b);
        const XmlNode *node = m_document->node({m_page, b});
        QSet<int> known;
        for (const ReportObject &o : band.objects)
            known.insert(o.node);
        const QPointF origin = bandRect(band).topLeft();
        for (int i = 0; i < node->children.size(); ++i) {
            const XmlNode &c = node->children.at(i);
            if (c.isText() || known.contains(i))
                continue;
            const QRectF r
                = toWidget(QRectF(ReportTemplate::toNumber(c.attribute(QStringLiteral("Left"))),
                                  ReportTemplate::toNumber(c.attribute(QStringLiteral("Top"))),
                                  ReportTemplate::toNumber(c.attribute(QStringLiteral("Width"))),
                                  ReportTemplate::toNumber(c.attribute(QStringLiteral("Height"))))
                               .translated(origin));
            painter.setPen(QColor(150, 150, 150));
            painter.setBrush(QBrush(QColor(190, 190, 190), Qt::BDiagPattern));
            painter.drawRect(r);
            painter.setPen(QColor(90, 90, 90));
            painter.drawText(r.adjusted(2, 1, -2, -1),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             c.name + QLatin1Char(' ') + c.attribute(QStringLiteral("Name")));
        }
    }
    painter.setBrush(Qt::NoBrush);
}

// Paints from back to front: paper, margins, bands with captions, objects, selection. While a drag
// is under way the selection frames come from the drag's rectangles, because the document stays
// unchanged until the release.
void PageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    const ReportPage *p = currentPage();
    if (!p)
        return;
    const QRectF paper
        = toWidget(QRectF(0, 0, p->paperWidth * kUnitsPerMm, p->paperHeight * kUnitsPerMm));
    painter.fillRect(paper.translated(3, 3), QColor(70, 70, 70));
    painter.fillRect(paper, Qt::white);
    const QRectF area
        = toWidget(QRectF(p->leftMargin * kUnitsPerMm,
                          p->topMargin * kUnitsPerMm,
                          (p->paperWidth - p->leftMargin - p->rightMargin) * kUnitsPerMm,
                          (p->paperHeight - p->topMargin - p->bottomMargin) * kUnitsPerMm));
    painter.setPen(QPen(QColor(190, 190, 190), 1, Qt::DashLine));
    painter.drawRect(area);

    QFont captionFont = font();
    captionFont.setPointSizeF(7.5);
    const QFontMetricsF fm(captionFont);
    QList<QRectF> bandRects;
    for (const ReportBand &band : p->bands)
        bandRects.append(toWidget(bandRect(band)));
    for (int i = 0; i < bandRects.size(); ++i) {
        const QRectF &r = bandRects.at(i);
        painter.fillRect(r, QColor(235, 242, 252));
        painter.setPen(QColor(120, 150, 200));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        // The caption stands in the gap above its band; where another band fills that gap, it
        // stands inside its own band, under its objects.
        QRectF caption(r.left(), r.top() - fm.height(), r.width(), fm.height());
        for (const QRectF &other : std::as_const(bandRects)) {
            if (other != r && other.intersects(caption))
                caption.moveTop(r.top());
        }
        painter.setFont(captionFont);
        painter.setPen(QColor(60, 90, 150));
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, bandCaption(p->bands.at(i)));
    }
    paintObjects(painter);

    QRectF selected = m_drag.isValid() ? toWidget(m_dragRect) : widgetRect(m_selection);
    painter.setPen(QPen(QColor(0, 90, 220), 1));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < m_selected.size(); ++i) {
        if (m_selected.at(i) == m_selection || m_selected.at(i).page != m_page)
            continue;
        // The other selected objects follow the dragged one: when its left goes from 10 to 25,
        // each shifts by 15. m_dragStarts has the order that m_selected had at the press.
        const QRectF r
            = m_drag.isValid() && i < m_dragStarts.size() ? toWidget(
                  m_dragStarts.at(i).translated(m_dragRect.topLeft() - m_startRect.topLeft()))
                                                          : widgetRect(m_selected.at(i));
        painter.drawRect(r);
    }
    if (m_rubber) {
        painter.setPen(QPen(QColor(0, 90, 220), 1, Qt::DashLine));
        painter.drawRect(toWidget(m_rubberRect.normalized()));
    }
    if (m_selection.isBand() || m_selection.isObject()) {
        painter.setPen(QPen(QColor(0, 90, 220), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selected);
        if (m_selection.isObject() && m_selected.size() <= 1) {
            painter.setBrush(QColor(0, 90, 220));
            const auto hs = handles(selected);
            for (int i = 0; i < hs.size(); ++i) {
                if (i != 4)
                    painter.drawRect(hs.at(i));
            }
        }
    }
}

void PageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    const bool toggle = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    m_edges = None;
    // Handles are tested before hit(), because they reach outside the object and may lie over
    // another one, which would be picked instead.
    if (!toggle && m_selection.isObject() && m_selection.page == m_page && m_selected.size() <= 1) {
        static const int edges[] = {
            Left | Top, Top, Right | Top, Left, Move, Right, Left | Bottom, Bottom, Right | Bottom};
        const auto hs = handles(widgetRect(m_selection));
        // The loop has no break, so where handles overlap the last match wins. On a flat
        // horizontal line the three rows coincide and the bottom one is taken.
        for (int i = 0; i < hs.size(); ++i) {
            if (i != 4 && hs.at(i).adjusted(-2, -2, 2, 2).contains(at))
                m_edges = edges[i];
        }
    }
    DesignRef target = m_selection;
    if (m_edges == None) {
        target = hit(toUnits(at));
        const QRectF wr = widgetRect(target);
        if (toggle && target.isObject()) {
            // Ctrl+click or Shift+click adds an object to the selection or takes it out.
            QList<DesignRef> objects = m_selected;
            // A newly added object goes to the front, as setSelectedObjects() makes the first one
            // current. No drag starts from such a click.
            if (objects.contains(target))
                objects.removeAll(target);
            else
                objects.prepend(target);
            setSelectedObjects(objects);
            return;
        }
        if (target.isObject()) {
            m_edges = Move;
            if (!m_selected.contains(target))
                m_selected = {target};
        } else if (target.isBand() && qAbs(at.y() - wr.bottom()) <= 3) {
            m_edges = Bottom;
            m_selected.clear();
        } else {
            // On a band or the page outside any object: a rectangle selects what it touches.
            m_rubber = true;
            m_rubberRect = QRectF(toUnits(at), QSizeF(0, 0));
            m_selected.clear();
        }
    }
    // m_selected is already settled here: a listener may call setSelection() from the signal, and
    // for an object that keeps the list just when it contains the target.
    if (!(target == m_selection)) {
        m_selection = target;
        emit selectionChanged(target);
    }
    // The state at the press is kept for the whole drag: each move is computed from m_startRect,
    // and the release compares with it to see whether anything changed.
    if (m_edges != None) {
        m_drag = target;
        m_pressAt = at;
        m_dragRect = unitRect(target);
        m_startRect = m_dragRect;
        m_dragStarts.clear();
        for (const DesignRef &r : m_selected)
            m_dragStarts.append(unitRect(r));
    }
    update();
}

void PageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_rubber) {
        m_rubberRect.setBottomRight(toUnits(event->position()));
        update();
        return;
    }
    if (!m_drag.isValid()) {
        const DesignRef over = hit(toUnits(event->position()));
        const bool edge
            = over.isBand() && qAbs(event->position().y() - widgetRect(over).bottom()) <= 3;
        setCursor(edge ? Qt::SizeVerCursor : over.isObject() ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    // The distance is measured from the press, not from the last event, so rounding does not add
    // up. Shifts are whole units: 31 pixels at zoom 2 are 15.5 units, rounded to 16.
    const QPointF d = (event->position() - m_pressAt) / m_zoom;
    const double dx = qRound(d.x());
    const double dy = qRound(d.y());
    QRectF r = m_startRect;
    if (m_edges == Move) {
        r.translate(dx, dy);
    } else {
        // A line may be flat, anything else keeps a small size.
        const bool line = m_document->report()
                                  .pages()
                                  .at(m_drag.page)
                                  .bands.at(m_drag.band)
                                  .objects.value(m_drag.object)
                                  .kind
                              == ReportObject::Line
                          && m_drag.isObject();
        // For a band the object index is -1: value() then returns a default object, and the
        // isObject() test keeps the kind of that one from counting as a line.
        const double min = line ? 0 : kMinSize;
        // An edge stops short of the opposite one instead of crossing it: with left 10, right 50
        // and a minimum of 2, a shift of 60 gives min(70, 48) = 48.
        if (m_edges & Left)
            r.setLeft(qMin(r.left() + dx, r.right() - min));
        if (m_edges & Right)
            r.setRight(qMax(r.right() + dx, r.left() + min));
        if (m_edges & Top)
            r.setTop(qMin(r.top() + dy, r.bottom() - min));
        if (m_edges & Bottom)
            r.setBottom(qMax(r.bottom() + dy, r.top() + min));
    }
    m_dragRect = r;
    update();
}

void PageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_rubber) {
        m_rubber = false;
        const QRectF area = m_rubberRect.normalized();
        QList<DesignRef> objects;
        const ReportPage *p = currentPage();
        // A rectangle whose width and height add up to 2 units or less counts as a click and
        // selects no objects. p is tested in the condition because there may be no current page.
        for (int b = 0; p && area.width() + area.height() > 2 && b < p->bands.size(); ++b) {
            for (int o = 0; o < p->bands.at(b).objects.size(); ++o) {
                const DesignRef ref{m_page, b, o};
                // Grown by 1 on each side, as a flat line has no area and intersects() would miss
                // it.
                if (unitRect(ref).normalized().adjusted(-1, -1, 1, 1).intersects(area))
                    objects.append(ref);
            }
        }
        if (!objects.isEmpty())
            setSelectedObjects(objects);
        update();
        return;
    }
    if (!m_drag.isValid())
        return;
    const DesignRef ref = m_drag;
    const QRectF r = m_dragRect;
    // The drag ends before the document changes, so that repaints show the stored rectangles again
    // and not the working one.
    m_drag = DesignRef();
    // A press without movement writes nothing, so a plain click does not count as a change of the
    // report.
    if (r == m_startRect) {
        update();
        return;
    }
    if (ref.isBand()) {
        m_document->setAttribute(ref, QStringLiteral("Height"), DesignDocument::number(r.height()));
        return;
    }
    if (m_selected.size() > 1) {
        // Several objects move by the same distance and stay in their bands.
        const QPointF shift = r.topLeft() - m_startRect.topLeft();
        QList<QPair<DesignRef, QRectF>> rects;
        for (const DesignRef &s : m_selected)
            rects.append({s, objectRect(s).translated(shift)});
        setObjectRects(rects);
        return;
    }
    // An object dropped with its centre on another band goes into that band.
    DesignRef target = ref;
    const ReportPage *p = currentPage();
    for (int b = 0; m_edges == Move && b < p->bands.size(); ++b) {
        if (b != ref.band && bandRect(p->bands.at(b)).contains(r.center()))
            target = DesignRef{ref.page, b, ref.object};
    }
    // The drag's rectangle is relative to the paper, the stored one to the band: a top of 150 over
    // a band that starts at 130 is written as 20. Both are worked out before moveToBand(), which
    // changes the report that p points into.
    const QPointF origin = unitRect({ref.page, target.band}).topLeft();
    const QRectF local = r.translated(-origin);
    m_document->beginGroup();
    if (target.band != ref.band) {
        // The change of band comes first, as setObjectRects() needs the new reference. The
        // selection is set by hand because the old indexes may now name another object; after that
        // the listeners are told.
        target = m_document->moveToBand(ref, target.band);
        m_selection = target;
        m_selected = {target};
        emit selectionChanged(target);
    }
    setObjectRects({{target, local}});
    m_document->endGroup();
}

// Arrow keys move the selected objects by one unit, or with Shift change their width or height by
// one while the top left corner stays. Other keys go on to QWidget. Each press is written in one
// undo step.
void PageView::keyPressEvent(QKeyEvent *event)
{
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = QPointF(-1, 0);
        break;
    case Qt::Key_Right:
        step = QPointF(1, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -1);
        break;
    case Qt::Key_Down:
        step = QPointF(0, 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_selected.isEmpty())
        return;
    QList<QPair<DesignRef, QRectF>> rects;
    for (const DesignRef &ref : m_selected) {
        // This reference points into the report, so it is used up before setObjectRects() makes
        // the document read the report again.
        const ReportObject &o
            = m_document->report().pages().at(ref.page).bands.at(ref.band).objects.at(ref.object);
        QRectF r = o.rect;
        if (event->modifiers() & Qt::ShiftModifier) {
            const double min = o.kind == ReportObject::Line ? 0 : kMinSize;
            r.setWidth(qMax(min, r.width() + step.x()));
            r.setHeight(qMax(min, r.height() + step.y()));
        } else {
            r.translate(step);
        }
        rects.append({ref, r});
    }
    setObjectRects(rects);
}

} // namespace Designer

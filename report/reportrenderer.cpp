/*
 * Turns a compiled report template into pages of positioned items and hands each finished page to
 * a sink. The outer render compiles the engine and runs it, twice when the page total is needed
 * first. A run walks the template's pages, their master bands, and for each master row its groups
 * and detail bands; printBand measures a band, moves or splits it at the page end and adds its
 * items to the current page. These steps share the dataset cursors, the vertical position m_y and
 * the running totals, so a row's cursor must be set and its totals updated before its band is laid
 * out, because expressions are evaluated during layout.
 */
#include "reportrenderer.h"

#include "chart.h"
#include "crosstab.h"
#include "reportengine.h"
#include "valueformat.h"

#include <QTextDocument>

namespace Report {

namespace ReportEngine {

// Falls back to plain text whenever the display kind, the format or the value does not fit one of
// the formatted cases, so an odd value still prints.
QString Engine::formatValue(const ReportObject &o, const QVariant &v) const
{
    const bool numeric = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int
                         || v.typeId() == QMetaType::LongLong;
    // The variant's own type decides here, so the text "0" is still printed even though the
    // fkNumeric case below accepts text that parses as a number.
    if (o.hideZeros && numeric && v.toDouble() == 0)
        return {};
    if (o.displayKind == QLatin1String("fkNumeric") && !o.displayFormat.isEmpty()) {
        bool ok = numeric;
        if (!ok)
            v.toString().toDouble(&ok);
        // Text that parses counts as a number: "12.5" gets the format, while "n/a" leaves ok false
        // and prints as it is.
        if (ok) {
            if (o.displayFormat.contains(QLatin1Char('%')))
                return ValueFormat::formatPrintf(o.displayFormat, v);
            return ValueFormat::formatFloat(o.displayFormat, Expression::toNumber(v));
        }
    } else if (o.displayKind == QLatin1String("fkDateTime") && !o.displayFormat.isEmpty()) {
        QDateTime dt;
        // A plain date is taken at the start of its day; a value of another type leaves dt invalid
        // and prints as plain text.
        if (v.typeId() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        if (dt.isValid())
            return ValueFormat::formatDateTime(o.displayFormat, dt);
    } else if (o.displayKind == QLatin1String("fkBoolean") && !o.displayFormat.isEmpty()) {
        const QStringList parts = o.displayFormat.split(QLatin1Char(','));
        // The text for false comes first: with the format "No,Yes" a true value prints "Yes". A
        // format that does not split into exactly two parts is ignored.
        if (parts.size() == 2)
            return Expression::toBool(v) ? parts.at(1) : parts.at(0);
    }
    return Expression::toText(v);
}

// Each expression is formatted by itself and then joined with the literals, using the rows the
// cursors stand on at the time of the call. Barcodes take their content from here too.
QString Engine::memoText(const CObject &o) const
{
    QString text;
    for (const Segment &s : o.segments)
        text += s.expr ? formatValue(*o.src, Expression::evaluate(*s.expr, m_env)) : s.literal;
    return text;
}

// Measures the band's objects, pushes them down where objects above have grown, settles the band
// height and only then emits items, since each step needs the result of the one before.
// Coordinates stay relative to the band's top left corner and nothing reaches the page, so
// printBand can lay a band out again after a page change.
double Engine::layoutBand(const CBand &band, QList<RenderedItem> *items)
{
    struct Prepared
    {
        const CObject *o;
        TextFont font;
        TextBlock block;
        // Starts as the template's top and moves down when objects above grow; the template object
        // itself is not changed.
        double top;
        double height;
        QList<RenderedItem> items; // cross-tab: its cells, from its top left corner
    };
    QList<Prepared> prepared;
    prepared.reserve(band.objects.size());
    for (const CObject &co : band.objects) {
        const ReportObject &o = *co.src;
        Prepared p{&co, co.font, {}, o.rect.top(), o.rect.height(), {}};
        if (o.kind == ReportObject::Memo) {
            // A value wider than its box wraps where the box has room, else its type shrinks to
            // half at most (fitText).
            const bool grows = band.src->stretched && o.stretch != ReportObject::NoStretch;
            p.block = fitText(o, memoText(co), &p.font, o.rect, grows);
            // Memos change height only in a band that stretches.
            if (band.src->stretched && o.stretch == ReportObject::ActualHeight)
                p.height = p.block.height + 2 * o.gapY;
            else if (band.src->stretched && o.stretch == ReportObject::MaxHeight)
                p.height = qMax(o.rect.height(), p.block.height + 2 * o.gapY);
        } else if (o.kind == ReportObject::CrossTab) {
            // The table takes the room its rows need, whether the band stretches or not.
            static const TableDataset none({});
            // A cross-tab without a dataset is built from the empty table above, so it still goes
            // through the same layout.
            const ReportDataset *ds = co.slot >= 0 ? m_slots.at(co.slot) : nullptr;
            const int rows = int(o.rowFields.size());
            const int columns = int(o.columnFields.size());
            // The compiled fields hold the row fields first, then the column fields, then the
            // value field. With two row fields and one column field, indexes 0 and 1 are rows, 2
            // is the column and 3 the value.
            const CrossTable table
                = CrossTable::build(ds ? *ds : none,
                                    {co.fields.mid(0, rows), o.rowTotals},
                                    {co.fields.mid(rows, columns), o.columnTotals},
                                    co.fields.last(),
                                    o.rowFields);
            // The cells are emitted at the origin because the table's final top is not known until
            // the shifting below is done; they are moved when the band is emitted.
            p.height = emitCrossTable(o, table, co.font, QPointF(0, 0), &p.items).height();
        } else if (o.kind == ReportObject::RichText && co.rich && band.src->stretched
                   && o.stretch != ReportObject::NoStretch) {
            // Measured once and kept, a negative value meaning not measured yet, so that later
            // rows do not lay the same document out again.
            if (co.richHeight < 0)
                co.richHeight = documentHeight(*co.rich, o.rect.width());
            p.height = o.stretch == ReportObject::ActualHeight
                           ? co.richHeight
                           : qMax(o.rect.height(), co.richHeight);
        }
        prepared.append(p);
    }
    double height = band.src->height;
    if (band.src->stretched) {
        // An object moves down by the growth of the objects above it that overlap it
        // horizontally, so that rows of memos do not run into each other.
        QList<Prepared *> byTop;
        // These pointers lead into prepared, which must not gain or lose elements from here on.
        for (Prepared &p : prepared)
            byTop.append(&p);
        // Going from top to bottom makes the top of an upper object final before the objects below
        // it are measured against it. Objects at the same top keep their template order.
        std::stable_sort(byTop.begin(), byTop.end(), [](const Prepared *x, const Prepared *y) {
            return x->o->src->rect.top() < y->o->src->rect.top();
        });
        for (Prepared *bp : byTop) {
            Prepared &b = *bp;
            const QRectF &rb = b.o->src->rect;
            if (!b.o->src->shift)
                continue;
            for (const Prepared *ap : byTop) {
                const Prepared &a = *ap;
                const QRectF &ra = a.o->src->rect;
                // A memo at top 0 that grows from 10 to 25 has a growth of 15, so an object below
                // it at 12 moves to 27; had the memo itself moved down by 5, the object would land
                // at 32. The largest push counts, not the sum, and an object that shrinks pulls
                // nothing up.
                const double growth = a.height - ra.height();
                if (&a != &b && growth > 0 && ra.bottom() <= rb.top() + 0.01
                    && ra.left() < rb.right() && rb.left() < ra.right())
                    b.top = qMax(b.top, rb.top() + (a.top - ra.top()) + growth);
            }
        }
        // The template height is the lower bound: a stretching band grows to its lowest object but
        // does not shrink.
        for (const Prepared &p : prepared)
            height = qMax(height, p.top + p.height);
    }
    for (const Prepared &p : prepared) {
        if (p.o->src->kind == ReportObject::CrossTab)
            height = qMax(height, p.top + p.height);
    }
    for (Prepared &p : prepared) {
        const ReportObject &o = *p.o->src;
        // Once the band height is known, these objects reach down to its bottom: in a band grown
        // to 40, one that starts at 5 becomes 35 high. This has to wait until the height is final.
        if ((o.kind == ReportObject::Memo || o.kind == ReportObject::RichText)
            && o.stretch == ReportObject::MaxHeight && band.src->stretched)
            p.height = qMax(p.height, height - p.top);
        const QRectF r(o.rect.left(), p.top, o.rect.width(), p.height);
        switch (o.kind) {
        case ReportObject::Memo:
            emitMemo(o, p.block, p.font, r, items);
            break;
        case ReportObject::Line: {
            RenderedItem it;
            it.kind = RenderedItem::Line;
            it.object = o.name;
            it.rect = o.rect.translated(0, p.top - o.rect.top());
            it.color = o.frameColor.isValid() ? o.frameColor : QColor(Qt::black);
            it.penWidth = o.frameWidth;
            items->append(it);
            break;
        }
        case ReportObject::Shape: {
            RenderedItem it;
            it.kind = o.ellipse ? RenderedItem::Ellipse : RenderedItem::Rect;
            it.object = o.name;
            it.rect = r;
            it.color = o.frameColor.isValid() ? o.frameColor : QColor(Qt::black);
            it.fill = o.fill;
            it.penWidth = o.frameWidth;
            items->append(it);
            break;
        }
        case ReportObject::Picture: {
            // A picture bound to a field shows the image stored in the row.
            const QImage image
                = p.o->segments.isEmpty()
                      ? o.image
                      : ReportTemplate::pictureFrom(
                          Expression::evaluate(*p.o->segments.first().expr, m_env).toByteArray());
            if (!image.isNull()) {
                RenderedItem it;
                it.kind = RenderedItem::Image;
                it.object = o.name;
                it.image = image;
                it.rect = pictureRect(o, image.size(), r);
                items->append(it);
            }
            break;
        }
        case ReportObject::CheckBox:
            emitCheckBox(o,
                         p.o->segments.isEmpty() ? o.checked
                                                 : Expression::toBool(Expression::evaluate(
                                                     *p.o->segments.first().expr, m_env)),
                         r,
                         items);
            break;
        case ReportObject::CrossTab:
            for (RenderedItem it : p.items) {
                // Rectangle, box, baseline and clip each hold their own coordinates, so they must
                // move together or a cell's text would part from its frame.
                it.rect.translate(r.topLeft());
                it.box.translate(r.topLeft());
                it.baseline += r.top();
                if (!it.clip.isNull())
                    it.clip.translate(r.topLeft());
                items->append(std::move(it));
            }
            break;
        case ReportObject::Chart: {
            QList<ChartPoints> series;
            for (int i = 0; i < o.series.size(); ++i) {
                // The chart's fields come in pairs, labels at 2 * i and values at 2 * i + 1, so
                // the second series reads fields 2 and 3. Rows are read straight from the dataset,
                // whatever row its cursor is on, and a series without a dataset is kept with no
                // points.
                const int slot = p.o->seriesSlots.at(i);
                const ReportDataset *ds = slot >= 0 ? m_slots.at(slot) : nullptr;
                ChartPoints points{o.series.at(i).type, o.series.at(i).yField, {}, {}};
                for (int row = 0; ds && row < ds->rowCount(); ++row) {
                    points.labels.append(Expression::toText(ds->value(row, p.o->fields.at(2 * i))));
                    points.values.append(
                        Expression::toNumber(ds->value(row, p.o->fields.at(2 * i + 1))));
                }
                series.append(points);
            }
            emitChart(o, series, p.o->font, r, items);
            break;
        }
        case ReportObject::Gradient: {
            RenderedItem it;
            it.kind = RenderedItem::Image;
            it.object = o.name;
            it.image = gradientImage(o, r.size());
            it.rect = r;
            items->append(it);
            break;
        }
        case ReportObject::Barcode:
        case ReportObject::Barcode2D:
            emitBarcode(o, memoText(*p.o), p.o->font, r, items);
            break;
        case ReportObject::RichText:
            if (p.o->rich) {
                RenderedItem it;
                it.kind = RenderedItem::RichText;
                it.object = o.name;
                it.rect = r;
                it.document = p.o->rich;
                it.text = p.o->rich->toPlainText();
                items->append(it);
            }
            break;
        }
    }
    return height;
}

namespace {

// The kinds that must stay in one piece at a page break. Lines, rectangles and rich text are
// missing here because splitItems can divide them.
bool unbreakable(const RenderedItem &it)
{
    return it.kind == RenderedItem::Text || it.kind == RenderedItem::Image
           || it.kind == RenderedItem::Barcode || it.kind == RenderedItem::Ellipse;
}

// Where a band that does not fit is cut: at most avail down, and above every text line, image
// and barcode that the cut would go through. When even the first of them is taller than the
// room left, the cut goes through it.
double splitPoint(const QList<RenderedItem> &items, double avail)
{
    double cut = avail;
    // Lifting the cut above one item may put it through another, so the search repeats until
    // nothing moves. With 100 of room and items at 90 to 110 and 80 to 95, the cut goes to 90 and
    // then to 80. It ends because the cut only moves up.
    for (bool moved = true; moved;) {
        moved = false;
        for (const RenderedItem &it : items) {
            if (unbreakable(it) && it.rect.top() < cut - 0.01 && it.rect.bottom() > cut + 0.01) {
                cut = it.rect.top();
                moved = true;
            }
        }
    }
    // A cut near the top would leave almost nothing on this page, and the splitting loop in
    // printBand would make no headway; the whole room is used instead.
    return cut > 0.5 ? cut : avail;
}

// Moves what lies below cut into rest, shifted up by cut; frames, lines and rich text that
// cross the cut are divided between both parts.
void splitItems(QList<RenderedItem> *items, double cut, QList<RenderedItem> *rest)
{
    QList<RenderedItem> above;
    for (RenderedItem &it : *items) {
        // Normalized because a line's rectangle may run upwards or to the left, which would swap
        // the top and bottom compared here.
        const QRectF r = it.rect.normalized();
        if (r.bottom() <= cut + 0.01 && (!unbreakable(it) || r.top() < cut)) {
            above.append(std::move(it));
            continue;
        }
        if (r.top() >= cut - 0.01 || unbreakable(it)) {
            // The cut becomes the top of the remaining part: with a cut at 60, an item at 75 goes
            // on at 15.
            it.rect.translate(0, -cut);
            it.baseline -= cut;
            it.box.translate(0, -cut);
            if (!it.clip.isNull())
                it.clip.translate(0, -cut);
            rest->append(std::move(it));
            continue;
        }
        RenderedItem lower = it;
        if (it.kind == RenderedItem::Line) {
            // A vertical line crossing the cut: one piece on each side.
            const double x1 = it.rect.left();
            const double x2 = it.rect.right();
            it.rect = QRectF(QPointF(x1, r.top()), QPointF(x2, cut));
            lower.rect = QRectF(QPointF(x1, 0), QPointF(x2, r.bottom() - cut));
        } else {
            it.rect = QRectF(r.left(), r.top(), r.width(), cut - r.top());
            lower.rect = QRectF(r.left(), 0, r.width(), r.bottom() - cut);
            // Records how much of the document the parts above have shown, and adds up over
            // several splits: parts of 100 and then 150 make the third start at 250. The upper
            // part's rectangle must already be shortened when its height is read here.
            lower.documentTop = it.documentTop + it.rect.height();
        }
        above.append(std::move(it));
        rest->append(std::move(lower));
    }
    *items = std::move(above);
}

} // namespace

// Moves the items from band to page coordinates and empties the list. The position m_y stays as it
// was; the caller advances it.
void Engine::placeItems(QList<RenderedItem> &items)
{
    const double x = m_left + m_xShift;
    for (RenderedItem &it : items) {
        it.rect.translate(x, m_y);
        it.box.translate(x, m_y);
        if (!it.clip.isNull())
            it.clip.translate(x, m_y);
        it.baseline += m_y;
        m_current.items.append(std::move(it));
    }
    items.clear();
}

// Lays a band out at m_y, breaking to a new column or page as needed, then resets the totals the
// band shows and prints its child band. A negative index means that the template has no such band,
// so callers pass theirs unchecked. Fixed bands do not break: startPage and endPage print them,
// and a break there would start yet another page.
void Engine::printBand(int index, bool fixed, int childDepth)
{
    // Child bands may name each other in a circle; a short chain is all a layout needs.
    if (index < 0 || childDepth > 16)
        return;
    CBand &band = m_page->bands[index];
    // A hidden band returns before its totals are reset and before its child band is reached.
    if (!band.src->visible)
        return;
    // At the very start of the body no new page is taken, as that would leave a page without rows
    // behind.
    if (!fixed && band.src->startNewPage && m_y > m_bodyStart) {
        // The row was already added to the totals by accumulate, so it is taken out before newPage
        // prints the old page's footer and put back for the new page.
        withhold(index, -1);
        newPage();
        withhold(index, 1);
    }
    QList<RenderedItem> items;
    double h = layoutBand(band, &items);
    // A row that does not fit the room left moves once, to the next column or page, where it
    // fits whole; one that no column holds, or one below nothing but headers, starts where it
    // is and splits, so that no page holds headers only.
    if (!fixed && !band.src->allowSplit && m_y + h > m_bottom + 0.01 && m_y > m_columnTop
        && m_columnHasRows && h <= m_bottom - m_columnTop + 0.01) {
        // The row moves to the next column or page, so the totals of this page's footer leave
        // it out.
        withhold(index, -1);
        nextColumnOrPage();
        withhold(index, 1);
        // Page numbers and page totals may have changed with the page.
        items.clear();
        h = layoutBand(band, &items);
    }
    // A band taller than the room left is split: what fits stays, the rest goes on.
    while (!fixed && m_y + h > m_bottom + 0.01 && m_bottom - m_y > 1) {
        // A band 250 high with 100 of room and nothing in the way leaves 100 here and goes on with
        // 150; if the next page has room for 200, the loop ends. It also ends when a page offers a
        // room of 1 or less, since going on would add pages without end.
        const double cut = splitPoint(items, m_bottom - m_y);
        QList<RenderedItem> rest;
        splitItems(&items, cut, &rest);
        placeItems(items);
        nextColumnOrPage();
        items = std::move(rest);
        h -= cut;
    }
    // Taken after any move or split, so it is the top of the band's last piece on the page where
    // it ended. printDataRow aligns neighbouring rows to it.
    m_bandTop = m_y;
    placeItems(items);
    m_y += h;
    const ReportBand::Kind kind = band.src->kind;
    // Headers do not count as rows, so a row directly below them is split in place instead of
    // leaving them alone on the page.
    if (!fixed && kind != ReportBand::Header && kind != ReportBand::GroupHeader)
        m_columnHasRows = true;
    // The totals have just been shown, so the next stretch starts from zero: a group footer gives
    // each group its own sum. Resetting before the layout would print zeros.
    for (int a : band.aggregates) {
        m_page->aggregates[a].sum = 0;
        m_page->aggregates[a].count = 0;
    }
    if (band.child >= 0)
        printBand(band.child, fixed, childDepth + 1);
}

// A further column stays on the same page and starts below the headers, without printing a footer;
// after the last column a new page begins.
void Engine::nextColumnOrPage()
{
    const ReportPage &p = *m_page->src;
    if (m_column + 1 < p.columns) {
        ++m_column;
        m_y = m_columnTop;
        m_columnHasRows = false;
        m_left = (p.leftMargin + p.columnLeft.at(m_column)) * kUnitsPerMm;
        return;
    }
    newPage();
}

// Sets the page's measures first, because the bands printed here already need them, then prints
// title, header and the repeated headers.
void Engine::startPage()
{
    ++m_pageNo;
    const ReportPage &p = *m_page->src;
    m_current = RenderedPage();
    m_current.paperMm = QSizeF(p.paperWidth, p.paperHeight);
    m_current.size = m_current.paperMm * kUnitsPerMm;
    m_left = p.leftMargin * kUnitsPerMm;
    m_column = 0;
    m_y = p.topMargin * kUnitsPerMm;
    m_bottom = (p.paperHeight - p.bottomMargin) * kUnitsPerMm;
    // Keeps the footer's height free at the bottom; endPage prints the footer from m_bottom down.
    if (m_page->pageFooter >= 0 && m_page->bands.at(m_page->pageFooter).src->visible)
        m_bottom -= m_page->bands.at(m_page->pageFooter).src->height;
    const bool header
        = m_page->pageHeader >= 0
          && (!m_firstPage || m_page->bands.at(m_page->pageHeader).src->printOnFirstPage);
    if (m_firstPage && p.titleBeforeHeader)
        printBand(m_page->title, true);
    if (header)
        printBand(m_page->pageHeader, true);
    if (m_firstPage && !p.titleBeforeHeader)
        printBand(m_page->title, true);
    // Holds the headers of the data and group bands still open, outermost first, so they repeat in
    // the order they were first printed. It is empty on the first page of each template page.
    for (int h : m_reprint)
        printBand(h, true);
    // Taken after the headers, so that printBand can tell whether anything follows them, and later
    // columns start beneath them.
    m_bodyStart = m_y;
    m_columnTop = m_y;
    m_columnHasRows = false;
}

void Engine::endPage()
{
    const int footer = m_page->pageFooter;
    // The last row may have been in a right-hand column or shifted sideways; the footer starts at
    // the left margin again.
    m_left = m_page->src->leftMargin * kUnitsPerMm;
    m_xShift = 0;
    if (footer >= 0 && (!m_firstPage || m_page->bands.at(footer).src->printOnFirstPage)) {
        m_y = m_bottom;
        printBand(footer, true);
    }
    // Once stopped, no further page reaches the sink. The callback is asked after a page is
    // delivered, so the page it refuses at has already gone out; the row loops then see m_stopped
    // and end.
    if (!m_stopped) {
        (*m_sink)(std::move(m_current));
        m_stopped = m_input.progress && !m_input.progress(m_pageNo);
    }
    m_current = RenderedPage();
    // Cleared after the footer, which still needs to know whether this was the first page.
    m_firstPage = false;
}

void Engine::newPage()
{
    endPage();
    startPage();
}

// Collects the rows that pass the band's filter. A band without a dataset slot prints a fixed
// number of times, while a slot with no dataset gives no rows.
QList<int> Engine::rowsOf(const CBand &band)
{
    QList<int> rows;
    if (band.slot < 0) {
        for (int i = 0; i < band.src->rowCount; ++i)
            rows.append(i);
        return rows;
    }
    const ReportDataset *ds = m_slots.at(band.slot);
    if (!ds)
        return rows;
    const int n = ds->rowCount();
    rows.reserve(n);
    // The filter is evaluated for the row under the cursor, so the cursor walks through the
    // dataset and is put back afterwards. Cursors of other bands stay put, which lets a detail be
    // filtered while its master row is current.
    const int saved = m_cursor.at(band.slot);
    for (int i = 0; i < n; ++i) {
        m_cursor[band.slot] = i;
        if (!band.filter || Expression::toBool(Expression::evaluate(*band.filter, m_env)))
            rows.append(i);
    }
    m_cursor[band.slot] = saved;
    return rows;
}

// Adds the current row to the totals that follow this band, so it must run after the cursor is set
// and before the band prints. After rows of 5 and 7 the count is 2, the sum 12 and last 7; a
// function other than SUM only counts.
void Engine::accumulate(int band)
{
    for (Aggregate &a : m_page->aggregates) {
        if (a.target != band)
            continue;
        ++a.count;
        a.last = a.node->name == QLatin1String("SUM")
                     ? Expression::toNumber(Expression::evaluate(a.node->args.at(0), m_env))
                     : 0;
        a.sum += a.last;
    }
}

// Takes the latest row out of the page footer's totals, or puts it back. With a sum of 12 whose
// last value is 7, the footer prints 5, its printing resets the sum to 0, and the new page starts
// with 7. Totals shown by other bands are left alone.
void Engine::withhold(int band, int sign)
{
    if (m_page->pageFooter < 0)
        return;
    for (int a : m_page->bands.at(m_page->pageFooter).aggregates) {
        Aggregate &agg = m_page->aggregates[a];
        if (agg.target != band)
            continue;
        agg.count += sign;
        agg.sum += sign * agg.last;
    }
}

void Engine::printDataRow(int band, int row, int line)
{
    const CBand &b = m_page->bands.at(band);
    if (b.slot >= 0)
        m_cursor[b.slot] = row;
    m_line = line;
    accumulate(band);
    const ReportBand &src = *b.src;
    if (src.columns <= 1) {
        printBand(band);
        return;
    }
    // Rows side by side: each column of a row starts at the row's top, and the next row begins
    // below the tallest of them.
    const int column = (line - 1) % src.columns;
    if (column > 0 && m_rowPage == m_pageNo)
        m_y = m_rowTop;
    m_xShift = column * (src.columnWidth + src.columnGap);
    printBand(band);
    m_xShift = 0;
    // The first column, or a row that ended on another page, sets a new top and bottom for the
    // rows beside it.
    if (column == 0 || m_rowPage != m_pageNo) {
        m_rowTop = m_bandTop;
        m_rowBottom = m_y;
        m_rowPage = m_pageNo;
    }
    // If three neighbours end at 120, 135 and 118, the next line starts at 135.
    m_rowBottom = qMax(m_rowBottom, m_y);
    m_y = m_rowBottom;
}

// Prints one detail band for the current master row, with line numbers from 1 each time. The rows
// were already chosen by runData; without rows neither header nor footer appears.
void Engine::runDetail(int detail, const QList<int> &rows)
{
    const CBand &d = m_page->bands.at(detail);
    if (rows.isEmpty())
        return;
    printBand(d.header);
    const bool reprint = d.header >= 0 && m_page->bands.at(d.header).src->reprintOnNewPage;
    // Registered after the header itself has printed, so a page break caused by the header does
    // not print it twice.
    if (reprint)
        m_reprint.append(d.header);
    for (int i = 0; i < rows.size() && !m_stopped; ++i)
        printDataRow(detail, rows.at(i), i + 1);
    // The list works as a stack: what was added last is removed first. Removing the header before
    // the footer prints keeps it off a page that holds just the footer.
    if (reprint)
        m_reprint.removeLast();
    printBand(d.footer);
}

// Prints the master rows with their groups and details. Header, footer and groups depend on rows
// that really print, so a dataset whose rows are all skipped leaves no trace.
void Engine::runData(int master)
{
    const CBand &m = m_page->bands.at(master);
    const QList<int> rows = rowsOf(m);
    if (rows.isEmpty())
        return;
    const bool reprint = m.header >= 0 && m_page->bands.at(m.header).src->reprintOnNewPage;
    const int groups = int(m.groupHeaders.size());
    // Group values of the last printed row, one for each level, outermost first.
    QVariantList keys;
    int openGroups = 0;
    int previous = -1;
    int line = 0;
    auto closeGroups = [&](int downTo) {
        // Closes from the innermost group outwards, down to the level given, mirroring the order
        // in which the headers were opened.
        while (openGroups > downTo) {
            --openGroups;
            const int gh = m.groupHeaders.at(openGroups);
            if (m_page->bands.at(gh).src->reprintOnNewPage)
                m_reprint.removeLast();
            printBand(m.groupFooters.at(openGroups));
        }
    };
    for (int row : rows) {
        if (m_stopped)
            break;
        // Must come before rowsOf is called for the details, as their filters may refer to the
        // current master row.
        if (m.slot >= 0)
            m_cursor[m.slot] = row;
        QList<QList<int>> detailRows;
        bool anyDetail = false;
        for (int d : m.details) {
            detailRows.append(rowsOf(m_page->bands.at(d)));
            anyDetail = anyDetail || !detailRows.last().isEmpty();
        }
        // A skipped row has no effect on groups, line numbers or totals, because these are touched
        // further down.
        if (!m.details.isEmpty() && !anyDetail && !m.src->printIfDetailEmpty)
            continue;
        if (line == 0) {
            // The header comes with the first row that prints.
            printBand(m.header);
            if (reprint)
                m_reprint.append(m.header);
        }
        if (groups > 0) {
            QVariantList now;
            for (int gh : m.groupHeaders)
                now.append(Expression::evaluate(*m_page->bands.at(gh).condition, m_env));
            int changed = 0;
            if (!keys.isEmpty()) {
                // Finds the outermost level that changed; the levels inside it end as well. Going
                // from (North, A) to (North, B) gives 1 and closes the inner group, while (South,
                // A) gives 0 and closes both.
                while (changed < groups && now.at(changed) == keys.at(changed))
                    ++changed;
            }
            if (changed < openGroups && previous >= 0) {
                // Footers of the groups that end show the values of their last row.
                if (m.slot >= 0)
                    m_cursor[m.slot] = previous;
                closeGroups(changed);
                if (m.slot >= 0)
                    m_cursor[m.slot] = row;
            }
            // After closing, openGroups equals the first changed level, so just the ended groups
            // open again. On the first row every level opens.
            while (openGroups < groups) {
                const int gh = m.groupHeaders.at(openGroups);
                printBand(gh);
                if (m_page->bands.at(gh).src->reprintOnNewPage)
                    m_reprint.append(gh);
                ++openGroups;
            }
            keys = now;
        }
        printDataRow(master, row, ++line);
        for (int k = 0; k < m.details.size(); ++k)
            runDetail(m.details.at(k), detailRows.at(k));
        previous = row;
    }
    // Rows after the last printed one may have been skipped, so the cursor returns to that row for
    // the closing footers.
    if (previous >= 0 && m.slot >= 0)
        m_cursor[m.slot] = previous;
    closeGroups(0);
    // Without a printed row the header was not registered for reprinting, so the removal below
    // would take away something else or fail on an empty list.
    if (line == 0)
        return;
    if (reprint)
        m_reprint.removeLast();
    printBand(m.footer);
}

// Lays out one template page as one or more paper pages. Even without data rows it yields a page
// with title and summary. The page number is not reset here, so it runs on through the whole
// report.
void Engine::runPage(CPage &page)
{
    m_page = &page;
    m_firstPage = true;
    m_reprint.clear();
    for (Aggregate &a : page.aggregates) {
        a.sum = 0;
        a.count = 0;
    }
    startPage();
    for (int master : page.masters)
        runData(master);
    printBand(page.summary);
    endPage();
}

// Resets page number, cursors and the stop flag, so that a counting pass and the real pass start
// alike. The sink is held by pointer and must live until this returns.
void Engine::run(const ReportRenderer::PageSink &sink)
{
    m_sink = &sink;
    m_pageNo = 0;
    for (int &c : m_cursor)
        c = -1;
    m_stopped = false;
    for (CPage &page : m_pages) {
        if (!m_stopped)
            runPage(page);
    }
}

} // namespace ReportEngine

bool ReportRenderer::render(const ReportTemplate &report,
                            const Input &input,
                            RenderedReport *out,
                            QString *error)
{
    // Pages are gathered in a local report and handed over on success, so a failed or stopped
    // layout leaves out unchanged.
    RenderedReport result;
    if (!render(
            report,
            input,
            [&result](RenderedPage &&page) { result.pages.append(std::move(page)); },
            error))
        return false;
    *out = std::move(result);
    return true;
}

bool ReportRenderer::render(const ReportTemplate &report,
                            const Input &input,
                            const PageSink &sink,
                            QString *error)
{
    ReportEngine::Engine engine(report, input);
    QString message;
    if (!engine.compile(&message)) {
        // A message is set just for a compile error. A stopped layout also returns false but
        // leaves error as it was, which lets a caller tell the two apart.
        if (error)
            *error = message;
        return false;
    }
    // The first run throws its pages away and counts them, because a page that prints the total
    // needs it before the last page exists. A stop during this run means the sink has received
    // nothing.
    if (engine.usesTotalPages() || report.doublePass()) {
        int pages = 0;
        engine.run([&pages](RenderedPage &&) { ++pages; });
        if (engine.stopped())
            return false;
        engine.setTotalPages(pages);
    }
    engine.run(sink);
    // When the second run is stopped, the sink may already hold some pages, so a caller must look
    // at the result before using them.
    return !engine.stopped();
}

} // namespace Report

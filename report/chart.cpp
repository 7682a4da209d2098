/*
 * Draws a chart by appending lines, rectangles, texts and, for a pie, one image to a list of
 * rendered items. emitChart() looks at the first series: a pie goes to emitPie(), anything else to
 * emitAxes(), which passes over pie series further on. Both draw through ChartPainter, which
 * carries the report object, the font and the output list. Both draw the legend first, because the
 * width it takes decides how much room is left for the plot or the disc. Items are appended back
 * to front, so the order of the calls matters where they overlap.
 */
#include "chart.h"

#include "expression.h"
#include "memolayout.h"

#include <QPainter>
#include <QtMath>

namespace Report {

namespace {

const QColor kPalette[] = {QColor(0x4f, 0x81, 0xbd),
                           QColor(0xc0, 0x50, 0x4d),
                           QColor(0x9b, 0xbb, 0x59),
                           QColor(0x80, 0x64, 0xa2),
                           QColor(0x4b, 0xac, 0xc6),
                           QColor(0xf7, 0x96, 0x46)};

// The six colours repeat: index 6 gets the colour of index 0. The index must not be negative.
QColor colourOf(int index)
{
    return kPalette[index % std::size(kPalette)];
}

// Holds references and the caller's list, so it must not outlive the emitChart() call that makes
// it.
struct ChartPainter
{
    const ReportObject &o;
    const TextFont &font;
    QList<RenderedItem> *items;

    void text(const QString &s,
              const QRectF &rect,
              Qt::Alignment hAlign,
              const QColor &colour = QColor()) const
    {
        TextFont f = font;
        if (colour.isValid())
            f.color = colour;
        // The label is a copy of the chart's own object, so its frame, fill, gaps and wrapping are
        // switched off; otherwise each label would be drawn with the chart's border and
        // background.
        ReportObject label = o;
        label.frame = 0;
        label.fill = QColor();
        label.wordWrap = false;
        label.hAlign = hAlign;
        label.vAlign = Qt::AlignVCenter;
        label.gapX = 0;
        label.gapY = 0;
        emitMemo(label, layoutText(s, f, rect.width(), false, 0), f, rect, items);
    }
    void line(const QPointF &a, const QPointF &b, const QColor &colour, double width) const
    {
        emitLine(o, a, b, colour, width, items);
    }
    void rect(const QRectF &box, const QColor &fill) const
    {
        RenderedItem it;
        it.kind = RenderedItem::Rect;
        it.object = o.name;
        it.rect = box;
        it.color = fill.darker(130);
        it.fill = fill;
        it.penWidth = 0.5;
        items->append(it);
    }
    double width(const QString &s) const { return font.metrics->horizontalAdvance(s); }
    // Colour boxes with their texts, one under the other, at the top right of r; returns the
    // width they take.
    double legend(const QStringList &texts, const QRectF &r) const
    {
        const double lineHeight = font.lineHeight;
        double legendWidth = 0;
        // Each entry takes its text, a line height for the colour box and 4 spare. With a line
        // height of 12 and a widest text of 40 the legend is 56 wide, starts 60 left of the right
        // edge and leaves 44 for the text.
        for (const QString &t : texts)
            legendWidth = qMax(legendWidth, width(t) + lineHeight + 4);
        for (int i = 0; i < texts.size(); ++i) {
            const double y = r.top() + 4 + i * (lineHeight + 2);
            const double x = r.right() - legendWidth - 4;
            rect(QRectF(x, y + 2, lineHeight - 4, lineHeight - 4), colourOf(i));
            text(texts.at(i),
                 QRectF(x + lineHeight, y, legendWidth - lineHeight, lineHeight),
                 Qt::AlignLeft);
        }
        return legendWidth;
    }
};

void emitAxes(const ChartPainter &c, const QList<ChartPoints> &series, const QRectF &r)
{
    QStringList categories;
    // Both limits start at zero, so the zero line lies within the plot even when the values are
    // all positive or all negative.
    double low = 0;
    double high = 0;
    int bars = 0;
    for (const ChartPoints &s : series) {
        if (s.type == ChartSeries::Pie)
            continue;
        bars += s.type == ChartSeries::Bar;
        for (int i = 0; i < s.labels.size(); ++i) {
            // Categories keep the order in which the series first name them; a category that
            // several series share gets one slot.
            if (!categories.contains(s.labels.at(i)))
                categories.append(s.labels.at(i));
            low = qMin(low, s.values.at(i));
            high = qMax(high, s.values.at(i));
        }
    }
    if (categories.isEmpty())
        return;
    // Happens only when all values are zero; without it the scale would divide by zero.
    if (high == low)
        high = low + 1;
    const double lineHeight = c.font.lineHeight;
    const QString highText = Expression::toText(high);
    const QString lowText = Expression::toText(low);
    const double left = r.left() + qMax(c.width(highText), c.width(lowText)) + 6;
    // Several series are told apart by a legend of their value fields.
    double legendWidth = 0;
    // The names cover all series, pies too, because the legend colours by position in this list
    // and the drawing below colours by the same index.
    if (series.size() > 1) {
        QStringList names;
        for (const ChartPoints &s : series)
            names.append(s.name);
        legendWidth = c.legend(names, r) + 8;
    }
    // Room above the plot for the values over the highest bars, and below it for those under
    // bars that go below zero.
    const double under = low < 0 ? lineHeight : 0;
    const QRectF plot(QPointF(left, r.top() + lineHeight + 2),
                      QPointF(r.right() - 4 - legendWidth, r.bottom() - lineHeight - 4 - under));
    const double scale = plot.height() / (high - low);
    // low is zero or negative, so this lifts the zero line off the bottom. With low = -10, high =
    // 30 and a height of 200 the scale is 5, zero lies 50 above the bottom, and the value 30 lands
    // 150 higher, at the top.
    const double zero = plot.bottom() + low * scale;
    const double slot = plot.width() / categories.size();

    c.line(plot.topLeft(), plot.bottomLeft(), Qt::black, 1);
    c.line(QPointF(plot.left(), zero), QPointF(plot.right(), zero), Qt::black, 1);
    for (double v : {low, high}) {
        const double y = zero - v * scale;
        c.line(QPointF(plot.left() - 3, y), QPointF(plot.left(), y), Qt::black, 1);
        c.text(Expression::toText(v),
               QRectF(r.left(), y - lineHeight / 2, plot.left() - 4 - r.left(), lineHeight),
               Qt::AlignRight);
    }
    for (int k = 0; k < categories.size(); ++k)
        c.text(categories.at(k),
               QRectF(plot.left() + k * slot, plot.bottom() + under + 2, slot, lineHeight),
               Qt::AlignHCenter);

    // The bars of a slot share 80 percent of it, leaving a tenth free on each side. With a slot of
    // 50 and two bar series each bar is 20 wide, and they start at 5 and 25.
    const double barWidth = bars ? slot * 0.8 / bars : 0;
    // Place among the bar series only, so that a line series between two bar series leaves no gap;
    // the colour follows si instead.
    int bar = 0;
    for (int si = 0; si < series.size(); ++si) {
        const ChartPoints &s = series.at(si);
        if (s.type == ChartSeries::Pie)
            continue;
        QPointF previous;
        for (int i = 0; i < s.labels.size(); ++i) {
            // The label, not the row number, finds the slot, so series may skip categories or list
            // them in another order.
            const int k = categories.indexOf(s.labels.at(i));
            const double v = s.values.at(i);
            const double y = zero - v * scale;
            // Each value is written above its bar or point, below it when under zero.
            QRectF valueBox;
            if (s.type == ChartSeries::Bar) {
                const double x = plot.left() + k * slot + slot * 0.1 + bar * barWidth;
                c.rect(QRectF(QPointF(x, qMin(y, zero)), QPointF(x + barWidth, qMax(y, zero))),
                       colourOf(si));
                valueBox
                    = QRectF(x - slot, v < 0 ? y : y - lineHeight, barWidth + 2 * slot, lineHeight);
            } else {
                // Points sit in the middle of the slot and are joined in the order of the rows.
                const QPointF point(plot.left() + (k + 0.5) * slot, y);
                if (i > 0)
                    c.line(previous, point, colourOf(si), 2);
                previous = point;
                valueBox = QRectF(
                    point.x() - slot, v < 0 ? y + 2 : y - lineHeight - 2, 2 * slot, lineHeight);
            }
            // A line's values in its colour, so that they read apart from the bars' values.
            c.text(Expression::toText(v),
                   valueBox,
                   Qt::AlignHCenter,
                   s.type == ChartSeries::Line ? colourOf(si).darker(130) : QColor());
        }
        bar += s.type == ChartSeries::Bar;
    }
}

void emitPie(const ChartPainter &c, const ChartPoints &s, const QRectF &r)
{
    double total = 0;
    // Negative values count as zero here and in the slices below, but the legend still shows them
    // as they are.
    for (double v : s.values)
        total += qMax(0.0, v);
    QStringList legend;
    for (int i = 0; i < s.labels.size(); ++i)
        legend.append(s.labels.at(i) + QLatin1Char(' ') + Expression::toText(s.values.at(i)));
    const double legendWidth = c.legend(legend, r);
    const double diameter = qMin(r.height() - 8, r.width() - legendWidth - 16);
    // With nothing to divide, or no room beside the legend, the legend stands alone.
    if (total <= 0 || diameter <= 0)
        return;
    const QRectF disc(r.left() + 4, r.top() + (r.height() - diameter) / 2, diameter, diameter);

    // The slices as an image of four pixels per unit, drawn by the painter's pie.
    const int pixels = qCeil(diameter * 4);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners around the disc must stay clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double start = 90; // degrees, counter-clockwise from three o'clock
    QList<double> edges{start};
    for (int i = 0; i < s.values.size(); ++i) {
        const double span = 360 * qMax(0.0, s.values.at(i)) / total;
        painter.setBrush(colourOf(i));
        // drawPie() takes sixteenths of a degree, and a negative span runs clockwise. Values 1 and
        // 3 give spans of 90 and 270: the first slice is drawn from 1440 by -1440, the second from
        // 0 by -4320.
        painter.drawPie(QRectF(0, 0, pixels, pixels), qRound(start * 16), -qRound(span * 16));
        start -= span;
        edges.append(start);
    }
    // Painting must be over before the image is copied into the item.
    painter.end();
    RenderedItem it;
    it.kind = RenderedItem::Image;
    it.object = c.o.name;
    it.image = image;
    it.rect = disc;
    c.items->append(it);

    // White lines between the slices: from the centre to the rim at each slice's start.
    if (s.values.size() > 1) {
        // The last edge is the end of the last slice, a full turn from the first edge, and would
        // draw the same line twice.
        edges.removeLast();
        const QPointF centre = disc.center();
        for (double a : edges) {
            const double rad = qDegreesToRadians(a);
            // The sine is negated because y grows downwards on the page while the angles run
            // counter-clockwise.
            c.line(centre, centre + QPointF(qCos(rad), -qSin(rad)) * diameter / 2, Qt::white, 1);
        }
    }
}

} // namespace

void emitChart(const ReportObject &o,
               const QList<ChartPoints> &series,
               const TextFont &font,
               const QRectF &r,
               QList<RenderedItem> *items)
{
    const ChartPainter painter{o, font, items};
    if (series.isEmpty())
        return;
    if (series.first().type == ChartSeries::Pie)
        emitPie(painter, series.first(), r);
    else
        emitAxes(painter, series, r);
}

} // namespace Report

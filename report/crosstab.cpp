#include "crosstab.h"

#include "expression.h"
#include "memolayout.h"
#include "reportdataset.h"
#include "reporttemplate.h"

#include <QMap>

#include <map>

namespace {

// Values sort as numbers when both are numbers, otherwise as text.
struct ValueOrder
{
    bool operator()(const QString &a, const QString &b) const
    {
        bool na = false;
        bool nb = false;
        const double x = a.toDouble(&na);
        const double y = b.toDouble(&nb);
        if (na && nb)
            return x < y;
        return a < b;
    }
};

} // namespace

CrossTable
CrossTable::build(const ReportDataset &data, int rowField, int columnField, int cellField)
{
    std::map<QString, QMap<QString, double>, ValueOrder> sums;
    std::map<QString, bool, ValueOrder> columnSet;
    for (int r = 0; r < data.rowCount(); ++r) {
        const QString row = Expression::toText(data.value(r, rowField));
        const QString column = Expression::toText(data.value(r, columnField));
        sums[row][column] += Expression::toNumber(data.value(r, cellField));
        columnSet[column] = true;
    }
    CrossTable t;
    for (const auto &c : columnSet)
        t.columns.append(c.first);
    t.columnTotals = QList<double>(t.columns.size(), 0);
    for (const auto &[key, values] : sums) {
        t.rows.append(key);
        QList<double> cells;
        QList<bool> filled;
        double rowTotal = 0;
        for (int c = 0; c < t.columns.size(); ++c) {
            const auto hit = values.constFind(t.columns.at(c));
            const bool present = hit != values.cend();
            const double v = present ? hit.value() : 0;
            cells.append(v);
            filled.append(present);
            rowTotal += v;
            t.columnTotals[c] += v;
        }
        t.cells.append(cells);
        t.filled.append(filled);
        t.rowTotals.append(rowTotal);
        t.total += rowTotal;
    }
    return t;
}

QSizeF emitCrossTable(const ReportObject &o,
                      const CrossTable &table,
                      const TextFont &font,
                      const QPointF &topLeft,
                      QList<RenderedItem> *items)
{
    const QString totalCaption = QStringLiteral("合计");
    const bool rowTotals = o.showRowTotal;
    const bool columnTotals = o.showColumnTotal;
    auto number = [](double v) {
        return Expression::toText(v);
    };

    // The grid as texts: header row, data rows, total row; first column the row values.
    QList<QStringList> grid;
    QStringList header{o.text};
    header += table.columns;
    if (rowTotals)
        header.append(totalCaption);
    grid.append(header);
    for (int r = 0; r < table.rows.size(); ++r) {
        QStringList line{table.rows.at(r)};
        for (int c = 0; c < table.columns.size(); ++c)
            line.append(table.filled.at(r).at(c) ? number(table.cells.at(r).at(c)) : QString());
        if (rowTotals)
            line.append(number(table.rowTotals.at(r)));
        grid.append(line);
    }
    if (columnTotals) {
        QStringList line{totalCaption};
        for (double v : table.columnTotals)
            line.append(number(v));
        if (rowTotals)
            line.append(number(table.total));
        grid.append(line);
    }

    ReportObject cell = o;
    cell.frame = ReportObject::FrameLeft | ReportObject::FrameRight | ReportObject::FrameTop
                 | ReportObject::FrameBottom;
    cell.wordWrap = false;
    cell.vAlign = Qt::AlignVCenter;
    ReportFont boldFont = o.font;
    boldFont.bold = true;
    const TextFont bold = TextFont::from(boldFont);
    const double gap = 2 * cell.gapX + 4;
    QList<double> widths(grid.first().size(), 0);
    for (const QStringList &line : grid) {
        for (int c = 0; c < line.size(); ++c)
            widths[c] = qMax(widths[c], bold.metrics->horizontalAdvance(line.at(c)) + gap);
    }
    const double rowHeight = font.lineHeight + 2 * cell.gapY + 4;
    double y = topLeft.y();
    for (int r = 0; r < grid.size(); ++r) {
        double x = topLeft.x();
        for (int c = 0; c < grid.at(r).size(); ++c) {
            // Headers centred, figures to the right.
            cell.hAlign = r == 0 || c == 0 ? Qt::AlignHCenter : Qt::AlignRight;
            const TextFont &cellFont = r == 0 || c == 0 ? bold : font;
            const QRectF rect(x, y, widths.at(c), rowHeight);
            emitMemo(cell,
                     layoutText(grid.at(r).at(c), cellFont, rect.width(), false, 0),
                     cellFont,
                     rect,
                     items);
            x += widths.at(c);
        }
        y += rowHeight;
    }
    double width = 0;
    for (double w : widths)
        width += w;
    return QSizeF(width, y - topLeft.y());
}

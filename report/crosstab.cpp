/*
 * Sums a data set into a table of row groups by column groups and draws it as bordered text cells.
 * build() reads the data twice: first to collect the keys of both axes and lay out their lines
 * with subtotals and a grand total, then to add each row's value to the cells it belongs to.
 * sample() makes a table of the same shape from the field names alone, without data.
 * emitCrossTable() puts headers and figures into one grid, derives the column widths from it and
 * emits the cells. Keys compare through valueLess() throughout, so sorting, grouping and lookup
 * agree on which values are equal.
 */
#include "crosstab.h"

#include "expression.h"
#include "memolayout.h"
#include "reportdataset.h"
#include "reporttemplate.h"

#include <map>
#include <set>

namespace Report {

namespace {

// Values sort as numbers when both are numbers, otherwise as text.
bool valueLess(const QString &a, const QString &b)
{
    // Two values are equal when neither is less, so "1" and "1.0" count as one value and share a
    // line.
    bool na = false;
    bool nb = false;
    const double x = a.toDouble(&na);
    const double y = b.toDouble(&nb);
    if (na && nb)
        return x < y;
    return a < b;
}

// Keys compare field by field, a shorter key (a group) before the keys it holds.
struct KeyOrder
{
    bool operator()(const QStringList &a, const QStringList &b) const
    {
        for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
            if (valueLess(a.at(i), b.at(i)))
                return true;
            if (valueLess(b.at(i), a.at(i)))
                return false;
        }
        return a.size() < b.size();
    }
};

using KeySet = std::set<QStringList, KeyOrder>;
using LineIndex = std::map<QStringList, int, KeyOrder>;

QStringList keyOf(const ReportDataset &data, int row, const QList<int> &fields)
{
    QStringList key;
    for (int f : fields)
        key.append(Expression::toText(data.value(row, f)));
    return key;
}

// Compares the first length values only; both keys must hold at least that many. A length of 0
// matches any two keys.
bool sameGroup(const QStringList &a, const QStringList &b, int length)
{
    for (int i = 0; i < length; ++i) {
        if (valueLess(a.at(i), b.at(i)) || valueLess(b.at(i), a.at(i)))
            return false;
    }
    return true;
}

// The lines of one axis: the keys in order, the subtotal of a group after its last key, innermost
// group first, and the grand total at the end.
QList<CrossLine> axisLines(const KeySet &keys, int levels, const QList<bool> &totals)
{
    // With two levels and the keys (A,1), (A,2), (B,1) the lines are A 1, A 2, total of A, B 1,
    // total of B, grand total.
    QList<CrossLine> lines;
    const QStringList *previous = nullptr;
    // Closes the groups of the previous key whose prefix has at least shortest values, longest
    // prefix first. totals is indexed by prefix length, 0 being the grand total, and a missing
    // entry means the total is shown.
    auto closeGroups = [&](int shortest) {
        for (int k = levels - 1; previous && k >= shortest; --k) {
            if (totals.value(k, true))
                lines.append({previous->mid(0, k), true});
        }
    };
    for (const QStringList &key : keys) {
        if (previous) {
            // Counts the leading values shared with the previous key. Groups up to that length go
            // on; longer ones have ended. From (A,2) to (B,1) nothing is shared, so closeGroups(1)
            // ends group A.
            int common = 0;
            while (common < levels && sameGroup(*previous, key, common + 1))
                ++common;
            closeGroups(common + 1);
        }
        lines.append({key, false});
        // Points into the set, which stays unchanged during the loop, so the pointer remains
        // valid.
        previous = &key;
    }
    closeGroups(1);
    if (totals.value(0, true))
        lines.append({{}, true});
    return lines;
}

LineIndex indexOf(const QList<CrossLine> &lines)
{
    LineIndex index;
    for (int i = 0; i < lines.size(); ++i)
        index[lines.at(i).values] = i;
    return index;
}

// The lines a data row with this key adds to: its own and those of its groups that show.
QList<int> linesOf(const LineIndex &index, const QStringList &key)
{
    QList<int> out;
    // The key (A,1) looks up the empty prefix, (A) and (A,1): grand total, subtotal and own line.
    // Totals that are switched off have no line and are passed over.
    for (int k = 0; k <= key.size(); ++k) {
        const auto hit = index.find(key.mid(0, k));
        if (hit != index.end())
            out.append(hit->second);
    }
    return out;
}

} // namespace

CrossTable CrossTable::build(const ReportDataset &data,
                             const CrossAxis &rows,
                             const CrossAxis &columns,
                             int cellField,
                             const QStringList &rowNames)
{
    CrossTable t;
    t.rowNames = rowNames;
    t.rowLevels = int(rows.fields.size());
    t.columnLevels = int(columns.fields.size());
    QList<QStringList> rowKeys;
    QList<QStringList> columnKeys;
    KeySet rowSet;
    KeySet columnSet;
    // The keys are kept per row for the second pass, since the cells can only be sized once all
    // lines are known.
    for (int r = 0; r < data.rowCount(); ++r) {
        rowKeys.append(keyOf(data, r, rows.fields));
        columnKeys.append(keyOf(data, r, columns.fields));
        rowSet.insert(rowKeys.last());
        columnSet.insert(columnKeys.last());
    }
    t.rows = axisLines(rowSet, t.rowLevels, rows.totals);
    t.columns = axisLines(columnSet, t.columnLevels, columns.totals);
    t.cells = QList<QList<double>>(t.rows.size(), QList<double>(t.columns.size(), 0));
    t.filled = QList<QList<bool>>(t.rows.size(), QList<bool>(t.columns.size(), false));
    const LineIndex rowIndex = indexOf(t.rows);
    const LineIndex columnIndex = indexOf(t.columns);
    for (int r = 0; r < data.rowCount(); ++r) {
        const double v = Expression::toNumber(data.value(r, cellField));
        const QList<int> columnLines = linesOf(columnIndex, columnKeys.at(r));
        // Totals are summed straight from the data rows, not from other cells. With two row
        // levels, one column level and all totals shown, a row adds to 3 lines by 2 lines, 6
        // cells.
        for (int i : linesOf(rowIndex, rowKeys.at(r))) {
            for (int j : columnLines) {
                t.cells[i][j] += v;
                // Tells a sum of zero, which is printed, from a cell no row fell into, which stays
                // blank.
                t.filled[i][j] = true;
            }
        }
    }
    return t;
}

CrossTable CrossTable::sample(const ReportObject &o)
{
    // One line with the names themselves, then its totals in the order axisLines() gives them: the
    // innermost group first, the grand total last.
    auto axis = [](const QStringList &names, const QList<bool> &totals) {
        QList<CrossLine> lines{{names, false}};
        for (int k = int(names.size()) - 1; k >= 0; --k) {
            if (totals.value(k, true))
                lines.append({names.mid(0, k), true});
        }
        return lines;
    };
    CrossTable t;
    t.rowNames = o.rowFields;
    // An axis without fields gets one empty name below, so its level count must be 1 to match.
    t.rowLevels = int(qMax(qsizetype(1), o.rowFields.size()));
    t.columnLevels = int(qMax(qsizetype(1), o.columnFields.size()));
    t.rows = axis(o.rowFields.isEmpty() ? QStringList{QString()} : o.rowFields, o.rowTotals);
    t.columns
        = axis(o.columnFields.isEmpty() ? QStringList{QString()} : o.columnFields, o.columnTotals);
    t.cells = QList<QList<double>>(t.rows.size(), QList<double>(t.columns.size(), 0));
    t.filled = QList<QList<bool>>(t.rows.size(), QList<bool>(t.columns.size(), false));
    return t;
}

namespace {

// A cell's place and span in the whole table, header rows and columns included; header selects
// bold, centred text.
struct GridCell
{
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    QString text;
    bool header = true;
};

QString totalCaption(const CrossLine &line)
{
    return line.values.isEmpty() ? QStringLiteral("合计") : QStringLiteral("小计");
}

// The header cells of one axis, along it: at each level an outer value spans the lines of its
// group, and a total's caption spans from its level to the last one.
template <typename Place> void axisHeaders(const QList<CrossLine> &lines, int levels, Place place)
{
    for (int level = 0; level < levels; ++level) {
        for (int i = 0; i < lines.size(); ++i) {
            const CrossLine &line = lines.at(i);
            // The level at which a total's caption starts: 0 for the grand total, 1 for the
            // subtotal of an outermost group. At deeper levels neither branch applies, because the
            // caption already covers them.
            const int depth = line.total ? int(line.values.size()) : levels;
            if (depth == level) {
                place(i, 1, level, levels - level, totalCaption(line));
            } else if (depth > level) {
                int span = 1;
                while (i + span < lines.size()) {
                    const CrossLine &next = lines.at(i + span);
                    const int nextDepth = next.total ? int(next.values.size()) : levels;
                    // The depth is tested first because sameGroup() reads level + 1 values, which
                    // a shorter total line does not have. A group's own subtotal is deep enough
                    // and so falls under the group's header.
                    if (nextDepth <= level || !sameGroup(next.values, line.values, level + 1))
                        break;
                    ++span;
                }
                place(i, span, level, 1, line.values.at(level));
                // Skips the lines just covered; the loop itself adds the last step.
                i += span - 1;
            }
        }
    }
}

} // namespace

QSizeF emitCrossTable(const ReportObject &o,
                      const CrossTable &table,
                      const TextFont &font,
                      const QPointF &topLeft,
                      QList<RenderedItem> *items)
{
    const int top = table.columnLevels;
    const int left = table.rowLevels;
    QList<GridCell> grid;
    // Blank corner above the row field names, which stand in the last header row. With one column
    // level there is no space above them.
    if (top > 1)
        grid.append({0, 0, top - 1, left, QString()});
    for (int k = 0; k < left; ++k)
        grid.append({top - 1, k, 1, 1, table.rowNames.value(k)});
    axisHeaders(table.columns, top, [&](int at, int span, int level, int depth, const QString &s) {
        grid.append({level, left + at, depth, span, s});
    });
    // The same walk as for the columns with the axes swapped: the level now picks the grid column
    // and the line picks the grid row.
    axisHeaders(table.rows, left, [&](int at, int span, int level, int depth, const QString &s) {
        grid.append({top + at, level, span, depth, s});
    });
    for (int r = 0; r < table.rows.size(); ++r) {
        for (int c = 0; c < table.columns.size(); ++c) {
            const QString text = table.filled.at(r).at(c)
                                     ? Expression::toText(table.cells.at(r).at(c))
                                     : QString();
            grid.append({top + r, left + c, 1, 1, text, false});
        }
    }

    // A copy of the object, so that its other settings carry over while the frame is drawn on all
    // four sides of each cell.
    ReportObject cell = o;
    cell.frame = ReportObject::FrameLeft | ReportObject::FrameRight | ReportObject::FrameTop
                 | ReportObject::FrameBottom;
    cell.wordWrap = false;
    cell.vAlign = Qt::AlignVCenter;
    ReportFont boldFont = o.font;
    boldFont.bold = true;
    const TextFont bold = TextFont::from(boldFont);
    const double gap = 2 * cell.gapX + 4;

    // Column widths from the cells of one column, then widened at the last column a wider
    // spanning cell covers.
    QList<double> widths(left + table.columns.size(), 0);
    auto textWidth = [&](const GridCell &g) {
        return (g.header ? bold : font).metrics->horizontalAdvance(g.text) + gap;
    };
    for (const GridCell &g : grid) {
        if (g.columnSpan == 1)
            widths[g.column] = qMax(widths[g.column], textWidth(g));
    }
    for (const GridCell &g : grid) {
        double spanned = 0;
        for (int c = g.column; c < g.column + g.columnSpan; ++c)
            spanned += widths.at(c);
        // A spanning cell that needs 100 over columns of 40 and 30 widens the last one by 30, to
        // 60. Cells of one column already fit and add nothing.
        widths[g.column + g.columnSpan - 1] += qMax(0.0, textWidth(g) - spanned);
    }
    // Column edges, one more than there are columns, so that a cell's right edge is xs at its
    // column plus its span and neighbours share the same edge.
    QList<double> xs{topLeft.x()};
    for (double w : widths)
        xs.append(xs.last() + w);
    // All rows have this one height, which works because no cell wraps its text.
    const double rowHeight = font.lineHeight + 2 * cell.gapY + 4;
    const int rowCount = top + int(table.rows.size());

    for (const GridCell &g : grid) {
        // Headers centred, figures to the right.
        cell.hAlign = g.header ? Qt::AlignHCenter : Qt::AlignRight;
        const TextFont &cellFont = g.header ? bold : font;
        const QRectF rect(
            QPointF(xs.at(g.column), topLeft.y() + g.row * rowHeight),
            QPointF(xs.at(g.column + g.columnSpan), topLeft.y() + (g.row + g.rowSpan) * rowHeight));
        emitMemo(cell, layoutText(g.text, cellFont, rect.width(), false, 0), cellFont, rect, items);
    }
    // The size the table takes, headers included, measured from topLeft.
    return QSizeF(xs.last() - topLeft.x(), rowCount * rowHeight);
}

} // namespace Report

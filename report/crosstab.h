#pragma once

#include "renderedreport.h"

#include <QList>
#include <QStringList>

namespace Report {

class ReportDataset;
struct ReportObject;
struct TextFont;

// One row or column of a cross-tab: the values of its fields, outermost first. A total line holds
// fewer values than its axis has fields: a subtotal the values of its group, the grand total none.
struct CrossLine
{
    QStringList values;
    bool total = false;
};

// The fields of one axis of a cross-tab, outermost first, and which of its totals show: [0] the
// grand total, [k] the subtotal after each group of the first k fields.
struct CrossAxis
{
    QList<int> fields;
    QList<bool> totals;
};

// A cross-tab (TfrxDBCrossView): the rows of a dataset summed into a table with a row per value
// of the row fields and a column per value of the column fields, both ascending and nested
// outermost first, with the subtotals and grand totals the object shows.
struct CrossTable
{
    QStringList rowNames; // the row fields' names, written above the row values
    int rowLevels = 1;
    int columnLevels = 1;
    QList<CrossLine> rows;
    QList<CrossLine> columns;
    QList<QList<double>> cells;
    QList<QList<bool>> filled; // a cell that no data row reaches prints empty

    static CrossTable build(const ReportDataset &data,
                            const CrossAxis &rows,
                            const CrossAxis &columns,
                            int cellField,
                            const QStringList &rowNames);
    // The table's shape for the designer: the field names in place of the values.
    static CrossTable sample(const ReportObject &o);
};

// The table as framed cells from topLeft: the column values above, one header row per column
// field, an outer value spanning its inner ones; the row values at the left the same way; the
// totals "小计" after each group and "合计" at the right and at the bottom. Returns its size.
QSizeF emitCrossTable(const ReportObject &o,
                      const CrossTable &table,
                      const TextFont &font,
                      const QPointF &topLeft,
                      QList<RenderedItem> *items);

} // namespace Report

#pragma once

#include "renderedreport.h"

#include <QList>
#include <QStringList>

class ReportDataset;
struct ReportObject;
struct TextFont;

// A cross-tab (TfrxDBCrossView): the rows of a dataset summed into a table with one row per
// value of the row field, one column per value of the column field, and row and column totals.
struct CrossTable
{
    QStringList rows;    // row values, ascending
    QStringList columns; // column values, ascending
    QList<QList<double>> cells;
    QList<QList<bool>> filled; // a cell that no data row reaches prints empty
    QList<double> rowTotals;
    QList<double> columnTotals;
    double total = 0;

    static CrossTable
    build(const ReportDataset &data, int rowField, int columnField, int cellField);
};

// The table as framed cells from topLeft: a header row with the column values, a row per row
// value, the totals ("合计") at the right and at the bottom when the object shows them. Returns
// the size of the table.
QSizeF emitCrossTable(const ReportObject &o,
                      const CrossTable &table,
                      const TextFont &font,
                      const QPointF &topLeft,
                      QList<RenderedItem> *items);

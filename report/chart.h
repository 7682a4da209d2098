#pragma once

#include "renderedreport.h"
#include "reporttemplate.h"

#include <QList>
#include <QStringList>

namespace Report {

struct TextFont;

// The points of one chart series: a category and a value per data row.
struct ChartPoints
{
    ChartSeries::Type type = ChartSeries::Bar;
    QString name; // the value field, for the legend
    QStringList labels;
    QList<double> values;
};

// A chart in rect r. Bar and line series share the axes: a slot per category, labelled below the
// axis, bars side by side from the zero line, each point's value written above it (below it when
// under zero), a legend of the series at the right when there are several. When the first series
// is a pie, the chart is that pie, slices clockwise from twelve o'clock with lines between them,
// and a legend of its categories and values at the right.
void emitChart(const ReportObject &o,
               const QList<ChartPoints> &series,
               const TextFont &font,
               const QRectF &r,
               QList<RenderedItem> *items);

} // namespace Report

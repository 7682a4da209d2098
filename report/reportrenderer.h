#pragma once

#include "renderedreport.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

namespace Report {

class ReportDataset;
class ReportTemplate;

// Lays the bands of a template out page by page: report title, page header and footer on every
// page, group headers and footers, a master band per row with its detail bands, headers and
// footers of data bands, the summary; memos stretch with their text, and a band that does not fit
// starts a new page. TotalPages# is known through a second pass.
class ReportRenderer
{
public:
    struct Input
    {
        // Datasets by name (ASCII case ignored); a name bound to nullptr is known but has no rows.
        QMap<QString, const ReportDataset *> datasets;
        // Report variables other than Page#, TotalPages#, Line#, Date and Time; found is set false
        // for a name the caller does not know (its value prints empty).
        std::function<QVariant(const QString &name, bool *found)> variable;
        QDateTime now = QDateTime::currentDateTime();
        // Called with the number of pages laid out so far, after each page (of each pass);
        // false stops the layout, and render() then answers false with no message.
        std::function<bool(int pages)> progress;
    };

    // Takes each page as it is laid out.
    using PageSink = std::function<void(RenderedPage &&page)>;

    // False with one message when the template names an unknown dataset, field or band, or holds
    // an expression that does not parse; nothing is rendered then. False with no message when the
    // progress callback stopped the layout.
    static bool
    render(const ReportTemplate &report, const Input &input, RenderedReport *out, QString *error);
    // The pages go to the sink one by one and are not held: a report that prints TotalPages# is
    // laid out twice, the first time only to count its pages.
    static bool
    render(const ReportTemplate &report, const Input &input, const PageSink &sink, QString *error);
};

} // namespace Report

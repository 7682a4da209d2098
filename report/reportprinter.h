#pragma once

#include "pagefile.h"
#include "renderedreport.h"
#include "reportrenderer.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace Common {
class DataPacket;
}
class QPrinter;
class QWidget;

namespace Report {

class ReportDataset;
class ReportTemplate;

// The client's one way to print: a template named after the report from the prints folder,
// filled from the datasets "masterdata" and "userdata", the variable "LoginUser", the caller's
// own variables (such as the period a statement covers) and the elements of the system
// information, the picture "Logo" (the company logo) and the rich text
// "Header" (the default report header), and the functions CallRealToChinese and FixPFNumber.
//
//   ReportPrinter::Settings s;
//   s.loginUser = [] { return lastUser; };
//   s.sysInfo = [] { return sysInfo; };          // the system-information document
//   s.message = [](const QString &m) { showMessage(m); };
//   ReportPrinter(s).printReport(master, &lines, "物料进仓单", false, QString());
//
// A data band prints every row of its dataset for each row of the band above it, as the
// designer's datasets have no relation: callers that print one document pass a filter such as
// "进仓单号='JC0001'" so that the master holds that document only. Callers that print several
// documents with their lines name a link field that both datasets carry: each master row then
// prints only the detail rows whose link value equals its own.
class ReportPrinter
{
public:
    enum class Target { Preview, Printer, Pdf };
    enum class Result {
        Printed,
        Designed,
        NothingToPrint, // the master dataset has no rows
        NoTemplate,     // no template of that name
        Cancelled,      // the progress callback stopped the layout: nothing printed, no message
        Failed,         // bad template, data or filter, or the output failed: one message given
    };

    struct Settings
    {
        QString printsDir; // empty: "prints" beside the program
        std::function<QString()> loginUser;
        std::function<QString()> sysInfo; // the system-information parameter document
        // Further variables by name, for what the rows do not carry (a statement's period).
        QVariantMap variables;
        // Opens the designer on a template when printing is asked for in design mode.
        std::function<void(const QString &templatePath)> designer;
        // Shows the one message of a failed printout; default: written to the log.
        std::function<void(const QString &message)> message;
        // Reports the template elements that are not printed; default: written to the log.
        std::function<void(const QString &warning)> warning;
        // Long printouts: called with the number of pages laid out so far, after each page
        // (a report that counts its pages lays them out twice); false stops the printout. Then
        // laidOut is called once the layout has ended, whether it went through or not.
        std::function<bool(int pages)> progress;
        std::function<void()> laidOut;
        Target target = Target::Preview;
        QString pdfPath;             // Target::Pdf
        QPrinter *printer = nullptr; // Target::Printer
        QWidget *parent = nullptr;   // parent of the preview window
    };

    explicit ReportPrinter(Settings settings);

    // Prints Master's rows (only those that pass Filter, a dataset filter such as
    // "货号='A' or 货号='B'") with Detail's rows (detail may be null), linked by link when it is
    // not empty. Neither dataset is changed.
    Result printReport(const Common::DataPacket &master,
                       const Common::DataPacket *detail,
                       const QString &reportName,
                       bool design,
                       const QString &filter,
                       const QString &link = {});
    Result printReport(const ReportDataset &master,
                       const ReportDataset *detail,
                       const QString &reportName,
                       bool design,
                       const QString &filter,
                       const QString &link = {});

    // Loads a template file, fills "Logo" and "Header" and renders it with the datasets (linked
    // by link when it is not empty); false with one message on any failure. Warnings name the
    // template elements left out. The pages go to the sink one by one, into a page file, or
    // into a report held whole.
    bool render(const QString &templatePath,
                const ReportDataset *master,
                const ReportDataset *detail,
                const ReportRenderer::PageSink &sink,
                QString *error,
                QString *warning = nullptr,
                const QString &link = {}) const;
    bool render(const QString &templatePath,
                const ReportDataset *master,
                const ReportDataset *detail,
                PageFile *out,
                QString *error,
                QString *warning = nullptr,
                const QString &link = {}) const;
    bool render(const QString &templatePath,
                const ReportDataset *master,
                const ReportDataset *detail,
                RenderedReport *out,
                QString *error,
                QString *warning = nullptr,
                const QString &link = {}) const;

    QString templatePath(const QString &reportName) const;
    // The pages of the latest printout, until the next one or the end of this object.
    const PageFile &lastReport() const { return m_last; }

    // Rows of a dataset that pass a filter; false with a message when the filter does not parse
    // or names an unknown field.
    static bool
    filterRows(const ReportDataset &data, const QString &filter, QList<int> *rows, QString *error);

private:
    Settings m_settings;
    PageFile m_last;

    void fillObjects(ReportTemplate &report) const;
    QVariant variable(const QString &name, bool *found) const;
    Result fail(const QString &reportName, const QString &message);
};

} // namespace Report

#pragma once

#include "renderedreport.h"

#include <QString>

class QPainter;
class QPrinter;
class QWidget;

namespace Report {

// Draws rendered pages on the outputs: screen preview, printer and PDF.
namespace ReportOutput {

// Draws one page with the painter's origin at the paper's top left corner; scale is the number of
// device pixels per template unit (1/96 inch).
void paintPage(QPainter &painter, const RenderedPage &page, double scale);

// Writes all pages to a PDF file; false with a message when the file cannot be written.
bool writePdf(const PageSource &report, const QString &path, QString *error);

// Prints all pages on a printer that is already set up (paper size follows the first page).
bool print(const PageSource &report, QPrinter *printer, QString *error);

// Asks for a file and a format and writes the report there; a failure is shown in a box.
void exportReport(const PageSource &report, const QString &title, QWidget *parent);

// Shows the print preview dialog (modal); the user prints or exports (PDF, PNG, HTML, RTF,
// Excel, text) from there. Pages are drawn as they come into view.
void preview(const PageSource &report, const QString &title, QWidget *parent = nullptr);

} // namespace ReportOutput

} // namespace Report

#pragma once

#include "renderedreport.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

namespace Report {

// Writes rendered reports to files: PDF, PNG (one file per page), HTML, RTF, Excel (.xlsx) and
// plain text. Every format places what it can of the pages' text, lines and pictures:
//   - PDF and PNG draw the pages as the printer does;
//   - HTML and RTF keep each page's layout (absolute positions, frames);
//   - Excel puts each memo in a cell of a grid made of the memos' edges, pages one below the
//     other;
//   - plain text lays the lines out in character columns, pages separated by form feeds.
namespace ReportExport {

enum class Format { Pdf, Png, Html, Rtf, Xlsx, Text };

// The format a file name's suffix names (pdf, png, html or htm, rtf, xlsx, txt).
bool formatOf(const QString &path, Format *format);
// Filters for a file dialog, one per format, PDF first.
QStringList fileFilters();

// False with a message when a file cannot be written.
bool write(const PageSource &report, Format format, const QString &path, QString *error);

// The files a PNG export writes: path with the page number before the suffix ("a.png" gives
// "a-1.png", "a-2.png", ...).
QStringList pngPaths(const QString &path, int pages);
// One page as an image at the given dots per inch, on white.
QImage pageImage(const RenderedPage &page, double dpi);

// The documents of the text formats, written page by page, and the workbook.
bool writeHtml(const PageSource &report, const QString &title, QIODevice *device);
bool writeRtf(const PageSource &report, QIODevice *device);
QString plainText(const PageSource &report);
bool writeXlsx(const PageSource &report, const QString &path, QString *error);

} // namespace ReportExport

} // namespace Report

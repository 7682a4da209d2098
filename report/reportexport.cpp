/*
 * Writes rendered pages to a file in a chosen format and offers the names and file filters that go
 * with it. One table links suffixes, formats and filters, so formatOf() and fileFilters() agree.
 * write() hands PDF and Excel the path itself, saves PNG page by page, and sends the other formats
 * through writeFile().
 */
#include "reportexport.h"

#include "reportoutput.h"

#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <functional>

namespace Report {

namespace {

struct FormatName
{
    ReportExport::Format format;
    const char *suffix;
    const char *filter;
};

// A null filter marks a further suffix that is recognised but not listed: "htm" is already covered
// by the HTML filter above it.
const FormatName kFormats[] = {
    {ReportExport::Format::Pdf, "pdf", "PDF 文件 (*.pdf)"},
    {ReportExport::Format::Png, "png", "PNG 图片，每页一个文件 (*.png)"},
    {ReportExport::Format::Html, "html", "HTML 网页 (*.html *.htm)"},
    {ReportExport::Format::Html, "htm", nullptr},
    {ReportExport::Format::Rtf, "rtf", "RTF 文档 (*.rtf)"},
    {ReportExport::Format::Xlsx, "xlsx", "Excel 工作簿 (*.xlsx)"},
    {ReportExport::Format::Text, "txt", "文本文件 (*.txt)"},
};

QString cannotWrite(const QString &path)
{
    return QStringLiteral("无法写入文件“%1”").arg(path);
}

// Writes a file through a writer of its content; the file is replaced only when all went well.
bool writeFile(const QString &path,
               QString *error,
               const std::function<bool(QIODevice *device)> &content)
{
    QSaveFile f(path);
    // The order matters: commit() is reached only after the content is complete, and a QSaveFile
    // destroyed without it leaves the old file untouched.
    if (!f.open(QIODevice::WriteOnly) || !content(&f) || !f.commit()) {
        if (error)
            *error = cannotWrite(path);
        return false;
    }
    return true;
}

} // namespace

namespace ReportExport {

// Ignores case, so "Report.PDF" is a PDF. On false, format is left unset.
bool formatOf(const QString &path, Format *format)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const FormatName &f : kFormats) {
        if (suffix.compare(QLatin1String(f.suffix), Qt::CaseInsensitive) == 0) {
            *format = f.format;
            return true;
        }
    }
    return false;
}

QStringList fileFilters()
{
    QStringList out;
    for (const FormatName &f : kFormats) {
        if (f.filter)
            out.append(QString::fromUtf8(f.filter));
    }
    return out;
}

// Only the last suffix is cut off: "out/report.v2.png" with two pages gives "out/report.v2-1.png"
// and "out/report.v2-2.png".
QStringList pngPaths(const QString &path, int pages)
{
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    QStringList out;
    for (int i = 1; i <= pages; ++i)
        out.append(QStringLiteral("%1-%2.png").arg(stem).arg(i));
    return out;
}

QImage pageImage(const RenderedPage &page, double dpi)
{
    // Page sizes are in 1/96 inch: at 150 dpi the scale is 1.5625, and a page 800 units wide
    // becomes 1250 pixels.
    const double scale = dpi / 96.0;
    QImage image((page.size * scale).toSize(), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    // A new QImage has undefined pixels, so it must be filled before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    ReportOutput::paintPage(painter, page, scale);
    return image;
}

bool write(const PageSource &report, Format format, const QString &path, QString *error)
{
    switch (format) {
    case Format::Pdf:
        return ReportOutput::writePdf(report, path, error);
    case Format::Png: {
        const QStringList paths = pngPaths(path, report.pageCount());
        // One page image is held at a time. Files already saved stay when a later page fails.
        for (int i = 0; i < paths.size(); ++i) {
            if (!pageImage(report.page(i), 150).save(paths.at(i), "PNG")) {
                if (error)
                    *error = cannotWrite(paths.at(i));
                return false;
            }
        }
        return true;
    }
    case Format::Html:
        return writeFile(path, error, [&](QIODevice *device) {
            return writeHtml(report, QFileInfo(path).completeBaseName(), device);
        });
    case Format::Rtf:
        return writeFile(path, error, [&](QIODevice *device) { return writeRtf(report, device); });
    case Format::Xlsx:
        return writeXlsx(report, path, error);
    case Format::Text:
        return writeFile(path, error, [&](QIODevice *device) {
            // An empty text writes 0 bytes and still counts as success; only -1 is an error.
            return device->write(plainText(report).toUtf8()) >= 0;
        });
    }
    return false;
}

} // namespace ReportExport

} // namespace Report

/*
 * Draws rendered pages with a QPainter and sends them to a PDF file, a printer, the preview dialog
 * or an export. paintPage draws one page; paintAll runs it over the whole report on a paged device
 * and serves both writePdf and print. writePdf then has mendPdf patch the font objects at the end
 * of the finished file, so the painter must have ended by then. exportReport only settles a path
 * and a format and hands the writing to ReportExport.
 */
#include "reportoutput.h"

#include "barcode.h"
#include "memolayout.h"
#include "pdfsubsets.h"
#include "pdfunicode.h"
#include "reportexport.h"
#include "reportpreview.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>

#include <memory>

namespace Report {

namespace {

QPageSize pageSize(const RenderedPage &page)
{
    // ExactMatch keeps the template's own size; a fuzzy match could snap it to a standard paper
    // that is nearly as large.
    return QPageSize(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

void setPage(QPagedPaintDevice *device, const RenderedPage &page)
{
    device->setPageSize(pageSize(page));
    // Without margins the painter's origin is the paper's corner, which paintPage expects.
    device->setPageMargins(QMarginsF(0, 0, 0, 0));
}

bool paintAll(const PageSource &report, QPagedPaintDevice *device, QString *error)
{
    RenderedPage page = report.pageCount() > 0 ? report.page(0) : RenderedPage();
    // The first page's size has to be set before begin(), which opens that page.
    if (report.pageCount() > 0)
        setPage(device, page);
    QPainter painter;
    if (!painter.begin(device)) {
        if (error)
            *error = QStringLiteral("无法开始输出");
        return false;
    }
    // Device pixels per template unit: at 600 dpi 600 / 96 = 6.25, so 96 units come out as 600
    // pixels, one inch.
    const double scale = device->logicalDpiX() / 96.0;
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) {
            // The old size is kept before page is overwritten. A changed size is set ahead of
            // newPage(), because it applies to the page opened next.
            const QSizeF paper = page.paperMm;
            page = report.page(i);
            if (page.paperMm != paper)
                setPage(device, page);
            device->newPage();
        }
        // paintPage scales the painter and leaves it so. Without save and restore the factors
        // would multiply, and page two would be drawn at 6.25 times 6.25.
        painter.save();
        ReportOutput::paintPage(painter, page, scale);
        painter.restore();
    }
    return painter.end();
}

void paintBars(QPainter &painter, const RenderedItem &it)
{
    painter.save();
    // Smoothing would blur the bars' edges into grey; the restore below turns it on again for the
    // items that follow.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(it.color);
    painter.drawRects(Barcode::bars(it.image, it.rect));
    painter.restore();
}

// Where the fonts begin: Qt writes them after the pages, and their dictionaries, descriptors and
// text maps are the only uncompressed objects that hold these keys. -1 when there are none.
qint64 fontsStart(QFile &f)
{
    static const QList<QByteArray> keys = {"/CIDInit", "/BaseFont /", "/FontName /", "/ToUnicode "};
    constexpr qint64 kChunk = 1 << 20;
    // Neighbouring chunks share 64 bytes, more than the longest key (11), so a key cut by the end
    // of one chunk is whole in the next.
    constexpr qint64 kOverlap = 64;
    for (qint64 at = 0; at < f.size(); at += kChunk - kOverlap) {
        if (!f.seek(at))
            return -1;
        const QByteArray chunk = f.read(kChunk);
        qsizetype first = -1;
        // The keys can occur in any order, so the earliest hit of them all counts.
        for (const QByteArray &key : keys) {
            const qsizetype hit = chunk.indexOf(key);
            if (hit >= 0 && (first < 0 || hit < first))
                first = hit;
        }
        if (first < 0)
            continue;
        // The start of the object that holds it: "\nN 0 obj" shortly before.
        const qint64 hit = at + first;
        // Looks back at most 4096 bytes for the object's header. If none is found there, the
        // result is -1 and mendPdf leaves the file as it is.
        const qint64 from = qMax<qint64>(0, hit - 4096);
        if (!f.seek(from))
            return -1;
        const QByteArray head = f.read(hit - from);
        const qsizetype obj = head.lastIndexOf(" 0 obj");
        const qsizetype line = obj < 0 ? -1 : head.lastIndexOf('\n', obj);
        // The offset is that of the line break before the object number, so the tail that mendPdf
        // reads starts with it.
        return line < 0 ? -1 : from + line;
    }
    return -1;
}

// Mends what Qt writes: text maps that read some CJK characters as others, and font names that
// do not say that the fonts are subsets. Only the fonts at the end of the file are read and
// rewritten, so a PDF of thousands of pages is not held in memory.
bool mendPdf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 start = fontsStart(f);
    if (start < 0 || !f.seek(start))
        return true;
    QByteArray tail = f.readAll();
    // The plus runs both fixes, where a logical or would skip the second once the first had
    // changed something. A sum of 0 saves the rewrite.
    if (PdfUnicode::fixSharedGlyphs(&tail) + PdfSubsets::tagBaseFonts(&tail, start) == 0)
        return true;
    // The resize cuts off what is left of the old tail when the new one is shorter.
    return f.seek(start) && f.write(tail) == tail.size() && f.resize(start + tail.size());
}

} // namespace

namespace ReportOutput {

void exportReport(const PageSource &report, const QString &title, QWidget *parent)
{
    const QStringList filters = ReportExport::fileFilters();
    QString filter = filters.first();
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("导出"), title, filters.join(QStringLiteral(";;")), &filter);
    // The path is empty when the user cancels.
    if (path.isEmpty())
        return;
    ReportExport::Format format;
    if (!ReportExport::formatOf(path, &format)) {
        // No known suffix typed: the chosen filter's first one.
        static const QRegularExpression first(QStringLiteral("\\*\\.([a-z]+)"));
        // With a filter that lists *.html before *.htm, "sales" becomes "sales.html". A known
        // suffix that the user typed wins over the chosen filter.
        path += QLatin1Char('.') + first.match(filter).captured(1);
        ReportExport::formatOf(path, &format);
    }
    QString error;
    if (!ReportExport::write(report, format, path, &error))
        QMessageBox::warning(parent, QStringLiteral("导出"), error);
}

// Items are drawn in list order, later ones over earlier ones. The scale, hints, font and pen stay
// changed afterwards, so paintAll and the preview save and restore the painter around the call.
void paintPage(QPainter &painter, const RenderedPage &page, double scale)
{
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const RenderedItem &it : page.items) {
        switch (it.kind) {
        case RenderedItem::Text:
            painter.setFont(it.font);
            painter.setPen(it.color);
            // A null clip means that the text is not cut. The text sits on its stored baseline, so
            // nothing is measured or wrapped here.
            if (it.clip.isNull()) {
                painter.drawText(QPointF(it.rect.left(), it.baseline), it.text);
            } else {
                painter.save();
                painter.setClipRect(it.clip);
                painter.drawText(QPointF(it.rect.left(), it.baseline), it.text);
                painter.restore();
            }
            break;
        case RenderedItem::Line:
            // Flat caps end the line at its end points; square ones would add half the pen's width
            // at both ends.
            painter.setPen(QPen(it.color, it.penWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(it.rect.topLeft(), it.rect.bottomRight());
            break;
        case RenderedItem::Rect:
        case RenderedItem::Ellipse: {
            // The fill and the outline one after the other: a scaled shape drawn with both at
            // once goes to PDF as the outline's traced contour, several times the bytes of
            // the rectangle that a plain outline is written as.
            auto draw = [&](const QPen &pen, const QBrush &brush) {
                painter.setPen(pen);
                painter.setBrush(brush);
                if (it.kind == RenderedItem::Rect)
                    painter.drawRect(it.rect);
                else
                    painter.drawEllipse(it.rect);
            };
            if (it.fill.isValid())
                draw(Qt::NoPen, it.fill);
            // The width is tested because Qt draws a pen of width 0 as a line one pixel wide, not
            // as nothing.
            if (it.penWidth > 0 && it.color.isValid())
                draw(QPen(it.color, it.penWidth), Qt::NoBrush);
            painter.setBrush(Qt::NoBrush);
            break;
        }
        case RenderedItem::Image:
            painter.drawImage(it.rect, it.image);
            break;
        case RenderedItem::RichText:
            if (it.document) {
                const std::unique_ptr<QTextDocument> doc
                    = layoutDocument(*it.document, it.rect.width());
                painter.save();
                painter.setClipRect(it.rect);
                // Moves the part that starts at documentTop to the item's top. With documentTop
                // 300 and a rect top of 50 the shift is -250, so the document's line at 300 lands
                // at 50; the clip hides what lies above and below.
                painter.translate(it.rect.left(), it.rect.top() - it.documentTop);
                QAbstractTextDocumentLayout::PaintContext ctx;
                ctx.clip = QRectF(0, it.documentTop, it.rect.width(), it.rect.height());
                doc->documentLayout()->draw(&painter, ctx);
                painter.restore();
            }
            break;
        case RenderedItem::Barcode:
            paintBars(painter, it);
            break;
        }
    }
}

bool writePdf(const PageSource &report, const QString &path, QString *error)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Tintora"));
    // paintAll ends the painter, which completes the file, before mendPdf opens it again. A
    // message set by paintAll is replaced by the one with the path.
    if (!paintAll(report, &writer, error) || !mendPdf(path)) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”").arg(path);
        return false;
    }
    return true;
}

bool print(const PageSource &report, QPrinter *printer, QString *error)
{
    // Puts the origin at the paper's corner instead of that of the printable area, as in the PDF.
    printer->setFullPage(true);
    return paintAll(report, printer, error);
}

void preview(const PageSource &report, const QString &title, QWidget *parent)
{
    ReportPreview dialog(report, title, parent);
    // The dialog refers to the report without copying it; exec() returns only when it closes, so
    // the report need only outlive this call.
    dialog.exec();
}

} // namespace ReportOutput

} // namespace Report

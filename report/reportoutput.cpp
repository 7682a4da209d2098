#include "reportoutput.h"

#include "barcode.h"
#include "memolayout.h"
#include "pdfsubsets.h"
#include "pdfunicode.h"
#include "reportexport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolBar>

#include <memory>

namespace Report {

namespace {

QPageSize pageSize(const RenderedPage &page)
{
    return QPageSize(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

void setPage(QPagedPaintDevice *device, const RenderedPage &page)
{
    device->setPageSize(pageSize(page));
    device->setPageMargins(QMarginsF(0, 0, 0, 0));
}

bool paintAll(const RenderedReport &report, QPagedPaintDevice *device, QString *error)
{
    if (!report.pages.isEmpty())
        setPage(device, report.pages.first());
    QPainter painter;
    if (!painter.begin(device)) {
        if (error)
            *error = QStringLiteral("无法开始输出");
        return false;
    }
    const double scale = device->logicalDpiX() / 96.0;
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            if (report.pages.at(i).paperMm != report.pages.at(i - 1).paperMm)
                setPage(device, report.pages.at(i));
            device->newPage();
        }
        painter.save();
        ReportOutput::paintPage(painter, report.pages.at(i), scale);
        painter.restore();
    }
    return painter.end();
}

void paintBars(QPainter &painter, const RenderedItem &it)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(it.color);
    painter.drawRects(Barcode::bars(it.image, it.rect));
    painter.restore();
}

// Mends what Qt writes: text maps that read CJK characters as radicals, and font names that do
// not say that the fonts are subsets.
bool mendPdf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = f.readAll();
    if (PdfUnicode::fixSharedGlyphs(&data) + PdfSubsets::tagBaseFonts(&data) == 0)
        return true;
    return f.seek(0) && f.resize(0) && f.write(data) == data.size();
}

// Asks for a file and a format and writes the report there.
void exportReport(const RenderedReport &report, const QString &title, QWidget *parent)
{
    const QStringList filters = ReportExport::fileFilters();
    QString filter = filters.first();
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("导出"), title, filters.join(QStringLiteral(";;")), &filter);
    if (path.isEmpty())
        return;
    ReportExport::Format format;
    if (!ReportExport::formatOf(path, &format)) {
        // No known suffix typed: the chosen filter's first one.
        static const QRegularExpression first(QStringLiteral("\\*\\.([a-z]+)"));
        path += QLatin1Char('.') + first.match(filter).captured(1);
        ReportExport::formatOf(path, &format);
    }
    QString error;
    if (!ReportExport::write(report, format, path, &error))
        QMessageBox::warning(parent, QStringLiteral("导出"), error);
}

} // namespace

namespace ReportOutput {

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

bool writePdf(const RenderedReport &report, const QString &path, QString *error)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Tintora"));
    if (!paintAll(report, &writer, error) || !mendPdf(path)) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”").arg(path);
        return false;
    }
    return true;
}

bool print(const RenderedReport &report, QPrinter *printer, QString *error)
{
    printer->setFullPage(true);
    return paintAll(report, printer, error);
}

void preview(const RenderedReport &report, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    if (!report.pages.isEmpty())
        setPage(&printer, report.pages.first());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    if (auto *toolBar = dialog.findChild<QToolBar *>()) {
        toolBar->addSeparator();
        QAction *exportAction = toolBar->addAction(QStringLiteral("导出"));
        exportAction->setObjectName(QStringLiteral("exportAction"));
        QObject::connect(exportAction, &QAction::triggered, &dialog, [&] {
            exportReport(report, title, &dialog);
        });
    }
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
        paintAll(report, p, nullptr);
    });
    dialog.exec();
}

} // namespace ReportOutput

} // namespace Report

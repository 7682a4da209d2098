#include "reportoutput.h"

#include "pdfunicode.h"

#include <QAbstractTextDocumentLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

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
        case RenderedItem::Ellipse:
            painter.setPen(it.penWidth > 0 && it.color.isValid() ? QPen(it.color, it.penWidth)
                                                                 : QPen(Qt::NoPen));
            painter.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
            if (it.kind == RenderedItem::Rect)
                painter.drawRect(it.rect);
            else
                painter.drawEllipse(it.rect);
            painter.setBrush(Qt::NoBrush);
            break;
        case RenderedItem::Image:
            painter.drawImage(it.rect, it.image);
            break;
        case RenderedItem::RichText:
            if (it.document) {
                // Lay the text out at 96 dots per inch, the template's unit, whatever the device.
                static QImage layoutDevice = [] {
                    QImage img(1, 1, QImage::Format_RGB32);
                    img.setDotsPerMeterX(3780);
                    img.setDotsPerMeterY(3780);
                    return img;
                }();
                std::unique_ptr<QTextDocument> doc(it.document->clone());
                doc->documentLayout()->setPaintDevice(&layoutDevice);
                doc->setTextWidth(it.rect.width());
                painter.save();
                painter.translate(it.rect.topLeft());
                painter.setClipRect(QRectF(QPointF(0, 0), it.rect.size()));
                QAbstractTextDocumentLayout::PaintContext ctx;
                ctx.clip = QRectF(QPointF(0, 0), it.rect.size());
                doc->documentLayout()->draw(&painter, ctx);
                painter.restore();
            }
            break;
        }
    }
}

bool writePdf(const RenderedReport &report, const QString &path, QString *error)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Tintora"));
    if (!paintAll(report, &writer, error) || !PdfUnicode::fixRadicalsInFile(path)) {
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
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *p) {
        paintAll(report, p, nullptr);
    });
    dialog.exec();
}

} // namespace ReportOutput

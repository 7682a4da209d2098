/*
 * Turns a paged report into one HTML document on a device the caller supplies. The page loop
 * builds two strings per page, SVG shapes and absolutely placed HTML, from small stateless helpers
 * that each return markup for one item. The SVG comes first in the page's box, so text and
 * pictures lie over lines, frames and bars whatever the order of the items. Pictures are embedded
 * in the markup, so the document needs no image files beside it. A page is written before the next
 * one is fetched, which keeps the markup of only one page in memory.
 */
#include "barcode.h"
#include "memolayout.h"
#include "reportexport.h"

#include <QBuffer>
#include <QTextDocument>

namespace Report {

// HTML: each page is a box of the paper's size in CSS pixels (1/96 inch, the template unit);
// text, pictures and rich text are placed absolutely, lines, frames and bars are drawn by one
// SVG per page.
namespace {

QString px(double v)
{
    // Fixed notation with a dot in every locale and never an exponent, as CSS and SVG need: 3
    // gives "3.00". The unit is left out because SVG attributes use the bare number; CSS callers
    // append "px".
    return QString::number(v, 'f', 2);
}

QString colour(const QColor &c)
{
    // SVG reads "none" as no paint, so a shape with an invalid fill stays hollow. A valid colour
    // becomes #rrggbb, without its alpha.
    return c.isValid() ? c.name() : QStringLiteral("none");
}

QString pngData(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString position(const QRectF &r)
{
    return QStringLiteral("left:%1px;top:%2px;width:%3px;height:%4px")
        .arg(px(r.left()), px(r.top()), px(r.width()), px(r.height()));
}

// A text line at its place less origin.
QString span(const RenderedItem &it, const QPointF &origin)
{
    const QFont &f = it.font;
    // The size comes from pixelSize(), which is -1 for a font set in points, so items must carry
    // fonts sized in pixels.
    QString style = QStringLiteral("left:%1px;top:%2px;font-family:'%3';font-size:%4px;color:%5")
                        .arg(px(it.rect.left() - origin.x()),
                             px(it.rect.top() - origin.y()),
                             f.family().toHtmlEscaped(),
                             QString::number(f.pixelSize()),
                             colour(it.color));
    if (f.bold())
        style += QLatin1String(";font-weight:bold");
    if (f.italic())
        style += QLatin1String(";font-style:italic");
    if (f.underline())
        style += QLatin1String(";text-decoration:underline");
    else if (f.strikeOut())
        style += QLatin1String(";text-decoration:line-through");
    // Both values go into one arg() call, which substitutes in a single pass: a printed text
    // containing "%1" stays as it is. Chained calls would replace it.
    return QStringLiteral("<span class=\"t\" style=\"%1\">%2</span>")
        .arg(style, it.text.toHtmlEscaped());
}

QString textSpan(const RenderedItem &it)
{
    // Without a clip the line is placed in page coordinates. With one, the clipping div becomes
    // the containing block, so the clip's corner is subtracted: text at 110 in a clip at 100 gets
    // left 10.
    if (it.clip.isNull())
        return span(it, QPointF());
    // A line that does not fit its memo is cut at the memo's edges, as on paper.
    return QStringLiteral("<div class=\"c\" style=\"%1\">%2</div>")
        .arg(position(it.clip), span(it, it.clip.topLeft()));
}

QString svgBars(const RenderedItem &it)
{
    QString out;
    // The bars carry no fill of their own and inherit it from the group, whose crispEdges keeps
    // their borders from being blurred by antialiasing.
    for (const QRectF &bar : Barcode::bars(it.image, it.rect))
        out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
                   .arg(px(bar.left()), px(bar.top()), px(bar.width()), px(bar.height()));
    return QStringLiteral("<g fill=\"%1\" shape-rendering=\"crispEdges\">%2</g>")
        .arg(colour(it.color), out);
}

QString richBody(const RenderedItem &it)
{
    // Laid out at the item's width, so that lines break to fit its box. The document is
    // dereferenced unchecked; the caller must make sure there is one.
    const std::unique_ptr<QTextDocument> doc = layoutDocument(*it.document, it.rect.width());
    QString body = doc->toHtml();
    // toHtml() returns a whole HTML document, but only the inside of its body may be nested in a
    // page. The opening tag can have attributes, hence the separate search for its '>'. For
    // "<body>ab</body>" start is 5 and end 8, so mid(6, 2) keeps "ab". If the tags are not found,
    // the text is used whole.
    const qsizetype open = body.indexOf(QLatin1String("<body"));
    const qsizetype start = open < 0 ? -1 : body.indexOf(QLatin1Char('>'), open);
    const qsizetype end = body.lastIndexOf(QLatin1String("</body>"));
    if (start >= 0 && end > start)
        body = body.mid(start + 1, end - start - 1);
    // The negative margin pulls the document up inside a box that hides its overflow, so the item
    // shows a slice: with documentTop 200 and height 300, the part from 200 to 500.
    return QStringLiteral("<div class=\"c\" style=\"%1\"><div style=\"margin-top:%2px\">%3</div>"
                          "</div>")
        .arg(position(it.rect), px(-it.documentTop), body);
}

} // namespace

namespace ReportExport {

bool writeHtml(const PageSource &report, const QString &title, QIODevice *device)
{
    const QString head
        = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                         "<style>body{background:#888;margin:0}"
                         ".page{position:relative;background:#fff;margin:12px auto;overflow:hidden}"
                         ".page svg{position:absolute;left:0;top:0}"
                         ".t,.c,.i{position:absolute}.t{white-space:pre;line-height:1}"
                         ".c{overflow:hidden}</style></head><body>\n")
              .arg(title.toHtmlEscaped());
    // The device must already be open for writing. On a failed write the function returns at once,
    // leaving what was written before in place.
    if (device->write(head.toUtf8()) < 0)
        return false;
    for (int p = 0; p < report.pageCount(); ++p) {
        const RenderedPage page = report.page(p);
        QString shapes;
        QString content;
        for (const RenderedItem &it : page.items) {
            switch (it.kind) {
            case RenderedItem::Text:
                content += textSpan(it);
                break;
            case RenderedItem::Line:
                // The rectangle serves as two end points and is not normalised, so a negative
                // width or height keeps the line's slope.
                shapes += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" "
                                         "stroke=\"%5\" stroke-width=\"%6\"/>")
                              .arg(px(it.rect.left()),
                                   px(it.rect.top()),
                                   px(it.rect.right()),
                                   px(it.rect.bottom()),
                                   colour(it.color),
                                   px(it.penWidth));
                break;
            case RenderedItem::Rect:
            case RenderedItem::Ellipse: {
                // With no stroke attributes SVG draws no outline, so a shape without a pen or a
                // valid colour shows only its fill.
                const QString stroke = it.penWidth > 0 && it.color.isValid()
                                           ? QStringLiteral("stroke=\"%1\" stroke-width=\"%2\"")
                                                 .arg(colour(it.color), px(it.penWidth))
                                           : QString();
                if (it.kind == RenderedItem::Rect)
                    shapes += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                                             "fill=\"%5\" %6/>")
                                  .arg(px(it.rect.left()),
                                       px(it.rect.top()),
                                       px(it.rect.width()),
                                       px(it.rect.height()),
                                       colour(it.fill),
                                       stroke);
                else
                    shapes += QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" "
                                             "fill=\"%5\" %6/>")
                                  .arg(px(it.rect.center().x()),
                                       px(it.rect.center().y()),
                                       px(it.rect.width() / 2),
                                       px(it.rect.height() / 2),
                                       colour(it.fill),
                                       stroke);
                break;
            }
            case RenderedItem::Barcode:
                shapes += svgBars(it);
                break;
            case RenderedItem::Image:
                content += QStringLiteral("<img class=\"i\" style=\"%1\" src=\"%2\" alt=\"\">")
                               .arg(position(it.rect), pngData(it.image));
                break;
            case RenderedItem::RichText:
                if (it.document)
                    content += richBody(it);
                break;
            }
        }
        // The viewBox equals the SVG's size, so one SVG unit is one CSS pixel and shapes line up
        // with the HTML placed over them.
        const QString out
            = QStringLiteral("<div class=\"page\" style=\"width:%1px;height:%2px\">"
                             "<svg width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">%3</svg>"
                             "%4</div>\n")
                  .arg(px(page.size.width()), px(page.size.height()), shapes, content);
        if (device->write(out.toUtf8()) < 0)
            return false;
    }
    return device->write(QStringLiteral("</body></html>\n").toUtf8()) >= 0;
}

} // namespace ReportExport

} // namespace Report

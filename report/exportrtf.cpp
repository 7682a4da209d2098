#include "reportexport.h"
#include "rtfcodec.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QTemporaryFile>
#include <QTextDocument>

namespace Report {

// RTF: every text line is a text box without fill, frame or inner margins, lines and boxes are
// shapes, all placed on the page (twips from the paper's corner) and stacked in drawing order, so
// that text and cell borders show as printed; pictures and barcodes are frames. Word processors
// anchor shapes and frames to the body paragraph that follows them and place them on that
// paragraph's page: each page ends with an empty body paragraph, the first one after a page
// break.
namespace {

int twips(double units)
{
    return int(std::lround(units * 15)); // 1/96 inch is 15 twips
}

QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\n' || u == QChar::ParagraphSeparator || u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u >= 0x80) {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

class RtfWriter
{
public:
    bool write(const PageSource &report, QIODevice *device);

private:
    QStringList m_fonts;
    QList<QColor> m_colours;
    QByteArray m_body;

    int font(const QString &family)
    {
        qsizetype i = m_fonts.indexOf(family);
        if (i < 0) {
            m_fonts.append(family);
            i = m_fonts.size() - 1;
        }
        return int(i);
    }
    int colour(const QColor &c)
    {
        const QColor rgb = c.isValid() ? c.toRgb() : QColor(Qt::black);
        qsizetype i = m_colours.indexOf(rgb);
        if (i < 0) {
            m_colours.append(rgb);
            i = m_colours.size() - 1;
        }
        return int(i) + 1; // entry 0 is the automatic colour
    }
    QByteArray frame(const QRectF &r) const
    {
        return "\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(twips(r.left())) + "\\posy"
               + QByteArray::number(twips(r.top())) + "\\absw"
               + QByteArray::number(qMax(1, twips(r.width()))) + "\\absh-"
               + QByteArray::number(qMax(1, twips(r.height()))) + "\\nowrap ";
    }
    QByteArray shapeStart(const QRectF &r, int type);
    void text(const RenderedItem &it);
    void richText(const RenderedItem &it);
    void picture(const QRectF &r, const QImage &image);
    void shape(const RenderedItem &it);

    int m_z = 0; // stacking order of the shapes: later ones in front
};

QByteArray property(const char *name, qint64 value)
{
    return QByteArray("{\\sp{\\sn ") + name + "}{\\sv " + QByteArray::number(value) + "}}";
}

// A colour as the shape properties hold it: red in the low byte.
qint64 shapeColour(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return rgb.red() + (rgb.green() << 8) + (qint64(rgb.blue()) << 16);
}

// A shape of the given type over r (normalised), in front of the shapes before it.
QByteArray RtfWriter::shapeStart(const QRectF &r, int type)
{
    const QRectF n = r.normalized();
    return "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(twips(n.left())) + "\\shptop"
           + QByteArray::number(twips(n.top())) + "\\shpright"
           + QByteArray::number(twips(n.right())) + "\\shpbottom"
           + QByteArray::number(twips(n.bottom()))
           + "\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpz"
           + QByteArray::number(m_z++) + property("shapeType", type);
}

void RtfWriter::text(const RenderedItem &it)
{
    // Chinese text in the CJK face, which the word processor would otherwise substitute with
    // metrics of its own. The box starts the font's ascent above the baseline, so that lines of
    // both faces stand on one baseline, and reaches to the memo's right edge, so that a wider
    // substitute font does not wrap the line.
    const QFont &f = it.font;
    QString family = f.family();
    if (std::any_of(
            it.text.cbegin(), it.text.cend(), [](QChar c) { return c.unicode() >= 0x2E80; })) {
        for (const QString &candidate : f.families()) {
            if (candidate.contains(QLatin1String("CJK")))
                family = candidate;
        }
    }
    QFont face = f;
    face.setFamilies({family});
    const QFontMetricsF metrics(face);
    QRectF r = it.rect;
    r.moveTop(it.baseline - metrics.ascent());
    r.setHeight(qMax(r.height(), metrics.height()));
    if (!it.box.isNull())
        r.setRight(qMax(r.right(), it.box.right()));
    m_body += shapeStart(r, 202) + property("fFilled", 0) + property("fLine", 0)
              + property("dxTextLeft", 0) + property("dxTextRight", 0) + property("dyTextTop", 0)
              + property("dyTextBottom", 0) + property("fFitShapeToText", 0)
              + "{\\shptxt\\pard\\plain\\f" + QByteArray::number(font(family)) + "\\fs"
              + QByteArray::number(std::lround(f.pixelSize() * 72.0 / 96 * 2)) + "\\cf"
              + QByteArray::number(colour(it.color)) + (f.bold() ? "\\b" : "")
              + (f.italic() ? "\\i" : "") + (f.underline() ? "\\ul" : "") + ' ' + escaped(it.text)
              + "\\par}}}\n";
}

void RtfWriter::richText(const RenderedItem &it)
{
    // The document's own paragraphs (alignment, faces, sizes, bold...) in a text box over its
    // place; a plain text box when the item carries no document.
    QByteArray content;
    if (it.document) {
        content = RtfCodec::paragraphs(
            *it.document,
            [this](const QString &family) { return font(family); },
            [this](const QColor &c) { return c.isValid() ? colour(c) : 0; });
    } else {
        content = "\\pard\\plain " + escaped(it.text) + "\\par\n";
    }
    m_body += shapeStart(it.rect, 202) + property("fFilled", 0) + property("fLine", 0)
              + property("dxTextLeft", 0) + property("dxTextRight", 0) + property("dyTextTop", 0)
              + property("dyTextBottom", 0) + "{\\shptxt " + content + "}}}\n";
}

void RtfWriter::picture(const QRectF &r, const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_body += '{' + frame(r) + "{\\pict\\pngblip\\picw" + QByteArray::number(image.width())
              + "\\pich" + QByteArray::number(image.height()) + "\\picwgoal"
              + QByteArray::number(twips(r.width())) + "\\pichgoal"
              + QByteArray::number(twips(r.height())) + '\n' + png.toHex() + "}\\par}\n";
}

void RtfWriter::shape(const RenderedItem &it)
{
    const QRectF r = it.rect;
    // Types: 1 rectangle, 3 ellipse, 20 line. A line runs from the box's top left to its bottom
    // right corner, flipped when it rises.
    const int type = it.kind == RenderedItem::Line ? 20 : it.kind == RenderedItem::Ellipse ? 3 : 1;
    QByteArray d = shapeStart(r, type);
    if (it.kind == RenderedItem::Line && (r.width() < 0) != (r.height() < 0))
        d += property("fFlipH", 1);
    if (it.penWidth > 0 && it.color.isValid())
        d += property("lineColor", shapeColour(it.color))
             + property("lineWidth", std::lround(it.penWidth * 9525)); // 12,700 EMU a point
    else
        d += property("fLine", 0);
    if (it.kind != RenderedItem::Line && it.fill.isValid())
        d += property("fillColor", shapeColour(it.fill)) + property("fFilled", 1);
    else
        d += property("fFilled", 0);
    m_body += d + "}}\n";
}

bool RtfWriter::write(const PageSource &report, QIODevice *device)
{
    // The tables of fonts and colours come first and are known once every page is written: the
    // pages go to a temporary file meanwhile, one at a time.
    QTemporaryFile body;
    if (!body.open())
        return false;
    QSizeF paper;
    for (int p = 0; p < report.pageCount(); ++p) {
        const RenderedPage page = report.page(p);
        if (p == 0)
            paper = page.size;
        for (const RenderedItem &it : page.items) {
            switch (it.kind) {
            case RenderedItem::Text:
                text(it);
                break;
            case RenderedItem::Line:
            case RenderedItem::Rect:
            case RenderedItem::Ellipse:
                shape(it);
                break;
            case RenderedItem::Image:
                picture(it.rect, it.image);
                break;
            case RenderedItem::Barcode: {
                // Modules enlarged without smoothing, so that the bars stay sharp.
                const int rows = it.image.height() == 1 ? 32 : 8 * it.image.height();
                const QSize size(it.image.width() * 8, rows);
                picture(it.rect,
                        it.image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
                break;
            }
            case RenderedItem::RichText:
                richText(it);
                break;
            }
        }
        m_body += p > 0 ? "\\pard\\plain\\pagebb\\par\n" : "\\pard\\plain\\par\n";
        if (body.write(m_body) != m_body.size())
            return false;
        m_body.clear();
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\uc1\\deff0\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + escaped(m_fonts.at(i)) + ";}";
    out += "}\n{\\colortbl;";
    for (const QColor &c : m_colours)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green())
               + "\\blue" + QByteArray::number(c.blue()) + ';';
    out += "}\n";
    if (report.pageCount() > 0) {
        out += "\\paperw" + QByteArray::number(twips(paper.width())) + "\\paperh"
               + QByteArray::number(twips(paper.height())) + "\\margl0\\margr0\\margt0\\margb0\n";
    }
    if (device->write(out) != out.size() || !body.seek(0))
        return false;
    while (!body.atEnd()) {
        const QByteArray chunk = body.read(1 << 20);
        if (chunk.isEmpty() || device->write(chunk) != chunk.size())
            return false;
    }
    return device->write("}\n") == 2;
}

} // namespace

namespace ReportExport {

bool writeRtf(const PageSource &report, QIODevice *device)
{
    return RtfWriter().write(report, device);
}

} // namespace ReportExport

} // namespace Report

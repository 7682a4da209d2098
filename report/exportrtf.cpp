#include "reportexport.h"

#include <QBuffer>
#include <QTextDocument>

namespace Report {

// RTF: every text line, picture and barcode is a frame placed on the page (twips from the
// paper's corner), lines and boxes are drawing objects; pages end with a page break.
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
    QByteArray document(const PageSource &report);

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
    void text(const RenderedItem &it);
    void picture(const QRectF &r, const QImage &image);
    void shape(const RenderedItem &it);
};

void RtfWriter::text(const RenderedItem &it)
{
    // The frame reaches to the memo's right edge, so that a wider substitute font does not
    // wrap the line.
    QRectF r = it.rect;
    if (!it.box.isNull())
        r.setRight(qMax(r.right(), it.box.right()));
    const QFont &f = it.font;
    m_body += '{' + frame(r) + "\\f" + QByteArray::number(font(f.family())) + "\\fs"
              + QByteArray::number(std::lround(f.pixelSize() * 72.0 / 96 * 2)) + "\\cf"
              + QByteArray::number(colour(it.color)) + (f.bold() ? "\\b" : "")
              + (f.italic() ? "\\i" : "") + (f.underline() ? "\\ul" : "") + ' ' + escaped(it.text)
              + "\\par}\n";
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
    const QByteArray kind = it.kind == RenderedItem::Line      ? "\\dpline"
                            : it.kind == RenderedItem::Ellipse ? "\\dpellipse"
                                                               : "\\dprect";
    QByteArray d = "{\\*\\do\\dobxpage\\dobypage\\dodhgt8192" + kind;
    if (it.kind == RenderedItem::Line)
        d += "\\dpptx0\\dppty0\\dpptx" + QByteArray::number(twips(r.width())) + "\\dppty"
             + QByteArray::number(twips(r.height()));
    d += "\\dpx" + QByteArray::number(twips(r.left())) + "\\dpy"
         + QByteArray::number(twips(r.top())) + "\\dpxsize" + QByteArray::number(twips(r.width()))
         + "\\dpysize" + QByteArray::number(twips(r.height()));
    if (it.penWidth > 0 && it.color.isValid()) {
        const QColor c = it.color.toRgb();
        d += "\\dplinew" + QByteArray::number(twips(it.penWidth)) + "\\dplinecor"
             + QByteArray::number(c.red()) + "\\dplinecog" + QByteArray::number(c.green())
             + "\\dplinecob" + QByteArray::number(c.blue()) + "\\dplinesolid";
    } else {
        d += "\\dplinehollow";
    }
    if (it.kind != RenderedItem::Line && it.fill.isValid()) {
        const QColor c = it.fill.toRgb();
        d += "\\dpfillbgcr" + QByteArray::number(c.red()) + "\\dpfillbgcg"
             + QByteArray::number(c.green()) + "\\dpfillbgcb" + QByteArray::number(c.blue())
             + "\\dpfillfgcr" + QByteArray::number(c.red()) + "\\dpfillfgcg"
             + QByteArray::number(c.green()) + "\\dpfillfgcb" + QByteArray::number(c.blue())
             + "\\dpfillpat1";
    } else if (it.kind != RenderedItem::Line) {
        d += "\\dpfillpat0";
    }
    m_body += d + "}\n";
}

QByteArray RtfWriter::document(const PageSource &report)
{
    QSizeF paper;
    for (int p = 0; p < report.pageCount(); ++p) {
        if (p > 0)
            m_body += "\\page\n";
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
                m_body += '{' + frame(it.rect) + ' ' + escaped(it.text) + "\\par}\n";
                break;
            }
        }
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
    return out + m_body + "}\n";
}

} // namespace

namespace ReportExport {

QByteArray rtf(const PageSource &report)
{
    return RtfWriter().document(report);
}

} // namespace ReportExport

} // namespace Report

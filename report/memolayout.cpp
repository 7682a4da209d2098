#include "memolayout.h"

#include "barcode.h"
#include "reporttemplate.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QSet>
#include <QTextDocument>
#include <QTextLayout>

namespace Report {

namespace {

// Latin text is drawn with DejaVu and Chinese with Noto CJK: the CJK fonts' own Latin digits are
// alternates that PDF text extraction cannot map back to characters.
QStringList screenFamilies(const QString &family)
{
    static const QSet<QString> installed = [] {
        const QStringList f = QFontDatabase::families();
        return QSet<QString>(f.begin(), f.end());
    }();
    static const QStringList serifNames = {QStringLiteral("宋体"),
                                           QStringLiteral("新宋体"),
                                           QStringLiteral("仿宋"),
                                           QStringLiteral("仿宋_GB2312"),
                                           QStringLiteral("SimSun"),
                                           QStringLiteral("NSimSun"),
                                           QStringLiteral("FangSong"),
                                           QStringLiteral("Times New Roman")};
    static const QStringList serif
        = {QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif CJK SC")};
    static const QStringList sans
        = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
    if (installed.contains(family) && !family.startsWith(QLatin1String("Noto Sans CJK"))
        && !family.startsWith(QLatin1String("Noto Serif CJK")))
        return QStringList{family} + sans;
    for (const QString &s : serifNames) {
        if (family.compare(s, Qt::CaseInsensitive) == 0)
            return serif;
    }
    return family.startsWith(QLatin1String("Noto Serif CJK")) ? serif : sans;
}

} // namespace

TextFont TextFont::from(const ReportFont &f)
{
    TextFont t;
    t.font = QFont(screenFamilies(f.family));
    t.font.setPixelSize(qMax(1, int(std::lround(f.pixelSize))));
    t.font.setBold(f.bold);
    t.font.setItalic(f.italic);
    t.font.setUnderline(f.underline);
    t.font.setStrikeOut(f.strikeOut);
    // Unhinted outlines keep text widths the same at screen, printer and PDF resolutions.
    t.font.setHintingPreference(QFont::PreferNoHinting);
    t.color = f.color;
    t.metrics = std::make_shared<QFontMetricsF>(t.font);
    t.ascent = t.metrics->ascent();
    t.lineHeight = t.metrics->height();
    return t;
}

TextFont TextFont::resized(int pixelSize) const
{
    TextFont t = *this;
    t.font.setPixelSize(qMax(1, pixelSize));
    t.metrics = std::make_shared<QFontMetricsF>(t.font);
    t.ascent = t.metrics->ascent();
    t.lineHeight = t.metrics->height();
    return t;
}

namespace {

TextBlock layoutLines(const QString &text,
                      const TextFont &font,
                      double width,
                      bool wordWrap,
                      QTextOption::WrapMode mode,
                      double lineSpacing)
{
    TextBlock block;
    block.step = font.lineHeight + lineSpacing;
    if (text.isEmpty())
        return block;
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normal.split(QLatin1Char('\n'));
    for (const QString &p : paragraphs) {
        const double w = font.metrics->horizontalAdvance(p);
        if (!wordWrap || w <= width || p.isEmpty()) {
            block.lines.append(p);
            block.widths.append(w);
            continue;
        }
        // A hyphen joins the parts of a code ("RD-HP2026"): it is laid out as one that does
        // not break.
        QString joined = p;
        joined.replace(QLatin1Char('-'), QChar(0x2011));
        QTextLayout layout(joined, font.font);
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(qMax(1.0, width));
            QString part = p.mid(line.textStart(), line.textLength());
            while (part.endsWith(QLatin1Char(' ')))
                part.chop(1);
            block.lines.append(part);
            block.widths.append(font.metrics->horizontalAdvance(part));
        }
        layout.endLayout();
    }
    block.height = block.lines.size() * block.step - lineSpacing;
    return block;
}

} // namespace

TextBlock layoutText(
    const QString &text, const TextFont &font, double width, bool wordWrap, double lineSpacing)
{
    return layoutLines(
        text, font, width, wordWrap, QTextOption::WrapAtWordBoundaryOrAnywhere, lineSpacing);
}

namespace {

// The block cut to the lines the box holds, each no wider than room; a line that loses text ends
// in "…" so that the cut shows.
TextBlock cutText(TextBlock block, const TextFont &font, double room, int lines)
{
    const QString mark = QStringLiteral("\u2026");
    const bool dropped = block.lines.size() > lines;
    if (dropped) {
        block.lines.resize(lines);
        block.widths.resize(lines);
    }
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        const bool last = dropped && i + 1 == block.lines.size();
        if (!last && block.widths.at(i) <= room)
            continue;
        QString line = block.lines.at(i);
        while (!line.isEmpty() && font.metrics->horizontalAdvance(line + mark) > room)
            line.chop(1);
        block.lines[i] = line + mark;
        block.widths[i] = font.metrics->horizontalAdvance(block.lines.at(i));
    }
    const double lineSpacing = block.step - font.lineHeight;
    block.height = block.lines.size() * block.step - lineSpacing;
    return block;
}

} // namespace

TextBlock
fitText(const ReportObject &o, const QString &text, TextFont *font, const QRectF &r, bool grows)
{
    const double inner = r.width() - 2 * o.gapX;
    // The room a line has: emitMemo clips a line that leaves the box, and centres without gaps.
    const double room = r.width() - (o.hAlign == Qt::AlignHCenter ? 0 : o.gapX) + 0.01;
    auto fits = [&](const TextBlock &b) {
        for (double w : b.widths) {
            if (w > room)
                return false;
        }
        return grows || b.lines.size() <= 1 || o.gapY + b.height <= r.height() + 0.5;
    };
    // Lines break between words (and between Chinese characters), not inside a number or code
    // while a smaller type can keep it whole.
    auto layout = [&](const TextFont &f, bool wrap, QTextOption::WrapMode mode) {
        return layoutLines(text, f, inner, wrap, mode, o.lineSpacing);
    };
    const TextBlock block = layout(*font, o.wordWrap, QTextOption::WordWrap);
    if (fits(block))
        return block;
    // A memo that does not wrap wraps only when its box has room for two lines of its type.
    const bool roomy
        = o.wordWrap || grows || o.gapY + block.step + font->lineHeight <= r.height() + 0.5;
    // The type shrinks to half its size at most, so that it stays legible.
    const int size = font->font.pixelSize();
    const int smallest = (size + 1) / 2;
    TextFont f = *font;
    TextBlock b = block;
    for (int px = size; px >= smallest; --px) {
        f = px == size ? *font : font->resized(px);
        b = layout(f, o.wordWrap, QTextOption::WordWrap);
        if (!fits(b) && roomy)
            b = layout(f, true, QTextOption::WordWrap);
        if (fits(b)) {
            *font = f;
            return b;
        }
    }
    *font = f;
    // At the smallest type a word too wide for the box breaks between any two characters.
    if (roomy) {
        b = layout(f, true, QTextOption::WrapAtWordBoundaryOrAnywhere);
        if (fits(b))
            return b;
    }
    const int lines = grows ? int(b.lines.size())
                            : qMax(1, int((r.height() + 0.5 - o.gapY + o.lineSpacing) / b.step));
    return cutText(b, f, room, lines);
}

void emitLine(const ReportObject &o,
              const QPointF &a,
              const QPointF &b,
              const QColor &colour,
              double width,
              QList<RenderedItem> *items)
{
    RenderedItem it;
    it.kind = RenderedItem::Line;
    it.object = o.name;
    it.rect = QRectF(a, b);
    it.color = colour;
    it.penWidth = width;
    items->append(std::move(it));
}

namespace {

// The sides of the object's frame that it draws, each a line.
void emitFrameSides(const ReportObject &o, const QRectF &r, QList<RenderedItem> *items)
{
    const QColor colour = o.frameColor.isValid() ? o.frameColor : QColor(Qt::black);
    auto line = [&](QPointF a, QPointF b) {
        emitLine(o, a, b, colour, o.frameWidth, items);
    };
    if (o.frame & ReportObject::FrameLeft)
        line(r.topLeft(), r.bottomLeft());
    if (o.frame & ReportObject::FrameRight)
        line(r.topRight(), r.bottomRight());
    if (o.frame & ReportObject::FrameTop)
        line(r.topLeft(), r.topRight());
    if (o.frame & ReportObject::FrameBottom)
        line(r.bottomLeft(), r.bottomRight());
}

} // namespace

void emitMemo(const ReportObject &o,
              const TextBlock &block,
              const TextFont &font,
              const QRectF &r,
              QList<RenderedItem> *items)
{
    // A memo framed on all four sides is one rectangle (with its background), which keeps long
    // listings small; other frames are drawn side by side after the text.
    const bool box = o.frame
                     == (ReportObject::FrameLeft | ReportObject::FrameRight | ReportObject::FrameTop
                         | ReportObject::FrameBottom);
    if (o.fill.isValid() || box) {
        RenderedItem it;
        it.kind = RenderedItem::Rect;
        it.object = o.name;
        it.rect = r;
        it.fill = o.fill;
        it.color = box ? (o.frameColor.isValid() ? o.frameColor : QColor(Qt::black)) : QColor();
        it.penWidth = box ? o.frameWidth : 0;
        items->append(std::move(it));
    }
    const double innerTop = r.top() + o.gapY;
    const double avail = r.height() - 2 * o.gapY;
    double offset = 0;
    if (o.vAlign == Qt::AlignVCenter)
        offset = (avail - block.height) / 2;
    else if (o.vAlign == Qt::AlignBottom)
        offset = avail - block.height;
    offset = qMax(0.0, offset);
    for (int k = 0; k < block.lines.size(); ++k) {
        const double top = innerTop + offset + k * block.step;
        if (k > 0 && top + font.lineHeight > r.bottom() + 0.5)
            break; // lines below the memo are cut off
        if (block.lines.at(k).isEmpty())
            continue;
        const double w = block.widths.at(k);
        double x = r.left() + o.gapX;
        if (o.hAlign == Qt::AlignRight)
            x = r.right() - o.gapX - w;
        else if (o.hAlign == Qt::AlignHCenter)
            x = r.left() + (r.width() - w) / 2;
        RenderedItem it;
        it.kind = RenderedItem::Text;
        it.object = o.name;
        it.text = block.lines.at(k);
        it.font = font.font;
        it.color = font.color;
        it.rect = QRectF(x, top, w, font.lineHeight);
        it.baseline = top + font.ascent;
        it.box = r;
        if (!r.contains(it.rect))
            it.clip = r; // text never runs over the memo's edges
        items->append(std::move(it));
    }
    if (!box)
        emitFrameSides(o, r, items);
}

QRectF pictureRect(const ReportObject &o, const QSizeF &image, const QRectF &r)
{
    QSizeF size = image;
    if (o.stretchImage) {
        if (o.keepAspectRatio)
            size.scale(r.size(), Qt::KeepAspectRatio);
        else
            size = r.size();
    }
    QRectF out(r.topLeft(), size);
    if (o.center)
        out.moveCenter(r.center());
    return out;
}

void emitBarcode(const ReportObject &o,
                 const QString &data,
                 const TextFont &font,
                 const QRectF &r,
                 QList<RenderedItem> *items)
{
    const Barcode::Symbol symbol = Barcode::encode(o.barType, data, o.checksum);
    auto text = [&](const QString &line, double top, const QColor &colour) {
        RenderedItem it;
        it.kind = RenderedItem::Text;
        it.object = o.name;
        it.text = line;
        it.font = font.font;
        it.color = colour;
        const double w = font.metrics->horizontalAdvance(line);
        it.rect = QRectF(r.left() + qMax(0.0, (r.width() - w) / 2), top, w, font.lineHeight);
        it.baseline = top + font.ascent;
        it.box = r;
        if (!r.contains(it.rect))
            it.clip = r;
        items->append(it);
    };
    if (symbol.modules.isNull()) {
        // The notice in red, wrapped to the box's width and centred in it.
        const TextBlock notice = layoutText(symbol.error, font, r.width(), true, 0);
        double top = r.top() + qMax(0.0, (r.height() - notice.height) / 2);
        for (const QString &line : notice.lines) {
            text(line, top, Qt::red);
            top += notice.step;
        }
        return;
    }
    RenderedItem bars;
    bars.kind = RenderedItem::Barcode;
    bars.object = o.name;
    bars.image = symbol.modules;
    bars.color = Qt::black;
    if (symbol.twoD) {
        // Square modules, from the top left corner, as large as the object allows.
        const double module
            = qMin(r.width() / symbol.modules.width(), r.height() / symbol.modules.height());
        bars.rect = QRectF(r.topLeft(), symbol.modules.size().toSizeF() * module);
        items->append(bars);
        return;
    }
    const bool withText = o.showText && !symbol.text.isEmpty() && r.height() > 2 * font.lineHeight;
    bars.rect = QRectF(r.left(), r.top(), r.width(), r.height() - (withText ? font.lineHeight : 0));
    items->append(bars);
    if (withText)
        text(symbol.text, bars.rect.bottom(), font.color);
}

namespace {

QImage *layoutDevice()
{
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return &device;
}

} // namespace

std::unique_ptr<QTextDocument> layoutDocument(const QTextDocument &document, double width)
{
    std::unique_ptr<QTextDocument> doc(document.clone());
    doc->documentLayout()->setPaintDevice(layoutDevice());
    doc->setTextWidth(width);
    return doc;
}

double documentHeight(const QTextDocument &document, double width)
{
    return layoutDocument(document, width)->documentLayout()->documentSize().height();
}

void emitCheckBox(const ReportObject &o, bool checked, const QRectF &r, QList<RenderedItem> *items)
{
    emitFrameSides(o, r, items);
    if (!checked)
        return;
    // The mark fills the middle of the box, square, with a stroke of a tenth of its side.
    const double side = qMin(r.width(), r.height()) * 0.7;
    const QRectF m(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    auto line = [&](QPointF a, QPointF b) {
        emitLine(o, a, b, o.checkColor, qMax(1.0, side / 8), items);
    };
    if (o.crossMark) {
        line(m.topLeft(), m.bottomRight());
        line(m.bottomLeft(), m.topRight());
    } else {
        const QPointF corner(m.left() + side * 0.38, m.bottom());
        line(QPointF(m.left(), m.top() + side * 0.55), corner);
        line(corner, m.topRight());
    }
}

QImage gradientImage(const ReportObject &o, const QSizeF &size)
{
    const QSize px = (size * 2).toSize().expandedTo(QSize(1, 1));
    QImage image(px, QImage::Format_RGB32);
    QPainter painter(&image);
    const QRectF r(QPointF(0, 0), px);
    const QString &style = o.gradientStyle;
    QGradient gradient;
    if (style == QLatin1String("gsElliptic") || style == QLatin1String("gsRectangle")) {
        // From the end colour at the edge to the begin colour in the middle.
        QRadialGradient radial(r.center(), qMax(r.width(), r.height()) / 2);
        radial.setColorAt(0, o.endColor);
        radial.setColorAt(1, o.beginColor);
        gradient = radial;
    } else {
        const bool vertical
            = style == QLatin1String("gsVertical") || style == QLatin1String("gsVertCenter");
        QLinearGradient linear(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
        linear.setColorAt(0, o.beginColor);
        if (style == QLatin1String("gsVertCenter") || style == QLatin1String("gsHorizCenter")) {
            linear.setColorAt(0.5, o.endColor);
            linear.setColorAt(1, o.beginColor);
        } else {
            linear.setColorAt(1, o.endColor);
        }
        gradient = linear;
    }
    painter.fillRect(r, gradient);
    return image;
}

} // namespace Report

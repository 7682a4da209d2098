#pragma once

#include "renderedreport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QStringList>

#include <memory>

class QTextDocument;

namespace Report {

struct ReportFont;
struct ReportObject;

// The screen font of a template font with its metrics. Template fonts that the system lacks (the
// usual Windows fonts) are drawn with DejaVu for Latin and Noto CJK for Chinese text: serif for
// the Song and Fang Song faces, sans otherwise.
struct TextFont
{
    QFont font;
    QColor color;
    double ascent = 0;
    double lineHeight = 0;
    std::shared_ptr<QFontMetricsF> metrics;

    static TextFont from(const ReportFont &font);
    // The same face at another size.
    TextFont resized(int pixelSize) const;
};

// A memo's text broken into lines: at line breaks and, with word wrap, where the next word or
// Chinese character no longer fits the width.
struct TextBlock
{
    QStringList lines;
    QList<double> widths;
    double step = 0; // line height plus line spacing
    double height = 0;
};

TextBlock layoutText(
    const QString &text, const TextFont &font, double width, bool wordWrap, double lineSpacing);

// A memo's text laid out to stand in the box r (an unlimited height when the box grows with its
// text): as the memo has it when that fits, else wrapped at word boundaries, else in a smaller
// type down to half the memo's size; at that size a word too wide for the box breaks between
// characters, and what still does not fit is cut with "…". The font is changed to the type used.
TextBlock
fitText(const ReportObject &o, const QString &text, TextFont *font, const QRectF &r, bool grows);

// A line of the object from a to b.
void emitLine(const ReportObject &o,
              const QPointF &a,
              const QPointF &b,
              const QColor &colour,
              double width,
              QList<RenderedItem> *items);
// The primitives of a memo placed in rect r: background, text lines, frame lines.
void emitMemo(const ReportObject &o,
              const TextBlock &block,
              const TextFont &font,
              const QRectF &r,
              QList<RenderedItem> *items);

// Where a picture object draws an image of that size inside rect r.
QRectF pictureRect(const ReportObject &o, const QSizeF &image, const QRectF &r);

// A check box in rect r: its frame, and a tick or a cross when checked.
void emitCheckBox(const ReportObject &o, bool checked, const QRectF &r, QList<RenderedItem> *items);
// A gradient object's fill as an image of twice its size.
QImage gradientImage(const ReportObject &o, const QSizeF &size);

// The primitives of a barcode placed in rect r: the bars, and the text below one-dimensional
// bars when the object shows it. Data the bar type refuses prints the reason instead.
void emitBarcode(const ReportObject &o,
                 const QString &data,
                 const TextFont &font,
                 const QRectF &r,
                 QList<RenderedItem> *items);

// Rich text is laid out at 96 dots per inch, the template's unit, whatever the output device.
// The height of a document at a width, and the document ready to draw at that width.
double documentHeight(const QTextDocument &document, double width);
std::unique_ptr<QTextDocument> layoutDocument(const QTextDocument &document, double width);

} // namespace Report

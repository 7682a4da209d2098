#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QTextDocument;

namespace Report {

// What a rendered report consists of: pages of primitives, positioned in template units
// (1/96 inch) from the top left corner of the paper. Preview, printer and PDF draw the same
// primitives.
struct RenderedItem
{
    enum Kind { Text, Line, Rect, Ellipse, Image, RichText, Barcode };
    Kind kind = Text;
    QRectF rect;         // Line: from topLeft() to bottomRight()
    QString text;        // Text: one line of a memo; RichText: its plain text
    QFont font;          // Text
    double baseline = 0; // Text: y of the baseline
    QColor color;        // Text colour; line and outline colour
    QColor fill;         // Rect, Ellipse (invalid: not filled)
    double penWidth = 1;
    QRectF clip;  // Text: the memo's box when the line does not fit in it; null otherwise
    QRectF box;   // Text: the memo's box (the exports place its text by it)
    QImage image; // Image; Barcode: one pixel per module, drawn as sharp bars
    std::shared_ptr<QTextDocument> document; // RichText
    double documentTop = 0; // RichText: the part of the document shown starts this far down
    QString object;         // name of the template object it comes from
};

struct RenderedPage
{
    QSizeF paperMm;
    QSizeF size; // template units
    QList<RenderedItem> items;
};

// Rendered pages as the outputs read them, one at a time: held whole in a RenderedReport, or
// stored compactly in a PageFile.
class PageSource
{
public:
    virtual ~PageSource() = default;
    virtual int pageCount() const = 0;
    virtual RenderedPage page(int index) const = 0;
    virtual QSizeF pageSize(int index) const = 0; // template units

    // Texts of the page (0-based), in drawing order; for checks and search.
    QStringList texts(int page) const;
};

struct RenderedReport : PageSource
{
    QList<RenderedPage> pages;

    int pageCount() const override { return int(pages.size()); }
    RenderedPage page(int index) const override { return pages.at(index); }
    QSizeF pageSize(int index) const override { return pages.at(index).size; }

    // The text items whose text equals the given one, over all pages: (page, item).
    QList<QPair<int, const RenderedItem *>> find(const QString &text) const;

    // All pages of a source, held whole.
    static RenderedReport from(const PageSource &source);
};

} // namespace Report

/*
 * Gathers the texts of one page, copies a page source into memory page by page, and looks up text
 * items in the pages so held.
 */
#include "renderedreport.h"

namespace Report {

QStringList PageSource::texts(int index) const
{
    QStringList out;
    const RenderedPage shown = page(index);
    for (const RenderedItem &it : shown.items) {
        if (it.kind == RenderedItem::Text || it.kind == RenderedItem::RichText)
            out.append(it.text);
    }
    return out;
}

RenderedReport RenderedReport::from(const PageSource &source)
{
    RenderedReport out;
    out.pages.reserve(source.pageCount());
    for (int i = 0; i < source.pageCount(); ++i)
        out.pages.append(source.page(i));
    return out;
}

// The pointers point into pages and last only while that list and its items stay unchanged.
// Matching is exact, case included, and skips rich text, which texts() does list.
QList<QPair<int, const RenderedItem *>> RenderedReport::find(const QString &text) const
{
    QList<QPair<int, const RenderedItem *>> out;
    for (int p = 0; p < pages.size(); ++p) {
        for (const RenderedItem &it : pages.at(p).items) {
            if (it.kind == RenderedItem::Text && it.text == text)
                out.append({p, &it});
        }
    }
    return out;
}

} // namespace Report

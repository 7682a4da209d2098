#include "renderedreport.h"

namespace Report {

QStringList RenderedReport::texts(int page) const
{
    QStringList out;
    for (const RenderedItem &it : pages.at(page).items) {
        if (it.kind == RenderedItem::Text || it.kind == RenderedItem::RichText)
            out.append(it.text);
    }
    return out;
}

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

#pragma once

#include "renderedreport.h"

#include <QHash>
#include <QList>
#include <QTemporaryFile>

#include <memory>

namespace Report {

// Rendered pages kept out of memory: each page is written compressed to a temporary file as it
// is laid out and read back when an output asks for it, so that a report of thousands of pages
// costs a page at a time. Fonts, the large pictures that pages share (a logo) and rich-text
// documents are held once, in memory. The file goes when the object does.
class PageFile : public PageSource
{
public:
    PageFile();

    // False when the temporary file cannot be written.
    bool append(const RenderedPage &page);
    void clear();

    int pageCount() const override { return int(m_offsets.size()); }
    RenderedPage page(int index) const override;
    QSizeF pageSize(int index) const override { return m_sizes.at(index); }

private:
    mutable QTemporaryFile m_file; // reading a page moves its position
    QList<qint64> m_offsets;       // where each page's record begins; it ends where the next begins
    qint64 m_end = 0;
    QList<QSizeF> m_sizes;
    QList<QFont> m_fonts;
    QHash<QFont, int> m_fontIndex;
    QList<QImage> m_images;
    QHash<qint64, int> m_imageIndex; // by QImage::cacheKey()
    QList<std::shared_ptr<QTextDocument>> m_documents;
    QHash<const QTextDocument *, int> m_documentIndex;

    int fontIndex(const QFont &font);
    int imageIndex(const QImage &image);
    int documentIndex(const std::shared_ptr<QTextDocument> &document);
};

} // namespace Report

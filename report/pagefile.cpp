/*
 * Stores pages as compressed records, one after another in a temporary file, and rebuilds a page
 * from its record on request. Append writes an item's plain values into the record but replaces
 * its font, large image and document by numbers into lists held in memory. Reading looks those
 * numbers up again, so a record is only usable together with the lists it was written against.
 * Both directions must name the fields in the same order.
 */
#include "pagefile.h"

#include <QDataStream>
#include <QDir>
#include <QTextDocument>

namespace Report {

namespace {

// Pictures up to this size (barcodes, a row's small image) are written with their page; larger
// ones are held once and named by number.
constexpr qsizetype kInlineImageBytes = 16 * 1024;

} // namespace

PageFile::PageFile()
{
    // Only the name pattern is set here; the first append creates the file.
    m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/tintora-pages-XXXXXX"));
}

// Empties an open file and keeps it open for the next pages. Lists and their lookup tables are
// cleared together, because a number left in one would point at nothing in the other.
void PageFile::clear()
{
    if (m_file.isOpen())
        m_file.resize(0);
    m_offsets.clear();
    m_sizes.clear();
    m_end = 0;
    m_fonts.clear();
    m_fontIndex.clear();
    m_images.clear();
    m_imageIndex.clear();
    m_documents.clear();
    m_documentIndex.clear();
}

int PageFile::fontIndex(const QFont &font)
{
    const auto hit = m_fontIndex.constFind(font);
    if (hit != m_fontIndex.cend())
        return hit.value();
    m_fonts.append(font);
    m_fontIndex.insert(font, int(m_fonts.size()) - 1);
    return int(m_fonts.size()) - 1;
}

int PageFile::imageIndex(const QImage &image)
{
    // The key stands for the image's data, not its look: copies of one image share an entry, while
    // equal pictures loaded separately are held twice.
    const auto hit = m_imageIndex.constFind(image.cacheKey());
    if (hit != m_imageIndex.cend())
        return hit.value();
    m_images.append(image);
    m_imageIndex.insert(image.cacheKey(), int(m_images.size()) - 1);
    return int(m_images.size()) - 1;
}

int PageFile::documentIndex(const std::shared_ptr<QTextDocument> &document)
{
    if (!document)
        return -1;
    const auto hit = m_documentIndex.constFind(document.get());
    if (hit != m_documentIndex.cend())
        return hit.value();
    // Holding the document also keeps its address from being reused, so the pointer stays valid as
    // a key until clear().
    m_documents.append(document);
    m_documentIndex.insert(document.get(), int(m_documents.size()) - 1);
    return int(m_documents.size()) - 1;
}

bool PageFile::append(const RenderedPage &page)
{
    if (!m_file.isOpen() && !m_file.open())
        return false;
    QByteArray bytes;
    bytes.reserve(256 * (page.items.size() + 1));
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << page.paperMm << page.size << qint32(page.items.size());
        for (const RenderedItem &it : page.items) {
            out << quint8(it.kind) << it.rect << it.text << it.baseline << it.color << it.fill
                << it.penWidth << it.clip << it.box << it.documentTop << it.object;
            out << qint32(fontIndex(it.font));
            // The size is that of the pixels in memory: 64 by 64 at 32 bits is 16384 bytes and
            // still goes inline, 100 by 100 is 40000 and is held once. The flag written next tells
            // the reader which form follows.
            const bool inline_ = it.image.isNull() || it.image.sizeInBytes() <= kInlineImageBytes;
            out << inline_;
            if (inline_)
                out << it.image;
            else
                out << qint32(imageIndex(it.image));
            out << qint32(documentIndex(it.document));
        }
    }
    const QByteArray packed = qCompress(bytes, 1);
    // Reading moves the file position, so each append seeks to the end first. A failed write
    // leaves m_end and the offsets alone, and the next append starts at the same place.
    if (!m_file.seek(m_end) || m_file.write(packed) != packed.size())
        return false;
    m_offsets.append(m_end);
    m_sizes.append(page.size);
    m_end += packed.size();
    return true;
}

// The index must be below pageCount(). If the seek fails, the page comes back without items.
RenderedPage PageFile::page(int index) const
{
    RenderedPage page;
    const qint64 at = m_offsets.at(index);
    const qint64 end = index + 1 < m_offsets.size() ? m_offsets.at(index + 1) : m_end;
    if (!m_file.seek(at))
        return page;
    QByteArray bytes = qUncompress(m_file.read(end - at));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 count = 0;
    in >> page.paperMm >> page.size >> count;
    page.items.reserve(count);
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        RenderedItem it;
        quint8 kind = 0;
        qint32 font = -1;
        bool inline_ = true;
        in >> kind >> it.rect >> it.text >> it.baseline >> it.color >> it.fill >> it.penWidth
            >> it.clip >> it.box >> it.documentTop >> it.object >> font >> inline_;
        it.kind = RenderedItem::Kind(kind);
        it.font = m_fonts.value(font);
        if (inline_) {
            in >> it.image;
        } else {
            qint32 image = -1;
            in >> image;
            it.image = m_images.value(image);
        }
        qint32 document = -1;
        in >> document;
        // -1 marks an item without a document.
        if (document >= 0)
            it.document = m_documents.value(document);
        page.items.append(std::move(it));
    }
    return page;
}

} // namespace Report

/*
 * Copies the subset tag of each font descriptor onto the matching BaseFont names in a block of PDF
 * bytes. A first scan collects tags by font name, a second notes where they belong, and the
 * insertions are made in a copy. The cross-reference offsets in that copy are then moved, and only
 * if this works does it replace the caller's bytes.
 */
#include "pdfsubsets.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace Report {

namespace {

// One insertion, with its position counted in the bytes before any tag was added.
struct Edit
{
    qsizetype at = 0; // where the tag goes
    QByteArray tag;   // "ABCDEF+"
};

// Offsets of the classic cross-reference table (entries of 20 bytes) and of startxref, moved
// by the bytes inserted before them; pdf begins at offset base of the file.
bool moveOffsets(QByteArray *pdf, const QList<Edit> &edits, qint64 base)
{
    // Takes an old file offset: with one 7-byte tag inserted at 120, offset 300 becomes 307 and
    // 100 stays.
    auto shifted = [&](qint64 offset) {
        qint64 by = 0;
        for (const Edit &e : edits) {
            if (base + e.at < offset)
                by += e.tag.size();
        }
        return offset + by;
    };
    const qsizetype start = pdf->lastIndexOf("startxref");
    if (start < 0)
        return false;
    // Skips the nine letters of "startxref".
    qsizetype numberAt = start + 9;
    while (numberAt < pdf->size() && std::isspace(static_cast<unsigned char>(pdf->at(numberAt))))
        ++numberAt;
    qsizetype numberEnd = numberAt;
    while (numberEnd < pdf->size() && std::isdigit(static_cast<unsigned char>(pdf->at(numberEnd))))
        ++numberEnd;
    bool ok = false;
    const qint64 xref = pdf->mid(numberAt, numberEnd - numberAt).toLongLong(&ok);
    // The stored offset counts from the start of the file in its old state, so it is shifted and
    // then made relative to this block. A table before the block, or anything not starting with
    // "xref", is refused.
    const qint64 table = ok && xref >= base ? shifted(xref) - base : -1;
    if (table < 0 || table >= start || !pdf->mid(table, 4).startsWith("xref"))
        return false;
    // Entries in use: "oooooooooo ggggg n".
    for (qsizetype line = pdf->indexOf('\n', table) + 1; line > 0 && line < start;) {
        const qsizetype eol = pdf->indexOf('\n', line);
        if (eol < 0)
            break;
        // Free entries, marked "f", and subsection headers are passed over. The new offset is
        // padded to ten digits again, so the table keeps its length and the positions found above
        // stay valid.
        if (eol - line >= 18 && pdf->at(line + 10) == ' ' && pdf->at(line + 17) == 'n') {
            const qint64 offset = pdf->mid(line, 10).toLongLong(&ok);
            if (ok)
                pdf->replace(line, 10, QByteArray::number(shifted(offset)).rightJustified(10, '0'));
        }
        line = eol + 1;
    }
    // Done last, because the number may grow by a digit and move what follows.
    pdf->replace(numberAt, numberEnd - numberAt, QByteArray::number(base + table));
    return true;
}

// The PDF name that starts at pos, without its slash.
QByteArray nameAt(const QByteArray &pdf, qsizetype pos)
{
    qsizetype end = pos;
    while (end < pdf.size() && !std::isspace(static_cast<unsigned char>(pdf.at(end)))
           && !QByteArray("/[]<>()").contains(pdf.at(end)))
        ++end;
    return pdf.mid(pos, end - pos);
}

} // namespace

namespace PdfSubsets {

int tagBaseFonts(QByteArray *pdf, qint64 base)
{
    // The tags of the subsets, by font name; a name with two different tags is left alone.
    QHash<QByteArray, QByteArray> tags;
    QList<QByteArray> ambiguous;
    static const QByteArray fontName("/FontName /");
    for (qsizetype at = pdf->indexOf(fontName); at >= 0; at = pdf->indexOf(fontName, at + 1)) {
        const QByteArray name = nameAt(*pdf, at + fontName.size());
        // Six capitals, "+" and at least one more character: "ABCDEF+Song" gives the font "Song"
        // and the tag "ABCDEF+".
        if (name.size() < 8 || name.at(6) != '+'
            || !std::all_of(
                name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
            continue;
        const QByteArray font = name.mid(7);
        if (tags.contains(font) && tags.value(font) != name.left(7))
            ambiguous.append(font);
        tags.insert(font, name.left(7));
    }
    // Removed only after the scan, so that a further descriptor cannot bring an ambiguous name
    // back.
    for (const QByteArray &font : ambiguous)
        tags.remove(font);
    if (tags.isEmpty())
        return 0;

    static const QByteArray baseFont("/BaseFont /");
    QList<Edit> edits;
    for (qsizetype at = pdf->indexOf(baseFont); at >= 0; at = pdf->indexOf(baseFont, at + 1)) {
        const qsizetype nameStart = at + baseFont.size();
        // The whole name is looked up, so a BaseFont that already carries its tag finds no match.
        const auto hit = tags.constFind(nameAt(*pdf, nameStart));
        if (hit != tags.cend())
            edits.append({nameStart, hit.value()});
    }
    if (edits.isEmpty())
        return 0;
    QByteArray out = *pdf;
    // From the last to the first, so that the positions still to come are not moved.
    for (auto e = edits.crbegin(); e != edits.crend(); ++e)
        out.insert(e->at, e->tag);
    if (!moveOffsets(&out, edits, base))
        return 0;
    *pdf = out;
    return int(edits.size());
}

} // namespace PdfSubsets

} // namespace Report

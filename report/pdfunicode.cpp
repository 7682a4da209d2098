#include "pdfunicode.h"

#include "textcodec.h"

#include <QFont>
#include <QHash>
#include <QRawFont>

namespace Report {

namespace {

using Table = QHash<char16_t, char16_t>;

// For one CJK face: the code point Qt writes for a glyph (the lowest that the font maps to it)
// -> the character to read there. GB2312 characters first, then radicals to ideographs: the
// compatibility mapping where Unicode has one (the Kangxi radicals), otherwise the ideograph
// drawn with the same glyph.
Table sharedGlyphTable(const QString &family)
{
    Table table;
    QFont font(family);
    font.setPixelSize(16);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return table;
    QString all;
    for (char32_t u = 0x20; u <= 0xFFFF; ++u) {
        if (!QChar::isSurrogate(u))
            all += QChar(char16_t(u));
    }
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    QList<quint32> glyphOfCode(0x10000, 0);
    QHash<quint32, char16_t> lowest;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const char16_t u = all.at(i).unicode();
        glyphOfCode[u] = glyphs.at(i);
        if (glyphs.at(i) != 0 && !lowest.contains(glyphs.at(i)))
            lowest.insert(glyphs.at(i), u);
    }
    auto glyphOf = [&](char16_t u) {
        return glyphOfCode.at(u);
    };
    for (int row = 0xA1; row <= 0xF7; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            const QByteArray code = QByteArray(1, char(row)) + char(cell);
            const QString c = Common::TextCodec::fromAnsi(code);
            if (c.size() != 1 || Common::TextCodec::toAnsi(c) != code)
                continue;
            const char16_t u = c.at(0).unicode();
            const quint32 glyph = glyphOf(u);
            const char16_t written = lowest.value(glyph, u);
            if (glyph != 0 && written != u && !table.contains(written))
                table.insert(written, u);
        }
    }
    for (char16_t r = 0x2E80; r <= 0x2FDF; ++r) {
        if (table.contains(r))
            continue;
        const QString n = QString(QChar(r)).normalized(QString::NormalizationForm_KC);
        if (n.size() == 1 && n.at(0).unicode() >= 0x3400) {
            table.insert(r, n.at(0).unicode());
            continue;
        }
        const quint32 glyph = glyphOf(r);
        for (char16_t u = 0x4E00; glyph != 0 && u <= 0x9FFF; ++u) {
            if (glyphOf(u) == glyph) {
                table.insert(r, u);
                break;
            }
        }
    }
    return table;
}

// The table of the CJK face a font of the PDF names (its base font name); null for other fonts.
const Table *tableFor(const QByteArray &baseFont)
{
    if (!baseFont.contains("CJK"))
        return nullptr;
    if (baseFont.contains("Serif")) {
        static const Table serif = sharedGlyphTable(QStringLiteral("Noto Serif CJK SC"));
        return &serif;
    }
    static const Table sans = sharedGlyphTable(QStringLiteral("Noto Sans CJK SC"));
    return &sans;
}

// Replaces a <hhhh> token at pos when the table names another character for it; same length,
// so offsets stay valid.
int fixToken(QByteArray &data, qsizetype pos, const Table &table)
{
    if (pos + 6 > data.size() || data.at(pos) != '<' || data.at(pos + 5) != '>')
        return 0;
    bool ok = false;
    const uint code = data.mid(pos + 1, 4).toUInt(&ok, 16);
    const auto hit = ok ? table.constFind(char16_t(code)) : table.cend();
    if (hit == table.cend())
        return 0;
    const QByteArray hex
        = QByteArray::number(uint(hit.value()), 16).toUpper().rightJustified(4, '0');
    data.replace(pos + 1, 4, hex);
    return 1;
}

// The destination tokens of one line of a ToUnicode map: after "[" in a range with a list,
// the third token of a range of one code, the second of a single mapping. A range of several
// codes counts on from its destination, which is left alone.
int fixLine(QByteArray &data, qsizetype begin, qsizetype end, const Table &table)
{
    int changed = 0;
    const qsizetype bracket = data.indexOf('[', begin);
    if (bracket >= 0 && bracket < end) {
        for (qsizetype p = data.indexOf('<', bracket); p >= 0 && p < end;
             p = data.indexOf('<', p + 1))
            changed += fixToken(data, p, table);
        return changed;
    }
    QList<qsizetype> tokens;
    for (qsizetype p = data.indexOf('<', begin); p >= 0 && p < end; p = data.indexOf('<', p + 1))
        tokens.append(p);
    if (tokens.size() == 2
        || (tokens.size() == 3 && data.mid(tokens.at(0), 6) == data.mid(tokens.at(1), 6)))
        changed += fixToken(data, tokens.last(), table);
    return changed;
}

} // namespace

namespace PdfUnicode {

int fixSharedGlyphs(QByteArray *pdf)
{
    // The maps of the CJK fonts: the font dictionary that names a map also names the font.
    static const QByteArray key("/ToUnicode ");
    static const QByteArray baseFont("/BaseFont /");
    QList<QPair<QByteArray, const Table *>> maps;
    for (qsizetype at = pdf->indexOf(key); at >= 0; at = pdf->indexOf(key, at + 1)) {
        qsizetype e = at + key.size();
        while (e < pdf->size() && std::isdigit(static_cast<unsigned char>(pdf->at(e))))
            ++e;
        const QByteArray number = pdf->mid(at + key.size(), e - at - key.size());
        const qsizetype dict = pdf->lastIndexOf(" obj", at);
        const qsizetype name = pdf->lastIndexOf(baseFont, at);
        if (number.isEmpty() || dict < 0 || name < dict)
            continue;
        const qsizetype nameEnd = pdf->indexOf('\n', name);
        const Table *table = tableFor(pdf->mid(name, nameEnd - name));
        if (table)
            maps.append({number, table});
    }
    int changed = 0;
    for (const auto &[number, table] : std::as_const(maps)) {
        const qsizetype obj = pdf->indexOf("\n" + number + " 0 obj");
        const qsizetype stream = obj < 0 ? -1 : pdf->indexOf("stream\n", obj);
        const qsizetype end = stream < 0 ? -1 : pdf->indexOf("endstream", stream);
        if (end < 0 || pdf->mid(obj, stream - obj).contains("/Filter"))
            continue; // only uncompressed maps are changed
        bool inMap = false;
        for (qsizetype line = stream + 7; line < end;) {
            qsizetype eol = pdf->indexOf('\n', line);
            if (eol < 0 || eol > end)
                eol = end;
            const QByteArray text = pdf->mid(line, eol - line).trimmed();
            if (text.endsWith("beginbfrange") || text.endsWith("beginbfchar"))
                inMap = true;
            else if (text == "endbfrange" || text == "endbfchar")
                inMap = false;
            else if (inMap)
                changed += fixLine(*pdf, line, eol, *table);
            line = eol + 1;
        }
    }
    return changed;
}

} // namespace PdfUnicode

} // namespace Report

#include "pdfunicode.h"

#include <QFont>
#include <QHash>
#include <QRawFont>

namespace Report {

namespace {

// Radical -> ideograph: the compatibility mapping where Unicode has one (the Kangxi radicals),
// otherwise the ideograph that the CJK fonts draw with the same glyph.
QHash<char16_t, char16_t> radicalTable()
{
    QHash<char16_t, char16_t> table;
    for (char16_t r = 0x2F00; r <= 0x2FD5; ++r) {
        const QString n = QString(QChar(r)).normalized(QString::NormalizationForm_KC);
        if (n.size() == 1 && n.at(0).unicode() >= 0x3400)
            table.insert(r, n.at(0).unicode());
    }
    QString ideographs;
    for (char16_t u = 0x4E00; u <= 0x9FFF; ++u)
        ideographs += QChar(u);
    QString radicals;
    for (char16_t r = 0x2E80; r <= 0x2FDF; ++r)
        radicals += QChar(r);
    for (const char *family : {"Noto Sans CJK SC", "Noto Serif CJK SC"}) {
        QFont font(QString::fromLatin1(family));
        font.setPixelSize(16);
        const QRawFont raw = QRawFont::fromFont(font);
        if (!raw.isValid())
            continue;
        const QList<quint32> ideographGlyphs = raw.glyphIndexesForString(ideographs);
        const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
        QHash<quint32, char16_t> byGlyph;
        for (int i = 0; i < ideographGlyphs.size(); ++i) {
            if (ideographGlyphs.at(i) != 0 && !byGlyph.contains(ideographGlyphs.at(i)))
                byGlyph.insert(ideographGlyphs.at(i), ideographs.at(i).unicode());
        }
        for (int i = 0; i < radicalGlyphs.size(); ++i) {
            const char16_t r = radicals.at(i).unicode();
            const auto hit = byGlyph.constFind(radicalGlyphs.at(i));
            if (radicalGlyphs.at(i) != 0 && hit != byGlyph.cend() && !table.contains(r))
                table.insert(r, hit.value());
        }
    }
    return table;
}

const QHash<char16_t, char16_t> &radicals()
{
    static const QHash<char16_t, char16_t> table = radicalTable();
    return table;
}

// Replaces a <hhhh> token at pos when it names a radical; same length, so offsets stay valid.
int fixToken(QByteArray &data, qsizetype pos)
{
    if (pos + 6 > data.size() || data.at(pos) != '<' || data.at(pos + 5) != '>')
        return 0;
    bool ok = false;
    const uint code = data.mid(pos + 1, 4).toUInt(&ok, 16);
    if (!ok || code < 0x2E80 || code > 0x2FDF)
        return 0;
    const auto hit = radicals().constFind(char16_t(code));
    if (hit == radicals().cend())
        return 0;
    const QByteArray hex
        = QByteArray::number(uint(hit.value()), 16).toUpper().rightJustified(4, '0');
    data.replace(pos + 1, 4, hex);
    return 1;
}

// The destination tokens of one line of a ToUnicode map: after "[" in a range with a list,
// the third token of a range, the second of a single mapping.
int fixLine(QByteArray &data, qsizetype begin, qsizetype end)
{
    int changed = 0;
    const qsizetype bracket = data.indexOf('[', begin);
    if (bracket >= 0 && bracket < end) {
        for (qsizetype p = data.indexOf('<', bracket); p >= 0 && p < end;
             p = data.indexOf('<', p + 1))
            changed += fixToken(data, p);
        return changed;
    }
    QList<qsizetype> tokens;
    for (qsizetype p = data.indexOf('<', begin); p >= 0 && p < end; p = data.indexOf('<', p + 1))
        tokens.append(p);
    if (tokens.size() == 2 || tokens.size() == 3)
        changed += fixToken(data, tokens.last());
    return changed;
}

} // namespace

namespace PdfUnicode {

int fixRadicals(QByteArray *pdf)
{
    static const QByteArray key("/ToUnicode ");
    QList<QByteArray> objects;
    for (qsizetype at = pdf->indexOf(key); at >= 0; at = pdf->indexOf(key, at + 1)) {
        qsizetype e = at + key.size();
        while (e < pdf->size() && std::isdigit(static_cast<unsigned char>(pdf->at(e))))
            ++e;
        const QByteArray number = pdf->mid(at + key.size(), e - at - key.size());
        if (!number.isEmpty() && !objects.contains(number))
            objects.append(number);
    }
    int changed = 0;
    for (const QByteArray &number : objects) {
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
                changed += fixLine(*pdf, line, eol);
            line = eol + 1;
        }
    }
    return changed;
}

} // namespace PdfUnicode

} // namespace Report

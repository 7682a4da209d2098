#pragma once

#include <QByteArray>

namespace Report {

// Qt writes the ToUnicode map of an embedded font from the font's character map, taking the
// lowest code point of each glyph. The CJK fonts share glyphs between the CJK radicals
// (U+2E80 to U+2FDF) and the ideographs, so text taken from the PDF came out as radicals
// ("⾦额" for "金额"). These routines point such entries at the ideographs, in place: the
// maps are written uncompressed and the entries keep their length.
namespace PdfUnicode {

// Number of entries changed.
int fixRadicals(QByteArray *pdf);

} // namespace PdfUnicode

} // namespace Report

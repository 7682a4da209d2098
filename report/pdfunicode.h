#pragma once

#include <QByteArray>

namespace Report {

// Qt writes the ToUnicode map of an embedded font from the font's character map, taking the
// lowest code point of each glyph. The CJK fonts share glyphs between characters: the CJK
// radicals (U+2E80 to U+2FDF) and the ideographs, 户 and 戶, 胶 and 㬵, ～ and 〜, so text taken
// from the PDF came out as the other character ("⾦额" for "金额", "客戶" for "客户"). These
// routines point such entries of the CJK fonts' maps at the character that the system's text
// holds: the GB2312 one where the glyph has one, otherwise the ideograph rather than the radical.
// They work in place: the maps are written uncompressed and the entries keep their length.
namespace PdfUnicode {

// Number of entries changed.
int fixSharedGlyphs(QByteArray *pdf);

} // namespace PdfUnicode

} // namespace Report

#pragma once

#include <QByteArray>

namespace Report {

// Qt embeds a subset of each font and tags the font descriptor's name as a subset ("ABCDEF+Name"),
// but writes the font dictionaries' BaseFont untagged, so readers take the fonts for whole ones.
// This gives each BaseFont the tag of its descriptor and moves the cross-reference offsets by the
// bytes added.
namespace PdfSubsets {

// Number of names tagged; 0 leaves the document as it was.
int tagBaseFonts(QByteArray *pdf);

} // namespace PdfSubsets

} // namespace Report

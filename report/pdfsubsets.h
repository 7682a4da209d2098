#pragma once

#include <QByteArray>

namespace Report {

// Qt embeds a subset of each font and tags the font descriptor's name as a subset ("ABCDEF+Name"),
// but writes the font dictionaries' BaseFont untagged, so readers take the fonts for whole ones.
// This gives each BaseFont the tag of its descriptor and moves the cross-reference offsets by the
// bytes added.
namespace PdfSubsets {

// pdf holds the end of the file from offset base on: the font objects, the cross-reference table
// and the trailer. Number of names tagged; 0 leaves the bytes as they were.
int tagBaseFonts(QByteArray *pdf, qint64 base = 0);

} // namespace PdfSubsets

} // namespace Report

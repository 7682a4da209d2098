#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QColor;

class QTextDocument;

namespace Report {

// The RTF of report headers, read into and written from a QTextDocument: fonts, sizes, bold,
// italic, underline, colours, paragraph alignment, paragraphs and line breaks; non-ASCII text as
// \'xx bytes of the ANSI code page (GB18030) or as \uN. Pictures, tables, styles and other
// destinations are skipped when reading.
namespace RtfCodec {

// False (document left empty) for text that is not RTF.
bool toDocument(const QString &rtf, QTextDocument *document);
QString fromDocument(const QTextDocument &document);
// The paragraphs of a document (from \pard to \par each), its fonts and colours written as
// the numbers the callbacks give them in the caller's tables (an invalid colour: none given).
QByteArray paragraphs(const QTextDocument &document,
                      const std::function<int(const QString &)> &font,
                      const std::function<int(const QColor &)> &colour);

} // namespace RtfCodec

} // namespace Report

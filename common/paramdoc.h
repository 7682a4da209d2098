#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace Common {

// The parameter document: an XML text with root element "Request" and one text-only child per
// parameter. Names are trimmed and their ASCII letters lower-cased, on writing and on lookup.
// No routine throws; text that is not well-formed XML reads as an empty document.
namespace ParamDoc {

// Normalised element name: trimmed of characters of code 32 and below, ASCII A-Z lower-cased.
QString normaliseName(const QString &name);

// Text of a value as the document stores it: "True"/"False", integers in decimal, floating point
// in the general 15-digit format (C locale), dates as yyyy-MM-dd (with " HH:mm:ss" unless the
// time is midnight), null/invalid as empty text.
QString valueText(const QVariant &value);

// Sets (creates or replaces) one parameter; text stays unchanged when the name is not a valid
// XML element name or the text is not well-formed.
void setParam(QString &text, const QString &name, const QVariant &value);
// The ANSI bytes (TextCodec) of the text that setParam gives when it sets each of params in turn
// (names distinct) on an empty text, written at once: for a reply whose values are long, without
// reading back what is written. The value of the parameter named escapedName is given as
// escapedAnsi, its text escaped as text content in ANSI bytes already (the value params hold for
// it is not read); none where escapedAnsi is empty.
QByteArray ansiDocumentOf(const QList<std::pair<QString, QVariant>> &params,
                          const QString &escapedName,
                          const QByteArray &escapedAnsi);
QString getParam(const QString &text, const QString &name);
bool hasParam(const QString &text, const QString &name);
bool hasParamValue(const QString &text, const QString &name);

// Path routines: Path parts split at "\" and blanks, matched exactly from the document node.
int getChildCount(const QString &text, const QString &path);
QString getChildName(const QString &text, const QString &path, int index);   // index 1-based
QVariant getChildValue(const QString &text, const QString &path, int index); // null when empty

} // namespace ParamDoc

} // namespace Common

#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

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
QString getParam(const QString &text, const QString &name);
bool hasParam(const QString &text, const QString &name);
bool hasParamValue(const QString &text, const QString &name);

// Path routines: Path parts split at "\" and blanks, matched exactly from the document node.
int getChildCount(const QString &text, const QString &path);
QString getChildName(const QString &text, const QString &path, int index);   // index 1-based
QVariant getChildValue(const QString &text, const QString &path, int index); // null when empty

} // namespace ParamDoc

// A parameter document parsed once: its values are read from a table of the parameter elements,
// so reading many values of one request costs one parse. Lookup follows getParam: the name is
// normalised, the first element of that name counts, its value is all the text inside it.
//
//   const Params params(requestText);
//   params.value("operation"); params.has("RecNo");
class Params
{
public:
    Params() = default;
    explicit Params(const QString &text);

    QString value(const QString &name) const; // empty when absent
    bool has(const QString &name) const;      // present, empty or not
    bool hasValue(const QString &name) const; // present and not empty
    // The document text as received, for the path routines.
    const QString &text() const { return m_text; }

private:
    QString m_text;
    QHash<QString, QString> m_values;
};

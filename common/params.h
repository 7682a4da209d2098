#pragma once

#include <QHash>
#include <QString>

namespace Common {

// A parameter document (see paramdoc.h) parsed once: its values are read from a table of the
// parameter elements, so reading many values of one request costs one parse. Lookup follows
// ParamDoc::getParam: the name is normalised, the first element of that name counts, its value is
// all the text inside it. Built by the parameter document's own reader (paramdoc.cpp).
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

} // namespace Common

#pragma once

#include <QList>
#include <QString>

namespace Common {

// One named value of a request: a header element of a document or register, or a column of its
// lines. Each is declared once (documentfields.h, registerfields.h) and both sides take it from
// there, so a misspelt name is a compile error instead of a value stored silently as empty.
// It reads as its name wherever a name is expected.
struct Field
{
    enum Kind {
        Text,    // text; an absent element is stored as empty text
        Integer, // whole number, read strictly
        Number,  // number, read strictly (lines)
        Amount,  // number, 0 when empty (headers)
        Date,    // date, today when empty or unreadable
    };
    enum Change {
        Changeable, // written by an add and by a modify
        Fixed,      // written when the record is added, kept by a modify
    };

    QString name = {};
    Kind kind = Text;
    Change change = Changeable;
    // The characters a text's column holds, which the client's box for it takes at most; 0 where
    // the declaration leaves it to the screen.
    int length = 0;

    operator const QString &() const { return name; }
    bool fixed() const { return change == Fixed; }
};

using FieldList = QList<Field>;

// The names of fields, in their order.
inline QStringList fieldNames(const FieldList &fields)
{
    QStringList names;
    names.reserve(fields.size());
    for (const Field &field : fields)
        names.append(field.name);
    return names;
}

} // namespace Common

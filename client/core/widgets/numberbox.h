#pragma once

#include <QLineEdit>

namespace Client {

// Boxes that hold article, formula and document numbers. They are as wide as the number columns
// of the database, so every stored number and every number the numbering makes fits whole. A
// number put into a box is never cut: a longer one (a premix number built from long parts)
// widens the box and shows whole, and the server then refuses it with its own message rather
// than saving another number.
namespace NumberBox {

constexpr int Length = 24;

inline void fit(QLineEdit *edit)
{
    edit->setMaxLength(Length);
}

inline void setText(QLineEdit *edit, const QString &text)
{
    if (text.size() > edit->maxLength())
        edit->setMaxLength(int(text.size()));
    edit->setText(text);
}

} // namespace NumberBox

} // namespace Client

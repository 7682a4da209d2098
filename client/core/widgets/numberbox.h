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
// Characters a number box shows: the longest number the numbering makes, a formula number with
// its version (PF20261215001@V001).
constexpr int Shown = 18;

// Holds Length characters and shows Shown of them.
inline void fit(QLineEdit *edit)
{
    edit->setMaxLength(Length);
    // The frame and the text margins of the style take about 8 pixels.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(Shown, QLatin1Char('0')))
                          + 12);
}

inline void setText(QLineEdit *edit, const QString &text)
{
    if (text.size() > edit->maxLength())
        edit->setMaxLength(int(text.size()));
    edit->setText(text);
}

} // namespace NumberBox

} // namespace Client

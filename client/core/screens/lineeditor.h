#pragma once

#include "fields.h"
#include "numbertext.h"
#include "paramdoc.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace Client {

// Helpers of the line editors under the document dialogs' lines grid.
namespace LineEditor {

// The number of a text, 0 when it is not a (finite) number.
inline double numberOf(const QString &text)
{
    bool ok = false;
    const double value = Common::NumberText::toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// A column of a reply's row document (a lookup's record).
inline QString param(const QString &row, const Common::Field &column)
{
    return Common::ParamDoc::getParam(row, column);
}

// A push button that is never the default button, so Enter in an edit does not press it.
inline QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The narrow "*" button beside a box that picks its value from a list.
inline QPushButton *finder(QWidget *parent, const char *name)
{
    QPushButton *b = button(parent, name, QStringLiteral("*"));
    b->setMaximumWidth(28);
    return b;
}

// The checks of a line's boxes before it is added: each answers false and puts the focus on
// the box when the box is empty, or holds no number above 0.
inline bool requireText(QLineEdit *edit)
{
    if (!edit->text().trimmed().isEmpty())
        return true;
    edit->setFocus();
    return false;
}

inline bool requirePositive(QLineEdit *edit)
{
    if (!edit->text().trimmed().isEmpty() && numberOf(edit->text()) > 0)
        return true;
    edit->setFocus();
    return false;
}

// True for a press of Return or Enter: in the last box of a line editor it adds the line.
inline bool isEnterPress(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace LineEditor

} // namespace Client

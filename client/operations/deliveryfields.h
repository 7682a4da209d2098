#pragma once

#include "numbertext.h"
#include "paramdoc.h"
#include "screens/documentdialog.h"

#include <QPushButton>

#include <cmath>

// Helpers shared by the delivery, return and finance dialogs.
namespace DeliveryFields {

inline DocumentField field(const QString &element,
                           const char *object,
                           const char *label,
                           DocumentField::Control control,
                           int maxLength = 0)
{
    DocumentField f;
    f.element = element;
    f.object = QString::fromLatin1(object);
    f.label = QString::fromUtf8(label);
    f.control = control;
    f.maxLength = maxLength;
    return f;
}

// The number of a text, 0 when it is not a (finite) number.
inline double numberOf(const QString &text)
{
    bool ok = false;
    const double value = NumberText::toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

inline QString param(const QString &row, const char *name)
{
    return ParamDoc::getParam(row, QString::fromUtf8(name));
}

inline QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace DeliveryFields

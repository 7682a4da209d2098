#pragma once

#include "screens/documentdialog.h"
#include "screens/lineeditor.h"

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

using LineEditor::button;
using LineEditor::numberOf;
using LineEditor::param;

} // namespace DeliveryFields

#pragma once

#include "screens/documentdialog.h"

// One header field of a document dialog's field table.
inline DocumentField documentField(const QString &element,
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

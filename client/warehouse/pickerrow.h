#pragma once

#include "datasetmodel.h"
#include "paramdoc.h"

// A picker's chosen row as a document of its non-null fields; empty without an open row.
inline QString pickerRow(const DataSetModel *dataset, int row)
{
    QString document;
    if (!dataset->isActive() || row < 0)
        return document;
    for (const QString &field : dataset->fieldNames()) {
        const QVariant value = dataset->value(row, field);
        if (value.isValid() && !value.isNull())
            ParamDoc::setParam(document, field, value);
    }
    return document;
}

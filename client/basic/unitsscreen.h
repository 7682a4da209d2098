#pragma once

#include "simplelistscreen.h"

namespace Client {

// Entry routines of the unit dialog: the strings are replaced by the dialog's texts whatever
// the result; true only after OK with the checks passed.
bool newUnit(QString &name, QString &ratio, QString &remark, DocumentSave *save = nullptr);
bool editUnit(QString &name, QString &ratio, QString &remark, DocumentSave *save = nullptr);

class UnitsScreen : public SimpleListScreen
{
    Q_OBJECT
public:
    explicit UnitsScreen(QWidget *parent = nullptr);
};

} // namespace Client

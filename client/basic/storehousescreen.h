#pragma once

#include "simplelistscreen.h"

namespace Client {

// Entry routines of the warehouse dialog, with the screen's save: the strings are replaced by the
// dialog's texts whatever the result; true only after OK with a name.
bool newStoreHouse(QString &name, QString &remark, DocumentSave *save = nullptr);
bool editStoreHouse(QString &name, QString &remark, DocumentSave *save = nullptr);

class StoreHouseScreen : public SimpleListScreen
{
    Q_OBJECT
public:
    explicit StoreHouseScreen(QWidget *parent = nullptr);
};

} // namespace Client

#pragma once

#include "models/materielmodel.h"
#include "screens/listscreen.h"

namespace Client {

// Entry routines of the material dialog. A new material starts from the last material dialog
// closed (without its article numbers); every close keeps the read-back as that template.
bool newMateriel(QString &materiel, DocumentSave *save = nullptr);
bool editMateriel(QString &materiel, DocumentSave *save = nullptr);

// Raw materials: the paged list with printing and a price refresh in the grid's pop-up menu.
class MaterielScreen : public ListScreen
{
    Q_OBJECT
public:
    explicit MaterielScreen(QWidget *parent = nullptr);

    void print();
    // all: also carry the current costs into the lines of every business document.
    void refreshPrices(bool all);
};

} // namespace Client

#pragma once

#include "models/suppliermodel.h"
#include "screens/entrydialog.h"
#include "screens/listscreen.h"

namespace Client {

// The fields of the supplier dialog, in the order the document carries them.
const QList<EntryField> &supplierFields();

bool newSupplier(QString &supplier, DocumentSave *save = nullptr);
bool editSupplier(QString &supplier, DocumentSave *save = nullptr);

class SupplierScreen : public ListScreen
{
    Q_OBJECT
public:
    explicit SupplierScreen(QWidget *parent = nullptr);
};

} // namespace Client

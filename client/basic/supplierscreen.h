#pragma once

#include "models/suppliermodel.h"
#include "screens/entrydialog.h"
#include "screens/listscreen.h"

namespace Client {

// The fields of the supplier dialog, in the order the document carries them.
const QList<EntryField> &supplierFields();

bool newSupplier(QString &supplier);
bool editSupplier(QString &supplier);

class SupplierScreen : public ListScreen
{
    Q_OBJECT
public:
    explicit SupplierScreen(QWidget *parent = nullptr);
};

} // namespace Client

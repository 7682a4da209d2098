#pragma once

#include "protocol.h"
#include "stocklinesdialog.h"

namespace Client {

// The stock write-off dialog: number, warehouse, remark, date and the lines, priced in the
// write-off warehouse. A confirmed document makes its warehouse the default of the next document.
class StorageLossDialog : public StockLinesDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::StockWriteOffs;

    explicit StorageLossDialog(const QString &caption, QWidget *parent = nullptr);

protected:
    void rememberDefaults(const QString &document) override;
};

bool newStorageLoss(QString &document, DocumentSave *save = nullptr);
bool editStorageLoss(QString &document, DocumentSave *save = nullptr);

} // namespace Client

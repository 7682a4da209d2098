#pragma once

#include "protocol.h"
#include "stocklinesdialog.h"

namespace Client {

// The stock transfer dialog: number, source and target warehouse, remark, date and the lines,
// priced in the source warehouse.
class ShiftMoveDialog : public StockLinesDialog
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::StockTransfers;

    explicit ShiftMoveDialog(const QString &caption, QWidget *parent = nullptr);

    bool checkInput() override;
};

bool newShiftMove(QString &document, DocumentSave *save = nullptr);
bool editShiftMove(QString &document, DocumentSave *save = nullptr);

} // namespace Client

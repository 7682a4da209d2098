#pragma once

#include "protocol.h"
#include "screens/documentscreen.h"

namespace Client {

// The list of stock counts (function 100014), with the entry of counts and of initial stock
// values, the delete of counts and the printed stocktake sheet.
class InventoryScreen : public DocumentScreen
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Stocktakes;

    explicit InventoryScreen(QWidget *parent = nullptr);

    // Enters initial stock values, one after another while the server accepts them.
    void addInitialStock();

protected:
    void onDoubleClick() override;

private:
    QPushButton *m_initial;
};

} // namespace Client

#pragma once

#include "protocol.h"
#include "screens/documentscreen.h"

namespace Client {

// The list of premix makings (function 100009), with their entry, change of quantity and
// remark, delete and the printed premix list.
class SemifinishedMakeScreen : public DocumentScreen
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::PremixMaking;

    explicit SemifinishedMakeScreen(QWidget *parent = nullptr);

    // Changes the making of the grid's current row.
    void editRecord() override;

protected:
    void onDoubleClick() override;
};

} // namespace Client

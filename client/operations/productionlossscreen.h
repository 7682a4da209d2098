#pragma once

#include "screens/documentscreen.h"

namespace Client {

// The production write-offs ("生产报损管理"): the paged list with its lines, add, edit and
// delete through the write-off dialog. No printout.
class ProductionLossScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit ProductionLossScreen(QWidget *parent = nullptr);
};

} // namespace Client

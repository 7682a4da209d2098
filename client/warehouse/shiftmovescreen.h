#pragma once

#include "screens/documentscreen.h"

namespace Client {

// The list of stock transfers (function 100013) between two warehouses, with their lines.
class ShiftMoveScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit ShiftMoveScreen(QWidget *parent = nullptr);
};

} // namespace Client

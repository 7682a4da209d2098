#pragma once

#include "screens/documentscreen.h"

namespace Client {

// The list of material receipts (function 100011) with their lines, paid state and printout.
class PurchaseScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit PurchaseScreen(QWidget *parent = nullptr);

    // Shows the returns-to-suppliers list, the same one the main window opens.
    void showReturns();
};

} // namespace Client

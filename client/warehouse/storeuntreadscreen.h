#pragma once

#include "supplierdocumentscreen.h"

namespace Client {

// The list of returns to suppliers (function 100023), filtered by supplier, with printing.
class StoreUntreadScreen : public SupplierDocumentScreen
{
    Q_OBJECT
public:
    explicit StoreUntreadScreen(QWidget *parent = nullptr);
};

} // namespace Client

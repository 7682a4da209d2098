#pragma once

#include "screens/documentscreen.h"

namespace Client {

// The list of stock write-offs (function 100015) of one warehouse, with their lines.
class StorageLossScreen : public DocumentScreen
{
    Q_OBJECT
public:
    explicit StorageLossScreen(QWidget *parent = nullptr);
};

} // namespace Client

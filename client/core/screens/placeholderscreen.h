#pragma once

#include "forms/basicform.h"

namespace Client {

// Stands for a screen whose code is not part of the program yet: its caption and a notice.
class PlaceholderScreen : public BasicFormEx
{
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &caption, QWidget *parent = nullptr);
};

} // namespace Client

#pragma once

#include "registermodel.h"

namespace Server {

// Function 100006: the supplier register (table 供应商).
class SuppliersModel : public RegisterModel
{
public:
    SuppliersModel();
};

} // namespace Server

#pragma once

#include "registermodel.h"

// Function 100005: the customer register (table 客户资料).
class CustomerModel : public RegisterModel
{
public:
    CustomerModel();
};

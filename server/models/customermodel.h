#pragma once

#include "registermodel.h"

namespace Server {

// Function 100005: the customer register (table 客户资料).
class CustomerModel : public RegisterModel
{
public:
    CustomerModel();
};

} // namespace Server

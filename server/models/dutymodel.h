#pragma once

#include "registermodel.h"

namespace Server {

// Function 100026: invoicing data (table 开票资料), guarded by the customer rights.
class DutyModel : public RegisterModel
{
public:
    DutyModel();
};

} // namespace Server

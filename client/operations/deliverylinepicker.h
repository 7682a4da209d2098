#pragma once

#include "screens/documentlinepicker.h"

namespace Client {

// The lines of every customer's delivery notes, newest first, searched by note number, article
// or customer.
const DocumentLinePickerKind &deliveryLines();

// True when the user chose a delivery line; row receives the row that was current when the
// picker closed.
bool selectDelivery(QString &row);

} // namespace Client

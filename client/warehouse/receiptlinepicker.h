#pragma once

#include "screens/documentlinepicker.h"

namespace Client {

// The lines of every supplier's receipts, searched by receipt number, article, supplier or old
// article number.
const DocumentLinePickerKind &receiptLines();

// True when the user chose a receipt line; row receives the row that was current when the
// picker closed.
bool selectPurchase(QString &row);

} // namespace Client

#pragma once

#include "screens/documentlinepicker.h"

namespace Client {

// The quote picker of the receipt dialog: the quote lines of one article from every supplier,
// newest first.
const DocumentLinePickerKind &supplierQuoteLines();

// document holds 货号 and 供应商 (the supplier's name) on entry and the row that was current
// when the picker closed afterwards; true when the user chose a row.
bool selectSupplierQuote(QString &document);

} // namespace Client

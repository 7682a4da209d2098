#pragma once

#include "protocol.h"
#include "screens/partydocumentdialog.h"

namespace Client {

// The return to a supplier: number, supplier, remark, date and lines, each naming one receipt
// line (receipt number and article) with the returned quantity and unit. The receipt number of
// the line being typed is held with the article box; the picker and the selection of a line set
// it, typing an article does not.
namespace StoreUntreadDialog {

constexpr int FunctionCode = Common::Protocol::Function::SupplierReturns;

const PartyDocumentKind &kind();

} // namespace StoreUntreadDialog

bool newStoreUntread(QString &document, DocumentSave *save = nullptr);
// document holds 退货单号, 供应商名称, 备注 and 退货日期 of the listed return.
bool editStoreUntread(QString &document, DocumentSave *save = nullptr);

} // namespace Client

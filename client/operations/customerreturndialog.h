#pragma once

#include "protocol.h"
#include "screens/partydocumentdialog.h"

namespace Client {

// The customer return: number, customer, remark, date and lines, each naming one delivery line
// (note number and article) with the returned quantity, unit and what happens to the goods:
// scrapped at once or back into the warehouse of the delivery.
namespace CustomerReturnDialog {

constexpr int FunctionCode = Common::Protocol::Function::CustomerReturns;

const PartyDocumentKind &kind();

} // namespace CustomerReturnDialog

bool newCustomerReturn(QString &document, DocumentSave *save = nullptr);
// document holds 退货单号, 客户名称, 备注 and 退货日期 of the listed return.
bool editCustomerReturn(QString &document, DocumentSave *save = nullptr);

} // namespace Client

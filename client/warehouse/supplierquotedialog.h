#pragma once

#include "protocol.h"
#include "screens/partydocumentdialog.h"

namespace Client {

// The supplier quote: number, supplier, attn, fm, remark, date and the quoted lines (article,
// price, unit). Choosing a supplier fills attn and the remark from its record.
namespace SupplierQuoteDialog {

constexpr int FunctionCode = Common::Protocol::Function::SupplierQuotes;

const PartyDocumentKind &kind();

} // namespace SupplierQuoteDialog

bool newSupplierQuote(QString &document, DocumentSave *save = nullptr);
// document holds 报价单号, attn, fm, 供应商名称, 备注 and 报价日期 of the listed quote.
bool editSupplierQuote(QString &document, DocumentSave *save = nullptr);

} // namespace Client

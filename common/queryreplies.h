#pragma once

#include "documentreplies.h"

// The reply columns of the queries (the stock reports, the production and delivery statistics,
// the settlements) that the client reads by name. The server's statements answer them under the
// same names.
namespace Common::Queries {

// The stock reports (function StockReports): a report that answers the supplier's number or the
// material's has them hidden; a receipt's row that reads 已付款 in 收款 is drawn as paid.
namespace StockReports {
inline const Field &Supplier = Docs::PurchaseReceipt::Supplier;
inline const Field &Paid = Docs::PurchaseReceipt::Paid;
using Docs::StockLine::Item;
inline const FieldList Hidden{Supplier, Item};
} // namespace StockReports

// The stock alarm (StockReportOp::Alarm): the materials below their least stock, by how much.
namespace StockAlarm {
using Docs::LineRows::Code;
inline const Field Shortfall{QStringLiteral("差额"), Field::Number};
inline const FieldList Columns{Code, Shortfall};
} // namespace StockAlarm

// The settlements: a customer's open delivery notes (OpenDocuments of CustomerReceipts), the open
// receipts of suppliers (OpenDocuments of SupplierPayments) and the balances (Balances), each with
// its amount, what is settled of it and what is open.
namespace Settlements {
inline const Field Amount{QStringLiteral("金额"), Field::Number};
inline const Field Received{QStringLiteral("已收金额"), Field::Number};
inline const Field Unreceived{QStringLiteral("未收金额"), Field::Number};
inline const Field Paid{QStringLiteral("已付金额"), Field::Number};
inline const Field Unpaid{QStringLiteral("未付金额"), Field::Number};
// The days a note is open past its check day.
inline const Field Overdue{QStringLiteral("超期天数"), Field::Integer};
using Docs::Delivery::Date;
using Docs::Delivery::Number;
inline const FieldList Receivables{Amount, Received, Unreceived, Docs::PartyNames::CustomerName};
inline const FieldList Payables{Amount, Paid, Unpaid};
inline const FieldList OpenDeliveries = Receivables + FieldList{Number, Date, Overdue};
} // namespace Settlements

} // namespace Common::Queries

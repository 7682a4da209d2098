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

} // namespace Common::Queries

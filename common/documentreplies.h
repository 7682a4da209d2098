#pragma once

#include "documentfields.h"
#include "formulafields.h"
#include "registerfields.h"

// The reply columns of the documents' lists and lines that the client reads by name, beside the
// request fields of the same names (documentfields.h), which the replies answer too. The server's
// statements answer them under the same names.
namespace Common::Docs {

// What the lines of the documents answer besides their request's columns: the material's
// columns (a new line copies them from the material's record), and the order of a formula's lines.
namespace LineRows {
using Registers::Materiel::Category;
using Registers::Materiel::Code;
using Registers::Materiel::Colour;
using Registers::Materiel::OriginalCode;
using Registers::Materiel::Protection;
using Registers::Materiel::Range;
// 原材料, 配粉 or 配方.
inline const Field Kind{QStringLiteral("类型")};
inline const Field LineNumber{QStringLiteral("行号"), Field::Integer};
} // namespace LineRows

// The lists name a document's party by its name, where the request names it by number.
namespace PartyNames {
inline const Field Supplier{QStringLiteral("供应商名称")};
using Formulas::Formula::CustomerName;
} // namespace PartyNames

// The columns of any reply that hold a price or a unit cost: the grids show them with their
// decimals, and a user without the right to see prices does not see the costs.
namespace Prices {
using StockLine::Price;
inline const Field &ListPrice = Registers::Materiel::Price;
inline const Field &QuotePrice = Delivery::QuotePrice;
inline const Field &Rebate = Delivery::Rebate;
// A material's cost: its stock's unit price (times a formula's portion weight).
inline const Field Cost{QStringLiteral("成本"), Field::Number};
// A purchase line's price as the stock held it (库存单价); a delivery line's cost per quote unit
// (成本单价).
inline const Field StockPrice{QStringLiteral("库存单价"), Field::Number};
inline const Field CostPrice{QStringLiteral("成本单价"), Field::Number};
// The figures shown with the decimals of a price.
inline const FieldList Decimals{Price, ListPrice, QuotePrice, Rebate, CostPrice, StockPrice};
// The columns hidden from a user without the right to see prices.
inline const FieldList Hidden{ListPrice, Price, Cost, StockPrice};
} // namespace Prices

// The columns of each kind's list (ListColumns) and lines (LineColumns) that the client reads:
// the list's are copied into the document that an edit starts from.

namespace PurchaseReceipt {
inline const FieldList ListColumns = FieldList{Number} + Header;
inline const FieldList LineColumns = Lines
                                     + FieldList{LineRows::Code,
                                                 LineRows::Colour,
                                                 LineRows::OriginalCode,
                                                 LineRows::Category,
                                                 LineRows::Range,
                                                 Prices::StockPrice};
} // namespace PurchaseReceipt

namespace SupplierReturn {
inline const FieldList ListColumns{Number, PartyNames::Supplier, Remark, Date};
inline const FieldList LineColumns = Lines
                                     + FieldList{LineRows::Code,
                                                 LineRows::Colour,
                                                 LineRows::Kind,
                                                 LineRows::OriginalCode,
                                                 LineRows::Category};
} // namespace SupplierReturn

namespace StockLoss {
inline const FieldList ListColumns = FieldList{Number} + Header;
inline const FieldList LineColumns = Lines + FieldList{LineRows::Code};
} // namespace StockLoss

namespace StockTransfer {
inline const FieldList ListColumns = FieldList{Number} + Header;
inline const FieldList LineColumns = Lines + FieldList{LineRows::Code};
} // namespace StockTransfer

namespace SupplierQuote {
inline const FieldList ListColumns{Number, Attn, From, PartyNames::Supplier, Remark, Date};
inline const FieldList LineColumns
    = Lines + FieldList{LineRows::Code, LineRows::Colour, LineRows::Range};
} // namespace SupplierQuote

namespace Quote {
inline const FieldList ListColumns{Number, Attn, From, PartyNames::CustomerName, Remark, Date};
// The columns of a formula that a line of a formula answers, which the lines do not show.
inline const FieldList FormulaColumns{Formulas::Formula::ColourNumber,
                                      Formulas::Formula::ProductNumber,
                                      Formulas::Formula::ProductName,
                                      Formulas::Formula::Use,
                                      Formulas::Formula::PortionWeight,
                                      Formulas::Formula::Range};
inline const FieldList LineColumns = Lines
                                     + FieldList{LineRows::Code,
                                                 LineRows::Colour,
                                                 LineRows::Kind,
                                                 LineRows::Category,
                                                 LineRows::Range,
                                                 Prices::Cost}
                                     + FormulaColumns;
} // namespace Quote

namespace Delivery {
inline const FieldList ListColumns{
    Number, Warehouse, PartyNames::CustomerName, Paid, Order, Packing, Transport, Remark, Date};
// The columns of a formula that a line answers, which the lines do not show.
inline const FieldList FormulaColumns{Formulas::Formula::Use,
                                      Formulas::Formula::ColourNumber,
                                      Formulas::Formula::ProductNumber,
                                      Formulas::Formula::ProductName,
                                      Formulas::Formula::Range,
                                      Formulas::Formula::PortionWeight,
                                      Formulas::Formula::ActualWeight,
                                      Formulas::Formula::Mixing,
                                      LineRows::Category};
inline const FieldList LineColumns
    = Lines + FieldList{LineRows::Code, LineRows::Colour, LineRows::Protection} + FormulaColumns;
} // namespace Delivery

namespace CustomerReturn {
inline const FieldList ListColumns{Number, PartyNames::CustomerName, Remark, Date};
inline const FieldList LineColumns
    = Lines + FieldList{LineRows::Code, LineRows::Colour, LineRows::Kind};
} // namespace CustomerReturn

namespace ProductionLoss {
inline const FieldList ListColumns = FieldList{Number} + Header;
// A line names its order's product, formula and warehouse besides.
inline const FieldList LineColumns = Lines
                                     + FieldList{StockLine::Item,
                                                 ProductionOrder::FormulaCode,
                                                 ProductionOrder::Warehouse,
                                                 LineRows::Colour};
} // namespace ProductionLoss

namespace ProductionOrder {
inline const FieldList ListColumns{Number,
                                   FormulaCode,
                                   PartyNames::CustomerName,
                                   Quantity,
                                   Unit,
                                   Weight,
                                   Price,
                                   Batches,
                                   Warehouse,
                                   Packing,
                                   Remark,
                                   Date};
// The formula's colour and portion weight, which the weighing board shows with an order.
inline const FieldList BoardColumns{Formulas::Formula::Colour, Formulas::Formula::PortionWeight};
inline const FieldList LineColumns = Lines
                                     + FieldList{LineRows::Colour,
                                                 LineRows::Protection,
                                                 LineRows::Kind,
                                                 LineRows::Range,
                                                 LineRows::OriginalCode,
                                                 LineRows::Category,
                                                 LineRows::LineNumber,
                                                 Weighed,
                                                 WeighedAt};
} // namespace ProductionOrder

namespace Stocktake {
inline const FieldList ListColumns{Number, StockLine::Item, LineRows::Code};
} // namespace Stocktake

namespace PremixMaking {
inline const FieldList ListColumns{Number, StockLine::Price};
} // namespace PremixMaking

} // namespace Common::Docs

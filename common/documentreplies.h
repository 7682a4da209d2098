#pragma once

#include "documentfields.h"
#include "formulafields.h"
#include "registerfields.h"

// The reply columns of the documents' lists and lines that the client reads by name, beside the
// request fields of the same names (documentfields.h), which the replies answer too. The server's
// statements answer them under the same names.
namespace Common::Docs {

// What the lines of the documents answer besides their request's columns: the material's
// article number and colour, and the order of a formula's lines.
namespace LineRows {
using Registers::Materiel::Code;
using Registers::Materiel::Colour;
inline const Field LineNumber{QStringLiteral("行号"), Field::Integer};
} // namespace LineRows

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

} // namespace Common::Docs

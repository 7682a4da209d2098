#pragma once

#include "fields.h"

namespace Common {

// The request fields of the documents, which the client builds its requests from and the server
// reads them by; the tables' column names of the same spelling stay in the SQL text.
namespace Docs {

// The lines of a document that books an article's stock at a price, in this order.
namespace StockLine {
inline const Field Item{QStringLiteral("物料编号"), Field::Integer};
inline const Field Price{QStringLiteral("单价"), Field::Number};
inline const Field Quantity{QStringLiteral("数量"), Field::Number};
inline const Field Unit{QStringLiteral("单位"), Field::Text};
inline const Field Weight{QStringLiteral("净重"), Field::Number};
inline const FieldList Lines{Item, Price, Quantity, Unit, Weight};
} // namespace StockLine

} // namespace Docs

} // namespace Common

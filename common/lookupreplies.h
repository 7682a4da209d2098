#pragma once

#include "documentreplies.h"
#include "formulafields.h"
#include "registerfields.h"

// The reply columns of the shared lookups (function Shared) that the client reads by name: the
// rows of drop-down lists, the single records it looks up, the pickers' pages and the price
// history. Each namespace is one reply (or replies of the same statement), and Columns lists
// what the client reads of it; a column that is a request field of the same meaning refers to
// that declaration. The server's statements answer them under the same names.
namespace Common::Lookups {

// The rows of 计量单位 (AllUnits, UnitByName).
namespace Unit {
using Registers::Unit::Name;
using Registers::Unit::Ratio;
inline const FieldList Columns{Name, Ratio};
} // namespace Unit

// The names of the warehouses (WarehouseNames).
namespace Warehouse {
using Registers::Warehouse::Name;
inline const FieldList Columns{Name};
} // namespace Warehouse

// The rows of 供应商 (AllSuppliers, SupplierByName).
namespace Supplier {
using namespace Registers::Supplier;
inline const FieldList Columns = FieldList{Number} + All;
} // namespace Supplier

// The rows of 客户资料 (AllCustomers, CustomerByName).
namespace Customer {
using namespace Registers::Customer;
inline const FieldList Columns = FieldList{Number} + All;
} // namespace Customer

// The suppliers' picker (SearchSuppliers).
namespace SupplierSearch {
using Registers::Partner::Name;
using Registers::Partner::Number;
inline const FieldList Columns{Number, Name};
} // namespace SupplierSearch

// The customers' picker (SearchCustomers).
namespace CustomerSearch {
using Registers::Partner::Name;
using Registers::Partner::Number;
inline const FieldList Columns{Number, Name};
} // namespace CustomerSearch

// A material's record, the row of 物料仓库主表 (FindMaterial, MaterialOfArticle); in a
// warehouse (FindMaterialInStore) with its stock's columns besides.
namespace Material {
using Registers::Materiel::Category;
using Registers::Materiel::Code;
using Registers::Materiel::Colour;
using Registers::Materiel::Id;
using Registers::Materiel::OriginalCode;
using Registers::Materiel::Price;
using Registers::Materiel::Protection;
using Registers::Materiel::Range;
// 原材料, 配粉 or 配方.
inline const Field Kind{QStringLiteral("类型")};
inline const FieldList Columns{
    Id, Code, Colour, Kind, Range, Category, Protection, OriginalCode, Price};
// The stock's unit price and quantity in the warehouse asked for.
inline const Field &StockPrice = Docs::StockLine::Price;
inline const Field Stock{QStringLiteral("仓存量"), Field::Number};
inline const Field Warehouse{QStringLiteral("仓库")};
inline const FieldList InStore = Columns + FieldList{StockPrice, Stock, Warehouse};
} // namespace Material

// The largest stock of a material in any warehouse (LargestStock).
namespace LargestStock {
using Material::Stock;
inline const FieldList Columns{Stock};
} // namespace LargestStock

// The materials' picker of a kind in a warehouse (PickMaterial).
namespace MaterialPick {
using Material::Code;
using Material::Id;
// The formula's customer's name; empty for other kinds.
inline const Field Customer{QStringLiteral("客户")};
using Docs::Prices::Cost;
inline const FieldList Columns{Id, Code, Customer, Cost};
} // namespace MaterialPick

// A formula's record, the row of 配方主表 with its customer's name (FindFormula, PickFormula).
namespace Formula {
using Formulas::Formula::Category;
using Formulas::Formula::Code;
using Formulas::Formula::Colour;
using Formulas::Formula::Customer;
using Formulas::Formula::CustomerName;
using Formulas::Formula::Id;
using Formulas::Formula::PortionWeight;
using Formulas::Formula::Remark;
using Formulas::Formula::Use;
inline const FieldList Columns{
    Id, Code, Colour, CustomerName, Customer, PortionWeight, Use, Category, Remark};
} // namespace Formula

// A production order with its formula (ProductionWithFormula).
namespace Production {
using Docs::ProductionOrder::FormulaCode;
using Docs::ProductionOrder::Number;
using Docs::ProductionOrder::Price;
using Docs::ProductionOrder::Product;
using Docs::ProductionOrder::Warehouse;
using Formulas::Formula::Colour;
using Formulas::Formula::PortionWeight;
inline const FieldList Columns{
    Number, Product, Warehouse, FormulaCode, Colour, PortionWeight, Price};
} // namespace Production

// The production orders' picker (PickProduction).
namespace ProductionPick {
using Docs::ProductionOrder::Number;
inline const FieldList Columns{Number};
} // namespace ProductionPick

// A customer's production orders (CustomerProductions), which a delivery picks its product from.
namespace CustomerProduction {
using Docs::ProductionOrder::Number;
using Docs::ProductionOrder::Quantity;
using Material::Code;
inline const FieldList Columns{Number, Code, Quantity};
} // namespace CustomerProduction

// A quoted or delivered price: the latest of a customer's quotes (LatestQuote) or deliveries
// (LatestDeliveredPrice), of a supplier's quotes (LatestSupplierQuote) or receipts
// (LatestPurchasePrice).
namespace LatestPrice {
using Docs::StockLine::Price;
using Docs::StockLine::Unit;
inline const FieldList Columns{Price, Unit};
} // namespace LatestPrice

// The quotes' pickers of an article: a customer's (QuoteLines) and a supplier's
// (SupplierQuoteLines).
namespace QuotePick {
using Docs::StockLine::Price;
using Docs::StockLine::Unit;
using Registers::Materiel::Code;
inline const FieldList Columns{Code, Price, Unit};
} // namespace QuotePick

// The lines' pickers of the returns: a delivery's (PickDeliveryLine) and a receipt's
// (PickReceiptLine) lines, which name the line's document and item.
namespace LinePick {
using Docs::StockLine::Item;
using Registers::Materiel::Code;
inline const FieldList Columns{Item, Code};
} // namespace LinePick

// A line of a delivery (DeliveryLines) or of a receipt (ReceiptLines) with its document's
// warehouse and its material's colour and kind, which a return copies.
namespace DocumentLine {
using Docs::StockLine::Item;
using Docs::StockLine::Price;
using Docs::StockLine::Quantity;
using Docs::StockLine::Unit;
using Docs::StockLine::Weight;
using Material::Colour;
using Material::Kind;
using Material::Warehouse;
inline const FieldList Columns{Item, Price, Quantity, Unit, Weight, Colour, Kind, Warehouse};
} // namespace DocumentLine

// A receipt's line (ReceiptLines) answers the material's original article number besides.
namespace ReceiptLine {
using namespace DocumentLine;
using Material::OriginalCode;
inline const FieldList Columns = DocumentLine::Columns + FieldList{OriginalCode};
} // namespace ReceiptLine

// The customer return whose product uses only the materials of a formula (FindReturnForFormula, a
// command): the request names the formula's material, the answer the return and the formula.
namespace ReturnForFormula {
inline const Field &Return = Docs::CustomerReturn::Number;
inline const Field &Formula = Formulas::Formula::Id;
} // namespace ReturnForFormula

// The next number of a document kind (NextSerialNumber, a command).
namespace NextNumber {
inline const Field Number{QStringLiteral("SerialNumber")};
} // namespace NextNumber

} // namespace Common::Lookups

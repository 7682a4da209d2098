#pragma once

#include "fields.h"

namespace Common {

// The request fields of the documents: for each kind the element naming its
// number, the element carrying its lines, its header elements (Header, in the
// order the server stores them) and its line columns (Lines). The client builds
// its requests from them and the server reads them by them; the tables' column
// names of the same spelling stay in the SQL text.
namespace Docs {

// The lines of a document that books an article's stock at a price, in this
// order.
namespace StockLine {
inline const Field Item{QStringLiteral("物料编号"), Field::Integer};
inline const Field Price{QStringLiteral("单价"), Field::Number};
inline const Field Quantity{QStringLiteral("数量"), Field::Number};
inline const Field Unit{QStringLiteral("单位"), Field::Text};
inline const Field Weight{QStringLiteral("净重"), Field::Number};
inline const FieldList Lines{Item, Price, Quantity, Unit, Weight};
} // namespace StockLine

// A goods receipt from a supplier (物料进仓).
namespace PurchaseReceipt {
inline const Field Number{QStringLiteral("进仓单号")};
inline const Field LinesElement{QStringLiteral("进仓明细")};
inline const Field Warehouse{QStringLiteral("仓库"), Field::Text, Field::Fixed};
inline const Field Supplier{QStringLiteral("供应商"), Field::Integer};
inline const Field Date{QStringLiteral("进仓日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const Field Paid{QStringLiteral("收款")};
inline const FieldList Header{Warehouse, Supplier, Date, Remark, Paid};
inline const FieldList &Lines = StockLine::Lines;
} // namespace PurchaseReceipt

// Goods sent back to a supplier, each line naming the receipt it came with
// (物料退货).
namespace SupplierReturn {
inline const Field Number{QStringLiteral("退货单号")};
inline const Field LinesElement{QStringLiteral("退货明细")};
inline const Field Supplier{QStringLiteral("供应商"), Field::Integer};
inline const Field Date{QStringLiteral("退货日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Supplier, Date, Remark};
inline const Field Receipt{QStringLiteral("进仓单号")};
inline const FieldList Lines{StockLine::Item,
                             Receipt,
                             StockLine::Quantity,
                             StockLine::Unit,
                             StockLine::Weight,
                             StockLine::Price};
} // namespace SupplierReturn

// Goods of a warehouse written off (物料报损).
namespace StockLoss {
inline const Field Number{QStringLiteral("报损单号")};
inline const Field LinesElement{QStringLiteral("报损明细")};
inline const Field Warehouse{QStringLiteral("仓库"), Field::Text, Field::Fixed};
inline const Field Date{QStringLiteral("报损日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Warehouse, Date, Remark};
inline const FieldList &Lines = StockLine::Lines;
} // namespace StockLoss

// Goods moved from one warehouse into another (物料转移).
namespace StockTransfer {
inline const Field Number{QStringLiteral("转移单号")};
inline const Field LinesElement{QStringLiteral("转移明细")};
inline const Field Source{QStringLiteral("原仓库"), Field::Text, Field::Fixed};
inline const Field Target{QStringLiteral("目标仓库"), Field::Text, Field::Fixed};
inline const Field Date{QStringLiteral("转移日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Source, Target, Date, Remark};
inline const FieldList &Lines = StockLine::Lines;
} // namespace StockTransfer

// A supplier's prices of raw materials (供应商报价).
namespace SupplierQuote {
inline const Field Number{QStringLiteral("报价单号")};
inline const Field LinesElement{QStringLiteral("报价明细")};
inline const Field Supplier{QStringLiteral("供应商"), Field::Integer, Field::Fixed};
inline const Field Attn{QStringLiteral("attn")};
inline const Field From{QStringLiteral("fm")};
inline const Field Date{QStringLiteral("报价日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Supplier, Attn, From, Date, Remark};
inline const FieldList Lines{StockLine::Item, StockLine::Price, StockLine::Unit};
} // namespace SupplierQuote

// The prices quoted to a customer (配方报价).
namespace Quote {
inline const Field Number{QStringLiteral("报价单号")};
inline const Field LinesElement{QStringLiteral("报价明细")};
inline const Field Customer{QStringLiteral("客户"), Field::Integer, Field::Fixed};
inline const Field Attn{QStringLiteral("attn")};
inline const Field From{QStringLiteral("fm")};
inline const Field Date{QStringLiteral("报价日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Customer, Attn, From, Date, Remark};
// Sent with a quote and with the request of its lines, not stored: the warehouse whose costs the
// lines show.
inline const Field Warehouse{QStringLiteral("仓库")};
inline const Field LineRemark{QStringLiteral("备注")};
inline const FieldList Lines{StockLine::Item, StockLine::Price, StockLine::Unit, LineRemark};
} // namespace Quote

// A delivery note to a customer (送货).
namespace Delivery {
inline const Field Number{QStringLiteral("送货单号")};
inline const Field LinesElement{QStringLiteral("送货明细")};
inline const Field Warehouse{QStringLiteral("仓库"), Field::Text, Field::Fixed};
inline const Field Customer{QStringLiteral("客户"), Field::Integer};
inline const Field Order{QStringLiteral("PoNo")};
inline const Field Date{QStringLiteral("送货日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const Field Paid{QStringLiteral("收款")};
inline const Field Transport{QStringLiteral("运输费"), Field::Amount};
inline const Field Packing{QStringLiteral("包装费"), Field::Amount};
inline const FieldList Header{Warehouse, Customer, Order, Date, Remark, Paid, Transport, Packing};
inline const Field QuoteUnit{QStringLiteral("报价单位")};
inline const Field QuotePrice{QStringLiteral("报价"), Field::Number};
// The base units in one quote unit, the divisor of the line's amount.
inline const Field BasePerQuoteUnit{QStringLiteral("Price"), Field::Number};
inline const Field LineRemark{QStringLiteral("备注")};
inline const Field Rebate{QStringLiteral("返利价"), Field::Number};
inline const FieldList Lines{StockLine::Item,
                             QuoteUnit,
                             QuotePrice,
                             BasePerQuoteUnit,
                             StockLine::Price,
                             StockLine::Quantity,
                             StockLine::Unit,
                             StockLine::Weight,
                             LineRemark,
                             Rebate};
} // namespace Delivery

// Goods a customer sends back, each line naming the delivery note it left with
// (退货).
namespace CustomerReturn {
inline const Field Number{QStringLiteral("退货单号")};
inline const Field LinesElement{QStringLiteral("退货明细")};
inline const Field Customer{QStringLiteral("客户"), Field::Integer};
inline const Field Date{QStringLiteral("退货日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Customer, Date, Remark};
inline const Field Delivery{QStringLiteral("送货单号")};
// 退回仓库 (back into stock) or 直接报废 (scrapped).
inline const Field Action{QStringLiteral("操作")};
inline const FieldList Lines{StockLine::Item,
                             Delivery,
                             StockLine::Quantity,
                             StockLine::Unit,
                             StockLine::Weight,
                             StockLine::Price,
                             Action};
} // namespace CustomerReturn

// A production order: a formula made in a number of batches, its lines the formula's materials
// taken from the order's warehouse (生产单).
namespace ProductionOrder {
inline const Field Number{QStringLiteral("生产单号")};
inline const Field LinesElement{QStringLiteral("生产明细")};
inline const Field Product{QStringLiteral("物料编号"), Field::Integer, Field::Fixed};
inline const Field Quantity{QStringLiteral("数量"), Field::Number};
inline const Field Unit{QStringLiteral("单位")};
inline const Field Weight{QStringLiteral("净重"), Field::Number};
inline const Field Price{QStringLiteral("单价"), Field::Number};
inline const Field Batches{QStringLiteral("打粉次数"), Field::Integer};
inline const Field Warehouse{QStringLiteral("仓库")};
inline const Field Customer{QStringLiteral("客户"), Field::Integer, Field::Fixed};
inline const Field Date{QStringLiteral("生产日期"), Field::Date};
inline const Field Packing{QStringLiteral("包装规格"), Field::Amount};
inline const Field Remark{QStringLiteral("备注")};
// Sent with a new order, not stored: the formula's code, which names it in a refusal.
inline const Field FormulaCode{QStringLiteral("色粉编号")};
// A line's material, its code, its weight in the formula (重量), its price, its weight in one batch
// (净重), its way (客供: supplied by the customer, taken from no stock) and its note in the formula.
inline const Field Item{QStringLiteral("物料编号"), Field::Integer};
inline const Field Code{QStringLiteral("货号")};
inline const Field FormulaWeight{QStringLiteral("重量"), Field::Number};
inline const Field LinePrice{QStringLiteral("单价"), Field::Number};
inline const Field LineWeight{QStringLiteral("净重"), Field::Number};
inline const Field Way{QStringLiteral("方式")};
inline const Field Note{QStringLiteral("说明")};
inline const FieldList Lines{Item, Code, FormulaWeight, LinePrice, LineWeight, Way, Note};
// A line's weighing, kept when a changed order's lines come back.
inline const Field Weighed{QStringLiteral("称重"), Field::Number};
inline const Field WeighedAt{QStringLiteral("称重时间")};
} // namespace ProductionOrder

// A premix made in a warehouse from its two powders (配粉调制): one record, numbered by the
// server.
namespace PremixMaking {
inline const Field Number{QStringLiteral("序号"), Field::Integer};
inline const Field Code{QStringLiteral("货号")};
inline const Field Warehouse{QStringLiteral("仓库")};
inline const Field Quantity{QStringLiteral("净重"), Field::Number};
inline const Field Remark{QStringLiteral("备注")};
} // namespace PremixMaking

// A material counted in a warehouse (盘点), or its opening stock set: one record each, a count
// numbered by the server.
namespace Stocktake {
inline const Field Number{QStringLiteral("序号"), Field::Integer};
inline const Field Code{QStringLiteral("货号")};
inline const Field Warehouse{QStringLiteral("仓库")};
inline const Field Counted{QStringLiteral("实际库存"), Field::Number};
inline const Field Opening{QStringLiteral("初始库存"), Field::Number};
inline const Field Remark{QStringLiteral("备注")};
} // namespace Stocktake

// Products of production orders written off (生产报损).
namespace ProductionLoss {
inline const Field Number{QStringLiteral("报损单号")};
inline const Field LinesElement{QStringLiteral("报损明细")};
inline const Field Date{QStringLiteral("报损日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Date, Remark};
inline const Field Order{QStringLiteral("生产单号")};
inline const FieldList Lines{
    Order, StockLine::Quantity, StockLine::Unit, StockLine::Weight, StockLine::Price};
} // namespace ProductionLoss

// The shares of a money document: each settles part of one line of a document.
namespace Share {
inline const Field Amount{QStringLiteral("金额"), Field::Number};
inline const Field Remark{QStringLiteral("备注"), Field::Text, Field::Changeable, 250};
} // namespace Share

// Money received from a customer, shared over the lines of its delivery notes
// (收款).
namespace CustomerReceipt {
inline const Field Number{QStringLiteral("收款编号")};
inline const Field LinesElement{QStringLiteral("收款明细")};
inline const Field Person{QStringLiteral("收款人"), Field::Text, Field::Changeable, 16};
inline const Field Amount{QStringLiteral("收款金额"), Field::Amount};
inline const Field Customer{QStringLiteral("客户"), Field::Integer};
inline const Field Date{QStringLiteral("收款日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Person, Amount, Customer, Date, Remark};
} // namespace CustomerReceipt

// Money paid to a supplier, shared over the lines of its receipts (付款).
namespace SupplierPayment {
inline const Field Number{QStringLiteral("付款编号")};
inline const Field LinesElement{QStringLiteral("付款明细")};
inline const Field Person{QStringLiteral("付款人"), Field::Text, Field::Changeable, 16};
inline const Field Amount{QStringLiteral("付款金额"), Field::Amount};
inline const Field Supplier{QStringLiteral("供应商"), Field::Integer};
inline const Field Date{QStringLiteral("付款日期"), Field::Date};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList Header{Person, Amount, Supplier, Date, Remark};
} // namespace SupplierPayment

} // namespace Docs

} // namespace Common

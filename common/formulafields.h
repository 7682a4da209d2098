#pragma once

#include "fields.h"

// The request fields of formulas and their copies, declared once: the client's formula editor
// and screens, the server's formula models and the tests build their requests from these, so a
// misspelt name does not compile. The header elements are named like the columns of 配方主表.
namespace Common::Formulas {

// A formula's header and what a save of it asks besides.
namespace Formula {
inline const Field Id{QStringLiteral("物料编号"), Field::Integer, Field::Fixed};
inline const Field Code{QStringLiteral("色粉编号")};
inline const Field Colour{QStringLiteral("颜色")};
inline const Field ColourNumber{QStringLiteral("国际色号")};
inline const Field ProductNumber{QStringLiteral("产品编号")};
inline const Field ProductName{QStringLiteral("产品名称")};
inline const Field Use{QStringLiteral("用料")};
// The customer's 编号; none when empty.
inline const Field Customer{QStringLiteral("客户"), Field::Integer};
// The customer's name, as the lists show it and the client keeps it beside the number.
inline const Field CustomerName{QStringLiteral("客户名称")};
inline const Field PortionWeight{QStringLiteral("份重"), Field::Amount};
inline const Field ActualWeight{QStringLiteral("实际称重"), Field::Amount};
inline const Field Range{QStringLiteral("类别")};
inline const Field Category{QStringLiteral("分类")};
inline const Field Protection{QStringLiteral("环保")};
inline const Field Mixing{QStringLiteral("配料比例")};
inline const Field Colourist{QStringLiteral("配色师傅")};
inline const Field Place{QStringLiteral("配色场地")};
inline const Field Attachments{QStringLiteral("多媒体")};
inline const Field Remark{QStringLiteral("备注")};
inline const Field Date{QStringLiteral("配方日期"), Field::Date};
// The header columns written from the elements of the same names, in the order of the table.
inline const FieldList Header{Code,
                              Colour,
                              ColourNumber,
                              ProductNumber,
                              ProductName,
                              Use,
                              Customer,
                              PortionWeight,
                              ActualWeight,
                              Range,
                              Category,
                              Protection,
                              Mixing,
                              Colourist,
                              Place,
                              Attachments,
                              Remark};
// The data packet of the lines (FormulaLine).
inline const Field Lines{QStringLiteral("配方明细")};
// A Boolean text: the save also quotes the formula to its customer, at QuotePrice per QuoteUnit,
// on the quote QuoteNumber when the customer has none yet.
inline const Field CreateQuote{QStringLiteral("创建报价单")};
inline const Field QuoteNumber{QStringLiteral("报价单号")};
inline const Field QuotePrice{QStringLiteral("配方报价"), Field::Amount};
inline const Field QuoteUnit{QStringLiteral("报价单位")};
// A Boolean text, the client's option of updating quotes; sent with a quote and not read, as a
// modify updates the formula's quoted price either way.
inline const Field UpdateQuote{QStringLiteral("修改报价单")};
} // namespace Formula

// A line of a formula: an ingredient and its weight.
namespace FormulaLine {
inline const Field Item{QStringLiteral("物料编号"), Field::Integer};
inline const Field Weight{QStringLiteral("重量"), Field::Number};
inline const Field Mode{QStringLiteral("方式")};
inline const Field Note{QStringLiteral("说明")};
} // namespace FormulaLine

// The conditions of the lists of formulas and of their copies besides the search key.
namespace FormulaFilter {
// Patterns of the customer's name and of 分类.
inline const Field CustomerName{QStringLiteral("客户")};
inline const Field Category{QStringLiteral("分类")};
// A Boolean text: only the formulas dated From to To.
inline const Field DateRange{QStringLiteral("日期范围")};
inline const Field From{QStringLiteral("开始日期"), Field::Date};
inline const Field To{QStringLiteral("结束日期"), Field::Date};
} // namespace FormulaFilter

// A copy of a formula, kept when a modify replaced it or a delete removed it.
namespace FormulaCopy {
inline const Field Id{QStringLiteral("序号"), Field::Integer, Field::Fixed};
// The article number the restored formula takes.
inline const Field Code{QStringLiteral("色粉编号")};
} // namespace FormulaCopy

} // namespace Common::Formulas

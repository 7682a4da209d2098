#pragma once

#include "fields.h"

// The request fields of the registers (the master data: units, warehouses, customers,
// suppliers, invoice data, materials, premixes, report headers) and of the system's options, each
// declared once: the client's entry dialogs and list screens, the server's register models and
// the tests build their requests from these, so a misspelt name does not compile. A register's
// elements are named like the columns of its table.
namespace Common::Registers {

// The request of a register that the server numbers and whose names are unique: the number that
// a modify and a delete name, the name, and the text fields written to the columns of the same
// name (the name among them).
struct Numbered
{
    Field number;
    Field name;
    FieldList written;
};

// 计量单位: the name is the key; a modify changes the note only.
namespace Unit {
inline const Field Name{QStringLiteral("名称"), Field::Text, Field::Fixed};
inline const Field Ratio{QStringLiteral("比率"), Field::Number, Field::Fixed};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList All{Name, Ratio, Remark};
} // namespace Unit

// 仓库资料: the name is the key; a modify changes the note only.
namespace Warehouse {
inline const Field Name{QStringLiteral("仓库名"), Field::Text, Field::Fixed};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList All{Name, Remark};
} // namespace Warehouse

// What customers and suppliers both record, under the same names.
namespace Partner {
inline const Field Number{QStringLiteral("编号"), Field::Integer, Field::Fixed};
inline const Field Name{QStringLiteral("名称")};
inline const Field Contact{QStringLiteral("联系人")};
inline const Field Mobile{QStringLiteral("手机")};
inline const Field Mail{QStringLiteral("邮箱")};
inline const Field Phone{QStringLiteral("电话")};
inline const Field Fax{QStringLiteral("传真")};
inline const Field Payment{QStringLiteral("付款")};
inline const Field Currency{QStringLiteral("币别")};
inline const Field BankCard{QStringLiteral("银行卡")};
inline const Field Invoice{QStringLiteral("发票")};
inline const Field Address{QStringLiteral("地址")};
inline const Field Remark{QStringLiteral("备注")};
} // namespace Partner

// 客户资料: numbered by the server; All in the order of the table's columns.
namespace Customer {
using namespace Partner;
inline const Field FinanceContact{QStringLiteral("财务联系人")};
// Days of the month, stored as the text the client sends (a whole number, 1 by default).
inline const Field CheckDay{QStringLiteral("对帐日")};
inline const Field PayDay{QStringLiteral("付款日")};
inline const Field Mark{QStringLiteral("标记")};
inline const Field Salesman{QStringLiteral("业务员")};
inline const FieldList All{Name,
                           Contact,
                           FinanceContact,
                           Mobile,
                           Mail,
                           Phone,
                           Fax,
                           Payment,
                           Currency,
                           BankCard,
                           Invoice,
                           CheckDay,
                           PayDay,
                           Address,
                           Mark,
                           Salesman,
                           Remark};
inline const Numbered Request{Number, Name, All};
} // namespace Customer

// 供应商: numbered by the server; All in the order of the table's columns.
namespace Supplier {
using namespace Partner;
inline const FieldList All{
    Name, Contact, Mobile, Mail, Address, Phone, Fax, Payment, Currency, BankCard, Invoice, Remark};
inline const Numbered Request{Number, Name, All};
} // namespace Supplier

// 开票资料: numbered by the server; All in the order of the table's columns.
namespace InvoiceData {
inline const Field Number{QStringLiteral("编号"), Field::Integer, Field::Fixed};
inline const Field Name{QStringLiteral("名称")};
inline const Field Contact{QStringLiteral("联系人")};
inline const Field TaxNumber{QStringLiteral("税号")};
inline const Field Account{QStringLiteral("帐号")};
inline const Field Bank{QStringLiteral("开户行")};
inline const Field Address{QStringLiteral("地址")};
inline const Field Phone{QStringLiteral("电话")};
inline const FieldList All{Name, Contact, TaxNumber, Account, Bank, Address, Phone};
inline const Numbered Request{Number, Name, All};
} // namespace InvoiceData

// Raw materials (物料仓库主表 of type 原材料), numbered by the server.
namespace Materiel {
inline const Field Id{QStringLiteral("物料编号"), Field::Integer, Field::Fixed};
inline const Field Code{QStringLiteral("货号")};
inline const Field Colour{QStringLiteral("颜色")};
inline const Field OriginalCode{QStringLiteral("原货号")};
inline const Field Range{QStringLiteral("适用范围")};
inline const Field Category{QStringLiteral("分类")};
inline const Field Protection{QStringLiteral("环保")};
inline const Field Price{QStringLiteral("货价"), Field::Number};
inline const Field LeastStock{QStringLiteral("最小库存"), Field::Number};
inline const Field Remark{QStringLiteral("备注")};
// A Boolean text: a modify also carries the new price into the lines of the documents.
inline const Field Sync{QStringLiteral("同步")};
inline const FieldList All{
    Code, Colour, OriginalCode, Range, Category, Protection, Price, LeastStock, Remark};
} // namespace Materiel

// Premixes: a material mixed of a main and a second powder in a ratio; a modify keeps the mix
// and the marks it took from the main powder.
namespace Premix {
inline const Field Id{QStringLiteral("物料编号"), Field::Integer, Field::Fixed};
inline const Field Code{QStringLiteral("货号")};
inline const Field Colour{QStringLiteral("颜色")};
inline const Field MainPowder{QStringLiteral("原粉货号"), Field::Text, Field::Fixed};
inline const Field SecondPowder{QStringLiteral("附粉货号"), Field::Text, Field::Fixed};
inline const Field Range{QStringLiteral("适用范围"), Field::Text, Field::Fixed};
inline const Field Category{QStringLiteral("分类"), Field::Text, Field::Fixed};
inline const Field Protection{QStringLiteral("环保")};
// "十分之一", "百分之一" or "千分之一": the main powder's share.
inline const Field Ratio{QStringLiteral("比例"), Field::Text, Field::Fixed};
inline const Field LeastStock{QStringLiteral("最小库存"), Field::Number};
inline const Field Remark{QStringLiteral("备注")};
inline const FieldList All{
    Code, Colour, MainPowder, SecondPowder, Range, Category, Protection, Ratio, LeastStock, Remark};
} // namespace Premix

// 自定义表头: numbered by the table.
namespace ReportHeader {
inline const Field Id{QStringLiteral("序号"), Field::Integer, Field::Fixed};
inline const Field Title{QStringLiteral("标题")};
inline const Field Content{QStringLiteral("内容")};
} // namespace ReportHeader

// The account requests beside Protocol::Element's uid and pwd. Element names are read regardless
// of case.
namespace Account {
// The account that an add or a save of rights names.
inline const Field Name{QStringLiteral("Uid")};
// The password of a new account.
inline const Field NewPassword{QStringLiteral("Pwd")};
// One '0' or '1' per right of the rights catalogue, by its ID.
inline const Field Rights{QStringLiteral("Authority")};
// A user's change of the own password.
inline const Field OldPassword{QStringLiteral("OldPwd")};
inline const Field ChangedPassword{QStringLiteral("NewPwd")};
} // namespace Account

// The company data, rows of table Company saved all at once.
namespace Company {
inline const Field Name{QStringLiteral("Name")};
inline const Field English{QStringLiteral("English")};
inline const Field Phone{QStringLiteral("Tel")};
inline const Field Fax{QStringLiteral("Fax")};
inline const Field Mail{QStringLiteral("Mail")};
inline const Field Web{QStringLiteral("Web")};
inline const Field Address{QStringLiteral("Adder")};
inline const Field Other{QStringLiteral("Other")};
// The logo, a JPEG picture in Base64.
inline const Field Logo{QStringLiteral("Icon")};
} // namespace Company

// The system options, rows of the company data that the bulk save of the company data keeps.
namespace Option {
// The numbering flags of the document kinds, one '0' or '1' each.
inline const Field AutoNumber{QStringLiteral("AutoNumber")};
// The content of the report header printed by default.
inline const Field ReportHead{QStringLiteral("ReportHead")};
inline const Field LeastStock{QStringLiteral("LeastRepertory"), Field::Integer};
// The affixes of a premix's proposed article number, by ratio.
inline const Field TenPrefix{QStringLiteral("TenPrefix")};
inline const Field TenPostfix{QStringLiteral("TenPostfix")};
inline const Field HundredPrefix{QStringLiteral("HundredPrefix")};
inline const Field HundredPostfix{QStringLiteral("HundredPostfix")};
inline const Field KiloPrefix{QStringLiteral("KiloPrefix")};
inline const Field KiloPostfix{QStringLiteral("KiloPostfix")};
inline const FieldList Affixes{
    TenPrefix, TenPostfix, HundredPrefix, HundredPostfix, KiloPrefix, KiloPostfix};
// What the other-options dialog saves.
inline const FieldList Others = FieldList{LeastStock} + Affixes;
inline const FieldList All = FieldList{AutoNumber, ReportHead} + Others;
} // namespace Option

} // namespace Common::Registers

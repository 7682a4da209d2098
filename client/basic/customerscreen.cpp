#include "customerscreen.h"

#include "entryfields.h"
#include "models/storagelookups.h"
#include "registerfields.h"

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

const QSize DialogSize(560, 369);

QList<EntryField> buildFields()
{
    EntryField checkDay = combo(Customer::CheckDay,
                                "Edit_Calc",
                                "对帐日：",
                                2,
                                &StorageLookups::getCustomerCheckDays,
                                false);
    checkDay.value = EntryField::IntegerOr1;
    EntryField payDay = text(Customer::PayDay, "Edit_Pay", "付款日：", 2);
    payDay.value = EntryField::IntegerOr1;
    payDay.initialText = QStringLiteral("1");
    return {
        required(Customer::Name, "Edit_Name", "名称：", 32, "名称不能为空！"),
        text(Customer::Phone, "Edit_Tel", "电话：", 24),
        text(Customer::Mobile, "Edit_mobile", "手机：", 24),
        text(Customer::Mail, "Edit_Mail", "邮箱：", 24),
        text(Customer::Fax, "Edit_Fax", "传真：", 24),
        text(Customer::Address, "Edit_Address", "地址：", 42),
        text(Customer::Contact, "Edit_Content", "联系人：", 24),
        text(Customer::FinanceContact, "Edit_ContentEx", "财务联系人：", 24),
        text(Customer::BankCard, "Edit_ID", "银行卡：", 48),
        combo(Customer::Payment,
              "Edit_fk",
              "付款：",
              0,
              &StorageLookups::getCustomerPaymentValues,
              true),
        currency(Customer::Currency, "frmComboBoxEx", "币别："),
        combo(Customer::Invoice,
              "Edit_Tax",
              "发票：",
              0,
              &StorageLookups::getCustomerInvoiceValues,
              true),
        list(Customer::Mark,
             "ComboBoxType",
             "标记：",
             {QStringLiteral("待开发"),
              QStringLiteral("重要"),
              QStringLiteral("一般"),
              QStringLiteral("不重要"),
              QStringLiteral("不往来"),
              QStringLiteral("倒闭")},
             QStringLiteral("一般")),
        combo(Customer::Salesman,
              "Edit_Parlor",
              "业务员：",
              24,
              &StorageLookups::getCustomerSalesmen,
              false),
        checkDay,
        payDay,
        memo(Customer::Remark, "Edit_Remark", "备注：", 128),
    };
}

} // namespace

const QList<EntryField> &customerFields()
{
    static const QList<EntryField> fields = buildFields();
    return fields;
}

bool newCustomer(QString &customer, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("新建客户"), customerFields(), customer, false, DialogSize, save);
}

bool editCustomer(QString &customer, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("客户修改"), customerFields(), customer, true, DialogSize, save);
}

namespace {

ListScreenConfig customerConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("客户");
    config.functionCode = CustomerModel::FunctionCode;
    config.keyField = Customer::Number;
    config.nameField = Customer::Name;
    config.hiddenFields = {Customer::Number};
    for (const EntryField &field : customerFields())
        config.editFields.append(field.element);
    config.deleteFields = {Customer::Number, Customer::Name};
    config.size = QSize(785, 459);
    config.newEntry = newCustomer;
    config.editEntry = editCustomer;
    return config;
}

} // namespace

CustomerScreen::CustomerScreen(QWidget *parent)
    : ListScreen(customerConfig(), parent)
{
    setObjectName(QStringLiteral("frmCustomer"));
}

} // namespace Client

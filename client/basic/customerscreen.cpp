#include "customerscreen.h"

#include "entryfields.h"
#include "models/storagelookups.h"

namespace Client {

using namespace EntryFields;

namespace {

const QSize DialogSize(560, 369);

QList<EntryField> buildFields()
{
    EntryField checkDay
        = combo("对帐日", "Edit_Calc", "对帐日：", 2, &StorageLookups::getCustomerCheckDays, false);
    checkDay.value = EntryField::IntegerOr1;
    EntryField payDay = text("付款日", "Edit_Pay", "付款日：", 2);
    payDay.value = EntryField::IntegerOr1;
    payDay.initialText = QStringLiteral("1");
    return {
        required("名称", "Edit_Name", "名称：", 32, "名称不能为空！"),
        text("电话", "Edit_Tel", "电话：", 24),
        text("手机", "Edit_mobile", "手机：", 24),
        text("邮箱", "Edit_Mail", "邮箱：", 24),
        text("传真", "Edit_Fax", "传真：", 24),
        text("地址", "Edit_Address", "地址：", 42),
        text("联系人", "Edit_Content", "联系人：", 24),
        text("财务联系人", "Edit_ContentEx", "财务联系人：", 24),
        text("银行卡", "Edit_ID", "银行卡：", 48),
        combo("付款", "Edit_fk", "付款：", 0, &StorageLookups::getCustomerPaymentValues, true),
        currency("币别", "frmComboBoxEx", "币别："),
        combo("发票", "Edit_Tax", "发票：", 0, &StorageLookups::getCustomerInvoiceValues, true),
        list("标记",
             "ComboBoxType",
             "标记：",
             {QStringLiteral("待开发"),
              QStringLiteral("重要"),
              QStringLiteral("一般"),
              QStringLiteral("不重要"),
              QStringLiteral("不往来"),
              QStringLiteral("倒闭")},
             QStringLiteral("一般")),
        combo("业务员", "Edit_Parlor", "业务员：", 24, &StorageLookups::getCustomerSalesmen, false),
        checkDay,
        payDay,
        memo("备注", "Edit_Remark", "备注：", 128),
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
    config.keyField = QStringLiteral("编号");
    config.nameField = QStringLiteral("名称");
    config.hiddenFields = {QStringLiteral("编号")};
    for (const EntryField &field : customerFields())
        config.editFields.append(field.element);
    config.deleteFields = {QStringLiteral("编号"), QStringLiteral("名称")};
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

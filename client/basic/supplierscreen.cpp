#include "supplierscreen.h"

#include "entryfields.h"
#include "models/storagelookups.h"
#include "registerfields.h"

namespace Client {

using namespace EntryFields;
using namespace Common::Registers;

namespace {

const QSize DialogSize(560, 330);

QList<EntryField> buildFields()
{
    return {
        required(Supplier::Name, "Edit_Name", "名称：", 32, "名称不能为空！"),
        text(Supplier::Phone, "Edit_Tel", "电话：", 24),
        text(Supplier::Mobile, "Edit_mobile", "手机：", 24),
        text(Supplier::Mail, "Edit_Mail", "邮箱：", 24),
        text(Supplier::Fax, "Edit_Fax", "传真：", 24),
        text(Supplier::Address, "Edit_Address", "地址：", 42),
        text(Supplier::Contact, "Edit_Content", "联系人：", 24),
        text(Supplier::BankCard, "Edit_ID", "银行卡：", 48),
        combo(Supplier::Payment,
              "Edit_fk",
              "付款：",
              0,
              &StorageLookups::getSupplierPaymentValues,
              true),
        currency(Supplier::Currency, "frmComboBoxEx", "币别："),
        combo(Supplier::Invoice,
              "Edit_Tax",
              "发票：",
              0,
              &StorageLookups::getSupplierInvoiceValues,
              true),
        memo(Supplier::Remark, "Edit_Remark", "备注：", 128),
    };
}

ListScreenConfig supplierConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("供应商");
    config.functionCode = SupplierModel::FunctionCode;
    config.keyField = Supplier::Number;
    config.nameField = Supplier::Name;
    config.hiddenFields = {Supplier::Number};
    for (const EntryField &field : supplierFields())
        config.editFields.append(field.element);
    config.deleteFields = {Supplier::Number, Supplier::Name};
    config.size = QSize(785, 459);
    config.newEntry = newSupplier;
    config.editEntry = editSupplier;
    return config;
}

} // namespace

const QList<EntryField> &supplierFields()
{
    static const QList<EntryField> fields = buildFields();
    return fields;
}

bool newSupplier(QString &supplier, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("新建供应商"), supplierFields(), supplier, false, DialogSize, save);
}

bool editSupplier(QString &supplier, DocumentSave *save)
{
    return EntryDialog::run(
        QStringLiteral("供应商修改"), supplierFields(), supplier, true, DialogSize, save);
}

SupplierScreen::SupplierScreen(QWidget *parent)
    : ListScreen(supplierConfig(), parent)
{
    setObjectName(QStringLiteral("frmSupplier"));
}

} // namespace Client

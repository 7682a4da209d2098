#include "supplierscreen.h"

#include "entryfields.h"
#include "models/storagelookups.h"

namespace Client {

using namespace EntryFields;

namespace {

const QSize DialogSize(560, 330);

QList<EntryField> buildFields()
{
    return {
        required("名称", "Edit_Name", "名称：", 32, "名称不能为空！"),
        text("电话", "Edit_Tel", "电话：", 24),
        text("手机", "Edit_mobile", "手机：", 24),
        text("邮箱", "Edit_Mail", "邮箱：", 24),
        text("传真", "Edit_Fax", "传真：", 24),
        text("地址", "Edit_Address", "地址：", 42),
        text("联系人", "Edit_Content", "联系人：", 24),
        text("银行卡", "Edit_ID", "银行卡：", 48),
        combo("付款", "Edit_fk", "付款：", 0, &StorageLookups::getSupplierPaymentValues, true),
        currency("币别", "frmComboBoxEx", "币别："),
        combo("发票", "Edit_Tax", "发票：", 0, &StorageLookups::getSupplierInvoiceValues, true),
        memo("备注", "Edit_Remark", "备注：", 128),
    };
}

ListScreenConfig supplierConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("供应商");
    config.functionCode = SupplierModel::FunctionCode;
    config.keyField = QStringLiteral("编号");
    config.nameField = QStringLiteral("名称");
    config.hiddenFields = {QStringLiteral("编号")};
    for (const EntryField &field : supplierFields())
        config.editFields.append(field.element);
    config.deleteFields = {QStringLiteral("编号"), QStringLiteral("名称")};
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

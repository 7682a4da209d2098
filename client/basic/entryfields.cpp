#include "entryfields.h"

#include "registerfields.h"

namespace Client {

namespace EntryFields {

EntryField text(const Common::Field &element, const char *object, const char *label, int maxLength)
{
    EntryField field;
    field.element = element.name;
    field.object = QString::fromLatin1(object);
    field.label = QString::fromUtf8(label);
    field.maxLength = maxLength;
    return field;
}

EntryField require(EntryField field, const char *message)
{
    field.required = true;
    field.requiredMessage = QString::fromUtf8(message);
    return field;
}

EntryField required(const Common::Field &element,
                    const char *object,
                    const char *label,
                    int maxLength,
                    const char *message)
{
    return require(text(element, object, label, maxLength), message);
}

EntryField memo(const Common::Field &element, const char *object, const char *label, int maxLength)
{
    EntryField field = text(element, object, label, maxLength);
    field.control = EntryField::Memo;
    return field;
}

EntryField combo(const Common::Field &element,
                 const char *object,
                 const char *label,
                 int maxLength,
                 Lookup lookup,
                 bool selectFirst)
{
    EntryField field = text(element, object, label, maxLength);
    field.control = EntryField::EditCombo;
    field.lookup = std::move(lookup);
    field.selectFirst = selectFirst;
    return field;
}

EntryField list(const Common::Field &element,
                const char *object,
                const char *label,
                QStringList items,
                const QString &initial)
{
    EntryField field = text(element, object, label, 0);
    field.control = EntryField::ListCombo;
    field.items = std::move(items);
    field.initialText = initial;
    return field;
}

EntryField currency(const Common::Field &element, const char *object, const char *label)
{
    return list(element,
                object,
                label,
                {QStringLiteral("RMB"),
                 QStringLiteral("HKD"),
                 QStringLiteral("TWD"),
                 QStringLiteral("MOP"),
                 QStringLiteral("USD")},
                QStringLiteral("RMB"));
}

QList<EntryField> partnerFields(Lookup payments,
                                Lookup invoices,
                                const QList<EntryField> &contacts,
                                const QList<EntryField> &own)
{
    using namespace Common::Registers;
    QList<EntryField> fields{
        required(Partner::Name, "Edit_Name", "名称：", 32, "名称不能为空！"),
        text(Partner::Phone, "Edit_Tel", "电话：", 24),
        text(Partner::Mobile, "Edit_mobile", "手机：", 24),
        text(Partner::Mail, "Edit_Mail", "邮箱：", 24),
        text(Partner::Fax, "Edit_Fax", "传真：", 24),
        text(Partner::Address, "Edit_Address", "地址：", 42),
        text(Partner::Contact, "Edit_Content", "联系人：", 24),
    };
    fields += contacts;
    fields += {
        text(Partner::BankCard, "Edit_ID", "银行卡：", 48),
        combo(Partner::Payment, "Edit_fk", "付款：", 8, std::move(payments), true),
        currency(Partner::Currency, "frmComboBoxEx", "币别："),
        combo(Partner::Invoice, "Edit_Tax", "发票：", 12, std::move(invoices), true),
    };
    fields += own;
    fields.append(memo(Partner::Remark, "Edit_Remark", "备注：", 128));
    return fields;
}

QStringList elements(const QList<EntryField> &fields)
{
    QStringList names;
    for (const EntryField &field : fields)
        names.append(field.element);
    return names;
}

ListScreenConfig keyedList(const QString &caption,
                           int functionCode,
                           const Common::Field &key,
                           const Common::Field &name,
                           const QStringList &edited)
{
    ListScreenConfig config;
    config.caption = caption;
    config.functionCode = functionCode;
    config.keyField = key;
    config.nameField = name;
    config.hiddenFields = {key};
    config.editFields = edited;
    config.deleteFields = {key, name};
    return config;
}

} // namespace EntryFields

} // namespace Client

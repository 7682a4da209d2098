#include "entryfields.h"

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
                 std::function<bool(StorageLookups &, QStringList &)> lookup,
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

} // namespace EntryFields

} // namespace Client

#pragma once

#include "fields.h"
#include "screens/entrydialog.h"

namespace Client {

// Builders of entry-dialog field tables, so that each dialog is a short declaration.
namespace EntryFields {

EntryField text(const Common::Field &element, const char *object, const char *label, int maxLength);
// A field that may not be blank (a red "*" marks it); message is shown when it is, none when
// message is empty.
EntryField require(EntryField field, const char *message);
EntryField required(const Common::Field &element,
                    const char *object,
                    const char *label,
                    int maxLength,
                    const char *message);
EntryField memo(const Common::Field &element, const char *object, const char *label, int maxLength);
EntryField combo(const Common::Field &element,
                 const char *object,
                 const char *label,
                 int maxLength,
                 std::function<bool(StorageLookups &, QStringList &)> lookup,
                 bool selectFirst);
EntryField list(const Common::Field &element,
                const char *object,
                const char *label,
                QStringList items,
                const QString &initial);
// The currencies of customers and suppliers, "RMB" first.
EntryField currency(const Common::Field &element, const char *object, const char *label);

} // namespace EntryFields

} // namespace Client

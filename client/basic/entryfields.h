#pragma once

#include "fields.h"
#include "screens/entrydialog.h"
#include "screens/listscreen.h"

namespace Client {

// Builders of entry-dialog field tables and of register list screens, so that each dialog and
// screen is a short declaration.
namespace EntryFields {

using Lookup = std::function<bool(StorageLookups &, QStringList &)>;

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
                 Lookup lookup,
                 bool selectFirst);
EntryField list(const Common::Field &element,
                const char *object,
                const char *label,
                QStringList items,
                const QString &initial);
// The currencies of customers and suppliers, "RMB" first.
EntryField currency(const Common::Field &element, const char *object, const char *label);

// The fields of a customer's or a supplier's dialog in their order: name, phone, mobile, mail,
// fax, address, contact, then contacts, bank card, payment, currency and invoice (payments and
// invoices offered from the lookups), then own, and the note last.
QList<EntryField> partnerFields(Lookup payments,
                                Lookup invoices,
                                const QList<EntryField> &contacts,
                                const QList<EntryField> &own);

// The elements of fields, in their order.
QStringList elements(const QList<EntryField> &fields);

// A list screen of records keyed by a hidden number: an edit copies the elements edited from the
// row, a delete sends the key and the name.
ListScreenConfig keyedList(const QString &caption,
                           int functionCode,
                           const Common::Field &key,
                           const Common::Field &name,
                           const QStringList &edited);

} // namespace EntryFields

} // namespace Client

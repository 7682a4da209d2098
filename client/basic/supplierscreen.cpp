/*
 * Sets up the supplier list screen and its two entry dialogs. One field list serves the dialogs
 * and, through elements(), the screen's configuration, so a change to buildFields reaches both.
 */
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
    return partnerFields(&StorageLookups::getSupplierPaymentValues,
                         &StorageLookups::getSupplierInvoiceValues,
                         {},
                         {});
}

ListScreenConfig supplierConfig()
{
    ListScreenConfig config = keyedList(QStringLiteral("供应商"),
                                        SupplierModel::FunctionCode,
                                        Supplier::Number,
                                        Supplier::Name,
                                        elements(supplierFields()));
    config.size = QSize(785, 459);
    // The list gets the same routines that other code can call directly, so an entry made from the
    // screen runs through the same dialog.
    config.newEntry = newSupplier;
    config.editEntry = editSupplier;
    return config;
}

} // namespace

const QList<EntryField> &supplierFields()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<EntryField> fields = buildFields();
    return fields;
}

bool newSupplier(QString &supplier, DocumentSave *save)
{
    // The flag after the string is false here and true in editSupplier; apart from the caption,
    // nothing else differs between the two calls.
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

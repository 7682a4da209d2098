/*
 * Describes the supplier return as data for the generic party document dialog: header fields, line
 * boxes, copied columns and the callbacks that pick, find and check a receipt line. A line is
 * identified by receipt number and article together. Once a receipt line is found, lineValues
 * combines its price with the typed quantity and unit. The new and edit functions hand the same
 * description to the shared runners.
 */
#include "storeuntreaddialog.h"

#include "documentfields.h"
#include "lookupreplies.h"
#include "receiptlinepicker.h"
#include "screens/lineeditor.h"

#include <QComboBox>
#include <QLineEdit>

namespace Client {

namespace {

namespace Doc = Common::Docs::SupplierReturn;

DocumentDialogConfig documentConfig()
{
    DocumentDialogConfig config = DocumentDialogConfig::of(
        StoreUntreadDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    config.size = QSize(624, 445);
    config.fields += {supplierField(Doc::Supplier, "Edit_Supplier", "供应商："),
                      remarkField(Doc::Remark),
                      dateField(Doc::Date)};
    return config;
}

using LineEditor::numberOf;
using LineEditor::param;

// Quantity, unit and net weight; a line needs a unit with a ratio.
bool lineValues(PartyDocumentDialog &dialog, const QString &found, QVariantMap &values)
{
    // The ratio is looked up before anything is inserted, so a refused unit leaves values
    // untouched.
    const QString unitName = dialog.unitCombo()->currentText();
    double ratio = 0;
    if (!dialog.lineUnitRatio(unitName, ratio))
        return false;
    const double quantity = numberOf(dialog.lineEdit(Common::Docs::StockLine::Quantity)->text());
    values.insert(Common::Docs::StockLine::Quantity, quantity);
    values.insert(Common::Docs::StockLine::Unit, unitName);
    // The price is taken from the receipt line that was found, not typed; the dialog has no price
    // box and hides the price column.
    values.insert(Common::Docs::StockLine::Price,
                  numberOf(param(found, Common::Lookups::ReceiptLine::Price)));
    // The weight is the quantity converted by the unit's ratio: 3 units with a ratio of 25 give
    // 75.
    values.insert(Common::Docs::StockLine::Weight, quantity * ratio);
    return true;
}

} // namespace

const PartyDocumentKind &StoreUntreadDialog::kind()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference. The designated initialisers must follow the declaration order of
    // PartyDocumentKind.
    static const PartyDocumentKind kind{
        .document = documentConfig(),
        .newCaption = QStringLiteral("新增退货单"),
        .editCaption = QStringLiteral("修改退货单"),
        .partyElement = Doc::Supplier,
        .partyNameElement = Common::Docs::PartyNames::Supplier,
        .partyMessage = QStringLiteral("供应商名称不正确！"),
        .partyExists = &StorageLookups::supplierExists,
        .hiddenColumns = {Common::Docs::StockLine::Item,
                          Doc::Receipt,
                          Common::Docs::StockLine::Price,
                          Common::Docs::LineRows::Category},
        .boxes = {{LineBox::Article,
                   Common::Docs::LineRows::Code,
                   QStringLiteral("Edit_Number"),
                   QStringLiteral("货号：")},
                  {LineBox::Quantity,
                   Common::Docs::StockLine::Quantity,
                   QStringLiteral("Edit_Quantity"),
                   QStringLiteral("数量：")},
                  {LineBox::Unit, Common::Docs::StockLine::Unit, QStringLiteral("Edit_Unit"), {}}},
        .extraUnits = {},
        .preferBaseUnit = false,
        .sourceField = Doc::Receipt,
        .copiedFields = {Common::Docs::StockLine::Item,
                         Common::Docs::LineRows::Colour,
                         Common::Docs::LineRows::Kind,
                         Common::Docs::LineRows::OriginalCode,
                         Common::Lookups::ReceiptLine::Warehouse},
        .pick = selectPurchase,
        .findLine =
            [](StorageLookups &model, const QString &source, const QString &article, QString &row) {
                // The source is the receipt number named by sourceField; the article alone would
                // not tell apart two receipts of the same material.
                return model.findPurchaseLine(source, article, row);
            },
        .heldElsewhere =
            [](StorageLookups &model, const QString &row, const QString &number) {
                // Takes the row of the receipt line and the number of a return, so the lookup can
                // tell the document being edited from others.
                return model.findReturnedPurchaseLine(row, number);
            },
        .lineValues = lineValues,
        .setUp = {},
    };
    return kind;
}

bool newStoreUntread(QString &document, DocumentSave *save)
{
    // The runner gets the shared kind, so captions, checks and callbacks are the same objects for
    // new and edited returns.
    return newPartyDocument(StoreUntreadDialog::kind(), document, save);
}

bool editStoreUntread(QString &document, DocumentSave *save)
{
    return editPartyDocument(StoreUntreadDialog::kind(), document, save);
}

} // namespace Client

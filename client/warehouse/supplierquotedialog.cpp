/*
 * Describes the supplier quote as data for the generic party document dialog. Unlike a return, a
 * quote line has no source document: the article is looked up among the materials, and the user
 * types the price and picks the unit. setUp adapts the finished dialog and connects the supplier
 * combo, so that a choice there copies contact and terms from the supplier record into the header.
 * Both entry functions pass the same description to the shared runners.
 */
#include "supplierquotedialog.h"

#include "clientstate.h"
#include "documentfields.h"
#include "lookupreplies.h"
#include "screens/lineeditor.h"
#include "screens/pickers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace Client {

namespace {

namespace Doc = Common::Docs::SupplierQuote;

DocumentDialogConfig documentConfig()
{
    DocumentDialogConfig config = DocumentDialogConfig::of(
        SupplierQuoteDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    config.size = QSize(688, 449);
    DocumentField supplier = supplierField(Doc::Supplier, "Edit_Custmer", "供应商：");
    // The field definition decides whether the supplier may still be changed on an existing quote.
    supplier.fixedOnEdit = Doc::Supplier.fixed();
    config.fields += {supplier,
                      documentField(Doc::Attn, "Edit_CPNum", "attn：", DocumentField::Edit, 64),
                      documentField(Doc::From, "Edit_CPName", "fm：", DocumentField::Edit, 64),
                      remarkField(Doc::Remark),
                      dateField(Doc::Date)};
    return config;
}

using LineEditor::numberOf;
using LineEditor::param;

bool lineValues(PartyDocumentDialog &dialog, const QString &, QVariantMap &values)
{
    // The found material row is ignored, since the quoted price is the typed one. No unit ratio is
    // needed because no weight is worked out, so this never refuses a line.
    values.insert(Common::Docs::StockLine::Price,
                  numberOf(dialog.lineEdit(Common::Docs::StockLine::Price)->text()));
    values.insert(Common::Docs::StockLine::Unit, dialog.unitCombo()->currentText());
    return true;
}

// Fills attn and the remark from the supplier of that name (nothing when not found).
void supplierChosen(PartyDocumentDialog &dialog, const QString &name)
{
    QString supplier;
    // Leaving here keeps the attn and remark texts that are already in the dialog.
    if (!dialog.lookups().findSupplier(name, supplier))
        return;
    dialog.edit(Doc::Attn)->setText(param(supplier, Common::Lookups::Supplier::Contact));
    // The whole remark is replaced, including anything typed before. Payment "月结", invoice "无" and
    // currency "RMB" give "付款:月结 发票:无 币别:RMB".
    dialog.edit(Doc::Remark)
        ->setText(QStringLiteral("付款:") + param(supplier, Common::Lookups::Supplier::Payment)
                  + QStringLiteral(" 发票:") + param(supplier, Common::Lookups::Supplier::Invoice)
                  + QStringLiteral(" 币别:")
                  + param(supplier, Common::Lookups::Supplier::Currency));
}

// The number button is called BtnAuto here; fm starts as the user; a chosen supplier fills attn
// and the remark.
void setUp(PartyDocumentDialog &dialog)
{
    // findChild gives null when no button has that name, and the rename is then skipped. After it,
    // the button can no longer be found as BtnSelFirst.
    if (auto *number = dialog.findChild<QPushButton *>(QStringLiteral("BtnSelFirst")))
        number->setObjectName(QStringLiteral("BtnAuto"));
    QComboBox *supplier = dialog.combo(Doc::Supplier);
    // activated fires on a user's choice and not when code sets the combo, so setting the supplier
    // from code does not overwrite attn and the remark. With the dialog as context object, the
    // connection ends with it, which keeps the captured reference valid.
    QObject::connect(supplier, &QComboBox::activated, &dialog, [&dialog, supplier](int index) {
        supplierChosen(dialog, supplier->itemText(index));
    });
    dialog.edit(Doc::From)->setText(clientState().lastUser);
}

} // namespace

const PartyDocumentKind &SupplierQuoteDialog::kind()
{
    // A function-local static: setUp and the callbacks are shared by every quote dialog, so they
    // must keep no state of their own and work only on the dialog passed in.
    static const PartyDocumentKind kind{
        .document = documentConfig(),
        .newCaption = QStringLiteral("新增报价单"),
        .editCaption = QStringLiteral("修改报价单"),
        .partyElement = Doc::Supplier,
        .partyNameElement = Common::Docs::PartyNames::Supplier,
        .partyMessage = QStringLiteral("供应商名称不正确！"),
        .partyExists = &StorageLookups::supplierExists,
        .hiddenColumns = {Common::Docs::StockLine::Item},
        .boxes = {{LineBox::Article,
                   Common::Docs::LineRows::Code,
                   QStringLiteral("Edit_Number"),
                   QStringLiteral("货号：")},
                  {LineBox::Price,
                   Common::Docs::StockLine::Price,
                   QStringLiteral("Edit_Price"),
                   QStringLiteral("单价：")},
                  {LineBox::Unit,
                   Common::Docs::StockLine::Unit,
                   QStringLiteral("Edit_Other"),
                   QStringLiteral("单位：")}},
        .extraUnits = {},
        .preferBaseUnit = false,
        .sourceField = {},
        .copiedFields = {Common::Docs::StockLine::Item,
                         Common::Docs::LineRows::Colour,
                         Common::Docs::LineRows::Kind,
                         Common::Docs::LineRows::Range},
        .pick = [](QString &row) { return selectMateriel(row, 0, false); },
        .findLine =
            [](StorageLookups &model, const QString &, const QString &article, QString &row) {
                // The unnamed parameter is the source document, which a quote line does not have.
                // The search is limited to raw materials.
                return model.findMateriel(article, StorageLookups::Kinds::RawMaterials, true, row);
            },
        .heldElsewhere = {},
        .lineValues = lineValues,
        .setUp = setUp,
    };
    return kind;
}

bool newSupplierQuote(QString &document, DocumentSave *save)
{
    return newPartyDocument(SupplierQuoteDialog::kind(), document, save);
}

bool editSupplierQuote(QString &document, DocumentSave *save)
{
    return editPartyDocument(SupplierQuoteDialog::kind(), document, save);
}

} // namespace Client

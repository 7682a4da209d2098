/*
 * Describes the customer return to the shared party-document dialog. kind() gathers the header
 * fields, the line boxes, the captions and the callbacks into one object, and the new and edit
 * functions both run the dialog from it. While a line is being made, lineValues turns the boxes
 * and the delivery line found for it into the values to store, with the net weight worked out from
 * the unit.
 */
#include "customerreturndialog.h"

#include "clientstate.h"
#include "deliveryfields.h"
#include "deliverylinepicker.h"
#include "documentfields.h"
#include "lookupreplies.h"

#include <QComboBox>
#include <QLineEdit>

namespace Client {

using namespace DeliveryFields;

namespace {

namespace Doc = Common::Docs::CustomerReturn;

// kind() offers this text as an extra unit and lineValues compares against it, so both have to use
// the same constant.
const QString Portion = QStringLiteral("份");

DocumentDialogConfig documentConfig()
{
    DocumentDialogConfig config = DocumentDialogConfig::of(
        CustomerReturnDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    config.size = QSize(640, 450);
    // Appending keeps the fields that DocumentDialogConfig::of may already have put in.
    config.fields += {customerField(Doc::Customer, "Edit_Custmer", "客户："),
                      remarkField(Doc::Remark),
                      dateField(Doc::Date)};
    return config;
}

// Quantity, unit and net weight: a portion (份) of a formula weighs its portion weight, a
// portion of anything else is taken in the base unit.
bool lineValues(PartyDocumentDialog &dialog, const QString &found, QVariantMap &values)
{
    const double quantity = numberOf(dialog.lineEdit(Common::Docs::StockLine::Quantity)->text());
    QString unitName = dialog.unitCombo()->currentText();
    double net = quantity;
    if (unitName.compare(Portion, Qt::CaseInsensitive) == 0) {
        QString formula;
        // 3 份 of a formula weighing 250 a portion give a net weight of 750 and keep the unit 份.
        // For any other kind the unit is rewritten to the base unit and the net weight stays 3.
        if (param(found, Common::Lookups::DocumentLine::Kind) != QStringLiteral("配方"))
            unitName = clientState().baseUnit;
        else if (dialog.lookups().findFinished(dialog.articleEdit()->text(), true, formula))
            net = quantity * numberOf(param(formula, Common::Lookups::Formula::PortionWeight));
    } else {
        // Other units are scaled by their ratio: 2 of a unit whose ratio is 1000 weigh 2000.
        net = quantity * dialog.unitRatio(unitName, 1.0);
    }
    values.insert(Common::Docs::StockLine::Quantity, quantity);
    values.insert(Common::Docs::StockLine::Unit, unitName);
    // The price is taken from the delivery line in found, not from a box; kind() hides its column,
    // so the user doesn't see it in the lines.
    values.insert(Common::Docs::StockLine::Price,
                  numberOf(param(found, Common::Lookups::DocumentLine::Price)));
    // The stored action is the box's own text, 直接报废 (scrap at once) or 退回仓库 (back to the
    // warehouse), so rewording a choice in kind() also changes what is saved.
    values.insert(Doc::Action, dialog.lineCombo(Doc::Action)->currentText());
    values.insert(Common::Docs::StockLine::Weight, net);
    return true;
}

} // namespace

const PartyDocumentKind &CustomerReturnDialog::kind()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The designated initialisers have to follow the order in which PartyDocumentKind declares its
    // members.
    static const PartyDocumentKind kind{
        .document = documentConfig(),
        .newCaption = QStringLiteral("新增退货单"),
        .editCaption = QStringLiteral("修改退货单"),
        .partyElement = Doc::Customer,
        .partyNameElement = Common::Docs::PartyNames::CustomerName,
        .partyMessage = QStringLiteral("客户名称不正确！"),
        .partyExists = &StorageLookups::customerExists,
        .hiddenColumns
        = {Common::Docs::StockLine::Item, Doc::Delivery, Common::Docs::StockLine::Price},
        .boxes = {{LineBox::Article,
                   Common::Docs::LineRows::Code,
                   QStringLiteral("Edit_Number"),
                   QStringLiteral("货号：")},
                  {LineBox::Source,
                   Doc::Delivery,
                   QStringLiteral("Edit_Quote"),
                   QStringLiteral("送货单号：")},
                  {LineBox::Quantity,
                   Common::Docs::StockLine::Quantity,
                   QStringLiteral("Edit_Quantity"),
                   QStringLiteral("数量："),
                   true},
                  {LineBox::Unit, Common::Docs::StockLine::Unit, QStringLiteral("Edit_Unit"), {}},
                  {LineBox::Choice,
                   Doc::Action,
                   QStringLiteral("Edit_Select"),
                   QStringLiteral("操作："),
                   false,
                   {QStringLiteral("直接报废"), QStringLiteral("退回仓库")}}},
        .extraUnits = {Portion},
        .preferBaseUnit = true,
        .sourceField = Doc::Delivery,
        .copiedFields = {Common::Docs::StockLine::Item,
                         Common::Docs::LineRows::Colour,
                         Common::Docs::LineRows::Kind,
                         Common::Lookups::DocumentLine::Warehouse},
        .pick = selectDelivery,
        .findLine =
            [](StorageLookups &model, const QString &source, const QString &article, QString &row) {
                // The note number and the article together name the delivery line; row receives
                // the line that was found.
                return model.findDeliveryLine(source, article, row);
            },
        .heldElsewhere =
            [](StorageLookups &model, const QString &row, const QString &number) {
                return model.findReturnedDeliveryLine(row, number);
            },
        .lineValues = lineValues,
        .setUp = {},
    };
    return kind;
}

bool newCustomerReturn(QString &document, DocumentSave *save)
{
    return newPartyDocument(CustomerReturnDialog::kind(), document, save);
}

bool editCustomerReturn(QString &document, DocumentSave *save)
{
    return editPartyDocument(CustomerReturnDialog::kind(), document, save);
}

} // namespace Client

#include "customerreturndialog.h"

#include "clientstate.h"
#include "deliveryfields.h"
#include "deliverylinepicker.h"
#include "documentfields.h"

#include <QComboBox>
#include <QLineEdit>

namespace Client {

using namespace DeliveryFields;

namespace {

namespace Doc = Common::Docs::CustomerReturn;

const QString Portion = QStringLiteral("份");

DocumentDialogConfig documentConfig()
{
    DocumentDialogConfig config = DocumentDialogConfig::of(
        CustomerReturnDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    config.size = QSize(640, 450);
    config.fields += {customerField(Doc::Customer, "Edit_Custmer", "客户："),
                      remarkField(Doc::Remark),
                      dateField(Doc::Date)};
    return config;
}

// Quantity, unit and net weight: a portion (份) of a formula weighs its portion weight, a
// portion of anything else is taken in the base unit.
bool lineValues(PartyDocumentDialog &dialog, const QString &found, QVariantMap &values)
{
    const double quantity = numberOf(dialog.lineEdit(QStringLiteral("数量"))->text());
    QString unitName = dialog.unitCombo()->currentText();
    double net = quantity;
    if (unitName.compare(Portion, Qt::CaseInsensitive) == 0) {
        QString formula;
        if (param(found, "类型") != QStringLiteral("配方"))
            unitName = clientState().baseUnit;
        else if (dialog.lookups().findFinished(dialog.articleEdit()->text(), true, formula))
            net = quantity * numberOf(param(formula, "份重"));
    } else {
        net = quantity * dialog.unitRatio(unitName, 1.0);
    }
    values.insert(Common::Docs::StockLine::Quantity, quantity);
    values.insert(Common::Docs::StockLine::Unit, unitName);
    values.insert(Common::Docs::StockLine::Price, numberOf(param(found, "单价")));
    values.insert(Doc::Action, dialog.lineCombo(QStringLiteral("操作"))->currentText());
    values.insert(Common::Docs::StockLine::Weight, net);
    return true;
}

} // namespace

const PartyDocumentKind &CustomerReturnDialog::kind()
{
    static const PartyDocumentKind kind{
        .document = documentConfig(),
        .newCaption = QStringLiteral("新增退货单"),
        .editCaption = QStringLiteral("修改退货单"),
        .partyElement = Doc::Customer,
        .partyNameElement = QStringLiteral("客户名称"),
        .partyMessage = QStringLiteral("客户名称不正确！"),
        .partyExists = &StorageLookups::customerExists,
        .hiddenColumns
        = {QStringLiteral("物料编号"), QStringLiteral("送货单号"), QStringLiteral("单价")},
        .boxes = {{LineBox::Article,
                   QStringLiteral("货号"),
                   QStringLiteral("Edit_Number"),
                   QStringLiteral("货号：")},
                  {LineBox::Source,
                   QStringLiteral("送货单号"),
                   QStringLiteral("Edit_Quote"),
                   QStringLiteral("送货单号：")},
                  {LineBox::Quantity,
                   QStringLiteral("数量"),
                   QStringLiteral("Edit_Quantity"),
                   QStringLiteral("数量："),
                   true},
                  {LineBox::Unit, QStringLiteral("单位"), QStringLiteral("Edit_Unit"), {}},
                  {LineBox::Choice,
                   QStringLiteral("操作"),
                   QStringLiteral("Edit_Select"),
                   QStringLiteral("操作："),
                   false,
                   {QStringLiteral("直接报废"), QStringLiteral("退回仓库")}}},
        .extraUnits = {Portion},
        .preferBaseUnit = true,
        .sourceField = QStringLiteral("送货单号"),
        .copiedFields = {QStringLiteral("物料编号"),
                         QStringLiteral("颜色"),
                         QStringLiteral("类型"),
                         QStringLiteral("仓库")},
        .pick = selectDelivery,
        .findLine =
            [](StorageLookups &model, const QString &source, const QString &article, QString &row) {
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

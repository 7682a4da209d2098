#include "storeuntreaddialog.h"

#include "documentfields.h"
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
    const QString unitName = dialog.unitCombo()->currentText();
    double ratio = 0;
    if (!dialog.lineUnitRatio(unitName, ratio))
        return false;
    const double quantity = numberOf(dialog.lineEdit(QStringLiteral("数量"))->text());
    values.insert(Common::Docs::StockLine::Quantity, quantity);
    values.insert(Common::Docs::StockLine::Unit, unitName);
    values.insert(Common::Docs::StockLine::Price, numberOf(param(found, "单价")));
    values.insert(Common::Docs::StockLine::Weight, quantity * ratio);
    return true;
}

} // namespace

const PartyDocumentKind &StoreUntreadDialog::kind()
{
    static const PartyDocumentKind kind{
        .document = documentConfig(),
        .newCaption = QStringLiteral("新增退货单"),
        .editCaption = QStringLiteral("修改退货单"),
        .partyElement = Doc::Supplier,
        .partyNameElement = QStringLiteral("供应商名称"),
        .partyMessage = QStringLiteral("供应商名称不正确！"),
        .partyExists = &StorageLookups::supplierExists,
        .hiddenColumns = {QStringLiteral("物料编号"),
                          QStringLiteral("进仓单号"),
                          QStringLiteral("单价"),
                          QStringLiteral("分类")},
        .boxes = {{LineBox::Article,
                   QStringLiteral("货号"),
                   QStringLiteral("Edit_Number"),
                   QStringLiteral("货号：")},
                  {LineBox::Quantity,
                   QStringLiteral("数量"),
                   QStringLiteral("Edit_Quantity"),
                   QStringLiteral("数量：")},
                  {LineBox::Unit, QStringLiteral("单位"), QStringLiteral("Edit_Unit"), {}}},
        .extraUnits = {},
        .preferBaseUnit = false,
        .sourceField = QStringLiteral("进仓单号"),
        .copiedFields = {QStringLiteral("物料编号"),
                         QStringLiteral("颜色"),
                         QStringLiteral("类型"),
                         QStringLiteral("原货号"),
                         QStringLiteral("仓库")},
        .pick = selectPurchase,
        .findLine =
            [](StorageLookups &model, const QString &source, const QString &article, QString &row) {
                return model.findPurchaseLine(source, article, row);
            },
        .heldElsewhere =
            [](StorageLookups &model, const QString &row, const QString &number) {
                return model.findReturnedPurchaseLine(row, number);
            },
        .lineValues = lineValues,
        .setUp = {},
    };
    return kind;
}

bool newStoreUntread(QString &document, DocumentSave *save)
{
    return newPartyDocument(StoreUntreadDialog::kind(), document, save);
}

bool editStoreUntread(QString &document, DocumentSave *save)
{
    return editPartyDocument(StoreUntreadDialog::kind(), document, save);
}

} // namespace Client

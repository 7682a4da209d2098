/*
 * Builds the stock transfer dialog on the shared stock lines dialog. The config adds the source
 * and target warehouse, the remark and the date; the source warehouse is also handed to the base
 * class, which takes the line prices from it. A transfer passes when the base checks pass and the
 * two warehouses differ.
 */
#include "shiftmovedialog.h"

#include "documentfields.h"

#include <QApplication>
#include <QComboBox>

namespace Client {

namespace {

namespace Doc = Common::Docs::StockTransfer;

DocumentDialogConfig shiftMoveConfig()
{
    DocumentDialogConfig config
        = DocumentDialogConfig::of(ShiftMoveDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    DocumentField source
        = documentField(Doc::Source, "Edit_StoreHouse", "原仓库：", DocumentField::ListCombo);
    DocumentField target
        = documentField(Doc::Target, "Edit_ToStoreHouse", "目标仓库：", DocumentField::ListCombo);
    for (DocumentField *warehouse : {&source, &target})
        warehouse->lookup = &StorageLookups::getStoreHouseNames;
    source.fixedOnEdit = Doc::Source.fixed();
    target.fixedOnEdit = Doc::Target.fixed();
    config.fields += {source, target, remarkField(Doc::Remark), dateField(Doc::Date)};
    return config;
}

} // namespace

ShiftMoveDialog::ShiftMoveDialog(const QString &caption, QWidget *parent)
    : StockLinesDialog(shiftMoveConfig(), Doc::Source, parent)
{
    setWindowTitle(caption);
}

bool ShiftMoveDialog::checkInput()
{
    if (!StockLinesDialog::checkInput())
        return false;
    // The names are compared trimmed, so spaces around a name do not make it a different
    // warehouse. The base checks have run by now, so a transfer without lines is refused before
    // this test.
    if (combo(Doc::Source)->currentText().trimmed() == combo(Doc::Target)->currentText().trimmed())
        return refuse(combo(Doc::Source), QStringLiteral("原仓库不能和目标仓库相同！"));
    return true;
}

bool newShiftMove(QString &document, DocumentSave *save)
{
    ShiftMoveDialog dialog(QStringLiteral("新增物料转移单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, false, save);
}

bool editShiftMove(QString &document, DocumentSave *save)
{
    ShiftMoveDialog dialog(QStringLiteral("修改物料转移单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, true, save);
}

} // namespace Client

#include "shiftmovedialog.h"

#include <QApplication>
#include <QComboBox>

namespace Client {

namespace {

const QString Source = QStringLiteral("原仓库");
const QString Target = QStringLiteral("目标仓库");

DocumentDialogConfig shiftMoveConfig()
{
    DocumentDialogConfig config;
    config.functionCode = ShiftMoveDialog::FunctionCode;
    config.linesElement = QStringLiteral("转移明细");
    config.numberElement = QStringLiteral("转移单号");
    config.numberMessage = QStringLiteral("转移单号不能为空！");
    DocumentField number
        = documentField(config.numberElement, "Edit_No", "转移单号：", DocumentField::Number);
    DocumentField source
        = documentField(Source, "Edit_StoreHouse", "原仓库：", DocumentField::ListCombo);
    DocumentField target
        = documentField(Target, "Edit_ToStoreHouse", "目标仓库：", DocumentField::ListCombo);
    for (DocumentField *warehouse : {&source, &target}) {
        warehouse->lookup = &StorageLookups::getStoreHouseNames;
        warehouse->fixedOnEdit = true;
    }
    DocumentField remark
        = documentField(QStringLiteral("备注"), "Edit_ReMark", "备注：", DocumentField::Edit, 64);
    DocumentField date
        = documentField(QStringLiteral("转移日期"), "frmDateTime", "日期：", DocumentField::Date);
    config.fields = {number, source, target, remark, date};
    return config;
}

} // namespace

ShiftMoveDialog::ShiftMoveDialog(const QString &caption, QWidget *parent)
    : StockLinesDialog(shiftMoveConfig(), Source, parent)
{
    setWindowTitle(caption);
}

bool ShiftMoveDialog::checkInput()
{
    if (!StockLinesDialog::checkInput())
        return false;
    if (combo(Source)->currentText().trimmed() == combo(Target)->currentText().trimmed())
        return refuse(combo(Source), QStringLiteral("原仓库不能和目标仓库相同！"));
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

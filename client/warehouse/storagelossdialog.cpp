#include "storagelossdialog.h"

#include "clientstate.h"
#include "paramdoc.h"

#include <QApplication>
#include <QComboBox>

using namespace Common;

namespace Client {

namespace {

const QString Warehouse = QStringLiteral("仓库");

DocumentDialogConfig storageLossConfig()
{
    DocumentDialogConfig config;
    config.functionCode = StorageLossDialog::FunctionCode;
    config.linesElement = QStringLiteral("报损明细");
    config.numberElement = QStringLiteral("报损单号");
    config.numberMessage = QStringLiteral("报损单号不能为空！");
    DocumentField number
        = documentField(config.numberElement, "Edit_No", "报损单号：", DocumentField::Number);
    DocumentField warehouse = warehouseField(Warehouse, "Edit_StoreHouse", "报损仓库：");
    warehouse.fixedOnEdit = true;
    DocumentField remark
        = documentField(QStringLiteral("备注"), "Edit_ReMark", "备注：", DocumentField::Edit, 64);
    DocumentField date
        = documentField(QStringLiteral("报损日期"), "frmDateTime", "日期：", DocumentField::Date);
    config.fields = {number, warehouse, remark, date};
    return config;
}

} // namespace

StorageLossDialog::StorageLossDialog(const QString &caption, QWidget *parent)
    : StockLinesDialog(storageLossConfig(), Warehouse, parent)
{
    setWindowTitle(caption);
}

void StorageLossDialog::rememberDefaults(const QString &document)
{
    clientState().defaultStorge = ParamDoc::getParam(document, Warehouse);
}

bool newStorageLoss(QString &document, DocumentSave *save)
{
    StorageLossDialog dialog(QStringLiteral("新增物料报损单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, false, save);
}

bool editStorageLoss(QString &document, DocumentSave *save)
{
    StorageLossDialog dialog(QStringLiteral("修改物料报损单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, true, save);
}

} // namespace Client

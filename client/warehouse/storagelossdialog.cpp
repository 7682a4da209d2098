/*
 * Defines the stock write-off dialog as a configuration of the stock lines dialog plus two entry
 * functions. The configuration supplies the header fields, the base class prices the lines in the
 * warehouse named by Doc::Warehouse, and both entry functions hand a dialog on the stack to
 * runDocumentDialog, differing in caption and editing flag.
 */
#include "storagelossdialog.h"

#include "clientstate.h"
#include "documentfields.h"
#include "paramdoc.h"

#include <QApplication>
#include <QComboBox>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Common::Docs::StockLoss;

DocumentDialogConfig storageLossConfig()
{
    DocumentDialogConfig config
        = DocumentDialogConfig::of(StorageLossDialog::FunctionCode, Doc::Number, Doc::LinesElement);
    DocumentField warehouse = warehouseField(Doc::Warehouse, "Edit_StoreHouse", "报损仓库：");
    // Whether the warehouse is locked while editing comes from the field definition, not from a
    // constant here.
    warehouse.fixedOnEdit = Doc::Warehouse.fixed();
    config.fields += {warehouse, remarkField(Doc::Remark), dateField(Doc::Date)};
    return config;
}

} // namespace

StorageLossDialog::StorageLossDialog(const QString &caption, QWidget *parent)
    : StockLinesDialog(storageLossConfig(), Doc::Warehouse, parent)
{
    setWindowTitle(caption);
}

void StorageLossDialog::rememberDefaults(const QString &document)
{
    // This is shared client state: the stock query screen preselects the same warehouse when it
    // fills its filters.
    clientState().defaultStorge = ParamDoc::getParam(document, Doc::Warehouse);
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

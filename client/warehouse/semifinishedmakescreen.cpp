/*
 * Sets up the list of premix makings and opens the stock entry dialog on them. One config gives
 * the base screen its caption, key and name fields, hidden columns and entry function. A change is
 * handled here: the current row is packed into a parameter string, edited in the dialog and sent
 * back through the list's model.
 */
#include "semifinishedmakescreen.h"

#include "datasetmodel.h"
#include "documentfields.h"
#include "documentreplies.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "screens/documentdialog.h"
#include "stockentrydialog.h"

#include <QTableView>

using namespace Common;

namespace Client {

namespace {

namespace Doc = Docs::PremixMaking;

DocumentScreenConfig semifinishedMakeScreenConfig()
{
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("配粉调制");
    list.functionCode = SemifinishedMakeScreen::FunctionCode;
    list.keyField = Doc::Number;
    list.nameField = Doc::Code;
    // The premix's unit price stays hidden whatever the user's rights.
    list.hiddenFields = {Doc::Number, Common::Docs::StockLine::Price};
    list.deleteFields = {Doc::Number};
    list.size = QSize(754, 494);
    list.newEntry = newSemifinishedMake;
    config.numberField = Doc::Number;
    config.reportName = QStringLiteral("配粉入库表");
    return config;
}

} // namespace

SemifinishedMakeScreen::SemifinishedMakeScreen(QWidget *parent)
    : DocumentScreen(semifinishedMakeScreenConfig(), parent)
{
    setObjectName(QStringLiteral("frmSemifinishedMake"));
}

void SemifinishedMakeScreen::editRecord()
{
    const int row = GridModel::currentRow(grid());
    if (!dataset()->isActive() || row < 0)
        return;
    const QString number = dataset()->text(row, Doc::Number);
    QString document;
    for (const QString &field : {Doc::Code, Doc::Warehouse, Doc::Quantity, Doc::Remark})
        ParamDoc::setParam(document, field, dataset()->text(row, field));
    // The dialog builds its document anew from its input fields, which have no number, so the
    // row's number is put back before sending. It is captured by value, as read before the dialog
    // opened.
    const auto modify = [this, number](QString document, QString &reply) {
        ParamDoc::setParam(document, Doc::Number, number);
        return model().modify(document, reply);
    };
    // Only a saved change reloads the list, and it goes back to page 1.
    if (DocumentSave::enter(this, editSemifinishedMake, document, modify))
        loadPage(1);
}

void SemifinishedMakeScreen::onDoubleClick()
{
    ListScreen::onDoubleClick();
}

} // namespace Client

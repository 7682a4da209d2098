#include "receiptlinepicker.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"
#include "pickerrow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

namespace {

ListScreenConfig pickerConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("进仓单");
    config.functionCode = 100012;
    config.hiddenFields = {QStringLiteral("物料编号")};
    config.commands = false;
    config.size = QSize(705, 496);
    return config;
}

} // namespace

ReceiptLinePicker::ReceiptLinePicker(QWidget *parent)
    : ListScreen(pickerConfig(), parent)
{
    setObjectName(QStringLiteral("frmPurchaseFind"));
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
}

QString ReceiptLinePicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, QStringLiteral("function"), 100012);
    ParamDoc::setParam(request, QStringLiteral("operation"), 400822);
    ParamDoc::setParam(
        request, QStringLiteral("sKey"), ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("RecNo"), (page - 1) * clientState().pageSize);
    return request;
}

void ReceiptLinePicker::onShown()
{
    keyEdit()->clear();
    loadPage(1);
}

void ReceiptLinePicker::onDoubleClick()
{
    choose();
}

void ReceiptLinePicker::choose()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString ReceiptLinePicker::readChoice() const
{
    return pickerRow(dataset(), GridModel::currentRow(grid()));
}

bool selectPurchase(QString &row)
{
    ReceiptLinePicker picker(QApplication::activeWindow());
    DialogRunner::exec(&picker);
    row = picker.readChoice();
    return picker.chosen();
}

#include "deliverylinepicker.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

namespace {

ListScreenConfig pickerConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("送货单");
    config.functionCode = 100012;
    config.hiddenFields = {QStringLiteral("物料编号")};
    config.commands = false;
    config.size = QSize(705, 496);
    return config;
}

} // namespace

DeliveryLinePicker::DeliveryLinePicker(QWidget *parent)
    : ListScreen(pickerConfig(), parent)
{
    setObjectName(QStringLiteral("frmDeliveryFind"));
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
}

QString DeliveryLinePicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, QStringLiteral("function"), 100012);
    ParamDoc::setParam(request, QStringLiteral("operation"), 400720);
    ParamDoc::setParam(
        request, QStringLiteral("sKey"), ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("RecNo"), (page - 1) * clientState().pageSize);
    return request;
}

void DeliveryLinePicker::onShown()
{
    keyEdit()->clear();
    loadPage(1);
}

void DeliveryLinePicker::onDoubleClick()
{
    choose();
}

void DeliveryLinePicker::choose()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString DeliveryLinePicker::readChoice() const
{
    QString document;
    const int row = GridModel::currentRow(grid());
    if (!dataset()->isActive() || row < 0)
        return document;
    for (const QString &field : dataset()->fieldNames()) {
        const QVariant value = dataset()->value(row, field);
        if (value.isValid() && !value.isNull())
            ParamDoc::setParam(document, field, value);
    }
    return document;
}

bool selectDelivery(QString &row)
{
    DeliveryLinePicker picker(QApplication::activeWindow());
    DialogRunner::exec(&picker);
    row = picker.readChoice();
    return picker.chosen();
}

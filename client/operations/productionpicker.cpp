#include "productionpicker.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"

#include <QApplication>
#include <QLineEdit>

namespace {

ListScreenConfig pickerConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("生产单");
    config.functionCode = 100012;
    config.commands = false;
    config.size = QSize(705, 496);
    return config;
}

} // namespace

ProductionPicker::ProductionPicker(QWidget *parent)
    : ListScreen(pickerConfig(), parent)
{
    setObjectName(QStringLiteral("frmProductionFind"));
}

QString ProductionPicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, QStringLiteral("function"), 100012);
    ParamDoc::setParam(request, QStringLiteral("operation"), 400516);
    ParamDoc::setParam(
        request, QStringLiteral("sKey"), ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(request, QStringLiteral("RecNo"), (page - 1) * clientState().pageSize);
    return request;
}

void ProductionPicker::onDoubleClick()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString ProductionPicker::readRow() const
{
    QString row;
    const int current = GridModel::currentRow(grid());
    if (!dataset()->isActive() || current < 0)
        return row;
    const QVariantMap values = dataset()->record(current);
    for (const QString &field : dataset()->fieldNames()) {
        if (values.contains(field))
            ParamDoc::setParam(row, field, values.value(field));
    }
    return row;
}

bool selectProduction(QString &row)
{
    ProductionPicker picker(QApplication::activeWindow());
    DialogRunner::exec(&picker);
    row = picker.readRow();
    return picker.chosen();
}

/*
 * Lets the user search production orders page by page and pick one by double click. pageRequest
 * builds the query for a page, onDoubleClick marks the choice and closes the dialog, and
 * selectProduction then reads the current row and reports whether a choice was made.
 */
#include "productionpicker.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QApplication>
#include <QLineEdit>

using namespace Common;

namespace Client {

namespace {

ListScreenConfig pickerConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("生产单");
    config.functionCode = Protocol::Function::Shared;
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
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Shared);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SharedOp::PickProduction);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    // Pages count from 1 and offsets from 0: with a page size of 20, page 3 starts at record 40.
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

void ProductionPicker::onDoubleClick()
{
    if (!dataset()->isActive())
        return;
    // Set before the dialog closes, because selectProduction tells a pick from a plain close by
    // this flag.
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
    // Walks the dataset's field list rather than the map, so the parameters follow the field order
    // and not the map's sorted keys.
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
    // Read whether or not a pick was made, so callers must test the return value before using row.
    row = picker.readRow();
    return picker.chosen();
}

} // namespace Client
